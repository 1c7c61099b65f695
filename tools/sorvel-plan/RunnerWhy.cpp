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

void Runner::PrintReach(const Command& command, const std::vector<std::size_t>& changed) {
  const CauseRecord* record = causeCommand_ >= 0 ? Causes(session_) : nullptr;
  if (!record || changed.empty()) return;
  std::vector<const Object*> holders;
  for (std::size_t i : changed) holders.push_back(holders_[i]);
  const ReachNote note = NoteReach(session_, *record, command.target,
                                   session_.Model().IndexOf(command.name) >= 0 ? PlaceOf(session_, command.target)
                                                                              : command.name,
                                   command.status, holders);
  if (note.text.empty()) return;
  out_ << note.text << "\n";
  const std::size_t shown = settings_.allChanges ? note.outside.size() : std::min(note.outside.size(), kShownChanges);
  for (std::size_t k = 0; k < shown; ++k)
    out_ << "    " << Printable(names_.PathOf(session_.ElementOf(note.outside[k]))) << "\n";
  if (shown < note.outside.size())
    out_ << "    ... and " << Thousands(static_cast<long>(note.outside.size() - shown)) << " more\n";
  if (report_) {
    OrderedJson ids = OrderedJson::array();
    for (const Object* object : note.outside) ids.push_back(report_->Touch(object));
    report_->Note({{"kind", "reach"}, {"text", note.text}, {"components", std::move(ids)}});
  }
}

void Runner::RunWhy(const Command& command) {
  const int element = ElementNamed(session_, command.target, command.name);
  const WhyChain chain = ExplainStatus(session_, command.target, element);
  for (const std::string& line : WhyLines(session_, command.target, element, chain)) out_ << line << "\n";
  if (!report_) return;
  report_->Outcome("ok");
  OrderedJson answer = OrderedJson::object();
  answer["command"] = chain.command ? OrderedJson(*chain.command) : OrderedJson(nullptr);
  OrderedJson& links = answer["chain"] = OrderedJson::array();
  for (const WhyLink& link : chain.links) {
    OrderedJson entry = OrderedJson::object();
    entry["component"] = report_->Touch(link.component);
    entry["status"] = link.value;
    entry["statusName"] = StatusWord(link.value);
    entry["cause"] = report_->CauseJson(link.component, &link.cause);
    links.push_back(std::move(entry));
  }
  answer["element"] = element >= 0 ? OrderedJson(element) : OrderedJson(nullptr);
  answer["places"] = session_.PlacesOf(command.target);
  report_->Answer(std::move(answer));
}

