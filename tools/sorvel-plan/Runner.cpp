#include "Runner.h"

#include <cstdlib>
#include <iostream>
#include <unordered_map>

#include "PlanState.h"
#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"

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

// The names the father rule appends, each followed by ", ".
std::string FatherNames(const std::string& message) {
  std::string names = message;
  while (names.size() >= 2 && names.compare(names.size() - 2, 2, ", ") == 0) names.resize(names.size() - 2);
  return names;
}

}  // namespace

Runner::Runner(CopySession& session, const Painter& painter, std::ostream& out, JsonReport* report)
    : session_(session), painter_(painter), out_(out), report_(report) {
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

void Runner::PrintChanges(const std::vector<short>& before) {
  const std::vector<short> after = Snapshot();
  std::vector<std::string> labels;
  std::vector<std::size_t> changed;
  std::size_t column = 0;
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (report_) report_->Change(holders_[i], before[i], after[i]);
    std::string label = "  " + Printable(session_.PathOf(session_.ElementOf(holders_[i])));
    const int places = session_.PlacesOf(holders_[i]);
    if (places > 1) label += " (and " + std::to_string(places - 1) + " more place" + (places > 2 ? "s" : "") + ")";
    column = std::max(column, Width(label) + 2);
    labels.push_back(std::move(label));
    changed.push_back(i);
  }
  if (changed.empty()) {
    out_ << "  no status changed\n";
    return;
  }
  // Elements that share an alias path are told apart by their ids.
  std::unordered_map<std::string, int> uses;
  for (const std::string& label : labels) ++uses[label];
  for (std::size_t k = 0; k < changed.size(); ++k) {
    if (uses[labels[k]] < 2) continue;
    labels[k] += " (id " + Printable(session_.IdOf(holders_[changed[k]])) + ")";
    column = std::max(column, Width(labels[k]) + 2);
  }
  column = std::min<std::size_t>(column, 60);
  for (std::size_t k = 0; k < changed.size(); ++k) {
    const std::size_t i = changed[k];
    out_ << PadTo(labels[k], column) << painter_.Status(before[i]) << " -> " << painter_.Status(after[i]) << "\n";
  }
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
    out_ << "failed: " << Printable(session_.Label(command.target)) << " is no component\n";
    session_.CountFailure();
    if (report_) report_->Outcome("failed");
    return;
  }
  const std::vector<short> before = Snapshot();
  if (command.verb == Verb::Force) {
    const HRESULT result = SorvelPropagationServices::SetDuplicationStatusOnComponent(component, command.status);
    Record(result);
    Done("SetDuplicationStatusOnComponent", result);
    PrintChanges(before);
    return;
  }
  TOVUnicodeString message;
  const HRESULT result = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
  if (report_ && !message.IsEmpty()) report_->Message(message.str());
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
    if (message.IsEmpty()) out_ << "held back by a father that is not duplicated\n";
    else out_ << "held back by fathers that are not duplicated: " << Printable(FatherNames(message.str())) << "\n";
    return;
  }
  Record(result);
  Done("SetDuplicationStatus", result);
  PrintChanges(before);
}

void Runner::RunBulk(const Command& command) {
  const std::vector<short> before = Snapshot();
  const bool standard = command.verb == Verb::StdOption;
  const HRESULT result = standard
                             ? SorvelPropagationServices::SetDuplicateStatusAfterStdOption(command.selector, command.status)
                             : SorvelPropagationServices::SetReuseStatusAfterSimulate();
  out_.flush();
  Record(result, result == sorvel::kStatusRefused ? "refused" : result == sorvel::kStatusHeldBack ? "held back" : nullptr);
  if (result == sorvel::kStatusRefused)
    out_ << "done; the last status set was refused by the rules (result " << Hex(result) << ")\n";
  else if (result == sorvel::kStatusHeldBack)
    out_ << "done; the last status set was held back by a father that is not duplicated (result " << Hex(result)
         << ")\n";
  else Done(standard ? "SetDuplicateStatusAfterStdOption" : "SetReuseStatusAfterSimulate", result);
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
    case ObjectKind::Occurrence: return Printable(session_.OccurrencePath(object));
    case ObjectKind::Instance:
    case ObjectKind::RepInstance: {
      std::string text = Printable(session_.Label(object));
      if (Object* father = session_.FatherOf(object)) text += " in " + Printable(session_.AliasOf(father));
      return text;
    }
    default: return Printable(session_.Label(object));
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
    out_ << Printable(session_.Label(Object::From(child))) << "\n";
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
    return object ? Printable(session_.Label(Object::From(object))) : std::string("-");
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
      case ObjectKind::Occurrence: return "occurrence " + Printable(session_.OccurrencePath(object));
      case ObjectKind::RepInstance: return "representation instance " + Printable(session_.Label(object));
      case ObjectKind::RepReference: return "representation " + Printable(session_.Label(object));
      default: return Printable(session_.Label(object));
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
