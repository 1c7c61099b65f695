#include "Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

#include "CopyCheck.h"
#include "CopyCommands.h"
#include "PlanState.h"
#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandardFlags.h"
#include "StandinDesk.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"
#include "Why.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

namespace {

TOVBaseUnknown_var HandleOf(Object* object) { return TOVBaseUnknown_var(object->Base()); }

// The stand-in object of a list entry (null for a null entry).
template <class T>
Object* EntryOf(const TOVListPtr<T>& list, int i) {
  return Object::From(list[i]);
}
Object* EntryOf(const TOVListValTOVBaseUnknown_var& list, int i) { return Object::From(list[i].get()); }


// The kinds that stand for a use of a reference. HoldingFathers goes through `reference` for these
// and takes an object of another kind as the reference itself.
bool IsUse(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

// The progress of a long status command on standard error (a terminal): the statuses
// changed so far and the time, from the stand-in's write observer, drawn once the delay
// (a second by default) is over, at most four times a second, and cleared at the end.
// No thread: the clock is read at writes.
class Progress {
 public:
  Progress(standin::World& world, bool on, std::chrono::milliseconds delay)
      : world_(world), on_(on && standin::HasDesk(world)), delay_(delay) {
    if (!on_) return;
    start_ = Clock::now();
    observer_ = standin::AddWriteObserver(world_, [this](const standin::ObservedWrite& write) { Written(write.Changed()); });
  }
  ~Progress() {
    if (!on_) return;
    if (standin::HasDesk(world_)) standin::RemoveWriteObserver(world_, observer_);
    if (drawn_) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  // The clock is read at writes 64, 128 and so on; a command with fewer than 64 writes shows no
  // progress, however long it takes.
  static constexpr unsigned kClockEvery = 64;  // writes between two looks at the clock

  void Written(bool changed) {
    if (changed) ++changed_;
    if (++writes_ % kClockEvery != 0) return;
    const Clock::time_point now = Clock::now();
    // With a delay of 1000 ms, a look at 900 ms draws nothing and one at 1100 ms draws; one at
    // 1200 ms comes too soon after that, and one at 1350 ms draws again.
    if (now - start_ < delay_ || (drawn_ && now - drawnAt_ < std::chrono::milliseconds(250))) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The carriage return goes back to the start of the line and the closing code clears what is
    // left of a longer earlier text, so the display stays on one line.
    std::fprintf(stderr, "\rsorvel-plan: %s statuses changed, %.1f s\033[K", Thousands(changed_).c_str(), seconds);
    std::fflush(stderr);
    drawn_ = true;
    drawnAt_ = now;
  }

  standin::World& world_;
  const bool on_;
  const std::chrono::milliseconds delay_;
  Clock::time_point start_, drawnAt_;
  unsigned long writes_ = 0;
  long changed_ = 0;
  bool drawn_ = false;
  int observer_ = -1;
};

}  // namespace

Runner::Runner(CopySession& session, std::vector<OutcomeSink*> sinks, RunnerSettings settings)
    : session_(session), names_(session), settings_(settings), sinks_(std::move(sinks)) {
  edits_.naming = session_.Model().naming;
  const auto& elements = session_.Elements();
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!elements[i].folder && session_.ElementOf(elements[i].Holder()) == static_cast<int>(i))
      holders_.push_back(elements[i].Holder());
}

Runner::Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report,
               RunnerSettings settings)
    : Runner(session, std::vector<OutcomeSink*>(), settings) {
  owned_.push_back(std::make_unique<TextSink>(session, painter, out, settings.allChanges));
  if (report) owned_.push_back(std::make_unique<JsonSink>(session, *report));
  for (const auto& sink : owned_) sinks_.push_back(sink.get());
}

void Runner::Run(const Command& command, bool echo) {
  for (OutcomeSink* sink : sinks_) sink->Start(command, echo);
  const Outcome outcome = Execute(command);
  for (OutcomeSink* sink : sinks_) sink->Render(outcome);
  DropTrialRecords();
}

void Runner::DropTrialRecords() {
  if (!trialRecords_) return;
  if (CauseRecord* record = Causes(session_)) record->DropFrom(*trialRecords_);
  trialRecords_.reset();
}

