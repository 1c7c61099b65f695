// Running commands against a started copy session: each command calls the library's
// public operation it stands for, and its outcome (Outcome.h: the result, the answer,
// the plan elements whose status it changed, with the write each followed from) is
// rendered by the runner's sinks, straight after it runs: the tool's text and, with a
// JSON report, the command's entry there (OutcomeSinks.h). A call the library fails is
// counted. A status command that runs longer than about a second shows its progress on
// standard error when that is a terminal. The explaining commands (why, why-not, the
// reach note) are in RunnerWhy.cpp, the copy's commands in CopyCommands.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "Commands.h"
#include "CopyResult.h"
#include "CopySession.h"
#include "Names.h"
#include "Outcome.h"
#include "OutcomeSinks.h"
#include "PlanJson.h"
#include "PlanPrinter.h"

namespace plan {

struct RunnerSettings {
  bool allChanges = false;  // the text lists every change
  bool progress = false;    // progress of long status commands on standard error
  std::chrono::milliseconds progressDelay{1000};  // how long a command runs before it shows
};

class Runner {
 public:
  // Each outcome is rendered by `sinks`, in order; with none, the commands only run.
  // The sinks outlive the runner.
  Runner(CopySession& session, std::vector<OutcomeSink*> sinks, RunnerSettings settings = {});
  // The tool's sinks: the text on `out` and, unless `report` is null, the JSON entries.
  Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report = nullptr,
         RunnerSettings settings = {});

  // Runs the command and renders its outcome. With `echo`, the text writes the command
  // first, after "> ".
  void Run(const Command& command, bool echo);
  // What the copy's commands (naming, rename, replace) set so far; it starts with the
  // structure file's naming scheme.
  const CopyEdits& Edits() const { return edits_; }

 private:
  // Runs the command: its outcome, which the sinks render before the next one runs.
  Outcome Execute(const Command& command);
  std::vector<short> Snapshot() const;
  // The cause record's command, open while it lives. Close closes it, keeping what it
  // recorded. A command that ends otherwise (an exception, out of memory) is closed and
  // its records dropped, so that neither what it wrote nor the writes put back after it
  // count as changes.
  class OpenCauses {
   public:
    OpenCauses(CauseRecord* record, CauseRecord::Mark mark) : record_(record), mark_(mark) {}
    ~OpenCauses() {
      if (!record_) return;
      record_->EndCommand();
      record_->DropFrom(mark_);
    }
    OpenCauses(const OpenCauses&) = delete;
    OpenCauses& operator=(const OpenCauses&) = delete;
    void Close() {
      if (record_) record_->EndCommand();
      record_ = nullptr;
    }

   private:
    CauseRecord* record_;
    CauseRecord::Mark mark_;
  };
  // Opens a status command for the cause records.
  [[nodiscard]] OpenCauses BeginCauses(const Command& command, standin::Object* target);
  // The last change of the command now recorded of each element's holder, by element.
  std::vector<int> LastChanges() const;
  // The changed elements (of holders_, whose indexes it gives), into the outcome.
  std::vector<std::size_t> Changes(const std::vector<short>& before, Outcome& outcome);
  // The note after set and force when their changes reach outside the target's
  // sub-structure.
  void NoteReach(const Command& command, const std::vector<std::size_t>& changed, Outcome& outcome);
  // The holding fathers of a hold-back, each once; empty when none is found.
  std::vector<const standin::Object*> HoldingFathers(const standin::Object* target, const std::string& names) const;
  void RunWhy(const Command& command, Outcome& outcome);
  void RunWhyNot(const Command& command, Outcome& outcome);
  // The commands that free a held-back status: duplicating the first father that frees
  // it alone, else all of them in turn; none when that does not free it either, with
  // the fathers' commands the rules would refuse in `refused`.
  std::vector<std::string> FreeingCommands(const Command& command, TOVIPLMComponent* component,
                                           const std::vector<const standin::Object*>& fathers,
                                           std::vector<std::string>& refused);
  // The result of `call` into the outcome, a failure counted; the word, unless given,
  // is "failed" or "ok" by the result.
  void Answered(Outcome& outcome, const char* call, HRESULT result, const char* word = nullptr);
  // The command's target as a component; null, with the outcome failed and the failure
  // counted, when it answers none.
  TOVIPLMComponent_var TargetComponent(const Command& command, Outcome& outcome);
  // The dialog's query for `status`, asked before the rules' check so that where the two
  // disagree can be said: whether it permits it; none for a status it does not answer.
  static std::optional<bool> QueryPermits(TOVIPLMComponent* component, short status);
  void RunStatus(const Command& command, Outcome& outcome);
  void RunBulk(const Command& command, Outcome& outcome);
  void RunAllowed(const Command& command, Outcome& outcome);
  void RunEnvironment(const Command& command, Outcome& outcome);
  void RunRoots(Outcome& outcome);
  void RunChildren(const Command& command, Outcome& outcome);
  void RunInstances(const Command& command, Outcome& outcome);
  void RunOccurrences(const Command& command, Outcome& outcome);
  void RunFather(const Command& command, Outcome& outcome);
  void RunShade(Outcome& outcome);
  // Drops the cause records of a why-not's trial, once its outcome is rendered.
  void DropTrialRecords();

  CopySession& session_;
  const ElementNames names_;
  RunnerSettings settings_;
  std::vector<std::unique_ptr<OutcomeSink>> owned_;  // the tool's sinks, when the runner made them
  std::vector<OutcomeSink*> sinks_;
  int causeCommand_ = -1;  // the cause records' command now running
  std::optional<CauseRecord::Mark> trialRecords_;  // where a why-not's trial records begin
  CopyEdits edits_;
  std::vector<const standin::Object*> holders_;  // distinct status holders, in plan order
};

}  // namespace plan
