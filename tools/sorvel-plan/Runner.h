// Running commands against a started copy session: each command calls the library's
// public operation it stands for and prints the answer on standard output; a call the
// library fails is reported there too and counted. A status command is followed by the
// plan elements whose status it changed, each with the write it followed from (see
// Why.h), at most kShownChanges of them unless all are asked for, then the totals per
// status. A status command that runs longer than about a second shows its progress on
// standard error when that is a terminal. The explaining commands (why, why-not, the
// reach note) are in RunnerWhy.cpp. With a JSON report, each command's result
// code, message and answer are recorded there as well, and every change.
#pragma once

#include <chrono>
#include <ostream>
#include <vector>

#include "Commands.h"
#include "CopySession.h"
#include "Names.h"
#include "PlanJson.h"
#include "PlanPrinter.h"

namespace plan {

// The names the father rule appends to a message, each followed by ", ", without the
// last ", ".
std::string FatherNames(const std::string& message);

// Change lines shown before the rest is summed up.
inline constexpr std::size_t kShownChanges = 50;

struct RunnerSettings {
  bool allChanges = false;  // list every change
  bool progress = false;    // progress of long status commands on standard error
  std::chrono::milliseconds progressDelay{1000};  // how long a command runs before it shows
};

class Runner {
 public:
  // `report` may be null: nothing is recorded.
  Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report = nullptr,
         RunnerSettings settings = {});

  // With `echo`, the command is written first, after "> ".
  void Run(const Command& command, bool echo);

 private:
  std::vector<short> Snapshot() const;
  // Opens a status command for the cause records, and closes it.
  void BeginCauses(const Command& command, standin::Object* target);
  void EndCauses();
  // The last change of the command now recorded of each element's holder, by element.
  std::vector<int> LastChanges() const;
  // The changed elements' lines (of holders_, whose indexes it gives); their JSON entries
  // go to the command's changes, or to `into` when given.
  std::vector<std::size_t> PrintChanges(const std::vector<short>& before, OrderedJson* into = nullptr);
  // The note after set and force when their changes reach outside the target's
  // sub-structure.
  void PrintReach(const Command& command, const std::vector<std::size_t>& changed);
  // The holding fathers of a hold-back, each once; empty when none is found.
  std::vector<const standin::Object*> HoldingFathers(const standin::Object* target, const std::string& names) const;
  void PrintHeldBack(const standin::Object* target, const std::string& message);
  void RunWhy(const Command& command);
  void RunWhyNot(const Command& command);
  // The commands that free a held-back status: duplicating the first father that frees
  // it alone, else all of them in turn; none when that does not free it either, with
  // the fathers' commands the rules would refuse in `refused`.
  std::vector<std::string> FreeingCommands(const Command& command, TOVIPLMComponent* component,
                                           const std::vector<const standin::Object*>& fathers,
                                           std::vector<std::string>& refused);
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
  const ElementNames names_;
  const Painter& painter_;
  std::ostream& out_;
  JsonReport* report_;
  RunnerSettings settings_;
  int causeCommand_ = -1;  // the cause records' command now running
  std::vector<const standin::Object*> holders_;  // distinct status holders, in plan order
};

}  // namespace plan