Outcome Runner::Execute(const Command& command) {
  DropTrialRecords();
  Outcome outcome;
  outcome.command = &command;
  // The session's own commands call nothing and are not reported.
  if (command.verb == Verb::Comment || command.verb == Verb::Help || command.verb == Verb::Quit) return outcome;
  outcome.reported = true;
  // What an exclusion changed, for the copy's check.
  const bool exclusion = (command.verb == Verb::Set || command.verb == Verb::Force) &&
                         command.status == sorvel::kStatusExclude;
  const std::vector<short> before = exclusion ? Snapshot() : std::vector<short>();
  switch (command.verb) {
    case Verb::Set:
    case Verb::Force: RunStatus(command, outcome); break;
    case Verb::StdOption:
    case Verb::AfterSimulate: RunBulk(command, outcome); break;
    case Verb::Allowed: RunAllowed(command, outcome); break;
    case Verb::Setenv:
    case Verb::Unsetenv: RunEnvironment(command, outcome); break;
    case Verb::Roots: RunRoots(outcome); break;
    case Verb::Children: RunChildren(command, outcome); break;
    case Verb::Instances: RunInstances(command, outcome); break;
    case Verb::Occurrences: RunOccurrences(command, outcome); break;
    case Verb::Father: RunFather(command, outcome); break;
    case Verb::Shade: RunShade(outcome); break;
    case Verb::Why: RunWhy(command, outcome); break;
    case Verb::WhyNot: RunWhyNot(command, outcome); break;
    case Verb::Show: break;  // the sinks render the plan as it stands
    case Verb::Result:
    case Verb::Summary:
    case Verb::Check:
    case Verb::Naming:
    case Verb::Rename:
    case Verb::Replace: RunCopyCommand(command, session_, edits_, outcome); break;
    case Verb::Comment:
    case Verb::Help:
    case Verb::Quit: break;
  }
  if (exclusion) RecordExclusion(edits_, command.target, command.text, holders_, before, Snapshot());
  return outcome;
}

// Statuses in the order of holders_, so that two snapshots can be compared position by position,
// or as a whole to see whether anything was stored.
std::vector<short> Runner::Snapshot() const {
  std::vector<short> statuses;
  statuses.reserve(holders_.size());
  for (const Object* holder : holders_) statuses.push_back(session_.StatusOf(holder));
  return statuses;
}

Runner::OpenCauses Runner::BeginCauses(const Command& command, Object* target) {
  CauseRecord* record = Causes(session_);
  const CauseRecord::Mark mark = record ? record->Here() : CauseRecord::Mark{};
  causeCommand_ = record ? record->BeginCommand(target, command.text) : -1;
  return OpenCauses(record, mark);
}

std::vector<int> Runner::LastChanges() const {
  // The last change of this command of each element's holder: the one its change line
  // explains (by the holder's first element, -1 for none).
  std::vector<int> last;
  const CauseRecord* record = causeCommand_ >= 0 ? Causes(session_) : nullptr;
  if (!record) return last;
  last.assign(session_.Elements().size(), -1);
  const std::vector<StatusChange>& changes = record->Changes();
  const int first = record->Commands()[static_cast<std::size_t>(causeCommand_)].firstChange;
  for (std::size_t i = static_cast<std::size_t>(first); i < changes.size(); ++i) {
    const int element = session_.ElementOf(changes[i].component);
    if (element >= 0) last[static_cast<std::size_t>(element)] = static_cast<int>(i);
  }
  return last;
}

std::vector<std::size_t> Runner::Changes(const std::vector<short>& before, Outcome& outcome) {
  const std::vector<short> after = Snapshot();
  const std::vector<int> lastChange = LastChanges();
  outcome.causes = lastChange.empty() ? nullptr : Causes(session_);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (before[i] == after[i]) continue;
    const int element = outcome.causes ? session_.ElementOf(holders_[i]) : -1;
    const int change = element < 0 ? -1 : lastChange[static_cast<std::size_t>(element)];
    outcome.changes.push_back({holders_[i], before[i], after[i], change});
    changed.push_back(i);
  }
  return changed;
}

