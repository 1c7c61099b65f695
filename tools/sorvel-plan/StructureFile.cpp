// Reading a structure file: the whole document is checked here, and the model it gives
// is complete and consistent, so that building the stand-in's world from it cannot
// fail half-way. The typed reading with places is JsonReader's, the keys and what each
// becomes the schema's (StructureSchema.h), the checks of the graph StructureChecks';
// this file puts them in order and imports a STEP file.
#include "StructureFile.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>

#include "JsonReader.h"
#include "ReadWhole.h"
#include "StepImport.h"
#include "StepMapping.h"
#include "StructureChecks.h"
#include "StructureSchema.h"
#include "Text.h"

namespace plan {

using nlohmann::json;

namespace {
std::size_t HashOf(const std::string& id) { return std::hash<std::string>()(id); }
std::uint32_t Fragment(std::size_t hash) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32) ^ static_cast<std::uint32_t>(hash);
}
}  // namespace

std::size_t IdIndex::Slot(const std::vector<ComponentEntry>& components, const std::string& id,
                          std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t fragment = Fragment(hash);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Entry& entry = slots_[slot];
    if (entry.index < 0) return slot;
    if (entry.hash == fragment && components[static_cast<std::size_t>(entry.index)].id == id) return slot;
  }
}

int IdIndex::Find(const std::vector<ComponentEntry>& components, const std::string& id) const {
  return slots_.empty() ? -1 : slots_[Slot(components, id, HashOf(id))].index;
}

void IdIndex::Reserve(const std::vector<ComponentEntry>& components, std::size_t count) {
  Grow(components, count);
}

// Room for `count` ids: at most half full, so that a probe ends soon at an empty slot.
void IdIndex::Grow(const std::vector<ComponentEntry>& components, std::size_t count) {
  if (2 * count <= slots_.size()) return;
  std::size_t size = std::max<std::size_t>(16, slots_.size());
  while (size < 2 * count) size *= 2;
  std::vector<Entry> old(size);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Entry& entry : old) {
    if (entry.index < 0) continue;
    // Every id is indexed once: its slot is the first empty one of its probe.
    std::size_t slot = HashOf(components[static_cast<std::size_t>(entry.index)].id) & mask;
    while (slots_[slot].index >= 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

int IdIndex::Insert(const std::vector<ComponentEntry>& components, int index) {
  Grow(components, count_ + 1);
  const std::string& id = components[static_cast<std::size_t>(index)].id;
  const std::size_t hash = HashOf(id);
  Entry& entry = slots_[Slot(components, id, hash)];
  if (entry.index >= 0) return entry.index;
  entry = {index, Fragment(hash)};
  ++count_;
  sorted_.clear();
  return -1;
}

void IdIndex::Assign(const std::vector<ComponentEntry>& components, int index) {
  Grow(components, count_ + 1);
  const std::string& id = components[static_cast<std::size_t>(index)].id;
  const std::size_t hash = HashOf(id);
  Entry& entry = slots_[Slot(components, id, hash)];
  if (entry.index < 0) ++count_;
  entry = {index, Fragment(hash)};
  sorted_.clear();
}

const std::vector<int>& IdIndex::Sorted(const std::vector<ComponentEntry>& components) const {
  if (sorted_.size() == count_) return sorted_;
  sorted_.clear();
  sorted_.reserve(count_);
  for (const Entry& entry : slots_)
    if (entry.index >= 0) sorted_.push_back(entry.index);
  std::sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
    return components[static_cast<std::size_t>(a)].id < components[static_cast<std::size_t>(b)].id;
  });
  return sorted_;
}

namespace {

// The loader: the document's sections in order, the import of a STEP file and the
// entries that add facts to its components; the schema reads each section and the
// graph's checks follow.
class Loader {
 public:
  Loader(const std::string& text, const std::string& fileName, const std::string& directory,
         const LoadSettings& settings)
      : reader_(text, fileName), directory_(directory), settings_(settings), checks_(reader_, model_),
        schema_(reader_, model_, checks_) {
    model_.fileName = fileName;
  }

  // A STEP file alone: its structure, shown as its roots.
  StructureModel LoadStep(const std::string& path) {
    model_.importName = model_.fileName;
    Import(path);
    json none = json::object();
    ReadComponents(none);
    DefaultWindow();
    checks_.CheckSize(settings_.maxElements);
    return std::move(model_);
  }

