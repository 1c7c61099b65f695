#include "Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <unordered_map>
#include <unordered_set>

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


bool IsUse(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

// The statuses a total names first, in this order; any other follows in value order.
constexpr short kTotalOrder[] = {sorvel::kStatusDuplicate, sorvel::kStatusReuse, sorvel::kStatusReusedInPlace,
                                 sorvel::kStatusExclude, sorvel::kStatusNone, sorvel::kStatusUnset};

// "duplicate 2, exclude 1": the counts by status, none left out but the zeros.
std::string CountsText(const std::map<short, long>& counts, const Painter& painter) {
  std::string text;
  auto add = [&](short status, long count) {
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + painter.Status(status) + " " + Thousands(count);
  };
  for (short status : kTotalOrder) {
    auto it = counts.find(status);
    if (it != counts.end()) add(status, it->second);
  }
  for (const auto& [status, count] : counts)
    if (std::find(std::begin(kTotalOrder), std::end(kTotalOrder), status) == std::end(kTotalOrder))
      add(status, count);
  return text;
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
  static constexpr unsigned kClockEvery = 64;  // writes between two looks at the clock

  void Written(bool changed) {
    if (changed) ++changed_;
    if (++writes_ % kClockEvery != 0) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < delay_ || (drawn_ && now - drawnAt_ < std::chrono::milliseconds(250))) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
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

std::string FatherNames(const std::string& message) {
  std::string names = message;
  while (names.size() >= 2 && names.compare(names.size() - 2, 2, ", ") == 0) names.resize(names.size() - 2);
  return names;
}

Runner::Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report,
               RunnerSettings settings)
    : session_(session), names_(session), painter_(painter), out_(out), report_(report), settings_(settings) {
  const auto& elements = session_.Elements();
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!elements[i].folder && session_.ElementOf(elements[i].Holder()) == static_cast<int>(i))
      holders_.push_back(elements[i].Holder());
}

void Runner::Run(const Command& command, bool echo) {
  if (command.verb == Verb::Comment) {
    if (echo) out_ << Printable(command.text) << "\n";
    return;
  }
  if (echo) out_ << "> " << Printable(command.text) << "\n";
  // The session's own commands call nothing and are not reported.
  if (command.verb == Verb::Help || command.verb == Verb::Quit) {
    if (command.verb == Verb::Help) out_ << CommandHelp(command.topic);
    out_.flush();
    return;
  }
  if (report_) {
    report_->Begin(command);
    if (command.target) report_->Touch(command.target);
  }
  switch (command.verb) {
    case Verb::Set:
    case Verb::Force: RunStatus(command); break;
    case Verb::StdOption:
    case Verb::AfterSimulate: RunBulk(command); break;
    case Verb::Allowed: RunAllowed(command); break;
    case Verb::Setenv:
    case Verb::Unsetenv: RunEnvironment(command); break;
    case Verb::Roots: RunRoots(); break;
    case Verb::Children: RunChildren(command); break;
    case Verb::Instances: RunInstances(command); break;
    case Verb::Occurrences: RunOccurrences(command); break;
    case Verb::Father: RunFather(command); break;
    case Verb::Shade: RunShade(); break;
    case Verb::Why: RunWhy(command); break;
    case Verb::WhyNot: RunWhyNot(command); break;
    case Verb::Show:
      PrintPlan(out_, session_, painter_);
      if (report_) report_->AttachPlan();
      break;
    case Verb::Comment:
    case Verb::Help:
    case Verb::Quit: break;
  }
  out_.flush();
}

std::vector<short> Runner::Snapshot() const {
  std::vector<short> statuses;
  statuses.reserve(holders_.size());
  for (const Object* holder : holders_) statuses.push_back(session_.StatusOf(holder));
  return statuses;
}

void Runner::BeginCauses(const Command& command, Object* target) {
  CauseRecord* record = Causes(session_);
  causeCommand_ = record ? record->BeginCommand(target, command.text) : -1;
}