std::vector<const Object*> Runner::HoldingFathers(const Object* target, const std::string& names) const {
  // The fathers the father rule reads: those of every occurrence of the component's
  // reference, each once, that are not duplicated; and the names it gives them, once
  // per occurrence, to tell which component's fathers the library checked.
  auto fathersOf = [this](const Object* component, std::string& given) {
    std::vector<const Object*> fathers;
    std::unordered_set<const Object*> seen;
    const Object* reference = IsUse(component) ? component->reference : component;
    if (!reference) return fathers;
    for (const Object* occurrence : reference->occurrences) {
      const Object* fatherOccurrence = occurrence->fatherOccurrence;
      if (!fatherOccurrence) continue;
      const Object* father = fatherOccurrence->instance ? fatherOccurrence->instance : fatherOccurrence->reference;
      if (!father || session_.StatusOf(father) == sorvel::kStatusDuplicate) continue;
      if (const std::optional<std::string> alias = names_.AliasTextOf(father)) given += *alias + ", ";
      if (seen.insert(father).second) fathers.push_back(father);
    }
    return fathers;
  };
  // A representation that follows its father is held back by its father's fathers.
  if (target->Kind() == ObjectKind::RepInstance && target->FatherReference()) {
    std::string given;
    std::vector<const Object*> fathers = fathersOf(target->FatherReference(), given);
    if (!fathers.empty() && given == names) return fathers;
  }
  std::string given;
  return fathersOf(target, given);
}

void Runner::Answered(Outcome& outcome, const char* call, HRESULT result, const char* word) {
  outcome.call = call;
  outcome.result = result;
  outcome.word = word ? word : FAILED(result) ? "failed" : "ok";
  if (FAILED(result) && !word) session_.CountFailure();
}

TOVIPLMComponent_var Runner::TargetComponent(const Command& command, Outcome& outcome) {
  TOVIPLMComponent_var component = command.target->Base();
  if (!component) {
    outcome.noComponent = command.target;
    outcome.word = "failed";
    session_.CountFailure();
  }
  return component;
}

std::optional<bool> Runner::QueryPermits(TOVIPLMComponent* component, short status) {
  const int asked = status - sorvel::kStatusDuplicate;
  if (asked < 0 || asked >= 3) return std::nullopt;
  short allowance[3] = {1, 1, 1};
  SorvelPropagationServices::IsAuthorizedToSetStatus(component, allowance[0], allowance[1], allowance[2]);
  return allowance[asked] != 0;
}

void Runner::RunStatus(const Command& command, Outcome& outcome) {
  TOVIPLMComponent_var component = TargetComponent(command, outcome);
  if (!component) return;
  const std::vector<short> before = Snapshot();
  OpenCauses causes = BeginCauses(command, command.target);
  if (command.verb == Verb::Force) {
    HRESULT result = S_OK;
    {
      Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
      result = SorvelPropagationServices::SetDuplicationStatusOnComponent(component, command.status);
    }
    causes.Close();
    Answered(outcome, "SetDuplicationStatusOnComponent", result);
    NoteReach(command, Changes(before, outcome), outcome);
    return;
  }
  const std::optional<bool> permitted = QueryPermits(component, command.status);
  TOVUnicodeString message;
  HRESULT result = S_OK;
  {
    Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
    result = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
  }
  causes.Close();
  if (!message.IsEmpty()) outcome.message = message.str();
  const bool refused = result == sorvel::kStatusRefused;
  if (permitted && *permitted == refused)
    outcome.disagreement = QueryDisagreement{command.status, refused};
  if (refused) return Answered(outcome, "SetDuplicationStatus", result, "refused");
  // 1 with nothing stored is a hold-back, whatever the message: a father without an
  // alias adds no name to it, and the component may already hold the status asked for.
  if (result == sorvel::kStatusHeldBack && (!message.IsEmpty() || Snapshot() == before)) {
    Answered(outcome, "SetDuplicationStatus", result, "held back");
    outcome.fathers = HoldingFathers(command.target, message.str());
    return;
  }
  Answered(outcome, "SetDuplicationStatus", result);
  NoteReach(command, Changes(before, outcome), outcome);
}