// why-not: a trial of `set NAME STATUS`, undone whatever it did. A refusal names its
// rule and the fact behind it; a hold-back its fathers with their statuses and the first
// command that frees it, found by more trials; an allowed change what it would change.
void Runner::RunWhyNot(const Command& command) {
  TOVIPLMComponent_var component = command.target->Base();
  const std::string asked = "set " + command.name + " " + StatusWord(command.status);
  if (!component) {
    out_ << "failed: " << Printable(names_.Label(command.target)) << " is no component\n";
    session_.CountFailure();
    if (report_) report_->Outcome("failed");
    return;
  }
  CauseRecord* record = Causes(session_);
  const CauseRecord::Mark mark = record ? record->Here() : CauseRecord::Mark{};
  const std::vector<short> before = Snapshot();
  OrderedJson answer = OrderedJson::object();
  answer["status"] = command.status;
  answer["statusName"] = StatusWord(command.status);
  HRESULT result = S_OK;
  // The dialog's query, asked first, to tell where it and the rules' check disagree.
  const int queried = command.status - sorvel::kStatusDuplicate;
  short allowance[3] = {1, 1, 1};
  if (queried >= 0 && queried < 3)
    SorvelPropagationServices::IsAuthorizedToSetStatus(component, allowance[0], allowance[1], allowance[2]);
  {
    TrialRun trial(session_);
    const std::size_t recorded = session_.World().Recorded().size();
    BeginCauses(command, command.target);
    TOVUnicodeString message;
    result = SorvelPropagationServices::SetDuplicationStatus(component, command.status, message);
    EndCauses();
    answer["result"] = Hex(result);
    const bool refused = result == sorvel::kStatusRefused;
    if (queried >= 0 && queried < 3 && (allowance[queried] != 0) == refused)
      out_ << "note: allowed " << (refused ? "permits " : "forbids ") << StatusWord(command.status)
           << " here (the dialog's query), but the rules' check " << (refused ? "refuses it" : "does not refuse it")
           << "\n";
    if (result == sorvel::kStatusRefused) {
      answer["verdict"] = "refused";
      answer["message"] = message.IsEmpty() ? OrderedJson(nullptr) : OrderedJson(message.str());
      const std::optional<Refusal> refusal = LastRefusal(session_, recorded, command.target);
      out_ << Printable(asked) << " would be refused"
           << (message.IsEmpty() ? std::string(" by the rules (the component has no alias, so there is no message)")
                                 : ": " + Printable(message.str()))
           << "\n";
      if (refusal) {
        out_ << "  rule: " << refusal->rule << " (" << Printable(refusal->key) << ")\n";
        out_ << "  because: " << refusal->fact << "\n";
        answer["rule"] = {{"key", refusal->key}, {"rule", refusal->rule}, {"fact", refusal->fact}};
      } else {
        answer["rule"] = nullptr;
      }
    } else if (result == sorvel::kStatusHeldBack && (!message.IsEmpty() || Snapshot() == before)) {
      answer["verdict"] = "held back";
      const std::vector<const Object*> fathers = HoldingFathers(command.target, message.str());
      OrderedJson& held = answer["fathers"] = OrderedJson::array();
      std::string names;
      for (const Object* father : fathers) {
        const short status = session_.StatusOf(father);
        names += (names.empty() ? "" : ", ") + Printable(PlaceOf(session_, father)) + " (" + StatusWord(status) + ")";
        if (report_) held.push_back({{"component", report_->Touch(father)}, {"status", status}, {"statusName", StatusWord(status)}});
      }
      out_ << Printable(asked) << " would be held back by "
           << (fathers.size() == 1 ? "a father that is not duplicated: " : "fathers that are not duplicated: ")
           << (names.empty() ? Printable(FatherNames(message.str())) : names) << "\n";
      std::vector<std::string> refused;
      const std::vector<std::string> frees = FreeingCommands(command, component, fathers, refused);
      OrderedJson& first = answer["frees"] = OrderedJson::array();
      for (const std::string& line : frees) first.push_back(line);
      if (frees.empty()) {
        out_ << "  duplicating its fathers does not free it";
        for (std::size_t k = 0; k < refused.size(); ++k)
          out_ << (k ? ", " : ": ") << Printable(refused[k]) << " would be refused";
        out_ << "\n";
      } else {
        out_ << "  first: ";
        for (std::size_t k = 0; k < frees.size(); ++k) out_ << (k ? ", then " : "") << Printable(frees[k]);
        out_ << "\n";
      }
    } else if (FAILED(result)) {
      answer["verdict"] = "failed";
      Failed("SetDuplicationStatus", result);
    } else {
      answer["verdict"] = "allowed";
      out_ << Printable(asked) << " is allowed; it would change (a trial, nothing is stored):\n";
      OrderedJson& changes = answer["changes"] = OrderedJson::array();
      PrintChanges(before, report_ ? &changes : nullptr);
    }
  }
  if (record) record->DropFrom(mark);
  causeCommand_ = -1;
  if (Snapshot() != before) {
    out_ << "failed: the trial run could not be undone\n";
    session_.CountFailure();
  }
  if (!report_) return;
  report_->Result(result);
  report_->Outcome("ok");
  report_->Answer(std::move(answer));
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
