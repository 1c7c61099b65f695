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
#include "StandinDesk.h"
#include "TOVResult.h"

namespace plan {

// The version of the JSON document, its first key ("formatVersion"). Version 1: the
// keys as first published; version 2 adds formatVersion and the changes' fromName and
// toName; version 3 adds each change's "cause" (the component and relation of the write
// it followed from, null for the command's own target), a hold-back's "fathers" (the
// ids of the fathers holding it back, each once) and the answer of `why`; version 4 adds
// "copy" (the copy's naming scheme, summary, bill of materials, tree and problems) and
// the answers of the copy's commands. None changes an existing key.
inline constexpr int kJsonFormatVersion = 4;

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
  // `cause`: the write that explains the change; null when causes are not recorded.
  void Change(const standin::Object* holder, short before, short after, const standin::WriteCause* cause);
  void Fathers(OrderedJson fathers);
  // {"component": ID, "relation": WORD}, or null for the command's own target (and when
  // `cause` is null).
  OrderedJson Cause(const standin::Object* component, const standin::WriteCause* cause);
  void AttachPlan();

  // An object a command named or answered: it is listed with the components. Gives
  // its id, or null for no object.
  OrderedJson Touch(const standin::Object* object);

  OrderedJson Plan();
  // The copy's result, written after the plan.
  void Copy(OrderedJson copy) { copy_ = std::move(copy); }
  // {"formatVersion": N, "commands": [...], "plan": {...}, "copy": {...}}
  OrderedJson Document();

 private:
  OrderedJson& Current();
  std::string IdOf(const standin::Object* object);
  OrderedJson Component(const standin::Object* object);

  CopySession& session_;
  OrderedJson commands_ = OrderedJson::array();
  OrderedJson copy_;
  std::vector<const standin::Object*> touched_;  // in the order the commands met them
  std::unordered_map<const standin::Object*, std::string> ids_;
};

// The kind of an object as the document names it.
const char* KindName(const standin::Object* object);

}  // namespace plan
