// Running commands against a started copy session: each command calls the library's
// public operation it stands for and prints the answer on standard output; a call the
// library fails is reported there too and counted. A status command is followed by the
// plan elements whose status it changed. With a JSON report, each command's result
// code, message and answer are recorded there as well.
#pragma once

#include <ostream>
#include <vector>

#include "Commands.h"
#include "CopySession.h"
#include "PlanJson.h"
#include "PlanPrinter.h"

namespace plan {

class Runner {
 public:
  // `report` may be null: nothing is recorded.
  Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report = nullptr);

  // With `echo`, the command is written first, after "> ".
  void Run(const Command& command, bool echo);

 private:
  std::vector<short> Snapshot() const;
  void PrintChanges(const std::vector<short>& before);
  void Failed(const std::string& what, HRESULT result);
  // "ok" (with the result unless it is S_OK), or the failure.
  void Done(const std::string& what, HRESULT result);
  // Into the report: the result and the outcome, which without one is "failed" or "ok"
  // by the result.
  void Record(HRESULT result, const char* outcome = nullptr);
  void RunStatus(const Command& command);
  void RunBulk(const Command& command);
  void RunAllowed(const Command& command);
  void RunEnvironment(const Command& command);
  void RunRoots();
  void RunChildren(const Command& command);
  void RunInstances(const Command& command);
  void RunOccurrences(const Command& command);
  void RunFather(const Command& command);
  void RunShade();
  std::string Describe(standin::Object* object) const;
  // A listing operation's answer: its result recorded (a failure reported), the
  // report's ids of the entries, and one described line per entry, or `none` for an
  // empty list.
  template <class List>
  void Listed(const char* operation, HRESULT result, const List& list, const char* none);
  // The report's ids of a list's objects, each listed as touched.
  template <class List>
  OrderedJson Ids(const List& list);

  CopySession& session_;
  const Painter& painter_;
  std::ostream& out_;
  JsonReport* report_;
  std::vector<const standin::Object*> holders_;  // distinct status holders, in plan order
};

}  // namespace plan