void Runner::RunBulk(const Command& command, Outcome& outcome) {
  const std::vector<short> before = Snapshot();
  OpenCauses causes = BeginCauses(command, nullptr);
  const bool standard = command.verb == Verb::StdOption;
  HRESULT result = S_OK;
  {
    Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
    result = standard ? SorvelPropagationServices::SetDuplicateStatusAfterStdOption(command.selector, command.status)
                      : SorvelPropagationServices::SetReuseStatusAfterSimulate();
  }
  causes.Close();
  Answered(outcome, standard ? "SetDuplicateStatusAfterStdOption" : "SetReuseStatusAfterSimulate", result,
           result == sorvel::kStatusRefused ? "refused" : result == sorvel::kStatusHeldBack ? "held back" : nullptr);
  outcome.flaggedNote = OnlyReferencesFlaggedNote(session_);
  Changes(before, outcome);
}

void Runner::RunAllowed(const Command& command, Outcome& outcome) {
  const AllowedStatuses allowed = QueryAllowed(command.target);
  outcome.result = allowed.result;
  outcome.word = FAILED(allowed.result) ? "failed" : "ok";
  outcome.answer = allowed;
}

void Runner::RunEnvironment(const Command& command, Outcome& outcome) {
  const std::string& name = command.variable;
  if (name == "SORVEL_Verbose" || name == "SORVEL_OnlyBasicAttributes")
    std::cerr << "sorvel-plan: note: " << name
              << " is read once, when the library loads; define it in the environment before starting\n";
  outcome.word = "ok";
  if (command.verb == Verb::Setenv) ::setenv(name.c_str(), "1", 1);
  else ::unsetenv(name.c_str());
}

namespace {

template <class List>
std::vector<const Object*> EntriesOf(const List& list) {
  std::vector<const Object*> entries;
  entries.reserve(static_cast<std::size_t>(std::max(list.Size(), 0)));
  for (int i = 1; i <= list.Size(); ++i) entries.push_back(EntryOf(list, i));
  return entries;
}

}  // namespace

void Runner::RunRoots(Outcome& outcome) {
  TOVListValTOVBaseUnknown_var roots;
  Answered(outcome, "GetSorvelRoots", SorvelBrowseServices::GetSorvelRoots(roots));
  outcome.answer = ListAnswer{EntriesOf(roots)};
}

void Runner::RunChildren(const Command& command, Outcome& outcome) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMComponent> references, instances;
  TOVListValTOVBaseUnknown_var children;
  Answered(outcome, "GetChildren",
           SorvelBrowseServices::GetChildren(handle, references.get(), instances.get(), children));
  ChildrenAnswer answer;
  for (int i = 1; i <= references.get().Size(); ++i) {
    TOVIPLMComponent* instance = i <= instances.get().Size() ? instances.get()[i] : nullptr;
    answer.children.push_back({EntryOf(references.get(), i), Object::From(instance)});
  }
  outcome.answer = std::move(answer);
}

void Runner::RunInstances(const Command& command, Outcome& outcome) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMComponent> instances;
  Answered(outcome, "GetInstancesOfReference",
           SorvelBrowseServices::GetInstancesOfReference(handle, instances.get()));
  outcome.answer = ListAnswer{EntriesOf(instances.get())};
}

void Runner::RunOccurrences(const Command& command, Outcome& outcome) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
  Answered(outcome, "GetOccurencesOfReference",
           SorvelBrowseServices::GetOccurencesOfReference(handle, occurrences.get()));
  outcome.answer = ListAnswer{EntriesOf(occurrences.get())};
}

void Runner::RunFather(const Command& command, Outcome& outcome) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVIPLMComponent_var reference, instance;
  TOVBaseUnknown_var occurrence;
  Answered(outcome, "GetFather", SorvelBrowseServices::GetFather(handle, reference, instance, occurrence));
  outcome.answer = FatherAnswer{Object::From(reference.get()), Object::From(instance.get()),
                                Object::From(occurrence.get())};
}

void Runner::RunShade(Outcome& outcome) {
  TOVOwnedList<TOVBaseUnknown> items, repInstances;
  Answered(outcome, "GetItemsToShade", SorvelBrowseServices::GetItemsToShade(items.get(), repInstances.get()));
  outcome.answer = ShadeAnswer{EntriesOf(items.get()), EntriesOf(repInstances.get())};
}

}  // namespace plan
