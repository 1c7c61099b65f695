#include "PlanJson.h"

#include <unordered_set>

#include "Names.h"
#include "PlanState.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"
#include "Why.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

const char* KindName(const Object* object) {
  switch (object->Kind()) {
    case ObjectKind::Reference: return "reference";
    case ObjectKind::RepReference: return "representation reference";
    case ObjectKind::Instance: return "instance";
    case ObjectKind::RepInstance: return "representation instance";
    case ObjectKind::Occurrence: return "occurrence";
    case ObjectKind::ComponentSet: return "component set";
    default: return "other";
  }
}

namespace {

bool HasReference(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

}  // namespace

OrderedJson& JsonReport::Current() {
  if (commands_.empty()) commands_.push_back(OrderedJson::object());
  return commands_.back();
}

void JsonReport::Begin(const Command& command) {
  OrderedJson entry = OrderedJson::object();
  entry["command"] = command.text;
  entry["origin"] = command.origin;
  entry["result"] = nullptr;  // no library call, until one answers
  commands_.push_back(std::move(entry));
}

void JsonReport::Result(HRESULT result) { Current()["result"] = Hex(result); }
void JsonReport::Message(const std::string& message) { Current()["message"] = message; }
void JsonReport::Outcome(const std::string& outcome) { Current()["outcome"] = outcome; }
void JsonReport::Answer(OrderedJson answer) { Current()["answer"] = std::move(answer); }

void JsonReport::Change(const Object* holder, short before, short after, const Cause* cause,
                        const std::vector<Cause>* causes, OrderedJson* into) {
  OrderedJson* changes = into;
  if (!changes) {
    changes = &Current()["changes"];
    if (!changes->is_array()) *changes = OrderedJson::array();
  }
  OrderedJson entry = {{"component", IdOf(holder)}, {"from", before},         {"to", after},
                       {"fromName", StatusWord(before)}, {"toName", StatusWord(after)}, {"cause", CauseJson(holder, cause)}};
  if (causes) {
    OrderedJson& all = entry["causes"] = OrderedJson::array();
    for (const Cause& each : *causes)
      all.push_back({{"component", Touch(each.component)}, {"relation", RelationName(each.relation)}});
  }
  changes->push_back(std::move(entry));
}

void JsonReport::Fathers(OrderedJson fathers) { Current()["fathers"] = std::move(fathers); }

void JsonReport::Note(OrderedJson note) {
  OrderedJson& notes = Current()["notes"];
  if (!notes.is_array()) notes = OrderedJson::array();
  notes.push_back(std::move(note));
}

OrderedJson JsonReport::CauseJson(const Object* component, const Cause* cause) {
  if (!cause || IsCommandTarget(component, *cause)) return nullptr;
  return {{"component", Touch(cause->component)}, {"relation", RelationName(cause->relation)}};
}

void JsonReport::AttachPlan() { Current()["plan"] = Plan(); }

OrderedJson JsonReport::Touch(const Object* object) {
  if (!object) return nullptr;
  touched_.push_back(object);
  return IdOf(object);
}

std::string JsonReport::IdOf(const Object* object) {
  auto known = ids_.find(object);
  if (known != ids_.end()) return known->second;
  std::string id = ElementNames(session_).DocumentIdOf(object);
  ids_.emplace(object, id);
  return id;
}

OrderedJson JsonReport::Component(const Object* object) {
  OrderedJson entry = OrderedJson::object();
  entry["id"] = IdOf(object);
  const std::optional<std::string> alias = ElementNames(session_).AliasTextOf(object);
  entry["alias"] = alias ? OrderedJson(*alias) : OrderedJson(nullptr);
  entry["kind"] = KindName(object);
  entry["reference"] = HasReference(object) && object->reference ? OrderedJson(IdOf(object->reference)) : nullptr;
  const short status = session_.StatusOf(object);
  entry["status"] = status;
  entry["statusName"] = StatusWord(status);
  // The rules' answer for a component; an object that is no component has none.
  entry["allowed"] = nullptr;
  const AllowedStatuses allowed = QueryAllowed(const_cast<Object*>(object));
  if (allowed.component && SUCCEEDED(allowed.result))
    entry["allowed"] = {{"duplicate", allowed.duplicate != 0}, {"reuse", allowed.reuse != 0},
                        {"exclude", allowed.exclude != 0}};
  return entry;
}

OrderedJson JsonReport::Plan() {
  std::vector<const Object*> listed;
  std::unordered_set<const Object*> seen;
  // An object's reference comes before it, so that every "reference" names a listed
  // component.
  auto add = [&](const Object* object, auto& self) -> void {
    if (!object || seen.count(object)) return;
    if (HasReference(object)) self(object->reference, self);
    if (seen.insert(object).second) listed.push_back(object);
  };
  const auto& elements = session_.Elements();
  for (const Element& element : elements) {
    add(element.reference, add);
    add(element.instance, add);
  }
  for (const Object* root : session_.CopyRoots()) add(root, add);
  for (const Object* object : touched_) add(object, add);

  OrderedJson plan = OrderedJson::object();
  OrderedJson& roots = plan["roots"] = OrderedJson::array();
  for (const Object* root : session_.CopyRoots()) roots.push_back(IdOf(root));
  OrderedJson& components = plan["components"] = OrderedJson::array();
  for (const Object* object : listed) components.push_back(Component(object));
  OrderedJson& shown = plan["elements"] = OrderedJson::array();
  for (const Element& element : elements) {
    OrderedJson entry = OrderedJson::object();
    entry["component"] = IdOf(element.Holder());
    entry["parent"] = element.parent >= 0 ? OrderedJson(element.parent) : nullptr;
    entry["folder"] = element.folder;
    shown.push_back(std::move(entry));
  }
  return plan;
}

OrderedJson JsonReport::Document() {
  OrderedJson document = OrderedJson::object();
  // Raised when a key changes its meaning or goes; new keys keep it.
  document["formatVersion"] = kJsonFormatVersion;
  document["commands"] = commands_;
  document["plan"] = Plan();
  return document;
}

}  // namespace plan
