// The plan as one JSON document for programs: what every command answered and the
// final plan, written once when the run ends, keys in a fixed order.
//
// A component's id is its id in the structure file; an object the file does not name
// (a root occurrence, the folder of a working area, an occurrence a command answered)
// gets "#" and its stand-in object number, with more '#' in front should the file use
// that id, so that ids stay unique and are the same on every run of the same file.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "CopySession.h"
#include "PlanState.h"
#include "StandinDesk.h"
#include "Why.h"
#include "TOVResult.h"

namespace plan {

// The version of the JSON document, its first key ("formatVersion"). Version 1: the
// keys as first published; version 2 adds formatVersion and the changes' fromName and
// toName; version 3 adds each change's "cause" (the component and relation of the write
// it followed from, null for the command's own target), a hold-back's "fathers" (the
// ids of the fathers holding it back, each once) and the answer of `why`. None changes
// an existing key. Version 4 adds each change's "causes" (every kept cause, the first
// being its "cause" where that is no command), a command's "notes" (a decision that
// reached outside the target's sub-structure), the answer of `why-not`, and the
// "element" and "places" of the answer of `why`; "cause" is now the first step of the
// shortest chain, a change as before.
// Version 5 adds "copy" (the copy's naming scheme, summary, bill of materials, tree and
// problems) and the answers of the copy's commands.
inline constexpr int kJsonFormatVersion = 5;

using OrderedJson = nlohmann::ordered_json;

class JsonReport {
 public:
  explicit JsonReport(CopySession& session) : session_(session) {}

  // A command starts its entry; what follows fills it in.
  void Begin(const Command& command);
  void Result(HRESULT result);
  void Message(const std::string& message);
  void Outcome(const std::string& outcome);
  void Answer(OrderedJson answer);
  // `cause`: the change's cause as its line shows it, `causes` its kept causes (with
  // `moreCauses` when there are more than it lists); null
  // when causes are not recorded. The entry goes to the command's "changes", or to
  // `into` (an array) when given.
  void Change(const standin::Object* holder, short before, short after, const Cause* cause,
              const std::vector<Cause>* causes, bool moreCauses = false, OrderedJson* into = nullptr);
  void Fathers(OrderedJson fathers);
  void Note(OrderedJson note);
  // {"component": ID, "relation": WORD}, or null for the command's own target (and when
  // `cause` is null).
  OrderedJson CauseJson(const standin::Object* component, const Cause* cause);
  void AttachPlan();

  // An object a command named or answered: it is listed with the components. Gives
  // its id, or null for no object.
  OrderedJson Touch(const standin::Object* object);

  OrderedJson Plan();
  // The copy's result, written after the plan.
  void Copy(OrderedJson copy) { copy_ = std::move(copy); }
  // The entry of the command begun last; null before the first.
  const OrderedJson& LastCommand() const {
    static const OrderedJson none;
    return commands_.empty() ? none : commands_.back();
  }
  // {"formatVersion": N, "commands": [...], "plan": {...}, "copy": {...}}
  OrderedJson Document();

 private:
  OrderedJson& Current();
  std::string IdOf(const standin::Object* object);
  // One listed component, with what the rules allow for it.
  OrderedJson Component(const standin::Object* object, const AllowedStatuses& allowed);

  CopySession& session_;
  OrderedJson commands_ = OrderedJson::array();
  OrderedJson copy_;
  std::vector<const standin::Object*> touched_;  // in the order the commands met them
  std::unordered_map<const standin::Object*, std::string> ids_;
};

// The kind of an object as the document names it.
const char* KindName(const standin::Object* object);

}  // namespace plan