void Runner::EndCauses() {
  if (CauseRecord* record = Causes(session_)) record->EndCommand();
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

std::vector<std::size_t> Runner::PrintChanges(const std::vector<short>& before, OrderedJson* into) {
  const std::vector<short> after = Snapshot();
  const std::vector<int> lastChange = LastChanges();
  const CauseRecord* record = lastChange.empty() ? nullptr : Causes(session_);
  auto changeOf = [&](const Object* holder) {
    const int element = record ? session_.ElementOf(holder) : -1;
    return element < 0 ? -1 : lastChange[static_cast<std::size_t>(element)];
  };
  auto causeOf = [&](const Object* holder) -> std::optional<Cause> {
    const int change = changeOf(holder);
    if (change < 0) return std::nullopt;
    return record->CauseOf(change, session_.ElementOf(holder));
  };

  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (report_) {
      const int change = changeOf(holders_[i]);
      const std::optional<Cause> cause = causeOf(holders_[i]);
      std::vector<Cause> causes;
      if (change >= 0) causes = record->CausesOf(change);
      report_->Change(holders_[i], before[i], after[i], cause ? &*cause : nullptr, change >= 0 ? &causes : nullptr,
                      into);
    }
    changed.push_back(i);
  }
  if (changed.empty()) {
    out_ << "  no status changed\n";
    return changed;
  }
  const std::size_t shown = settings_.allChanges ? changed.size() : std::min(changed.size(), kShownChanges);

  std::vector<std::string> labels, statuses;
  std::size_t column = 0, statusColumn = 0;
  for (std::size_t k = 0; k < shown; ++k) {
    const std::size_t i = changed[k];
    std::string label = "  " + Printable(names_.PathOf(session_.ElementOf(holders_[i])));
    const int places = session_.PlacesOf(holders_[i]);
    if (places > 1) label += " (and " + std::to_string(places - 1) + " more place" + (places > 2 ? "s" : "") + ")";
    labels.push_back(std::move(label));
    statuses.push_back(StatusWord(before[i]) + " -> " + StatusWord(after[i]));
    statusColumn = std::max(statusColumn, Width(statuses.back()) + 3);
  }
  // Elements that share an alias path are told apart by their ids.
  std::unordered_map<std::string, int> uses;
  for (const std::string& label : labels) ++uses[label];
  for (std::size_t k = 0; k < shown; ++k) {
    if (uses[labels[k]] >= 2) labels[k] += " (id " + Printable(names_.IdOf(holders_[changed[k]])) + ")";
    column = std::max(column, Width(labels[k]) + 2);
  }
  column = std::min<std::size_t>(column, 60);
  for (std::size_t k = 0; k < shown; ++k) {
    const std::size_t i = changed[k];
    out_ << PadTo(labels[k], column) << painter_.Status(before[i]) << " -> " << painter_.Status(after[i]);
    if (const std::optional<Cause> cause = causeOf(holders_[i]))
      out_ << std::string(statusColumn - Width(statuses[k]), ' ') << "(" << CauseText(session_, holders_[i], *cause)
           << ")";
    out_ << "\n";
  }

  std::map<short, long> all, rest;
  for (std::size_t k = 0; k < changed.size(); ++k) {
    ++all[after[changed[k]]];
    if (k >= shown) ++rest[after[changed[k]]];
  }
  if (shown < changed.size())
    out_ << "  ... and " << Thousands(static_cast<long>(changed.size() - shown))
         << " more: " << CountsText(rest, painter_) << "\n";
  out_ << "  " << Thousands(static_cast<long>(changed.size())) << " changed: " << CountsText(all, painter_) << "\n";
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

void Runner::PrintHeldBack(const Object* target, const std::string& message) {
  const std::vector<const Object*> fathers = HoldingFathers(target, message);
  if (report_) {
    OrderedJson ids = OrderedJson::array();
    for (const Object* father : fathers) ids.push_back(report_->Touch(father));
    report_->Fathers(std::move(ids));
  }
  if (fathers.empty()) {
    if (message.empty()) out_ << "held back by a father that is not duplicated\n";
    else out_ << "held back by fathers that are not duplicated: " << Printable(FatherNames(message)) << "\n";
    return;
  }
  // Each father once; by its id as well where another one has the same name.
  std::unordered_map<std::string, int> uses;
  for (const Object* father : fathers) ++uses[names_.AliasOf(father)];
  std::string names;
  for (const Object* father : fathers) {
    std::string name = Printable(names_.AliasOf(father));
    const std::string id = names_.IdOf(father);
    if (uses[names_.AliasOf(father)] > 1 && !id.empty()) name += " (id " + Printable(id) + ")";
    names += (names.empty() ? "" : ", ") + name;
  }
  out_ << (fathers.size() == 1 ? "held back by a father that is not duplicated: "
                               : "held back by fathers that are not duplicated: ")
       << names << "\n";
}

void Runner::Failed(const std::string& what, HRESULT result) {
  out_ << "failed: " << what << " answered " << Hex(result) << "\n";
  session_.CountFailure();
}

void Runner::Done(const std::string& what, HRESULT result) {
  if (FAILED(result)) Failed(what, result);
  else out_ << "ok" << (result == S_OK ? "" : " (result " + Hex(result) + ")") << "\n";
}

void Runner::Record(HRESULT result, const char* outcome) {
  if (!report_) return;
  report_->Result(result);
  report_->Outcome(outcome ? outcome : FAILED(result) ? "failed" : "ok");
}

void Runner::RunStatus(const Command& command) {
  TOVIPLMComponent_var component = command.target->Base();
  if (!component) {
    out_ << "failed: " << Printable(names_.Label(command.target)) << " is no component\n";
    session_.CountFailure();
    if (report_) report_->Outcome("failed");
    return;
  }
  const std::vector<short> before = Snapshot();
  BeginCauses(command, command.target);
  if (command.verb == Verb::Force) {
    HRESULT result = S_OK;
    {
      Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
      result = SorvelPropagationServices::SetDuplicationStatusOnComponent(component, command.status);
    }
    EndCauses();
    Record(result);
    Done("SetDuplicationStatusOnComponent", result);
    PrintReach(command, PrintChanges(before));
    return;
  }
  // The dialog's query, asked first, to tell where it and the rules' check disagree.
  const int asked = command.status - sorvel::kStatusDuplicate;
  short allowance[3] = {1, 1, 1};
  if (asked >= 0 && asked < 3)
    SorvelPropagationServices::IsAuthorizedToSetStatus(component, allowance[0], allowance[1], allowance[2]);
  TOVUnicodeString message;
  HRESULT result = S_OK;
  {
    Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
    result = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
  }
  EndCauses();
  if (report_ && !message.IsEmpty()) report_->Message(message.str());
  const bool refused = result == sorvel::kStatusRefused;
  if (asked >= 0 && asked < 3 && (allowance[asked] != 0) == refused)
    out_ << "note: allowed " << (refused ? "permits " : "forbids ") << StatusWord(command.status)
         << " here (the dialog's query), but the rules' check " << (refused ? "refuses it" : "does not refuse it")
         << "\n";
  if (result == sorvel::kStatusRefused) {
    Record(result, "refused");
    if (message.IsEmpty()) out_ << "refused by the rules (the component has no alias, so there is no message)\n";
    else out_ << "refused: " << Printable(message.str()) << "\n";
    return;
  }
  // 1 with nothing stored is a hold-back, whatever the message: a father without an
  // alias adds no name to it, and the component may already hold the status asked for.
  if (result == sorvel::kStatusHeldBack && (!message.IsEmpty() || Snapshot() == before)) {
    Record(result, "held back");
    PrintHeldBack(command.target, message.str());
    return;
  }
  Record(result);
  Done("SetDuplicationStatus", result);
  PrintReach(command, PrintChanges(before));
}

void Runner::RunBulk(const Command& command) {
  const std::vector<short> before = Snapshot();
  BeginCauses(command, nullptr);
  const bool standard = command.verb == Verb::StdOption;
  HRESULT result = S_OK;
  {
    Progress progress(session_.World(), settings_.progress, settings_.progressDelay);
    result = standard ? SorvelPropagationServices::SetDuplicateStatusAfterStdOption(command.selector, command.status)
                      : SorvelPropagationServices::SetReuseStatusAfterSimulate();
  }
  EndCauses();
  out_.flush();
  Record(result, result == sorvel::kStatusRefused ? "refused" : result == sorvel::kStatusHeldBack ? "held back" : nullptr);
  if (result == sorvel::kStatusRefused)
    out_ << "done; the last status set was refused by the rules (result " << Hex(result) << ")\n";
  else if (result == sorvel::kStatusHeldBack)
    out_ << "done; the last status set was held back by a father that is not duplicated (result " << Hex(result)
         << ")\n";
  else Done(standard ? "SetDuplicateStatusAfterStdOption" : "SetReuseStatusAfterSimulate", result);
  if (const std::string note = OnlyReferencesFlaggedNote(session_); !note.empty()) out_ << note << "\n";
  PrintChanges(before);
}

void Runner::RunAllowed(const Command& command) {
  const AllowedStatuses allowed = QueryAllowed(command.target);
  Record(allowed.result);
  if (report_)
    report_->Answer({{"duplicate", allowed.duplicate != 0}, {"reuse", allowed.reuse != 0}, {"exclude", allowed.exclude != 0}});
  auto word = [](short yes) { return yes ? "yes" : "no"; };
  out_ << "duplicate " << word(allowed.duplicate) << ", reuse " << word(allowed.reuse) << ", exclude "
       << word(allowed.exclude);
  if (allowed.result != S_OK) out_ << " (result " << Hex(allowed.result) << ")";
  out_ << "\n";
}

void Runner::RunEnvironment(const Command& command) {
  const std::string& name = command.variable;
  if (name == "SORVEL_Verbose" || name == "SORVEL_OnlyBasicAttributes") {
    out_.flush();
    std::cerr << "sorvel-plan: note: " << name
              << " is read once, when the library loads; define it in the environment before starting\n";
  }
  if (report_) report_->Outcome("ok");
  if (command.verb == Verb::Setenv) {
    ::setenv(name.c_str(), "1", 1);
    out_ << name << " defined\n";
  } else {
    ::unsetenv(name.c_str());
    out_ << name << " removed\n";
  }
}

template <class List>
OrderedJson Runner::Ids(const List& list) {
  OrderedJson ids = OrderedJson::array();
  for (int i = 1; i <= list.Size(); ++i) ids.push_back(report_->Touch(EntryOf(list, i)));
  return ids;
}

template <class List>
void Runner::Listed(const char* operation, HRESULT result, const List& list, const char* none) {
  Record(result);
  if (FAILED(result)) Failed(operation, result);
  if (report_) report_->Answer(Ids(list));
  if (list.Size() == 0) out_ << none << "\n";
  for (int i = 1; i <= list.Size(); ++i) out_ << Describe(EntryOf(list, i)) << "\n";
}

std::string Runner::Describe(Object* object) const {
  if (!object) return "(null)";
  switch (object->Kind()) {
    case ObjectKind::Occurrence: return Printable(names_.OccurrencePath(object));
    case ObjectKind::Instance:
    case ObjectKind::RepInstance: {
      std::string text = Printable(names_.Label(object));
      if (Object* father = session_.FatherOf(object)) text += " in " + Printable(names_.AliasOf(father));
      return text;
    }
    default: return Printable(names_.Label(object));
  }
}

void Runner::RunRoots() {
  TOVListValTOVBaseUnknown_var roots;
  const HRESULT result = SorvelBrowseServices::GetSorvelRoots(roots);
  Listed("GetSorvelRoots", result, roots, "(no copy root)");
}

void Runner::RunChildren(const Command& command) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMComponent> references, instances;
  TOVListValTOVBaseUnknown_var children;
  const HRESULT result = SorvelBrowseServices::GetChildren(handle, references.get(), instances.get(), children);
  Record(result);
  if (FAILED(result)) Failed("GetChildren", result);
  if (report_) {
    // One entry per child: its reference and, unless it is a root, its instance.
    OrderedJson answer = OrderedJson::array();
    for (int i = 1; i <= references.get().Size(); ++i) {
      TOVIPLMComponent* instance = i <= instances.get().Size() ? instances.get()[i] : nullptr;
      OrderedJson child = OrderedJson::object();
      child["reference"] = report_->Touch(EntryOf(references.get(), i));
      child["instance"] = report_->Touch(Object::From(instance));
      answer.push_back(std::move(child));
    }
    report_->Answer(std::move(answer));
  }
  if (references.get().Size() == 0) out_ << "(no child)\n";
  for (int i = 1; i <= references.get().Size(); ++i) {
    TOVIPLMComponent* child = i <= instances.get().Size() && instances.get()[i] ? instances.get()[i] : references.get()[i];
    out_ << Printable(names_.Label(Object::From(child))) << "\n";
  }
}

