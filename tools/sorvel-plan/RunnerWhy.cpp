// The explaining commands of the runner: why, why-not and its trials, and the note
// after set and force when their changes reach outside the component named.
#include "Runner.h"

#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"
#include "Why.h"
#include "WhyNot.h"

namespace plan {

using standin::Object;

void Runner::NoteReach(const Command& command, const std::vector<std::size_t>& changed, Outcome& outcome) {
  const CauseRecord* record = causeCommand_ >= 0 ? Causes(session_) : nullptr;
  if (!record || changed.empty()) return;
  std::vector<const Object*> holders;
  for (std::size_t i : changed) holders.push_back(holders_[i]);
  ReachNote note = plan::NoteReach(session_, *record, command.target,
                                   session_.Model().IndexOf(command.name) >= 0 ? PlaceOf(session_, command.target)
                                                                              : command.name,
                                   command.status, holders);
  if (!note.text.empty()) outcome.reach = std::move(note);
}

void Runner::RunWhy(const Command& command, Outcome& outcome) {
  WhyAnswer answer;
  answer.element = ElementNamed(session_, command.target, command.name);
  answer.chain = ExplainStatus(session_, command.target, answer.element);
  answer.places = session_.PlacesOf(command.target);
  outcome.word = "ok";
  outcome.answer = std::move(answer);
}

// why-not: a trial of `set NAME STATUS`, undone whatever it did. A refusal names its
// rule and the fact behind it; a hold-back its fathers with their statuses and the first
// command that frees it, found by more trials; an allowed change what it would change.
// The trial's cause records stay until its outcome is rendered: its changes' causes are
// looked up there.
void Runner::RunWhyNot(const Command& command, Outcome& outcome) {
  TOVIPLMComponent_var component = TargetComponent(command, outcome);
  if (!component) return;
  CauseRecord* record = Causes(session_);
  if (record) trialRecords_ = record->Here();
  const std::vector<short> before = Snapshot();
  WhyNotAnswer answer;
  answer.status = command.status;
  answer.asked = "set " + command.name + " " + StatusWord(command.status);
  const std::optional<bool> permitted = QueryPermits(component, command.status);
  {
    TrialRun trial(session_);
    const std::size_t recorded = session_.World().Recorded().size();
    OpenCauses causes = BeginCauses(command, command.target);
    TOVUnicodeString message;
    const HRESULT result = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
    causes.Close();
    answer.result = result;
    const bool refused = result == sorvel::kStatusRefused;
    if (permitted && *permitted == refused)
      outcome.disagreement = QueryDisagreement{command.status, refused};
    if (refused) {
      answer.verdict = "refused";
      if (!message.IsEmpty()) answer.message = message.str();
      answer.refusal = LastRefusal(session_, recorded, command.target);
    } else if (result == sorvel::kStatusHeldBack && (!message.IsEmpty() || Snapshot() == before)) {
      answer.verdict = "held back";
      outcome.message = message.str();
      const std::vector<const Object*> fathers = HoldingFathers(command.target, message.str());
      for (const Object* father : fathers) answer.fathers.push_back({father, session_.StatusOf(father)});
      answer.frees = FreeingCommands(command, component, fathers, answer.refusedFrees);
    } else if (FAILED(result)) {
      answer.verdict = "failed";
      session_.CountFailure();
    } else {
      answer.verdict = "allowed";
      Changes(before, outcome);
    }
  }
  causeCommand_ = -1;
  if (Snapshot() != before) {
    outcome.trialUndone = false;
    session_.CountFailure();
  }
  outcome.result = answer.result;
  outcome.word = "ok";
  outcome.answer = std::move(answer);
}

std::vector<std::string> Runner::FreeingCommands(const Command& command, TOVIPLMComponent* component,
                                                 const std::vector<const Object*>& fathers,
                                                 std::vector<std::string>& refused) {
  // Within a trial of its own each: is the status still held back once the father is
  // duplicated? First each father alone, then all of them in turn.
  auto line = [this](const Object* father) {
    const std::string id = names_.IdOf(father);
    return "set " + (id.empty() ? names_.AliasOf(father) : id) + " duplicate";
  };
  auto freed = [&](const std::vector<const Object*>& duplicated) {
    TrialRun trial(session_);
    for (const Object* father : duplicated) {
      TOVIPLMComponent_var handle = const_cast<Object*>(father)->Base();
      TOVUnicodeString ignored;
      const HRESULT set =
          handle ? SorvelPropagationServices::SetDuplicationStatus(handle, sorvel::kStatusDuplicate, ignored) : E_FAIL;
      if (set == sorvel::kStatusRefused && duplicated.size() == 1) refused.push_back(line(father));
      if (set != S_OK) return false;
    }
    TOVUnicodeString message;
    const HRESULT again = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
    return again != sorvel::kStatusHeldBack && again != sorvel::kStatusRefused && SUCCEEDED(again);
  };
  for (const Object* father : fathers)
    if (freed({father})) return {line(father)};
  if (fathers.size() > 1 && freed(fathers)) {
    std::vector<std::string> lines;
    for (const Object* father : fathers) lines.push_back(line(father));
    return lines;
  }
  return {};
}

}  // namespace plan
