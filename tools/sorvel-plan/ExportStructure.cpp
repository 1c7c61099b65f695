/*
 * Turns a structure model into JSON text, and makes the model that carries a session's stored
 * statuses. DecidedModel copies the session's model and overwrites its statuses from the desk;
 * WriteStructure then streams that model, or another one, section by section. Small helpers build
 * each value as ordered JSON, so members appear in the order they are assigned, while the outer
 * braces, line breaks and commas are written by hand. UnwrittenStatuses covers the objects that
 * have no component entry to carry a status.
 */
#include "ExportStructure.h"

#include <nlohmann/json.hpp>

#include "CopySession.h"
#include "StandinDesk.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"

namespace plan {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the value on one line, which gives one component per line. Bytes that are
// not valid UTF-8 are replaced, where the library's default handler would throw midway through the
// output.
std::string Dump(const Json& value) {
  return JsonControlsEscaped(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const char* FolderWord(FolderKind kind) {
  switch (kind) {
    case FolderKind::Root: return "root";
    case FolderKind::Reference: return "reference";
    case FolderKind::Instance: return "instance";
    case FolderKind::None: break;
  }
  return "";
}

// The word is used only if ParseStatus reads it back as the same number; otherwise the number
// itself is written, so the status survives a reload.
Json StatusJson(short status) {
  const std::optional<short> parsed = ParseStatus(StatusWord(status));
  if (parsed && *parsed == status) return StatusWord(status);
  return status;
}

Json ComponentJson(const StructureModel& model, const ComponentEntry& c) {
  Json entry;
  entry["id"] = c.id;
  // The alias is written even when there is none, as null; the optional facts below are left out
  // instead.
  entry["alias"] = c.alias ? Json(*c.alias) : Json(nullptr);
  if (c.isInstance) {
    entry["of"] = model.At(c.of).id;
    entry["in"] = model.At(c.in).id;
  }
  if (!c.types.empty()) entry["types"] = c.types.get();
  if (c.representation) entry["representation"] = true;
  if (c.mandatory) entry["mandatory"] = true;
  if (c.onceInstantiable) entry["onceInstantiable"] = true;
  if (c.dec) entry["dec"] = true;
  if (c.entityRelation) entry["entityRelation"] = true;
  if (c.folder != FolderKind::None) entry["folder"] = FolderWord(c.folder);
  if (c.hasNavigateFactory) {
    Json answers = Json::object();
    // JSON member names are strings, so option 3 becomes the key "3".
    for (const auto& [option, answer] : c.navigateFactory) answers[std::to_string(option)] = answer;
    entry["navigateFactory"] = answers;
  }
  // Tests presence, not value: a stored false is written as false, and only an unset one is
  // omitted.
  if (c.isStandard) entry["isStandard"] = *c.isStandard;
  if (c.duplicationStatus) entry["duplicationStatus"] = StatusJson(*c.duplicationStatus);
  return entry;
}

Json Ids(const StructureModel& model, const std::vector<int>& indexes) {
  Json ids = Json::array();
  for (int index : indexes) ids.push_back(model.At(index).id);
  return ids;
}

Json WindowJson(const StructureModel& model) {
  const WindowEntry& window = model.window;
  Json out;
  switch (window.kind) {
    // Needs at least one reference: front() on an empty list is undefined.
    case WindowKind::Root: out["root"] = model.At(window.references.front()).id; break;
    case WindowKind::Roots: out["roots"] = Ids(model, window.references); break;
    case WindowKind::ComponentSet: {
      Json set;
      set["alias"] = window.alias;
      if (window.nodeName) set["nodeName"] = *window.nodeName;
      set["members"] = Ids(model, window.references);
      out["componentSet"] = set;
      break;
    }
    case WindowKind::WorkingArea:
      out["workingArea"] = Json{{"alias", window.alias}, {"selected", Ids(model, window.references)}};
      break;
    case WindowKind::LayoutEditor: out["layoutEditor"] = Json{{"roots", Ids(model, window.references)}}; break;
  }
  if (window.expanded) out["expanded"] = true;
  return out;
}

void WriteList(std::ostream& out, const char* key, const std::vector<Json>& entries, bool last) {
  out << "  \"" << key << "\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) out << (i ? ",\n    " : "\n    ") << Dump(entries[i]);
  out << (entries.empty() ? "]" : "\n  ]") << (last ? "\n" : ",\n");
}

// The references or the instances as WriteList writes them, each made and written in
// turn: none is kept.
void WriteComponents(std::ostream& out, const char* key, const StructureModel& model, bool instances) {
  // The filter hides which match is the last, so each comma goes before an entry, not after it.
  // The list itself always ends with a comma, so another section must follow.
  out << "  \"" << key << "\": [";
  bool empty = true;
  for (const ComponentEntry& c : model.components) {
    if (c.isInstance != instances) continue;
    out << (empty ? "\n    " : ",\n    ") << Dump(ComponentJson(model, c));
    empty = false;
  }
  out << (empty ? "]" : "\n  ]") << ",\n";
}

}  // namespace

StructureModel DecidedModel(const CopySession& session) {
  StructureModel model = session.Model();
  const Scene& scene = session.GetScene();
  model.commands.reset();
  if (!standin::HasDesk(*scene.world)) return model;  // nothing was stored: the file's statuses stand
  // Relies on scene.objects having the components' order: object i belongs to component i. A
  // component with nothing stored loses the status it had in the file.
  for (std::size_t i = 0; i < model.components.size(); ++i)
    model.components[i].duplicationStatus =
        standin::StoredAttribute(*scene.world, scene.objects[i], "duplicationStatus");
  return model;
}

std::vector<std::string> UnwrittenStatuses(const CopySession& session) {
  std::vector<std::string> lines;
  const Scene& scene = session.GetScene();
  if (!standin::HasDesk(*scene.world)) return lines;
  std::vector<standin::Object*> unnamed = scene.areaInstances;
  // Puts the folder, if there is one, ahead of the instances, so its line comes first.
  if (scene.areaFolder) unnamed.insert(unnamed.begin(), scene.areaFolder);
  for (const standin::Object* object : unnamed) {
    const std::optional<short> status = standin::StoredAttribute(*scene.world, object, "duplicationStatus");
    if (!status) continue;
    lines.push_back("the working area's " + std::string(object == scene.areaFolder ? "folder " : "instance ") +
                    Quoted(object->DebugName()) + " is " + StatusWord(*status) +
                    "; a structure file does not name it, so this status is not written");
  }
  return lines;
}

// Sections are optional from the operation on, so each line's comma depends on whether a later
// section exists. With naming but no operation or commands, the window line ends with a comma and
// the naming line does not. A new section must be added to the conditions of those before it.
void WriteStructure(std::ostream& out, const StructureModel& model) {
  const bool hasOperation = model.operation.reuseStandard || !model.operation.rows.empty();
  const bool hasNaming = !(model.naming == NamingScheme());

  out << "{\n";
  if (!model.importName.empty())
    out << "  \"description\": " << Dump(Json("The product structure of " + model.importName)) << ",\n";
  WriteComponents(out, "references", model, false);
  WriteComponents(out, "instances", model, true);
  out << "  \"window\": " << Dump(WindowJson(model)) << (hasOperation || hasNaming || model.commands ? ",\n" : "\n");
  if (hasOperation) {
    Json operation = Json::object();
    if (model.operation.reuseStandard) operation["reuseStandard"] = *model.operation.reuseStandard;
    if (!model.operation.rows.empty()) {
      Json rows = Json::object();
      for (const auto& [selector, list] : model.operation.rows) {
        Json entries = Json::array();
        // A negative index stands for no component: the row (-1, 4) becomes null and the id of
        // component 4.
        for (const RowEntry& row : list)
          entries.push_back(Json::array({row.first < 0 ? Json(nullptr) : Json(model.At(row.first).id),
                                         row.second < 0 ? Json(nullptr) : Json(model.At(row.second).id)}));
        rows[std::to_string(selector)] = entries;
      }
      operation["rows"] = rows;
    }
    out << "  \"operation\": " << Dump(operation) << (hasNaming || model.commands ? ",\n" : "\n");
  }
  if (hasNaming) {
    const NamingScheme& naming = model.naming;
    Json scheme = Json::object();
    if (!naming.prefix.empty()) scheme["prefix"] = naming.prefix;
    scheme["suffix"] = naming.suffix;
    // The comma operator keeps both assignments under the one condition: without a text to find,
    // the replacement is dropped too. Suffix and pattern are written even when empty.
    if (!naming.find.empty()) scheme["find"] = naming.find, scheme["replace"] = naming.replaceWith;
    scheme["pattern"] = naming.pattern;
    out << "  \"naming\": " << Dump(scheme) << (model.commands ? ",\n" : "\n");
  }
  // Present but empty commands still give an empty list; only an unset one omits the section.
  if (model.commands) {
    std::vector<Json> commands;
    for (const CommandEntry& command : *model.commands) commands.push_back(command.text);
    WriteList(out, "commands", commands, true);
  }
  out << "}\n";
}

}  // namespace plan