void Runner::RunInstances(const Command& command) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMComponent> instances;
  const HRESULT result = SorvelBrowseServices::GetInstancesOfReference(handle, instances.get());
  Listed("GetInstancesOfReference", result, instances.get(), "(no instance)");
}

void Runner::RunOccurrences(const Command& command) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
  const HRESULT result = SorvelBrowseServices::GetOccurencesOfReference(handle, occurrences.get());
  Listed("GetOccurencesOfReference", result, occurrences.get(), "(no occurrence in the window)");
}

void Runner::RunFather(const Command& command) {
  TOVBaseUnknown_var handle = HandleOf(command.target);
  TOVIPLMComponent_var reference, instance;
  TOVBaseUnknown_var occurrence;
  const HRESULT result = SorvelBrowseServices::GetFather(handle, reference, instance, occurrence);
  Record(result);
  if (FAILED(result)) Failed("GetFather", result);
  if (report_) {
    auto id = [this](TOVBaseUnknown* object) { return report_->Touch(Object::From(object)); };
    report_->Answer({{"reference", id(reference.get())}, {"instance", id(instance.get())},
                     {"occurrence", id(occurrence.get())}});
  }
  auto shown = [this](TOVBaseUnknown* object) {
    return object ? Printable(names_.Label(Object::From(object))) : std::string("-");
  };
  out_ << "reference: " << shown(reference.get()) << "\n";
  out_ << "instance: " << shown(instance.get()) << "\n";
  out_ << "occurrence: " << shown(occurrence.get()) << "\n";
}

