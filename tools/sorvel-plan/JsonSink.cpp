// The JSON sink: each command's entry of the JSON report (OutcomeSinks.h).
#include "CopyCheck.h"
#include "CopyCommands.h"
#include "CopyJson.h"
#include "JsonStream.h"
#include "OutcomeSinks.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::Object;

// Every id goes through the report's Touch, in the order the command met the objects:
// the target, then its answer's objects, then the changes' causes, then a note's
// components; the plan lists the objects it does not show in that order.
void JsonSink::Render(const Outcome& outcome) {
  // Returns before Begin, so an outcome that is not reported adds nothing to the report.
  if (!outcome.reported) return;
  const Command& command = *outcome.command;
  report_.Begin(command);
  if (command.target) report_.Mark(command.target);
  switch (command.verb) {
    case Verb::Set:
    case Verb::Force:
      // Without a component the entry gets this word and no result, message or changes.
      if (outcome.noComponent) return report_.Outcome("failed");
      if (outcome.message) report_.Message(*outcome.message);
      ResultAndWord(outcome);
      // Fathers are listed only for this word, and before Changes, so their ids are touched ahead
      // of those of the causes.
      if (outcome.word == "held back") report_.Fathers(Ids(outcome.fathers));
      Changes(outcome);
      Reach(outcome);
      break;
    case Verb::StdOption:
    case Verb::AfterSimulate:
      ResultAndWord(outcome);
      Changes(outcome);
      break;
    case Verb::WhyNot: {
      // Leaves before WhyNotAnswerJson, whose std::get throws unless the outcome holds a
      // WhyNotAnswer.
      if (outcome.noComponent) return report_.Outcome("failed");
      // Built before the result and word are written but handed over after them, so its objects
      // are touched first.
      OrderedJson answer = WhyNotAnswerJson(outcome);
      ResultAndWord(outcome);
      report_.Answer(std::move(answer));
      break;
    }
    case Verb::Show: report_.AttachPlan(); break;
    case Verb::Result:
    case Verb::Summary:
    case Verb::Check:
      // The copy's answers come before their outcome.
      Answer(outcome);
      ResultAndWord(outcome);
      break;
    case Verb::Replace:
      // A refusal's reason comes after its outcome.
      ResultAndWord(outcome);
      if (outcome.message) report_.Message(*outcome.message);
      break;
    default:
      ResultAndWord(outcome);
      Answer(outcome);
      break;
  }
}

// Either part may be absent: an unset result or an empty word writes nothing.
void JsonSink::ResultAndWord(const Outcome& outcome) {
  if (outcome.result) report_.Result(*outcome.result);
  if (!outcome.word.empty()) report_.Outcome(outcome.word);
}

// Writes one record per change. `into` is passed on to the report, which lets WhyNotAnswerJson
// collect the changes in its own answer.
void JsonSink::Changes(const Outcome& outcome, OrderedJson* into) {
  const CauseRecord* record = outcome.causes;
  for (const OutcomeChange& change : outcome.changes) {
    std::optional<Cause> cause;
    std::vector<Cause> causes;
    bool moreCauses = false;
    // A negative index means that the change has no entry in the cause record. Null pointers are
    // then passed below, which keeps "no causes known" apart from a list that is empty.
    if (record && change.change >= 0) {
      // Two lookups on the same change: the cause for the element of this holder, then the list of
      // causes, limited by kListedCauses, with moreCauses as its out flag.
      cause = record->CauseOf(change.change, session_.ElementOf(change.holder));
      causes = record->CausesOf(change.change, kListedCauses, &moreCauses);
    }
    // The pointers lead to locals of this pass of the loop, so they hold only during the call.
    report_.Change(change.holder, change.before, change.after, cause ? &*cause : nullptr,
                   record && change.change >= 0 ? &causes : nullptr, moreCauses, into);
  }
}

// Render calls this after Changes, which puts the ids of the note last in the Touch order.
void JsonSink::Reach(const Outcome& outcome) {
  if (!outcome.reach) return;
  OrderedJson ids = Ids(outcome.reach->outside);
  report_.Note({{"kind", "reach"}, {"text", outcome.reach->text}, {"components", std::move(ids)}});
}

// Keeps the order of `objects`, duplicates included. Starting from array() makes an empty list
// come out as [] and not as null.
OrderedJson JsonSink::Ids(const std::vector<const Object*>& objects) {
  OrderedJson ids = OrderedJson::array();
  for (const Object* object : objects) ids.push_back(report_.Touch(object));
  return ids;
}

