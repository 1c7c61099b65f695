// The text sink: what the tool shows of each command (OutcomeSinks.h).
#include <algorithm>
#include <map>
#include <unordered_map>

#include "CopyCommands.h"
#include "OutcomeSinks.h"
#include "SorvelStatus.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

namespace {

// The statuses a total names first, in this order; any other follows in value order.
constexpr short kTotalOrder[] = {sorvel::kStatusDuplicate, sorvel::kStatusReuse, sorvel::kStatusReusedInPlace,
                                 sorvel::kStatusExclude, sorvel::kStatusNone, sorvel::kStatusUnset};

// "duplicate 2, exclude 1": the counts by status, none left out but the zeros.
std::string CountsText(const std::map<short, long>& counts, const Painter& painter) {
  std::string text;
  // Takes one status of the total: a zero count adds nothing, and the comma goes in only once text
  // holds something, so a skipped first status leaves no leading separator.
  auto add = [&](short status, long count) {
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + painter.Status(status) + " " + Thousands(count);
  };
  for (short status : kTotalOrder) {
    auto it = counts.find(status);
    if (it != counts.end()) add(status, it->second);
  }
  // std::map iterates in ascending key order, which gives the remaining statuses their value
  // order. Those in kTotalOrder are skipped here because the loop above has already written them;
  // without the test they would be counted twice in the line.
  for (const auto& [status, count] : counts)
    if (std::find(std::begin(kTotalOrder), std::end(kTotalOrder), status) == std::end(kTotalOrder))
      add(status, count);
  return text;
}

// The cause a change line shows, when causes are recorded.
std::optional<Cause> CauseOf(const CopySession& session, const Outcome& outcome, const OutcomeChange& change) {
  // A negative index means that the change has no entry in the cause record. It must be stopped
  // here, because CauseRecord::CauseOf uses the index on its vector without a check.
  if (!outcome.causes || change.change < 0) return std::nullopt;
  return outcome.causes->CauseOf(change.change, session.ElementOf(change.holder));
}

}  // namespace

// Strips the separators that end the message, one ", " per turn: "Frame, Axle, " becomes "Frame,
// Axle". A message of separators alone becomes empty, and one without a trailing separator comes
// back unchanged.
std::string FatherNames(const std::string& message) {
  std::string names = message;
  while (names.size() >= 2 && names.compare(names.size() - 2, 2, ", ") == 0) names.resize(names.size() - 2);
  return names;
}

TextSink::TextSink(const CopySession& session, const Painter& painter, std::ostream& out, bool allChanges)
    : session_(session), names_(session), painter_(painter), out_(out), allChanges_(allChanges) {}

void TextSink::Start(const Command& command, bool echo) {
  if (!echo) return;
  // A comment line is shown as it stands, without the "> " prompt. Render prints nothing for it,
  // so this is its whole output.
  if (command.verb == Verb::Comment) {
    out_ << Printable(command.text) << "\n";
    return;
  }
  out_ << "> " << Printable(command.text) << "\n";
  // Flushed now so that the echo is visible while the command is still running; Render flushes
  // again after the answer.
  out_.flush();
}

// Picks the layout by verb. outcome.command must be set, and the Allowed, Why and WhyNot cases
// also need the matching alternative in outcome.answer, since std::get throws on another one. The
// other layouts use std::get_if and print nothing for an answer they do not know.
void TextSink::Render(const Outcome& outcome) {
  const Command& command = *outcome.command;
  switch (command.verb) {
    case Verb::Comment: return;
    case Verb::Help: out_ << CommandHelp(command.topic); break;
    case Verb::Quit: break;
    case Verb::Set:
    case Verb::Force: StatusCommand(outcome); break;
    case Verb::StdOption:
    case Verb::AfterSimulate: BulkPass(outcome); break;
    case Verb::Allowed: {
      const AllowedStatuses& allowed = std::get<AllowedStatuses>(outcome.answer);
      auto word = [](short yes) { return yes ? "yes" : "no"; };
      out_ << "duplicate " << word(allowed.duplicate) << ", reuse " << word(allowed.reuse) << ", exclude "
           << word(allowed.exclude);
      // Compared with S_OK rather than tested with FAILED, so a success code such as S_FALSE is
      // shown too.
      if (allowed.result != S_OK) out_ << " (result " << Hex(allowed.result) << ")";
      out_ << "\n";
      break;
    }
    case Verb::Setenv: out_ << command.variable << " defined\n"; break;
    case Verb::Unsetenv: out_ << command.variable << " removed\n"; break;
    case Verb::Roots:
    case Verb::Children:
    case Verb::Instances:
    case Verb::Occurrences:
    case Verb::Father:
    case Verb::Shade: Listing(outcome); break;
    case Verb::Why: Why(outcome); break;
    case Verb::WhyNot: WhyNot(outcome); break;
    case Verb::Show: PrintPlan(out_, session_, painter_); break;
    case Verb::Result:
    case Verb::Summary:
    case Verb::Check:
    case Verb::Naming:
    case Verb::Rename:
    case Verb::Replace: Copy(outcome); break;
  }
  out_.flush();
}

