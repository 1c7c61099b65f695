// The structure file's schema: the keys each object of the document may hold, and what
// each becomes in the model (StructureFile.h). The reader refuses what the schema does
// not allow at its place; the graph's checks (StructureChecks.h) resolve the ids.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "JsonReader.h"
#include "StructureChecks.h"
#include "StructureFile.h"

namespace plan {

namespace schema {

using Keys = std::initializer_list<const char*>;

constexpr Keys kDocument = {"description", "import", "references", "instances", "window", "operation", "naming", "commands"};
// How the copy names the references it duplicates (NamingScheme.h).
constexpr Keys kNaming = {"prefix", "suffix", "find", "replace", "pattern"};
constexpr Keys kReference = {"id", "alias", "types", "representation", "mandatory",
                             "onceInstantiable", "dec", "entityRelation", "folder", "navigateFactory",
                             "isStandard", "standard", "duplicationStatus"};
constexpr Keys kInstance = {"id", "alias", "of", "in", "types", "dec", "entityRelation", "folder", "isStandard",
                            "duplicationStatus"};
// An entry that adds facts to an imported component, which it names.
constexpr Keys kReferenceFacts = {"name", "types", "representation", "mandatory", "onceInstantiable",
                                  "dec", "entityRelation", "folder", "navigateFactory",
                                  "isStandard", "standard", "duplicationStatus"};
constexpr Keys kInstanceFacts = {"name", "types", "dec", "entityRelation", "folder", "isStandard", "duplicationStatus"};
constexpr Keys kWindow = {"root", "roots", "componentSet", "workingArea", "layoutEditor", "expanded"};
constexpr Keys kWindowKinds = {"root", "roots", "componentSet", "workingArea", "layoutEditor"};
constexpr Keys kComponentSet = {"alias", "nodeName", "members"};
constexpr Keys kWorkingArea = {"alias", "selected"};
constexpr Keys kLayoutEditor = {"roots"};
constexpr Keys kOperation = {"reuseStandard", "rows"};

}  // namespace schema

class SchemaReader {
 public:
  using json = nlohmann::json;

  SchemaReader(const JsonReader& reader, StructureModel& model, GraphChecks& checks)
      : reader_(reader), model_(model), checks_(checks) {}

  // A component of the file's own, at /references/N or /instances/N, appended to the
  // model. An instance's "of" and "in" are resolved by ResolveInstances once all are
  // read. With `importing`, an entry without an alias is refused: it most likely meant
  // to name an imported component.
  void ReadComponent(const json& value, int position, bool isInstance, bool importing);
  // The fields that describe a component beyond its identity, onto `c`: types add to
  // those it has, the others replace.
  void ReadFacts(const json& value, const std::string& pointer, ComponentEntry& c) const;
  // The "of" and "in" of the file's own instances.
  void ResolveInstances();

  void ReadDescription(const json& value) const;
  void ReadWindow(const json& value);
  void ReadOperation(const json& value);
  void ReadCommands(const json& value);
  void ReadNaming(const json& value);

 private:
  // Where a component was given: its place in the document, or its STEP entity.
  std::string WhereGiven(const ComponentEntry& c) const;
  std::string CheckedTypeName(const std::string& name, const std::string& pointer) const;
  int IdField(const json& value, const std::string& pointer, const char* key);
  int WindowReference(const json& value, const std::string& pointer, std::set<int>& shown);
  void WindowReferences(const json& value, const std::string& pointer, const std::string& name);
  int RowComponent(const json& value, const std::string& pointer);

  const JsonReader& reader_;
  StructureModel& model_;
  GraphChecks& checks_;
  std::vector<std::string> pendingIds_;  // the ids an instance's "of" and "in" give
};

}  // namespace plan