// The alternative held by the variant picks the form. One without a branch here, such as
// WhyNotAnswer, writes nothing.
void JsonSink::Answer(const Outcome& outcome) {
  const AnswerOf& answer = outcome.answer;
  if (const ListAnswer* list = std::get_if<ListAnswer>(&answer)) {
    report_.Answer(Ids(list->entries));
  } else if (const ChildrenAnswer* children = std::get_if<ChildrenAnswer>(&answer)) {
    // One entry per child: its reference and, unless it is a root, its instance.
    OrderedJson entries = OrderedJson::array();
    for (const ChildrenAnswer::Child& child : children->children) {
      OrderedJson entry = OrderedJson::object();
      entry["reference"] = report_.Touch(child.reference);
      entry["instance"] = report_.Touch(child.instance);
      entries.push_back(std::move(entry));
    }
    report_.Answer(std::move(entries));
  } else if (const FatherAnswer* father = std::get_if<FatherAnswer>(&answer)) {
    // Taken one statement at a time, so the ids are touched in this order: reference, instance,
    // occurrence.
    OrderedJson reference = report_.Touch(father->reference);
    OrderedJson instance = report_.Touch(father->instance);
    OrderedJson occurrence = report_.Touch(father->occurrence);
    report_.Answer({{"reference", reference}, {"instance", instance}, {"occurrence", occurrence}});
  } else if (const ShadeAnswer* shade = std::get_if<ShadeAnswer>(&answer)) {
    OrderedJson items = Ids(shade->items);
    OrderedJson representations = Ids(shade->representationInstances);
    report_.Answer({{"items", std::move(items)}, {"representationInstances", std::move(representations)}});
  } else if (const AllowedStatuses* allowed = std::get_if<AllowedStatuses>(&answer)) {
    // Comparing with 0 makes JSON booleans of the stored numbers, so a 2 would show as true.
    report_.Answer(
        {{"duplicate", allowed->duplicate != 0}, {"reuse", allowed->reuse != 0}, {"exclude", allowed->exclude != 0}});
  } else if (const WhyAnswer* why = std::get_if<WhyAnswer>(&answer)) {
    OrderedJson entry = OrderedJson::object();
    // A chain without a command still gets the key, with null as its value.
    entry["command"] = why->chain.command ? OrderedJson(*why->chain.command) : OrderedJson(nullptr);
    // `links` refers into `entry`. If OrderedJson keeps its members in a vector, as nlohmann's
    // ordered_json does, adding another key can move them, so the chain is filled completely
    // before "element" is added.
    OrderedJson& links = entry["chain"] = OrderedJson::array();
    for (const WhyLink& link : why->chain.links) {
      OrderedJson step = OrderedJson::object();
      step["component"] = report_.Touch(link.component);
      step["status"] = link.value;
      step["statusName"] = StatusWord(link.value);
      step["cause"] = report_.CauseJson(link.component, &link.cause);
      links.push_back(std::move(step));
    }
    // A negative element stands for none and is written as null.
    entry["element"] = why->element >= 0 ? OrderedJson(why->element) : OrderedJson(nullptr);
    entry["places"] = why->places;
    report_.Answer(std::move(entry));
  } else if (const NamingScheme* scheme = std::get_if<NamingScheme>(&answer)) {
    report_.Answer(CopyNamingJson(*scheme));
  } else if (const CopyAnswer* copy = std::get_if<CopyAnswer>(&answer)) {
    // Dereferenced ahead of the switch, so a CopyAnswer needs its copy set for each verb, even
    // where only the problems are written.
    const CopyResult& result = *copy->copy;
    // One answer type serves several verbs, so the verb chooses between the whole tree, the
    // summary and the list of problems.
    switch (outcome.command->verb) {
      case Verb::Result: {
        JsonTree tree;
        WriteCopyTree(tree, ElementNames(session_), result);
        report_.Answer(tree.Take());
        break;
      }
      case Verb::Summary: report_.Answer(CopySummaryJson(result)); break;
      default: report_.Answer(CopyProblemsJson(ElementNames(session_), copy->problems)); break;
    }
  }
}

// The first four keys are written for each trial and the verdict decides what follows; a verdict
// not named below adds nothing more.
OrderedJson JsonSink::WhyNotAnswerJson(const Outcome& outcome) {
  const WhyNotAnswer& trial = std::get<WhyNotAnswer>(outcome.answer);
  OrderedJson answer = OrderedJson::object();
  answer["status"] = trial.status;
  answer["statusName"] = StatusWord(trial.status);
  answer["result"] = Hex(trial.result);
  answer["verdict"] = trial.verdict;
  if (trial.verdict == "refused") {
    // "message" and "rule" are both present in a refusal, null when unknown, so a reader of the
    // report need not test for the keys.
    answer["message"] = trial.message ? OrderedJson(*trial.message) : OrderedJson(nullptr);
    if (trial.refusal)
      answer["rule"] = {{"key", trial.refusal->key}, {"rule", trial.refusal->rule}, {"fact", trial.refusal->fact}};
    else
      answer["rule"] = nullptr;
  } else if (trial.verdict == "held back") {
    OrderedJson& held = answer["fathers"] = OrderedJson::array();
    for (const WhyNotAnswer::Father& father : trial.fathers)
      held.push_back({{"component", report_.Touch(father.component)},
                      {"status", father.status},
                      {"statusName", StatusWord(father.status)}});
    // `held` is not used past this point, since adding "frees" may move the members of `answer`.
    OrderedJson& frees = answer["frees"] = OrderedJson::array();
    for (const std::string& line : trial.frees) frees.push_back(line);
  } else if (trial.verdict == "allowed") {
    // Set to an array first, so an allowed trial that changes nothing has a list to show. The
    // changes come from the outcome, not from the trial, in the same form as those of Set and
    // Force.
    OrderedJson& changes = answer["changes"] = OrderedJson::array();
    Changes(outcome, &changes);
  }
  return answer;
}

}  // namespace plan