// outcome.result must hold a value: it is dereferenced without a check, here and in Done.
void TextSink::Failed(const Outcome& outcome) {
  out_ << "failed: " << outcome.call << " answered " << Hex(*outcome.result) << "\n";
}

void TextSink::Done(const Outcome& outcome) {
  // FAILED is true for negative codes only, which gives three forms: S_OK prints "ok", S_FALSE (1)
  // prints "ok (result 0x00000001)", and a negative code goes to Failed.
  const HRESULT result = *outcome.result;
  if (FAILED(result)) Failed(outcome);
  else out_ << "ok" << (result == S_OK ? "" : " (result " + Hex(result) + ")") << "\n";
}

void TextSink::Disagreement(const Outcome& outcome) {
  if (!outcome.disagreement) return;
  const QueryDisagreement& d = *outcome.disagreement;
  // Both halves of the sentence hang on d.refused, because the two sources contradict each other:
  // when the check refuses, the query permits, and the other way round.
  out_ << "note: allowed " << (d.refused ? "permits " : "forbids ") << StatusWord(d.status)
       << " here (the dialog's query), but the rules' check " << (d.refused ? "refuses it" : "does not refuse it")
       << "\n";
}

// Prints the changes in passes, since the columns must be known before the first line is written:
// build the labels and plain status texts, add ids where labels coincide, measure, then print. The
// totals at the end count every change, including those the limit hides.
void TextSink::Changes(const Outcome& outcome) {
  const std::vector<OutcomeChange>& changed = outcome.changes;
  if (changed.empty()) {
    out_ << "  no status changed\n";
    return;
  }
  const std::size_t shown = allChanges_ ? changed.size() : std::min(changed.size(), kShownChanges);

  // statuses keeps the plain words for measuring, while the printed line uses painter_.Status. The
  // causes line up only as long as the painted words take the same number of cells as the plain
  // ones.
  std::vector<std::string> labels, statuses;
  std::size_t column = 0, statusColumn = 0;
  for (std::size_t k = 0; k < shown; ++k) {
    const OutcomeChange& change = changed[k];
    std::string label = "  " + Printable(names_.PathOf(session_.ElementOf(change.holder)));
    const int places = session_.PlacesOf(change.holder);
    // The label already names one place, so the count is places - 1 and the plural starts at
    // three: 2 places give "(and 1 more place)", 3 give "(and 2 more places)".
    if (places > 1) label += " (and " + std::to_string(places - 1) + " more place" + (places > 2 ? "s" : "") + ")";
    labels.push_back(std::move(label));
    statuses.push_back(StatusWord(change.before) + " -> " + StatusWord(change.after));
    // The 3 is the least gap before a cause. With status texts of 20 and 16 cells the column is
    // 23, so they are padded by 3 and 7; the unsigned subtraction further down can therefore never
    // go below zero.
    statusColumn = std::max(statusColumn, Width(statuses.back()) + 3);
  }
  // Elements that share an alias path are told apart by their ids.
  std::unordered_map<std::string, int> uses;
  // Counts whole labels, place count included, and only those shown. All counts are taken before
  // any id is appended, so the lookup below still finds the label as it was counted.
  for (const std::string& label : labels) ++uses[label];
  for (std::size_t k = 0; k < shown; ++k) {
    if (uses[labels[k]] >= 2) labels[k] += " (id " + Printable(names_.IdOf(changed[k].holder)) + ")";
    // Measured after the id is appended, because the id widens the label.
    column = std::max(column, Width(labels[k]) + 2);
  }
  // Keeps one long path from pushing the statuses of all lines far to the right: label widths of
  // 20 and 90 ask for column 92 and get 60.
  column = std::min<std::size_t>(column, 60);
  for (std::size_t k = 0; k < shown; ++k) {
    const OutcomeChange& change = changed[k];
    out_ << PadTo(labels[k], column) << painter_.Status(change.before) << " -> " << painter_.Status(change.after);
    if (const std::optional<Cause> cause = CauseOf(session_, outcome, change))
      out_ << std::string(statusColumn - Width(statuses[k]), ' ') << "(" << CauseText(session_, change.holder, *cause)
           << ")";
    out_ << "\n";
  }

  // Both maps count by the status after the change. all covers the full list and rest only the
  // entries from index shown on, so the line for the hidden ones and the final total agree.
  std::map<short, long> all, rest;
  for (std::size_t k = 0; k < changed.size(); ++k) {
    ++all[changed[k].after];
    if (k >= shown) ++rest[changed[k].after];
  }
  if (shown < changed.size())
    out_ << "  ... and " << Thousands(static_cast<long>(changed.size() - shown))
         << " more: " << CountsText(rest, painter_) << "\n";
  out_ << "  " << Thousands(static_cast<long>(changed.size())) << " changed: " << CountsText(all, painter_) << "\n";
}

