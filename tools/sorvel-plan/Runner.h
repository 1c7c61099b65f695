// Running commands against a started copy session: each command calls the library's
// public operation it stands for and prints the answer on standard output; a call the
// library fails is reported there too and counted. A status command is followed by the
// plan elements whose status it changed.
#pragma once

#include <ostream>
#include <vector>

#include "Commands.h"
#include "CopySession.h"
#include "PlanPrinter.h"

namespace plan {

class Runner {
 public:
  Runner(CopySession& session, const Painter& painter, std::ostream& out);

  // With `echo`, the command is written first, after "> ".
  void Run(const Command& command, bool echo);

 private:
  std::vector<short> Snapshot() const;
  void PrintChanges(const std::vector<short>& before);
  void Failed(const std::string& what, HRESULT result);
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

  CopySession& session_;
  const Painter& painter_;
  std::ostream& out_;
  std::vector<const standin::Object*> holders_;  // distinct status holders, in plan order
};

}  // namespace plan
