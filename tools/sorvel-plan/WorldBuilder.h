// Building the stand-in's world from a checked structure model: the components, their
// types and flags, and the client's window as the file describes it. The model is
// complete and consistent (StructureFile.h), so building never stops half-way.
//
// Every reference is of the knowledge type PLMCoreReference (a representation reference
// of PLMCoreRepReference), every instance of PLMCoreInstance (PLMCoreRepInstance), as
// in the client; "types" adds to these.
//
// How the window is shown:
// - the roots' occurrence trees are made once every instance exists, in window order;
// - representation instances are navigator tree children of every occurrence of the
//   reference that aggregates them, after its child occurrences (the navigator shows a
//   product's representations under it, and the retrieval lists what the tree shows);
// - unless the window says "expanded", every occurrence of the roots' trees, the roots
//   included, is collapsed, so that the retrieval has to load the structure;
// - one root: a navigator window whose root is the root occurrence; several: the root
//   is a component set of the root occurrences; a component set: the same, with its
//   own alias and node name; a working area: a folder root reference that holds one
//   instance of each selected reference, whose root occurrence has a "Selected Objects"
//   node with the occurrences of those instances below it (so they lie in the window
//   root's tree, where the father rule looks for occurrences); a
//   layout editor: no navigator window, a layout window whose editor has the root
//   occurrences as its roots.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "StandinObject.h"
#include "StandinWorld.h"
#include "StructureFile.h"

class TOVFrmWindow;

namespace plan {

// What a reference holds and where it is used, by component index, each list in the
// order its instances were made: the order in which the platform lists them.
struct Links {
  std::vector<int> products;         // the product instances it aggregates
  std::vector<int> representations;  // the representation instances it aggregates
  std::vector<int> instances;        // its instances
};

// The component index of each object the scene made, in a flat table by object id
// (ids are dense: the world numbers its objects as it makes them). Looked up as a map
// is: `find` gives `end()` for an object the scene did not make, else an entry whose
// `second` is the index.
class ObjectIndex {
 public:
  struct Found {
    int second = -1;
    const Found* operator->() const { return this; }
    bool operator==(const Found& other) const { return second == other.second; }
    bool operator!=(const Found& other) const { return second != other.second; }
  };
  Found find(const standin::Object* object) const {
    const std::size_t id = object ? static_cast<std::size_t>(object->Id()) : indexes_.size();
    return {id < indexes_.size() ? indexes_[id] : -1};
  }
  Found end() const { return {}; }
  std::size_t count(const standin::Object* object) const { return find(object) != end() ? 1 : 0; }
  void emplace(const standin::Object* object, int index) {
    const std::size_t id = static_cast<std::size_t>(object->Id());
    if (id >= indexes_.size()) indexes_.resize(id + 1, -1);
    indexes_[id] = index;
  }

 private:
  std::vector<int> indexes_;  // by object id; -1: none
};

struct Scene {
  std::unique_ptr<standin::World> world;
  std::vector<standin::Object*> objects;                     // by component index
  ObjectIndex indexOf;                                       // component index by object
  std::vector<Links> links;                                  // by component index (references)
  // A working area's folder root and its instance of each selected reference, in window
  // order: what the scene adds to the file's components (null and empty otherwise).
  standin::Object* areaFolder = nullptr;
  std::vector<standin::Object*> areaInstances;
  std::vector<standin::Object*> rootOccurrences;             // the window's roots, in order
  TOVFrmWindow* window = nullptr;                            // the window showing the structure
};

Scene BuildScene(const StructureModel& model);

}  // namespace plan