  StructureModel Load() {
    json document = reader_.Parse();
    if (!document.is_object())
      reader_.Fail("", "the document must be an object with \"references\", \"instances\" and \"window\", not " +
                           std::string(JsonReader::KindOfValue(document)));
    reader_.CheckFields(document, "", "the document", schema::kDocument);
    if (document.contains("description")) schema_.ReadDescription(document["description"]);
    if (document.contains("import")) ReadImport(document["import"]);

    ReadComponents(document);
    checks_.CheckCycles();
    CheckRepresentations();
    if (imported_ && !document.contains("window")) DefaultWindow();
    else schema_.ReadWindow(reader_.Require(document, "", "window"));
    if (document.contains("operation")) schema_.ReadOperation(document["operation"]);
    if (document.contains("naming")) schema_.ReadNaming(document["naming"]);
    if (document.contains("commands")) schema_.ReadCommands(document["commands"]);
    checks_.CheckSize(settings_.maxElements);
    return std::move(model_);
  }

 private:
  [[noreturn]] void Fail(const std::string& pointer, const std::string& problem) const {
    reader_.Fail(pointer, problem);
  }

  // ---- Components ------------------------------------------------------------------------

  // The imported components come first: its references before the file's, its
  // instances before the file's. An entry of the file with "name" adds facts to an
  // imported component; any other entry is a component of the file's own. Each entry of
  // the document is dropped once read, so that the document and the model are not held
  // whole together.
  void ReadComponents(json& document) {
    json empty = json::array();
    if (!(imported_ && !document.contains("references")))
      reader_.Array(reader_.Require(document, "", "references"), "/references", "references");
    if (document.contains("instances")) reader_.Array(document["instances"], "/instances", "instances");
    json& references = imported_ && !document.contains("references") ? empty : document["references"];
    json& instances = document.contains("instances") ? document["instances"] : empty;
    const std::size_t importedCount = imported_ ? imported_->references.size() + imported_->instances.size() : 0;
    model_.components.reserve(references.size() + instances.size() + importedCount);
    model_.ids.Reserve(model_.components, references.size() + instances.size() + importedCount);
    if (imported_)
      for (const ComponentEntry& c : imported_->references) AddImported(c);
    for (std::size_t i = 0; i < references.size(); ++i) {
      if (IsFacts(references[i])) AddFacts(references[i], static_cast<int>(i), false);
      else schema_.ReadComponent(references[i], static_cast<int>(i), false, imported_.has_value());
      references[i] = nullptr;
    }
    model_.referenceCount = static_cast<int>(model_.components.size());
    importedInstances_ = static_cast<int>(model_.components.size());
    if (imported_)
      for (const ComponentEntry& c : imported_->instances) AddImported(c);
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (IsFacts(instances[i])) AddFacts(instances[i], static_cast<int>(i), true);
      else schema_.ReadComponent(instances[i], static_cast<int>(i), true, imported_.has_value());
      instances[i] = nullptr;
    }
    schema_.ResolveInstances();
  }

  // ---- Import ---------------------------------------------------------------------------

  // The STEP file a structure file imports: a relative path, taken from the structure
  // file's directory, that stays inside it (a file given to us must not reach elsewhere).
  void ReadImport(const json& value) {
    const std::string path = reader_.String(value, "/import", "import");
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
    model_.importPath = path;
    const auto read = settings_.stepInProcess ? ReadStepProducts : ReadStepProductsApart;
    StepStructure structure = read(path, model_.importName, settings_.verbose, settings_.stepCodePage);
    imported_ = MapStepStructure(structure, model_.importName);
    model_.warnings = std::move(structure.warnings);
  }

  void AddImported(const ComponentEntry& c) {
    const int index = static_cast<int>(model_.components.size());
    model_.components.push_back(c);
    model_.AddId(index);
  }

  // The window of an import that names none: its top products.
  void DefaultWindow() {
    WindowEntry& window = model_.window;
    // A single top product gives a Root window and several give Roots. Root indexes serve as
    // component indexes because imported references come first.
    window.kind = imported_->roots.size() == 1 ? WindowKind::Root : WindowKind::Roots;
    for (int root : imported_->roots) {
      const ComponentEntry& c = model_.At(root);
      // An imported reference can be a representation only through a facts entry, so the message
      // points at that entry.
      if (c.representation)
        Fail(FactsAt(root), "the imported root " + Quoted(c.id) +
                                " cannot be a representation: the window shows it (give a \"window\")");
      window.references.push_back(root);
    }
  }

