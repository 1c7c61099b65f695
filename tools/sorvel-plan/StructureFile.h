// The product-structure file of sorvel-plan: its model, and the loader that reads and
// checks a whole document before anything is built from it.
//
// The file is flat JSON, so that a reference used in several places is written once:
// "references" and "instances" by id, then what the client's window shows, the copy
// operation's settings and, optionally, the commands to run. Every field is checked:
// an unknown field, a value of the wrong type, an unknown or duplicate id, a cycle,
// a structure too large to expand, a duplicate key: each is refused with one message
// that names the file, the line and column, the JSON path and the problem.
//
// A document may "import" a STEP file (StepMapping.h says what it becomes): its
// components come first, entries with "name" add facts to them, and the window
// defaults to its roots. A STEP file given alone loads as such a document with nothing
// added.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "NamingScheme.h"

namespace plan {

// A value most entries leave empty, kept out of line so that an empty one costs a
// pointer. It reads as the value (empty when there is none); Make gives it for writing.
template <class T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(const OutOfLine& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;

  const T& get() const {
    static const T none;
    return value_ ? *value_ : none;
  }
  operator const T&() const { return get(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  bool empty() const { return get().empty(); }
  template <class Key>
  decltype(auto) at(const Key& key) const {
    return get().at(key);
  }
  T& Make() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }

 private:
  std::unique_ptr<T> value_;
};

enum class FolderKind : unsigned char { None, Root, Reference, Instance };

// One reference or instance of the file. The fields are laid out largest first: the
// model holds one per component for the whole run.
struct ComponentEntry {
  std::string id;
  std::optional<std::string> alias;  // none: the component answers no alias
  OutOfLine<std::vector<std::string>> types;  // most components add no type
  OutOfLine<std::map<int, int>> navigateFactory;  // references: navigate-factory answers by option
  long entity = 0;   // imported from a STEP file: its entity number (#N); else 0
  int of = -1;  // instances: index of the reference instantiated
  int in = -1;  // instances: index of the aggregating reference
  int position = 0;  // its index in "references" or "instances"
  FolderKind folder = FolderKind::None;
  std::optional<short> isStandard;
  std::optional<short> duplicationStatus;
  bool isInstance = false;
  bool representation = false;       // references: a representation reference
  bool mandatory = false;
  bool onceInstantiable = false;
  bool dec = false;
  bool entityRelation = false;
  bool hasNavigateFactory = false;
  // Where it stands in the document ("/references/3"), made when a message needs it.
  std::string Pointer() const {
    return (isInstance ? "/instances/" : "/references/") + std::to_string(position);
  }
};

// The components by id: an open-addressing table of component indexes, hashed by the
// id they point at, so that an id is kept once (in its entry) and found in one probe or
// few. Indexes, not pointers: the table stays true when the components move or the
// model is copied.
class IdIndex {
 public:
  int Find(const std::vector<ComponentEntry>& components, const std::string& id) const;
  // Adds components[index], unless an indexed component has its id: then gives that one.
  int Insert(const std::vector<ComponentEntry>& components, int index);
  // Adds components[index], in place of an indexed component with its id.
  void Assign(const std::vector<ComponentEntry>& components, int index);
  // Room for `count` ids in all, so that adding them rehashes nothing.
  void Reserve(const std::vector<ComponentEntry>& components, std::size_t count);
  // The indexes in the order of their ids, sorted once when first asked for.
  const std::vector<int>& Sorted(const std::vector<ComponentEntry>& components) const;
  std::size_t size() const { return count_; }

 private:
  // A component index and its id's hash, whose compare spares most probes a visit to
  // an entry with another id.
  struct Entry {
    int index = -1;  // -1: empty
    std::uint32_t hash = 0;
  };
  // The slot of `id`: the one holding it, or the empty one where it would go.
  std::size_t Slot(const std::vector<ComponentEntry>& components, const std::string& id, std::size_t hash) const;
  void Grow(const std::vector<ComponentEntry>& components, std::size_t count);

  std::vector<Entry> slots_;  // a power of two long
  std::size_t count_ = 0;
  mutable std::vector<int> sorted_;  // empty: not sorted since the last change
};

enum class WindowKind { Root, Roots, ComponentSet, WorkingArea, LayoutEditor };

struct WindowEntry {
  WindowKind kind = WindowKind::Root;
  std::vector<int> references;  // the roots, members or selected objects (indexes)
  std::string alias;             // component set, working area
  std::optional<std::string> nodeName;
  bool expanded = false;         // false: collapsed below the roots
};

struct RowEntry {
  int first = -1;  // component index, -1 for null
  int second = -1;
};

struct OperationEntry {
  std::optional<short> reuseStandard;
  std::map<short, std::vector<RowEntry>> rows;
};

struct CommandEntry {
  std::string text;
  std::string origin;  // "FILE:LINE:COLUMN" of the string
};

struct StructureModel {
  std::string fileName;
  std::string importName;  // the STEP file imported, as messages name it; empty: none
  std::string importPath;  // the path it was read from
  std::vector<ComponentEntry> components;  // references first, then instances, in file order
  int referenceCount = 0;
  WindowEntry window;
  OperationEntry operation;
  std::optional<std::vector<CommandEntry>> commands;
  NamingScheme naming;  // "naming": how the copy names the references it duplicates
  // What the load read otherwise than written, to show as warnings (an imported STEP
  // file's escapes that decode to no printable character); each names its file.
  std::vector<std::string> warnings;

  const ComponentEntry& At(int index) const { return components[static_cast<std::size_t>(index)]; }
  // The component with this id, or -1.
  int IndexOf(const std::string& id) const { return ids.Find(components, id); }
  // Indexes components[index] by its id; gives the component that has it already (and
  // indexes nothing), or -1.
  int AddId(int index) { return ids.Insert(components, index); }
  // The indexed components, in the order of their ids.
  const std::vector<int>& IdsInOrder() const { return ids.Sorted(components); }
  IdIndex ids;
};

// A refused document: the message is complete ("FILE:LINE:COLUMN: problem (at PATH)").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest structure the window may show: elements below the roots, and depth.
constexpr long long kMaxElements = 2000000;
constexpr int kMaxDepth = 1000;

struct LoadSettings {
  bool verbose = false;  // what the STEP reader prints goes to standard error
  std::string stepCodePage;  // the code page of a STEP file's raw 8-bit bytes (StepImport.h)
  // A smaller element limit, for a caller with less memory than a run of the tool (the
  // fuzz targets); above kMaxElements it stays kMaxElements.
  long long maxElements = kMaxElements;
  // A STEP file is read in a child process (ReadStepProductsApart), so that a crash of the
  // reader refuses the file; true reads it in this process (the fuzz target, which is to
  // see the reader's faults itself).
  bool stepInProcess = false;
};

// Reads and checks a document; throws FileError. `directory` is where an "import" path
// is taken from (the structure file's directory).
StructureModel LoadStructureText(const std::string& text, const std::string& fileName,
                                 const std::string& directory = ".", const LoadSettings& settings = {});
// A structure file, or a STEP file (StepImport.h's IsStepPath), which loads as a
// structure file that imports it and adds nothing.
StructureModel LoadStructureFile(const std::string& path, const LoadSettings& settings = {});

}  // namespace plan