void Runner::RunShade() {
  TOVOwnedList<TOVBaseUnknown> items, repInstances;
  const HRESULT result = SorvelBrowseServices::GetItemsToShade(items.get(), repInstances.get());
  Record(result);
  if (FAILED(result)) Failed("GetItemsToShade", result);
  if (report_) report_->Answer({{"items", Ids(items.get())}, {"representationInstances", Ids(repInstances.get())}});
  auto line = [this](TOVBaseUnknown* base) {
    Object* object = Object::From(base);
    if (!object) return std::string("(null)");
    switch (object->Kind()) {
      case ObjectKind::Occurrence: return "occurrence " + Printable(names_.OccurrencePath(object));
      case ObjectKind::RepInstance: return "representation instance " + Printable(names_.Label(object));
      case ObjectKind::RepReference: return "representation " + Printable(names_.Label(object));
      default: return Printable(names_.Label(object));
    }
  };
  auto section = [&](const char* title, const TOVListPtr<TOVBaseUnknown>& list) {
    out_ << title << ":\n";
    if (list.Size() == 0) out_ << "  (none)\n";
    for (int i = 1; i <= list.Size(); ++i) out_ << "  " << line(list[i]) << "\n";
  };
  section("items to shade", items.get());
  section("representation instances", repInstances.get());
}

}  // namespace plan