void TextSink::Reach(const Outcome& outcome) {
  if (!outcome.reach) return;
  const ReachNote& note = *outcome.reach;
  // The text is written as it is: NoteReach has already put the names in it through Printable. The
  // paths listed below come straight from the structure and still need it.
  out_ << note.text << "\n";
  const std::size_t shown = allChanges_ ? note.outside.size() : std::min(note.outside.size(), kShownChanges);
  for (std::size_t k = 0; k < shown; ++k)
    out_ << "    " << Printable(names_.PathOf(session_.ElementOf(note.outside[k]))) << "\n";
  if (shown < note.outside.size())
    out_ << "    ... and " << Thousands(static_cast<long>(note.outside.size() - shown)) << " more\n";
}

// Names the fathers from the objects when outcome.fathers has them, and otherwise from the message
// text. The message form always uses the plural, as the number of names in the text is not known;
// with neither, a general sentence is printed.
void TextSink::HeldBack(const Outcome& outcome) {
  const std::vector<const Object*>& fathers = outcome.fathers;
  const std::string message = outcome.message.value_or("");
  if (fathers.empty()) {
    if (message.empty()) out_ << "held back by a father that is not duplicated\n";
    else out_ << "held back by fathers that are not duplicated: " << Printable(FatherNames(message)) << "\n";
    return;
  }
  // Each father once; by its id as well where another one has the same name.
  std::unordered_map<std::string, int> uses;
  // Counted by the raw alias, and looked up by the raw alias below. Two fathers named Frame with
  // ids 12 and 15 come out as "Frame (id 12), Frame (id 15)"; one without an id keeps its bare
  // name.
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

// Shows the outcome of one status command. A target that is no component, a refusal and a
// hold-back each end the output early, before Done reads outcome.result; anything else gets the
// result line, the changes and the reach note.
void TextSink::StatusCommand(const Outcome& outcome) {
  if (outcome.noComponent) {
    out_ << "failed: " << Printable(names_.Label(outcome.noComponent)) << " is no component\n";
    return;
  }
  Disagreement(outcome);
  if (outcome.word == "refused") {
    if (!outcome.message) out_ << "refused by the rules (the component has no alias, so there is no message)\n";
    else out_ << "refused: " << Printable(*outcome.message) << "\n";
    return;
  }
  if (outcome.word == "held back") return HeldBack(outcome);
  Done(outcome);
  Changes(outcome);
  Reach(outcome);
}

// A refusal or hold-back here concerns only the last status set in the pass. Unlike StatusCommand,
// this does not stop there: earlier sets may have changed components, so the changes are listed in
// every case. outcome.result must be set even for a refusal.
void TextSink::BulkPass(const Outcome& outcome) {
  const HRESULT result = *outcome.result;
  if (outcome.word == "refused")
    out_ << "done; the last status set was refused by the rules (result " << Hex(result) << ")\n";
  else if (outcome.word == "held back")
    out_ << "done; the last status set was held back by a father that is not duplicated (result " << Hex(result)
         << ")\n";
  else Done(outcome);
  if (!outcome.flaggedNote.empty()) out_ << outcome.flaggedNote << "\n";
  Changes(outcome);
}

std::string TextSink::Describe(const Object* object) const {
  // Tested before Kind() is called; Listing hands over list entries without checking them.
  if (!object) return "(null)";
  switch (object->Kind()) {
    case ObjectKind::Occurrence: return Printable(names_.OccurrencePath(object));
    case ObjectKind::Instance:
    case ObjectKind::RepInstance: {
      std::string text = Printable(names_.Label(object));
      // An instance is named together with its father, as its own label does not tell where it
      // lies. Without a father the label stands alone.
      if (const Object* father = session_.FatherOf(object))
        text += " in " + Printable(names_.AliasOf(father));
      return text;
    }
    default: return Printable(names_.Label(object));
  }
}

// The type held by outcome.answer picks the layout, not the verb. A failed result is reported
// first and does not end the listing, so whatever the answer holds is still shown below the
// failure.
void TextSink::Listing(const Outcome& outcome) {
  if (FAILED(*outcome.result)) Failed(outcome);
  if (const ListAnswer* list = std::get_if<ListAnswer>(&outcome.answer)) {
    const Verb verb = outcome.command->verb;
    // The verb matters only for the wording of an empty list; any verb other than Roots and
    // Instances gets the occurrence wording.
    if (list->entries.empty())
      out_ << (verb == Verb::Roots       ? "(no copy root)"
               : verb == Verb::Instances ? "(no instance)"
                                         : "(no occurrence in the window)")
           << "\n";
    for (const Object* entry : list->entries) out_ << Describe(entry) << "\n";
  } else if (const ChildrenAnswer* children = std::get_if<ChildrenAnswer>(&outcome.answer)) {
    if (children->children.empty()) out_ << "(no child)\n";
    // A child is named by its instance where it has one, and by its reference otherwise.
    for (const ChildrenAnswer::Child& child : children->children)
      out_ << Printable(names_.Label(child.instance ? child.instance : child.reference)) << "\n";
  } else if (const FatherAnswer* father = std::get_if<FatherAnswer>(&outcome.answer)) {
    auto shown = [this](const Object* object) { return object ? Printable(names_.Label(object)) : std::string("-"); };
    out_ << "reference: " << shown(father->reference) << "\n";
    out_ << "instance: " << shown(father->instance) << "\n";
    out_ << "occurrence: " << shown(father->occurrence) << "\n";
  } else if (const ShadeAnswer* shade = std::get_if<ShadeAnswer>(&outcome.answer)) {
    auto line = [this](const Object* object) {
      // Needs the explicit std::string: the lambda's return type is deduced, and a bare literal
      // here would not match the strings returned below.
      if (!object) return std::string("(null)");
      switch (object->Kind()) {
        case ObjectKind::Occurrence: return "occurrence " + Printable(names_.OccurrencePath(object));
        case ObjectKind::RepInstance: return "representation instance " + Printable(names_.Label(object));
        case ObjectKind::RepReference: return "representation " + Printable(names_.Label(object));
        default: return Printable(names_.Label(object));
      }
    };
    auto section = [&](const char* title, const std::vector<const Object*>& list) {
      out_ << title << ":\n";
      if (list.empty()) out_ << "  (none)\n";
      for (const Object* object : list) out_ << "  " << line(object) << "\n";
    };
    section("items to shade", shade->items);
    section("representation instances", shade->representationInstances);
  }
}

void TextSink::Why(const Outcome& outcome) {
  const WhyAnswer& why = std::get<WhyAnswer>(outcome.answer);
  // Passes the chain stored in the answer, so WhyLines does not run ExplainStatus again on the
  // session's present record. The lines come back with their names already made printable.
  for (const std::string& line : WhyLines(session_, outcome.command->target, why.element, why.chain))
    out_ << line << "\n";
}

void TextSink::WhyNot(const Outcome& outcome) {
  if (outcome.noComponent) {
    out_ << "failed: " << Printable(names_.Label(outcome.noComponent)) << " is no component\n";
    return;
  }
  // Read only after the noComponent check above, since std::get throws if the answer is of another
  // type.
  const WhyNotAnswer& answer = std::get<WhyNotAnswer>(outcome.answer);
  Disagreement(outcome);
  const std::string asked = Printable(answer.asked);
  if (answer.verdict == "refused") {
    out_ << asked << " would be refused"
         << (answer.message ? ": " + Printable(*answer.message)
                            : std::string(" by the rules (the component has no alias, so there is no message)"))
         << "\n";
    // The rule and its fact are optional: a refusal without them ends after its first line.
    if (answer.refusal) {
      out_ << "  rule: " << answer.refusal->rule << " (" << Printable(answer.refusal->key) << ")\n";
      out_ << "  because: " << answer.refusal->fact << "\n";
    }
  } else if (answer.verdict == "held back") {
    std::string names;
    // Each father is shown with its place and present status. If the list is empty, names stays
    // empty and the line below falls back on the names in the message, with the plural wording.
    for (const WhyNotAnswer::Father& father : answer.fathers)
      names += (names.empty() ? "" : ", ") + Printable(PlaceOf(session_, father.component)) + " (" +
               StatusWord(father.status) + ")";
    out_ << asked << " would be held back by "
         << (answer.fathers.size() == 1 ? "a father that is not duplicated: " : "fathers that are not duplicated: ")
         << (names.empty() ? Printable(FatherNames(outcome.message.value_or(""))) : names) << "\n";
    // No entry in frees means that duplicating the fathers does not help. The refused attempts
    // then follow, the first after ": " and the others after ", "; with none of them the sentence
    // ends as it is.
    if (answer.frees.empty()) {
      out_ << "  duplicating its fathers does not free it";
      for (std::size_t k = 0; k < answer.refusedFrees.size(); ++k)
        out_ << (k ? ", " : ": ") << Printable(answer.refusedFrees[k]) << " would be refused";
      out_ << "\n";
    } else {
      out_ << "  first: ";
      // The order of frees is the order of the steps: two entries print as "first: A, then B".
      for (std::size_t k = 0; k < answer.frees.size(); ++k) out_ << (k ? ", then " : "") << Printable(answer.frees[k]);
      out_ << "\n";
    }
  } else if (answer.verdict == "failed") {
    // The code comes from answer.result, whereas Failed would read outcome.result.
    out_ << "failed: SetDuplicationStatus answered " << Hex(answer.result) << "\n";
  } else {
    out_ << asked << " is allowed; it would change (a trial, nothing is stored):\n";
    // Uses the same list as a real status command, here filled with the changes of the trial, so
    // the limit on shown lines and the totals work alike.
    Changes(outcome);
  }
  // Stands outside the verdict branches, so a trial that was not undone is reported whatever the
  // verdict was.
  if (!outcome.trialUndone) out_ << "failed: the trial run could not be undone\n";
}

// Shows the answers of the copy commands. A refusal prints its message and ends; otherwise the
// type of the answer picks the layout, and the verb only separates the commands that share
// CopyAnswer.
void TextSink::Copy(const Outcome& outcome) {
  const Command& command = *outcome.command;
  if (outcome.word == "refused") {
    out_ << "refused: " << Printable(outcome.message.value_or("")) << "\n";
    return;
  }
  if (const NamingScheme* scheme = std::get_if<NamingScheme>(&outcome.answer)) {
    out_ << "naming: " << Printable(DescribeScheme(*scheme)) << "\n";
  } else if (const RenameAnswer* rename = std::get_if<RenameAnswer>(&outcome.answer)) {
    const std::string name = Printable(Quoted(names_.AliasOf(rename->reference)));
    out_ << "ok: the new reference of " << name << " is named " << Printable(Quoted(rename->newName)) << "\n";
    // The name is stored even when the copy does not duplicate the reference at present, so this
    // note follows the ok line and does not replace it.
    if (!rename->applies) out_ << "note: the copy does not duplicate " << name << " now: the name applies once it does\n";
    for (const std::string& clash : rename->clashes) out_ << "note: " << Printable(clash) << "\n";
  } else if (const ReplaceAnswer* replace = std::get_if<ReplaceAnswer>(&outcome.answer)) {
    // With own set, the use is back on its own reference and replace->reference is not read; only
    // the other branch needs it.
    if (replace->own)
      out_ << "ok: " << Printable(Quoted(names_.Label(replace->use))) << " points at its own reference again\n";
    else
      out_ << "ok: in the copy, " << Printable(Quoted(names_.Label(replace->use))) << " points at "
           << Printable(Quoted(names_.AliasOf(replace->reference))) << " (id " << Printable(names_.IdOf(replace->reference))
           << ")\n";
  } else if (const CopyAnswer* copy = std::get_if<CopyAnswer>(&outcome.answer)) {
    // Result and Summary dereference copy->copy, so it must be set for them. The last branch,
    // which serves Check, reads only the problems.
    if (command.verb == Verb::Result) PrintResult(out_, session_, *copy->copy);
    else if (command.verb == Verb::Summary) out_ << SummaryLine(*copy->copy) << "\n";
    else PrintProblems(out_, copy->problems);
  }
}

}  // namespace plan
