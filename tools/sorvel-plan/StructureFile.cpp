// Reading a structure file: the whole document is checked here, and the model it gives
// is complete and consistent, so that building the stand-in's world from it cannot
// fail half-way.
#include "StructureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <unordered_set>

#include "JsonPlace.h"
#include "ReadWhole.h"
#include "StandinTypes.h"
#include "StepImport.h"
#include "StepMapping.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using nlohmann::json;

int StructureModel::IndexOf(const std::string& id) const {
  auto it = byId.find(id);
  return it == byId.end() ? -1 : it->second;
}

namespace {

const char* KindOfValue(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "true or false";
    case json::value_t::string: return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

// A whole number beyond every integer type, which the parser keeps as a floating-point
// value (2^64 and above, below -2^63): out of range wherever an integer is expected.
bool IsHugeInteger(const json& value) {
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  return std::isfinite(number) && std::floor(number) == number && std::fabs(number) >= 9223372036854775808.0;
}

std::string Join(std::initializer_list<const char*> words) {
  std::string out;
  for (const char* word : words) out += (out.empty() ? "" : ", ") + std::string(word);
  return out;
}

class Loader {
 public:
  Loader(const std::string& text, const std::string& fileName, const std::string& directory,
         const LoadSettings& settings)
      : text_(text), directory_(directory), settings_(settings) {
    model_.fileName = fileName;
  }

  // A STEP file alone: its structure, shown as its roots.
  StructureModel LoadStep(const std::string& path) {
    model_.importName = model_.fileName;
    Import(path);
    ReadComponents(json::object());
    DefaultWindow();
    CheckSize();
    return std::move(model_);
  }

  StructureModel Load() {
    ParseProblem problem;
    json document = ParseJson(text_, problem, &negativeZeros_);
    if (problem.failed) {
      if (problem.offset == std::string::npos) throw FileError(model_.fileName + ": " + Printable(problem.message));
      const TextPlace place = PlaceOfOffset(text_, problem.offset);
      if (problem.pointer.empty())
        throw FileError(model_.fileName + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                        Printable(problem.message));
      FailAt(place, problem.pointer, problem.message);
    }
    if (!document.is_object())
      Fail("", "the document must be an object with \"references\", \"instances\" and \"window\", not " +
                   std::string(KindOfValue(document)));
    CheckFields(document, "", "the document",
                {"description", "import", "references", "instances", "window", "operation", "commands"});
    if (document.contains("description")) String(document["description"], "/description", "description");
    if (document.contains("import")) ReadImport(document["import"]);

    ReadComponents(document);
    CheckCycles();
    CheckRepresentations();
    if (imported_ && !document.contains("window")) DefaultWindow();
    else ReadWindow(Require(document, "", "window"));
    if (document.contains("operation")) ReadOperation(document["operation"]);
    if (document.contains("commands")) ReadCommands(document["commands"]);
    CheckSize();
    return std::move(model_);
  }

 private:
  // ---- Reporting -----------------------------------------------------------------------

  [[noreturn]] void FailAt(const TextPlace& place, const std::string& pointer, const std::string& problem) {
    std::string message = model_.fileName + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                          ": " + problem;
    message += pointer.empty() ? " (at the top of the document)" : " (at " + Printable(pointer) + ")";
    throw FileError(message);
  }
  [[noreturn]] void Fail(const std::string& pointer, const std::string& problem) {
    if (text_.empty()) throw FileError(model_.fileName + ": " + problem);
    FailAt(PlaceOfPointer(text_, pointer), pointer, problem);
  }

  // Where a component was given: its place in the document, or its STEP entity.
  std::string WhereGiven(const ComponentEntry& c) {
    if (c.entity > 0) return "#" + std::to_string(c.entity) + " of " + model_.importName;
    return Where(c.Pointer() + "/id");
  }

  std::string Where(const std::string& pointer) {
    const TextPlace place = PlaceOfPointer(text_, pointer);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
  }

  // ---- Typed fields --------------------------------------------------------------------

  void CheckFields(const json& object, const std::string& pointer, const std::string& what,
                   std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      const bool isKnown = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
      if (!isKnown)
        Fail(pointer + "/" + PointerToken(it.key()),
             "unknown field " + Quoted(it.key()) + " in " + what + "; its fields are " + Join(known));
    }
  }

  const json& Require(const json& object, const std::string& pointer, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) Fail(pointer, "missing field \"" + std::string(key) + "\"");
    return *it;
  }

  [[noreturn]] void WrongType(const json& value, const std::string& pointer, const std::string& name,
                              const std::string& expected) {
    Fail(pointer, "\"" + name + "\" must be " + expected + ", not " + KindOfValue(value));
  }

