#include "StructureSchema.h"

#include <algorithm>
#include <unordered_set>

#include "StandinTypes.h"
#include "Text.h"

namespace plan {

using nlohmann::json;

namespace {

std::string KnownTypesList() {
  std::string out;
  for (const std::string& name : standin::KnownTypeNames()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::string SchemaReader::WhereGiven(const ComponentEntry& c) const {
  if (c.entity > 0) return "#" + std::to_string(c.entity) + " of " + model_.importName;
  return reader_.Where(c.Pointer() + "/id");
}

void SchemaReader::ReadDescription(const json& value) const { reader_.String(value, "/description", "description"); }

void SchemaReader::ReadComponent(const json& value, int position, bool isInstance, bool importing) {
  ComponentEntry c;
  c.isInstance = isInstance;
  c.position = position;
  const std::string pointer = c.Pointer();
  const char* what = isInstance ? "an instance" : "a reference";
  if (!value.is_object())
    reader_.Fail(pointer, std::string(what) + " must be an object, not " + JsonReader::KindOfValue(value));
  reader_.CheckFields(value, pointer, what, isInstance ? schema::kInstance : schema::kReference);

  c.id = reader_.String(reader_.Require(value, pointer, "id"), pointer + "/id", "id");
  if (c.id.empty()) reader_.Fail(pointer + "/id", "an id must not be empty");
  if (Printable(c.id) != c.id)
    reader_.Fail(pointer + "/id", "an id must not hold control characters: " + Quoted(c.id));
  if (importing && !value.contains("alias")) {
    const int known = model_.IndexOf(c.id);
    if (known >= 0 && model_.At(known).entity > 0)
      reader_.Fail(pointer + "/id", Quoted(c.id) + " is imported; an entry that adds facts to it names it with "
                                                   "\"name\" in place of \"id\"");
    std::vector<std::string> ids;
    for (const ComponentEntry& other : model_.components)
      if (other.entity > 0) ids.push_back(other.id);
    reader_.Fail(pointer + "/id", "unknown id " + Quoted(c.id) + Suggestion(c.id, ids) +
                                      " (an entry that adds facts to an imported component names it with \"name\"; "
                                      "a component of the file's own needs an \"alias\")");
  }
  const json& alias = reader_.Require(value, pointer, "alias");
  if (!alias.is_null()) c.alias = reader_.String(alias, pointer + "/alias", "alias");
  ReadFacts(value, pointer, c);

  if (isInstance) {
    c.of = IdField(value, pointer, "of");
    c.in = IdField(value, pointer, "in");
  }

  const int index = static_cast<int>(model_.components.size());
  model_.components.push_back(std::move(c));
  const int given = model_.AddId(index);
  if (given >= 0) {
    const ComponentEntry& duplicate = model_.components.back();
    reader_.Fail(pointer + "/id",
                 "duplicate id " + Quoted(duplicate.id) + ", already given at " + WhereGiven(model_.At(given)));
  }
}

void SchemaReader::ReadFacts(const json& value, const std::string& pointer, ComponentEntry& c) const {
  const bool isInstance = c.isInstance;
  if (value.contains("types")) {
    const json& types = reader_.Array(value["types"], pointer + "/types", "types");
    for (std::size_t i = 0; i < types.size(); ++i) {
      const std::string at = pointer + "/types/" + std::to_string(i);
      const std::string type = CheckedTypeName(reader_.String(types[i], at, "types[" + std::to_string(i) + "]"), at);
      if (std::find(c.types.begin(), c.types.end(), type) == c.types.end()) c.types.Make().push_back(type);
    }
  }
  auto flag = [&](const char* key, bool& out) {
    if (value.contains(key)) out = reader_.Bool(value[key], pointer + "/" + key, key);
  };
  flag("representation", c.representation);
  flag("mandatory", c.mandatory);
  flag("onceInstantiable", c.onceInstantiable);
  flag("dec", c.dec);
  flag("entityRelation", c.entityRelation);
  for (const char* key : {"mandatory", "onceInstantiable"})
    if (value.contains(key) && value.at(key).get<bool>() && !c.representation)
      reader_.Fail(pointer + "/" + key, "\"" + std::string(key) +
                                            "\" belongs to a representation reference: add \"representation\": true");

  if (value.contains("folder")) {
    const std::string at = pointer + "/folder";
    const std::string folder = reader_.String(value["folder"], at, "folder");
    if (isInstance) {
      if (folder != "instance")
        reader_.Fail(at, "\"folder\" of an instance must be \"instance\", not " + Quoted(folder));
      c.folder = FolderKind::Instance;
    } else if (folder == "root") {
      c.folder = FolderKind::Root;
    } else if (folder == "reference") {
      c.folder = FolderKind::Reference;
    } else {
      reader_.Fail(at, "\"folder\" of a reference must be \"root\" or \"reference\", not " + Quoted(folder));
    }
  }
  if (value.contains("navigateFactory")) {
    const std::string at = pointer + "/navigateFactory";
    const json& answers = reader_.Object(value["navigateFactory"], at, "navigateFactory");
    c.hasNavigateFactory = true;
    for (auto it = answers.begin(); it != answers.end(); ++it) {
      const std::string optionAt = at + "/" + PointerToken(it.key());
      const short option = reader_.ShortKey(it.key(), optionAt, "the navigate-factory option");
      c.navigateFactory.Make()[option] = static_cast<int>(
          reader_.Integer(it.value(), optionAt, "navigateFactory " + it.key(), -2147483647LL - 1, 2147483647LL));
    }
  }
  // On a reference, "standard" is "isStandard" by another name; either flags every use.
  if (value.contains("standard") && value.contains("isStandard"))
    reader_.Fail(pointer + "/standard", "\"standard\" and \"isStandard\" say the same: give one of them");
  for (const char* key : {"isStandard", "standard"})
    if (value.contains(key)) c.isStandard = reader_.Flag(value[key], pointer + "/" + key, key);
  if (value.contains("duplicationStatus"))
    c.duplicationStatus = reader_.StatusValue(value["duplicationStatus"], pointer + "/duplicationStatus");
}

std::string SchemaReader::CheckedTypeName(const std::string& name, const std::string& pointer) const {
  static const std::unordered_set<std::string> known(standin::KnownTypeNames().begin(),
                                                      standin::KnownTypeNames().end());
  if (known.count(name)) return name;
  std::string message = "unknown type " + Quoted(name);
  CloseNames close(Lower(name), 3);
  const std::string* closest = nullptr;
  for (const std::string& candidate : standin::KnownTypeNames())
    if (close.Offer(Lower(candidate))) closest = &candidate;
  if (closest) message += "; did you mean " + Quoted(*closest) + "?";
  else message += "; the types that count are " + KnownTypesList();
  reader_.Fail(pointer, message);
}

// Instances name their references by id; the ids are checked once all are read.
int SchemaReader::IdField(const json& value, const std::string& pointer, const char* key) {
  // The field's pointer is made for a message only.
  const json& field = reader_.Require(value, pointer, key);
  if (!field.is_string()) reader_.WrongType(field, pointer + "/" + key, key, "a string");
  pendingIds_.push_back(field.get<std::string>());
  return static_cast<int>(pendingIds_.size()) - 1;
}

void SchemaReader::ResolveInstances() {
  for (ComponentEntry& c : model_.components) {
    if (!c.isInstance || c.entity != 0) continue;
    const std::string& of = pendingIds_[static_cast<std::size_t>(c.of)];
    checks_.ResolveInstance(c, of, pendingIds_[static_cast<std::size_t>(c.in)]);
  }
}

// ---- Window -------------------------------------------------------------------------------

int SchemaReader::WindowReference(const json& value, const std::string& pointer, std::set<int>& shown) {
  const std::string id = reader_.String(value, pointer, "a window root");
  const int index = checks_.ResolveId(id, pointer, "the window shows references by id");
  const ComponentEntry& c = model_.At(index);
  if (c.isInstance) reader_.Fail(pointer, "the window shows references, and " + Quoted(id) + " is an instance");
  if (c.representation)
    reader_.Fail(pointer, "the window shows product references, and " + Quoted(id) + " is a representation");
  if (!shown.insert(index).second) reader_.Fail(pointer, "the window shows " + Quoted(id) + " twice");
  return index;
}

void SchemaReader::WindowReferences(const json& value, const std::string& pointer, const std::string& name) {
  const json& list = reader_.Array(value, pointer, name);
  std::set<int> shown;
  for (std::size_t i = 0; i < list.size(); ++i)
    model_.window.references.push_back(WindowReference(list[i], pointer + "/" + std::to_string(i), shown));
}

void SchemaReader::ReadWindow(const json& value) {
  const std::string at = "/window";
  reader_.Object(value, at, "window");
  reader_.CheckFields(value, at, "the window", schema::kWindow);
  WindowEntry& window = model_.window;
  if (value.contains("expanded")) window.expanded = reader_.Bool(value["expanded"], at + "/expanded", "expanded");

  int kinds = 0;
  for (const char* key : schema::kWindowKinds) kinds += value.contains(key);
  if (kinds != 1)
    reader_.Fail(at, "the window shows exactly one of \"root\", \"roots\", \"componentSet\", \"workingArea\" and "
                     "\"layoutEditor\"");

  if (value.contains("root")) {
    window.kind = WindowKind::Root;
    std::set<int> shown;
    window.references.push_back(WindowReference(value["root"], at + "/root", shown));
  } else if (value.contains("roots")) {
    window.kind = WindowKind::Roots;
    WindowReferences(value["roots"], at + "/roots", "roots");
  } else if (value.contains("componentSet")) {
    window.kind = WindowKind::ComponentSet;
    const std::string setAt = at + "/componentSet";
    const json& set = reader_.Object(value["componentSet"], setAt, "componentSet");
    reader_.CheckFields(set, setAt, "a component set", schema::kComponentSet);
    window.alias = reader_.String(reader_.Require(set, setAt, "alias"), setAt + "/alias", "alias");
    if (set.contains("nodeName")) window.nodeName = reader_.String(set["nodeName"], setAt + "/nodeName", "nodeName");
    WindowReferences(reader_.Require(set, setAt, "members"), setAt + "/members", "members");
  } else if (value.contains("workingArea")) {
    window.kind = WindowKind::WorkingArea;
    const std::string areaAt = at + "/workingArea";
    const json& area = reader_.Object(value["workingArea"], areaAt, "workingArea");
    reader_.CheckFields(area, areaAt, "a working area", schema::kWorkingArea);
    window.alias = reader_.String(reader_.Require(area, areaAt, "alias"), areaAt + "/alias", "alias");
    WindowReferences(reader_.Require(area, areaAt, "selected"), areaAt + "/selected", "selected");
  } else {
    window.kind = WindowKind::LayoutEditor;
    const std::string editorAt = at + "/layoutEditor";
    const json& editor = reader_.Object(value["layoutEditor"], editorAt, "layoutEditor");
    reader_.CheckFields(editor, editorAt, "a layout editor", schema::kLayoutEditor);
    WindowReferences(reader_.Require(editor, editorAt, "roots"), editorAt + "/roots", "roots");
  }
}

// ---- Operation and commands -----------------------------------------------------------------

int SchemaReader::RowComponent(const json& value, const std::string& pointer) {
  if (value.is_null()) return -1;
  const std::string id = reader_.String(value, pointer, "a row entry");
  return checks_.ResolveId(id, pointer, "a row names components by id, or null");
}

void SchemaReader::ReadOperation(const json& value) {
  const std::string at = "/operation";
  reader_.Object(value, at, "operation");
  reader_.CheckFields(value, at, "the operation", schema::kOperation);
  if (value.contains("reuseStandard"))
    model_.operation.reuseStandard = reader_.Flag(value["reuseStandard"], at + "/reuseStandard", "reuseStandard");
  if (!value.contains("rows")) return;
  const std::string rowsAt = at + "/rows";
  const json& rows = reader_.Object(value["rows"], rowsAt, "rows");
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    const std::string selectorAt = rowsAt + "/" + PointerToken(it.key());
    const short selector = reader_.ShortKey(it.key(), selectorAt, "the selector");
    const json& list = reader_.Array(it.value(), selectorAt, "rows " + it.key());
    std::vector<RowEntry>& out = model_.operation.rows[selector];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string rowAt = selectorAt + "/" + std::to_string(i);
      if (!list[i].is_array() || list[i].size() != 2)
        reader_.Fail(rowAt, "a row is an array of two entries, [first, second], each an id or null");
      out.push_back({RowComponent(list[i][0], rowAt + "/0"), RowComponent(list[i][1], rowAt + "/1")});
    }
  }
}

void SchemaReader::ReadNaming(const json& value) {
  const std::string at = "/naming";
  reader_.Object(value, at, "naming");
  reader_.CheckFields(value, at, "the naming scheme", schema::kNaming);
  NamingScheme scheme;
  auto text = [&](const char* key, std::string& into) {
    if (value.contains(key)) into = reader_.String(value[key], at + "/" + key, key);
  };
  text("prefix", scheme.prefix);
  text("suffix", scheme.suffix);
  text("find", scheme.find);
  text("replace", scheme.replaceWith);
  text("pattern", scheme.pattern);
  if (value.contains("replace") && !value.contains("find"))
    reader_.Fail(at + "/replace", "\"replace\" gives the text that takes the place of \"find\", which is missing");
  if (value.contains("find") && scheme.find.empty())
    reader_.Fail(at + "/find", "the text to find is empty; give the text to replace, or leave \"find\" out");
  const std::string problem = CheckPattern(scheme.pattern);
  if (!problem.empty()) reader_.Fail(at + "/pattern", problem);
  model_.naming = scheme;
}

void SchemaReader::ReadCommands(const json& value) {
  const json& list = reader_.Array(value, "/commands", "commands");
  model_.commands.emplace();
  for (std::size_t i = 0; i < list.size(); ++i) reader_.String(list[i], "/commands/" + std::to_string(i), "a command");
  const std::vector<TextPlace> places = reader_.PlacesOfElements("/commands");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string text = list[i].get<std::string>();
    const TextPlace place = i < places.size() ? places[i] : TextPlace{};
    model_.commands->push_back(
        {text, model_.fileName + ":" + std::to_string(place.line) + ":" + std::to_string(place.column)});
  }
}

}  // namespace plan