  // The presence of "name" alone decides. An entry with both "name" and "id" is treated as facts,
  // and CheckFields then refuses "id".
  static bool IsFacts(const json& value) { return value.is_object() && value.contains("name"); }

  std::string FactsAt(int index) {
    auto it = factsAt_.find(index);
    return it == factsAt_.end() ? std::string("/import") : it->second;
  }

  // An entry that names an imported component and adds what the STEP file does not carry.
  void AddFacts(const json& value, int position, bool isInstance) {
    const std::string pointer = (isInstance ? "/instances/" : "/references/") + std::to_string(position);
    if (!imported_) Fail(pointer + "/name", "\"name\" adds facts to an imported component, and nothing is imported");
    if (isInstance) reader_.CheckFields(value, pointer, "an instance's facts", schema::kInstanceFacts);
    else reader_.CheckFields(value, pointer, "a reference's facts", schema::kReferenceFacts);
    const std::string name = reader_.String(value["name"], pointer + "/name", "name");
    const int index = ResolveImported(name, pointer + "/name", isInstance);
    auto [it, inserted] = factsAt_.emplace(index, pointer);
    if (!inserted)
      Fail(pointer + "/name", Quoted(name) + " names " + Quoted(model_.At(index).id) +
                                  ", which already has its facts at " + reader_.Where(it->second + "/name"));
    schema_.ReadFacts(value, pointer, model_.components[static_cast<std::size_t>(index)]);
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
      // The lookup tables are built on the first facts entry and kept for the later ones.
      for (std::size_t k = 0; k < references.size(); ++k) importedIds_.emplace(references[k].id, static_cast<int>(k));
      importedChildren_.resize(references.size());
      for (std::size_t k = 0; k < instances.size(); ++k) {
        // References are stored as 0, 1, 2 and instances as -1, -2, -3, so the sign tells the
        // kind.
        importedIds_.emplace(instances[k].id, -1 - static_cast<int>(k));
        importedChildren_[static_cast<std::size_t>(instances[k].in)].push_back(static_cast<int>(k));
      }
    }
    auto byId = importedIds_.find(name);
    if (byId != importedIds_.end()) {
      // An id takes precedence over a path. An id of the wrong kind ends the search here, without
      // trying the name as a path.
      if ((byId->second < 0) != wantInstance)
        Fail(pointer, Quoted(name) + " is an imported " + (wantInstance ? "reference" : "instance") +
                          ", and this entry adds facts to an " + kind);
      // Undoes the encoding: for imported instance 2, stored as -3, with importedInstances_ at 4,
      // this gives 4 - 1 + 3 = 6.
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
    // Two roots may share a product name, so the first segment can be ambiguous. Below a root that
    // cannot happen, because MapStepStructure keeps the aliases within a parent distinct.
    if (matches.size() > 1)
      Fail(pointer, "the alias " + Quoted(segments[0]) + " names " + std::to_string(matches.size()) +
                        " imported roots; name the one meant by its id");
    if (matches.size() == 1) reference = matches[0];
    // Each further segment picks an instance below the current reference and moves on to the
    // reference it instantiates. For "Bike/Front rack" the loop runs once, leaving the instance in
    // at and its reference in reference.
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
      // A path of one segment ends at a root, which has no instance above it. It can answer for a
      // reference but not for an instance.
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

  // A reference made a representation by its facts must aggregate nothing.
  void CheckRepresentations() {
    // Covers imported instances, whose parents may be made representations by facts. For the
    // file's own instances ResolveInstance makes the same check.
    for (const ComponentEntry& c : model_.components) {
      if (!c.isInstance || c.entity == 0) continue;
      const ComponentEntry& in = model_.At(c.in);
      if (in.representation)
        Fail(FactsAt(c.in) + "/representation",
             Quoted(in.id) + " aggregates the imported instance " + Quoted(c.id) +
                 ", so it cannot be a representation");
    }
  }

  JsonReader reader_;
  const std::string directory_;
  const LoadSettings settings_;
  StructureModel model_;
  GraphChecks checks_;
  SchemaReader schema_;
  std::optional<ImportedStructure> imported_;
  int importedInstances_ = 0;                        // index of the first imported instance
  std::unordered_map<int, std::string> factsAt_;     // imported component -> its facts entry
  std::unordered_map<std::string, int> importedIds_;  // a reference's index, or -1 - an instance's
  std::vector<std::vector<int>> importedChildren_;    // imported reference -> imported instances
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