  std::string String(const json& value, const std::string& pointer, const std::string& name) {
    if (!value.is_string()) WrongType(value, pointer, name, "a string");
    return value.get<std::string>();
  }

  bool Bool(const json& value, const std::string& pointer, const std::string& name) {
    if (!value.is_boolean()) WrongType(value, pointer, name, "true or false");
    return value.get<bool>();
  }

  [[noreturn]] void OutOfRange(const std::string& pointer, const std::string& name, long long low, long long high) {
    Fail(pointer, "\"" + name + "\" is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
  }

  static bool IsInteger(const json& value) { return value.is_number_integer() || IsHugeInteger(value); }

  long long Integer(const json& value, const std::string& pointer, const std::string& name, long long low,
                    long long high) {
    if (IsHugeInteger(value)) OutOfRange(pointer, name, low, high);
    if (!value.is_number_integer()) WrongType(value, pointer, name, "an integer");
    if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high))
      OutOfRange(pointer, name, low, high);
    const long long number = value.get<long long>();
    if (number < low || number > high) OutOfRange(pointer, name, low, high);
    return number;
  }

  // A flag stored as a short: true, false or an integer.
  short Flag(const json& value, const std::string& pointer, const std::string& name) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (!IsInteger(value)) WrongType(value, pointer, name, "true, false or an integer");
    return static_cast<short>(Integer(value, pointer, name, -32768, 32767));
  }

  short StatusValue(const json& value, const std::string& pointer) {
    if (value.is_number_integer() && negativeZeros_.count(pointer))
      Fail(pointer, "unknown status -0; use " + std::string(StatusChoices()));
    if (IsInteger(value)) return static_cast<short>(Integer(value, pointer, "duplicationStatus", -32768, 32767));
    if (!value.is_string()) WrongType(value, pointer, "duplicationStatus", std::string("a status word or an integer"));
    const std::string word = value.get<std::string>();
    const std::optional<short> status = ParseStatus(word);
    if (!status && IsIntegerText(word)) Fail(pointer, "status " + Quoted(word) + " is out of range " + ShortRange());
    if (!status) Fail(pointer, "unknown status " + Quoted(word) + "; use " + StatusChoices());
    return *status;
  }

  // A key that names a short (a selector, an option).
  short ShortKey(const std::string& key, const std::string& pointer, const std::string& what) {
    const std::optional<short> number = ParseShort(key);
    if (!number && IsIntegerText(key)) Fail(pointer, what + " " + Quoted(key) + " is out of range " + ShortRange());
    if (!number) Fail(pointer, what + " is an integer, not " + Quoted(key));
    return *number;
  }

  const json& Array(const json& value, const std::string& pointer, const std::string& name) {
    if (!value.is_array()) WrongType(value, pointer, name, "an array");
    return value;
  }

  const json& Object(const json& value, const std::string& pointer, const std::string& name) {
    if (!value.is_object()) WrongType(value, pointer, name, "an object");
    return value;
  }

  // ---- Components ------------------------------------------------------------------------

  // The imported components come first: its references before the file's, its
  // instances before the file's. An entry of the file with "name" adds facts to an
  // imported component; any other entry is a component of the file's own.
  void ReadComponents(const json& document) {
    const json empty = json::array();
    const json& references = imported_ && !document.contains("references")
                                 ? empty
                                 : Array(Require(document, "", "references"), "/references", "references");
    const json& instances =
        document.contains("instances") ? Array(document["instances"], "/instances", "instances") : empty;
    const std::size_t importedCount = imported_ ? imported_->references.size() + imported_->instances.size() : 0;
    model_.components.reserve(references.size() + instances.size() + importedCount);
    if (imported_)
      for (const ComponentEntry& c : imported_->references) AddImported(c);
    for (std::size_t i = 0; i < references.size(); ++i) {
      if (IsFacts(references[i])) AddFacts(references[i], static_cast<int>(i), false);
      else ReadComponent(references[i], static_cast<int>(i), false);
    }
    model_.referenceCount = static_cast<int>(model_.components.size());
    importedInstances_ = static_cast<int>(model_.components.size());
    if (imported_)
      for (const ComponentEntry& c : imported_->instances) AddImported(c);
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (IsFacts(instances[i])) AddFacts(instances[i], static_cast<int>(i), true);
      else ReadComponent(instances[i], static_cast<int>(i), true);
    }
    for (ComponentEntry& c : model_.components)
      if (c.isInstance && c.entity == 0) ResolveInstance(c);
  }

  // ---- Import ---------------------------------------------------------------------------

  // The STEP file a structure file imports: a relative path, taken from the structure
  // file's directory, that stays inside it (a file given to us must not reach elsewhere).
  void ReadImport(const json& value) {
    const std::string path = String(value, "/import", "import");
    if (path.empty()) Fail("/import", "\"import\" names a STEP file, and it is empty");
    if (path[0] == '/')
      Fail("/import", "\"import\" is a path relative to the structure file's directory, not " + Quoted(path));
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
      const std::size_t slash = path.find('/', from);
      const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (part == "..")
        Fail("/import", "\"import\" may not leave the structure file's directory (\"..\" in " + Quoted(path) + ")");
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    const std::string full = directory_.empty() || directory_ == "." ? path : directory_ + "/" + path;
    model_.importName = Printable(full);
    const std::string resolved = InsideDirectory(path, full);
    try {
      Import(resolved);
    } catch (const FileError& error) {
      Fail("/import", std::string("the import failed: ") + error.what());
    }
  }

  // The import's path with its symbolic links resolved, which must stay inside the
  // structure file's directory (its own links resolved too): a link, of the file or of
  // a directory on the way, may not lead out of it. The file is then read by this path,
  // so that a link changed after the check leads nowhere else. A path that does not
  // resolve (a missing file) is given back as it is, for the import to say why.
  std::string InsideDirectory(const std::string& written, const std::string& full) {
    char* directory = realpath(directory_.empty() ? "." : directory_.c_str(), nullptr);
    char* target = realpath(full.c_str(), nullptr);
    const std::string base = directory ? directory : "", reached = target ? target : "";
    std::free(directory);
    std::free(target);
    if (base.empty() || reached.empty()) return full;
    const std::string prefix = base == "/" ? base : base + "/";
    if (reached.compare(0, prefix.size(), prefix) != 0)
      Fail("/import", "\"import\" may not leave the structure file's directory: " + Quoted(written) +
                          " leads to " + Quoted(reached) + " through a symbolic link, outside " + Quoted(base));
    return reached;
  }

  void Import(const std::string& path) {
    StepStructure structure = ReadStepProducts(path, model_.importName, settings_.verbose);
    imported_ = MapStepStructure(structure, model_.importName);
    model_.warnings = std::move(structure.warnings);
  }

  void AddImported(const ComponentEntry& c) {
    const int index = static_cast<int>(model_.components.size());
    model_.byId.emplace(c.id, index);
    model_.components.push_back(c);
  }

  // The window of an import that names none: its top products.
  void DefaultWindow() {
    WindowEntry& window = model_.window;
    window.kind = imported_->roots.size() == 1 ? WindowKind::Root : WindowKind::Roots;
    for (int root : imported_->roots) {
      const ComponentEntry& c = model_.At(root);
      if (c.representation)
        Fail(FactsAt(root), "the imported root " + Quoted(c.id) +
                                " cannot be a representation: the window shows it (give a \"window\")");
      window.references.push_back(root);
    }
  }

  static bool IsFacts(const json& value) { return value.is_object() && value.contains("name"); }

  std::string FactsAt(int index) {
    auto it = factsAt_.find(index);
    return it == factsAt_.end() ? std::string("/import") : it->second;
  }

  // An entry that names an imported component and adds what the STEP file does not carry.
  void AddFacts(const json& value, int position, bool isInstance) {
    const std::string pointer = (isInstance ? "/instances/" : "/references/") + std::to_string(position);
    if (!imported_) Fail(pointer + "/name", "\"name\" adds facts to an imported component, and nothing is imported");
    if (isInstance)
      CheckFields(value, pointer, "an instance's facts",
                  {"name", "types", "dec", "entityRelation", "folder", "isStandard", "duplicationStatus"});
    else
      CheckFields(value, pointer, "a reference's facts",
                  {"name", "types", "representation", "mandatory", "onceInstantiable", "dec", "entityRelation",
                   "folder", "navigateFactory", "isStandard", "duplicationStatus"});
    const std::string name = String(value["name"], pointer + "/name", "name");
    const int index = ResolveImported(name, pointer + "/name", isInstance);
    auto [it, inserted] = factsAt_.emplace(index, pointer);
    if (!inserted)
      Fail(pointer + "/name", Quoted(name) + " names " + Quoted(model_.At(index).id) +
                                  ", which already has its facts at " + Where(it->second + "/name"));
    ReadFacts(value, pointer, model_.components[static_cast<std::size_t>(index)]);
  }

  // An imported component by id, or by alias path from an imported root ("Bike/Front
  // rack"): for a reference, the reference the path ends at; for an instance, the
  // instance it ends at.
  int ResolveImported(const std::string& name, const std::string& pointer, bool wantInstance) {
    const char* kind = wantInstance ? "instance" : "reference";
    const std::vector<ComponentEntry>& references = imported_->references;
    const std::vector<ComponentEntry>& instances = imported_->instances;
    // The imported ids, and the imported instances below each imported reference; an
    // imported reference has the same index in the model, an instance is offset.
    if (importedIds_.empty()) {
      for (std::size_t k = 0; k < references.size(); ++k) importedIds_.emplace(references[k].id, static_cast<int>(k));
      importedChildren_.resize(references.size());
      for (std::size_t k = 0; k < instances.size(); ++k) {
        importedIds_.emplace(instances[k].id, -1 - static_cast<int>(k));
        importedChildren_[static_cast<std::size_t>(instances[k].in)].push_back(static_cast<int>(k));
      }
    }
    auto byId = importedIds_.find(name);
    if (byId != importedIds_.end()) {
      if ((byId->second < 0) != wantInstance)
        Fail(pointer, Quoted(name) + " is an imported " + (wantInstance ? "reference" : "instance") +
                          ", and this entry adds facts to an " + kind);
      return wantInstance ? importedInstances_ - 1 - byId->second : byId->second;
    }
    std::vector<std::string> segments;
    if (!SplitPath(name, segments)) Fail(pointer, "the name " + Quoted(name) + " ends with a lone '\\'");

    std::vector<int> matches;
    for (int root : imported_->roots)
      if (references[static_cast<std::size_t>(root)].alias == segments[0]) matches.push_back(root);
    std::string reached = PathSegment(segments[0]);
    int at = -1;  // the instance reached
    int reference = -1;
    if (matches.size() > 1)
      Fail(pointer, "the alias " + Quoted(segments[0]) + " names " + std::to_string(matches.size()) +
                        " imported roots; name the one meant by its id");
    if (matches.size() == 1) reference = matches[0];
    for (std::size_t k = 1; reference >= 0 && k < segments.size(); ++k) {
      int next = -1;
      for (int instance : importedChildren_[static_cast<std::size_t>(reference)])
        if (instances[static_cast<std::size_t>(instance)].alias == segments[k]) next = instance;
      if (next < 0) {
        std::vector<std::string> aliases;
        for (int instance : importedChildren_[static_cast<std::size_t>(reference)])
          aliases.push_back(reached + "/" + PathSegment(*instances[static_cast<std::size_t>(instance)].alias));
        Fail(pointer, "no imported " + std::string(kind) + " " + Quoted(name) + ": " + Quoted(reached) +
                          " has no child " + Quoted(segments[k]) +
                          Suggestion(reached + "/" + PathSegment(segments[k]), aliases));
      }
      at = next;
      reference = instances[static_cast<std::size_t>(next)].of;
      reached += "/" + PathSegment(segments[k]);
    }
    if (reference >= 0) {
      if (!wantInstance) return reference;
      if (at >= 0) return importedInstances_ + at;
      Fail(pointer, Quoted(name) + " names an imported root reference; an instance's path goes below it");
    }
    // Nothing matched: the closest id of the kind wanted, or root alias.
    std::vector<std::string> candidates;
    for (const ComponentEntry& c : wantInstance ? instances : references) candidates.push_back(c.id);
    for (int root : imported_->roots) candidates.push_back(PathSegment(*references[static_cast<std::size_t>(root)].alias));
    Fail(pointer, "unknown name " + Quoted(name) + ": no imported " + kind + " has this id or alias path" +
                      Suggestion(name, candidates));
  }

  static std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates) {
    CloseNames close(name, SuggestionLimit(name));
    const std::string* closest = nullptr;
    for (const std::string& candidate : candidates)
      if (close.Offer(candidate)) closest = &candidate;
    if (!closest) return std::string();
    return "; did you mean " + Quoted(*closest) + "?";
  }

  // How far a name may be from the one it most likely meant.
  static std::size_t SuggestionLimit(const std::string& name) { return std::max<std::size_t>(2, name.size() / 3); }

  // A reference made a representation by its facts must aggregate nothing.
  void CheckRepresentations() {
    for (const ComponentEntry& c : model_.components) {
      if (!c.isInstance || c.entity == 0) continue;
      const ComponentEntry& in = model_.At(c.in);
      if (in.representation)
        Fail(FactsAt(c.in) + "/representation",
             Quoted(in.id) + " aggregates the imported instance " + Quoted(c.id) +
                 ", so it cannot be a representation");
    }
  }

  void ReadComponent(const json& value, int position, bool isInstance) {
    ComponentEntry c;
    c.isInstance = isInstance;
    c.position = position;
    const std::string pointer = c.Pointer();
    const char* what = isInstance ? "an instance" : "a reference";
    if (!value.is_object()) Fail(pointer, std::string(what) + " must be an object, not " + KindOfValue(value));
    if (isInstance)
      CheckFields(value, pointer, what,
                  {"id", "alias", "of", "in", "types", "dec", "entityRelation", "folder", "isStandard",
                   "duplicationStatus"});
    else
      CheckFields(value, pointer, what,
                  {"id", "alias", "types", "representation", "mandatory", "onceInstantiable", "dec",
                   "entityRelation", "folder", "navigateFactory", "isStandard", "duplicationStatus"});

    c.id = String(Require(value, pointer, "id"), pointer + "/id", "id");
    if (c.id.empty()) Fail(pointer + "/id", "an id must not be empty");
    if (Printable(c.id) != c.id) Fail(pointer + "/id", "an id must not hold control characters: " + Quoted(c.id));
    if (imported_ && !value.contains("alias")) {
      // Most likely meant to name an imported component.
      const int known = model_.IndexOf(c.id);
      if (known >= 0 && model_.At(known).entity > 0)
        Fail(pointer + "/id", Quoted(c.id) + " is imported; an entry that adds facts to it names it with "
                                             "\"name\" in place of \"id\"");
      std::vector<std::string> ids;
      for (const ComponentEntry& other : model_.components)
        if (other.entity > 0) ids.push_back(other.id);
      Fail(pointer + "/id", "unknown id " + Quoted(c.id) + Suggestion(c.id, ids) +
                                " (an entry that adds facts to an imported component names it with \"name\"; "
                                "a component of the file's own needs an \"alias\")");
    }
    const json& alias = Require(value, pointer, "alias");
    if (!alias.is_null()) c.alias = String(alias, pointer + "/alias", "alias");
    ReadFacts(value, pointer, c);

    if (isInstance) {
      c.of = IdField(value, pointer, "of");
      c.in = IdField(value, pointer, "in");
    }

    const int index = static_cast<int>(model_.components.size());
    auto [it, inserted] = model_.byId.emplace(c.id, index);
    if (!inserted)
      Fail(pointer + "/id", "duplicate id " + Quoted(c.id) + ", already given at " + WhereGiven(model_.At(it->second)));
    model_.components.push_back(std::move(c));
  }

  // The fields that describe a component beyond its identity, onto `c`: types add to
  // those it has, the others replace.
  void ReadFacts(const json& value, const std::string& pointer, ComponentEntry& c) {
    const bool isInstance = c.isInstance;
    if (value.contains("types")) {
      const json& types = Array(value["types"], pointer + "/types", "types");
      for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string at = pointer + "/types/" + std::to_string(i);
        const std::string type = CheckedTypeName(String(types[i], at, "types[" + std::to_string(i) + "]"), at);
        if (std::find(c.types.begin(), c.types.end(), type) == c.types.end()) c.types.push_back(type);
      }
    }
    auto flag = [&](const char* key, bool& out) {
      if (value.contains(key)) out = Bool(value[key], pointer + "/" + key, key);
    };
    flag("representation", c.representation);
    flag("mandatory", c.mandatory);
    flag("onceInstantiable", c.onceInstantiable);
    flag("dec", c.dec);
    flag("entityRelation", c.entityRelation);
    for (const char* key : {"mandatory", "onceInstantiable"})
      if (value.contains(key) && value.at(key).get<bool>() && !c.representation)
        Fail(pointer + "/" + key, "\"" + std::string(key) +
                                      "\" belongs to a representation reference: add \"representation\": true");

    if (value.contains("folder")) {
      const std::string at = pointer + "/folder";
      const std::string folder = String(value["folder"], at, "folder");
      if (isInstance) {
        if (folder != "instance") Fail(at, "\"folder\" of an instance must be \"instance\", not " + Quoted(folder));
        c.folder = FolderKind::Instance;
      } else if (folder == "root") {
        c.folder = FolderKind::Root;
      } else if (folder == "reference") {
        c.folder = FolderKind::Reference;
      } else {
        Fail(at, "\"folder\" of a reference must be \"root\" or \"reference\", not " + Quoted(folder));
      }
    }
    if (value.contains("navigateFactory")) {
      const std::string at = pointer + "/navigateFactory";
      const json& answers = Object(value["navigateFactory"], at, "navigateFactory");
      c.hasNavigateFactory = true;
      for (auto it = answers.begin(); it != answers.end(); ++it) {
        const std::string optionAt = at + "/" + PointerToken(it.key());
        const short option = ShortKey(it.key(), optionAt, "the navigate-factory option");
        c.navigateFactory[option] =
            static_cast<int>(Integer(it.value(), optionAt, "navigateFactory " + it.key(), -2147483647LL - 1, 2147483647LL));
      }
    }
    if (value.contains("isStandard")) c.isStandard = Flag(value["isStandard"], pointer + "/isStandard", "isStandard");
    if (value.contains("duplicationStatus"))
      c.duplicationStatus = StatusValue(value["duplicationStatus"], pointer + "/duplicationStatus");
  }

  std::string CheckedTypeName(const std::string& name, const std::string& pointer) {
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
    Fail(pointer, message);
  }

  static std::string KnownTypesList() {
    std::string out;
    for (const std::string& name : standin::KnownTypeNames()) out += (out.empty() ? "" : ", ") + name;
    return out;
  }

  // Instances name their references by id; the ids are checked once all are read.
  int IdField(const json& value, const std::string& pointer, const char* key) {
    pendingIds_.push_back({String(Require(value, pointer, key), pointer + "/" + key, key), pointer + "/" + key});
    return static_cast<int>(pendingIds_.size()) - 1;
  }

  int ResolveId(const std::string& id, const std::string& pointer, const char* what) {
    const int index = model_.IndexOf(id);
    if (index >= 0) return index;
    std::string message = "unknown id " + Quoted(id);
    CloseNames close(id, SuggestionLimit(id));
    const std::string* closest = nullptr;
    for (const auto& entry : model_.byId)
      if (close.Offer(entry.first)) closest = &entry.first;
    if (closest)
      message += "; did you mean " + Quoted(*closest) + "?";
    else
      message += std::string("; ") + what;
    Fail(pointer, message);
  }

  void ResolveInstance(ComponentEntry& c) {
    const auto& [ofId, ofAt] = pendingIds_[static_cast<std::size_t>(c.of)];
    const auto& [inId, inAt] = pendingIds_[static_cast<std::size_t>(c.in)];
    c.of = ResolveId(ofId, ofAt, "\"of\" names a reference");
    c.in = ResolveId(inId, inAt, "\"in\" names a reference");
    const ComponentEntry& of = model_.At(c.of);
    const ComponentEntry& in = model_.At(c.in);
    if (of.isInstance) Fail(ofAt, "\"of\" must name a reference, and " + Quoted(of.id) + " is an instance");
    if (in.isInstance) Fail(inAt, "\"in\" must name a reference, and " + Quoted(in.id) + " is an instance");
    if (in.representation)
      Fail(inAt, "\"in\" must name a product reference, and " + Quoted(in.id) + " is a representation");
  }

  // ---- Cycles -----------------------------------------------------------------------------

  // The product instances aggregated by each reference, in file order.
  const std::vector<std::vector<int>>& Children() {
    if (children_.empty()) {
      children_.resize(model_.components.size());
      for (int i = 0; i < static_cast<int>(model_.components.size()); ++i) {
        const ComponentEntry& c = model_.At(i);
        if (c.isInstance) children_[static_cast<std::size_t>(c.in)].push_back(i);
      }
    }
    return children_;
  }

  // An iterative depth-first walk over the references; a back edge is a cycle, blamed on
  // the instance of the cycle that comes last in the file.
  void CheckCycles() {
    const auto& children = Children();
    enum Colour : unsigned char { White, Grey, Black };
    std::vector<Colour> colour(model_.components.size(), White);
    struct Frame {
      int reference;
      std::size_t next;
      int via;  // the instance that led here
    };
    for (int start = 0; start < model_.referenceCount; ++start) {
      if (colour[static_cast<std::size_t>(start)] != White) continue;
      std::vector<Frame> stack{{start, 0, -1}};
      colour[static_cast<std::size_t>(start)] = Grey;
      while (!stack.empty()) {
        Frame& top = stack.back();
        const auto& below = children[static_cast<std::size_t>(top.reference)];
        if (top.next == below.size()) {
          colour[static_cast<std::size_t>(top.reference)] = Black;
          stack.pop_back();
          continue;
        }
        const int instance = below[top.next++];
        const int target = model_.At(instance).of;
        if (colour[static_cast<std::size_t>(target)] == Black) continue;
        if (colour[static_cast<std::size_t>(target)] == Grey) ReportCycle(stack, instance, target);
        colour[static_cast<std::size_t>(target)] = Grey;
        stack.push_back({target, 0, instance});
      }
    }
  }

  template <class Stack>
  [[noreturn]] void ReportCycle(const Stack& stack, int closing, int target) {
    std::size_t from = stack.size();
    while (from > 0 && stack[from - 1].reference != target) --from;
    std::vector<int> instances;
    for (std::size_t k = from; k < stack.size(); ++k) instances.push_back(stack[k].via);
    instances.push_back(closing);
    std::vector<std::string> members{model_.At(target).id};
    for (std::size_t k = 0; k + 1 < instances.size(); ++k) members.push_back(model_.At(model_.At(instances[k]).of).id);
    const int blamed = *std::max_element(instances.begin(), instances.end());
    Fail(model_.At(blamed).Pointer(), "instance " + Quoted(model_.At(blamed).id) + " closes a cycle: " +
                                          CyclePath(members) + " (a reference may not contain itself)");
  }

  // ---- Window -------------------------------------------------------------------------------

  int WindowReference(const json& value, const std::string& pointer, std::set<int>& shown) {
    const std::string id = String(value, pointer, "a window root");
    const int index = ResolveId(id, pointer, "the window shows references by id");
    const ComponentEntry& c = model_.At(index);
    if (c.isInstance) Fail(pointer, "the window shows references, and " + Quoted(id) + " is an instance");
    if (c.representation)
      Fail(pointer, "the window shows product references, and " + Quoted(id) + " is a representation");
    if (!shown.insert(index).second) Fail(pointer, "the window shows " + Quoted(id) + " twice");
    return index;
  }

  void WindowReferences(const json& value, const std::string& pointer, const std::string& name) {
    const json& list = Array(value, pointer, name);
    std::set<int> shown;
    for (std::size_t i = 0; i < list.size(); ++i)
      model_.window.references.push_back(WindowReference(list[i], pointer + "/" + std::to_string(i), shown));
  }

  void ReadWindow(const json& value) {
    const std::string at = "/window";
    Object(value, at, "window");
    CheckFields(value, at, "the window", {"root", "roots", "componentSet", "workingArea", "layoutEditor", "expanded"});
    WindowEntry& window = model_.window;
    if (value.contains("expanded")) window.expanded = Bool(value["expanded"], at + "/expanded", "expanded");

    int kinds = 0;
    for (const char* key : {"root", "roots", "componentSet", "workingArea", "layoutEditor"}) kinds += value.contains(key);
    if (kinds != 1)
      Fail(at, "the window shows exactly one of \"root\", \"roots\", \"componentSet\", \"workingArea\" and "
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
      const json& set = Object(value["componentSet"], setAt, "componentSet");
      CheckFields(set, setAt, "a component set", {"alias", "nodeName", "members"});
      window.alias = String(Require(set, setAt, "alias"), setAt + "/alias", "alias");
      if (set.contains("nodeName")) window.nodeName = String(set["nodeName"], setAt + "/nodeName", "nodeName");
      WindowReferences(Require(set, setAt, "members"), setAt + "/members", "members");
    } else if (value.contains("workingArea")) {
      window.kind = WindowKind::WorkingArea;
      const std::string areaAt = at + "/workingArea";
      const json& area = Object(value["workingArea"], areaAt, "workingArea");
      CheckFields(area, areaAt, "a working area", {"alias", "selected"});
      window.alias = String(Require(area, areaAt, "alias"), areaAt + "/alias", "alias");
      WindowReferences(Require(area, areaAt, "selected"), areaAt + "/selected", "selected");
    } else {
      window.kind = WindowKind::LayoutEditor;
      const std::string editorAt = at + "/layoutEditor";
      const json& editor = Object(value["layoutEditor"], editorAt, "layoutEditor");
      CheckFields(editor, editorAt, "a layout editor", {"roots"});
      WindowReferences(Require(editor, editorAt, "roots"), editorAt + "/roots", "roots");
    }
  }

  // ---- Operation and commands -----------------------------------------------------------------

  int RowComponent(const json& value, const std::string& pointer) {
    if (value.is_null()) return -1;
    const std::string id = String(value, pointer, "a row entry");
    return ResolveId(id, pointer, "a row names components by id, or null");
  }

  void ReadOperation(const json& value) {
    const std::string at = "/operation";
    Object(value, at, "operation");
    CheckFields(value, at, "the operation", {"reuseStandard", "rows"});
    if (value.contains("reuseStandard"))
      model_.operation.reuseStandard = Flag(value["reuseStandard"], at + "/reuseStandard", "reuseStandard");
    if (!value.contains("rows")) return;
    const std::string rowsAt = at + "/rows";
    const json& rows = Object(value["rows"], rowsAt, "rows");
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      const std::string selectorAt = rowsAt + "/" + PointerToken(it.key());
      const short selector = ShortKey(it.key(), selectorAt, "the selector");
      const json& list = Array(it.value(), selectorAt, "rows " + it.key());
      std::vector<RowEntry>& out = model_.operation.rows[selector];
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string rowAt = selectorAt + "/" + std::to_string(i);
        if (!list[i].is_array() || list[i].size() != 2)
          Fail(rowAt, "a row is an array of two entries, [first, second], each an id or null");
        out.push_back({RowComponent(list[i][0], rowAt + "/0"), RowComponent(list[i][1], rowAt + "/1")});
      }
    }
  }

  void ReadCommands(const json& value) {
    const json& list = Array(value, "/commands", "commands");
    model_.commands.emplace();
    for (std::size_t i = 0; i < list.size(); ++i) String(list[i], "/commands/" + std::to_string(i), "a command");
    const std::vector<TextPlace> places = PlacesOfElements(text_, "/commands");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string text = list[i].get<std::string>();
      const TextPlace place = i < places.size() ? places[i] : TextPlace{};
      model_.commands->push_back(
          {text, model_.fileName + ":" + std::to_string(place.line) + ":" + std::to_string(place.column)});
    }
  }

  // ---- Size -------------------------------------------------------------------------------

  // The elements each window root expands to, and the depth: refused beyond what one
  // process holds comfortably (a shared reference makes one element per path).
  void CheckSize() {
    const auto& children = Children();
    const std::size_t n = model_.components.size();
    std::vector<long long> elements(n, -1);
    std::vector<int> depth(n, 0);
    std::vector<int> reps(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const ComponentEntry& c = model_.components[i];
      if (c.isInstance && model_.At(c.of).representation) ++reps[static_cast<std::size_t>(c.in)];
    }
    const long long limit = std::min(settings_.maxElements, kMaxElements);
    auto saturated = [limit](long long a, long long b) { return std::min(a + b, limit + 1); };
    // Post-order over the acyclic graph, without recursion.
    for (int start : model_.window.references) {
      std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
      while (!stack.empty()) {
        auto& [reference, next] = stack.back();
        const auto& below = children[static_cast<std::size_t>(reference)];
        while (next < below.size()) {
          const int of = model_.At(below[next]).of;
          if (!model_.At(of).representation && elements[static_cast<std::size_t>(of)] < 0) break;
          ++next;
        }
        if (next < below.size()) {
          stack.emplace_back(model_.At(below[next]).of, 0);
          continue;
        }
        long long total = 1;
        int deepest = 0;
        for (int instance : below) {
          const ComponentEntry& of = model_.At(model_.At(instance).of);
          if (of.representation) continue;
          const std::size_t k = static_cast<std::size_t>(model_.At(instance).of);
          total = saturated(total, elements[k]);
          deepest = std::max(deepest, depth[k]);
        }
        const std::size_t r = static_cast<std::size_t>(reference);
        elements[r] = saturated(total, reps[r]);
        depth[r] = deepest + 1;
        stack.pop_back();
      }
    }
    long long total = 0;
    int deepest = 0;
    for (int root : model_.window.references) {
      total = saturated(total, elements[static_cast<std::size_t>(root)]);
      deepest = std::max(deepest, depth[static_cast<std::size_t>(root)]);
    }
    if (total > limit)
      Fail("/window", "the window would show more than " + std::to_string(limit) +
                          " structure elements (every path to a shared reference is one); sorvel-plan stops there");
    if (deepest > kMaxDepth)
      Fail("/window", "the structure is " + std::to_string(deepest) + " levels deep; sorvel-plan handles " +
                          std::to_string(kMaxDepth) + " at most");
  }

  const std::string& text_;
  const std::string directory_;
  const LoadSettings settings_;
  StructureModel model_;
  std::optional<ImportedStructure> imported_;
  int importedInstances_ = 0;                        // index of the first imported instance
  std::unordered_map<int, std::string> factsAt_;     // imported component -> its facts entry
  std::unordered_map<std::string, int> importedIds_;  // a reference's index, or -1 - an instance's
  std::vector<std::vector<int>> importedChildren_;    // imported reference -> imported instances
  std::vector<std::pair<std::string, std::string>> pendingIds_;
  std::vector<std::vector<int>> children_;
  std::unordered_set<std::string> negativeZeros_;  // values written -0, by pointer
};

}  // namespace

StructureModel LoadStructureText(const std::string& text, const std::string& fileName, const std::string& directory,
                                 const LoadSettings& settings) {
  return Loader(text, fileName, directory, settings).Load();
}

StructureModel LoadStructureFile(const std::string& path, const LoadSettings& settings) {
  if (IsStepPath(path)) {
    static const std::string none;
    return Loader(none, Printable(path), ".", settings).LoadStep(path);
  }
  std::string content, error;
  if (!ReadWholeFile(path, content, error, FileKinds::RegularOnly))
    throw FileError(Printable(path) + ": cannot read the structure file: " + error);
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return LoadStructureText(content, Printable(path), directory, settings);
}

}  // namespace plan
