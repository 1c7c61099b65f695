#include "CopySession.h"

#include <algorithm>
#include <iostream>

#include "SorvelBrowseServices.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinObject.h"
#include "Text.h"
#include "Why.h"

namespace plan {

using standin::Object;

void ReportLibraryFailure(const std::string& what, HRESULT result) {
  std::cerr << "sorvel-plan: " << what << " failed: " << Hex(result) << "\n";
}

CopySession::CopySession(const StructureModel& model, Scene& scene) : model_(model), scene_(scene) {}

CopySession::~CopySession() = default;

void CopySession::Start() {
  standin::World& world = *scene_.world;
  {
    TOVOwnedList<TOVIPLMComponent> roots;
    const HRESULT found = SorvelBrowseServices::GetCompSorvelRoots(roots.get());
    if (FAILED(found)) {
      ReportLibraryFailure("finding the copy roots", found);
      ++failures_;
    }
    for (int i = 1; i <= roots.get().Size(); ++i)
      if (roots.get()[i]) copyRoots_.push_back(Object::From(roots.get()[i]));
    const HRESULT started = SorvelBrowseServices::StartPLMDesk(roots.get(), 0);
    if (FAILED(started)) {
      ReportLibraryFailure("starting the copy desk", started);
      ++failures_;
    }
  }
  // The desk opens its root in a window of its own; the structure's window comes back to
  // the front, as the copy works on the structure it was started from.
  standin::Frame(world).MakeCurrent(scene_.window);

  if (standin::HasDesk(world)) {
    for (std::size_t i = 0; i < model_.components.size(); ++i) {
      const ComponentEntry& c = model_.components[i];
      if (c.duplicationStatus) standin::StoreAttribute(world, scene_.objects[i], "duplicationStatus", *c.duplicationStatus);
      // Standard means flagged: a component the file leaves unflagged is stored as not
      // standard, as a client stores it, so that no bulk pass takes it for one. A flag on
      // a reference flags every use of it that has no flag of its own: the engineer flags
      // the part, not each of its uses.
      std::optional<short> standard = c.isStandard;
      if (!standard && c.isInstance) standard = model_.At(c.of).isStandard;
      standin::StoreAttribute(world, scene_.objects[i], "isStandard", standard.value_or(0));
    }
    for (Object* instance : scene_.areaInstances) standin::StoreAttribute(world, instance, "isStandard", 0);
    if (scene_.areaFolder) standin::StoreAttribute(world, scene_.areaFolder, "isStandard", 0);
    if (model_.operation.reuseStandard)
      standin::SetOperationAttribute(world, "reuseStandard", *model_.operation.reuseStandard);
    for (const auto& [selector, rows] : model_.operation.rows) {
      std::vector<standin::OperationRow> made;
      made.reserve(rows.size());  // the desk keeps them: no room to spare
      auto object = [this](int index) { return index < 0 ? nullptr : scene_.objects[static_cast<std::size_t>(index)]; };
      for (const RowEntry& row : rows) made.push_back({object(row.first), object(row.second)});
      standin::SetOperationRows(world, selector, std::move(made));
    }
  } else {
    std::cerr << "sorvel-plan: there is no copy desk: statuses cannot be read or set\n";
    ++failures_;
  }

  std::vector<Object*> references, instances, fathers;
  {
    TOVOwnedList<TOVIPLMComponent> listedReferences, listedInstances, listedFathers;
    const HRESULT listed =
        SorvelBrowseServices::RetrieveWholeStructure(listedReferences.get(), listedInstances.get(), listedFathers.get());
    if (FAILED(listed)) {
      ReportLibraryFailure("retrieving the whole structure", listed);
      ++failures_;
    }
    const int count = listedReferences.get().Size();
    if (listedInstances.get().Size() != count || listedFathers.get().Size() != count) {
      std::cerr << "sorvel-plan: the retrieval gave lists of different lengths (" << count << ", "
                << listedInstances.get().Size() << ", " << listedFathers.get().Size() << ")\n";
      ++failures_;
    }
    auto at = [](TOVOwnedList<TOVIPLMComponent>& list, int i) -> Object* {
      return i <= list.get().Size() && list.get()[i] ? Object::From(list.get()[i]) : nullptr;
    };
    for (int i = 1; i <= count; ++i) {
      if (!at(listedReferences, i)) continue;
      references.push_back(at(listedReferences, i));
      instances.push_back(at(listedInstances, i));
      fathers.push_back(at(listedFathers, i));
    }
  }
  BuildElements(references, instances, fathers);
  if (standin::HasDesk(world)) ListWholeStructureByDefault();
}

// The operation holds every component of the structure, as a client's desk does: each
// selector the file's rows leave out lists what the retrieval listed, each component
// once, in the retrieval's order, as (component, null).
void CopySession::ListWholeStructureByDefault() {
  std::vector<standin::OperationRow> rows;
  rows.reserve(shownHolders_);  // each holder once: the desk keeps them, no room to spare
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    const Element& element = elements_[k];
    const bool first = ElementOf(element.Holder()) == static_cast<int>(k);
    if (!element.folder && first) rows.push_back({element.Holder(), nullptr});
  }
  standin::SetDefaultOperationRows(*scene_.world, std::move(rows));
}

// The retrieval lists elements in pre-order with their father's reference; a reference
// stands at most once on a path from a root (there is no cycle), so the deepest element
// of the current path with that reference is the father. A father that is not on the
// path is a folder the retrieval left out: it is placed from the structure the scene
// built, through the first of its instances whose father lies in the root's structure
// (at or below the root's reference), itself placed the same way if it is not on the
// path. Every reference of the root's structure other than the root has such an
// instance, and the root's reference is first on the path, so the climb never turns
// back: it takes one instance per level, and the root's structure is gathered once per
// root. A father outside the root's structure cannot be placed: its element goes below
// the end of the path.
void CopySession::BuildElements(std::vector<Object*>& references, std::vector<Object*>& instances,
                                std::vector<Object*>& fathers) {
  elements_.reserve(references.size());
  std::vector<int> path;
  for (std::size_t k = 0; k < references.size(); ++k) {
    if (!fathers[k]) {
      path.clear();
      rootReference_ = references[k];
      rootStructure_.clear();
      AddElement(path, -1, references[k], instances[k], nullptr, false);
      continue;
    }
    int at = FindOnPath(path, fathers[k]);
    if (at < 0 && InRootStructure(fathers[k])) at = AttachFolder(path, fathers[k]);
    if (at < 0) at = static_cast<int>(path.size()) - 1;
    AddElement(path, at, references[k], instances[k], fathers[k], false);
  }
  shown_.shrink_to_fit();
}

int CopySession::FindOnPath(const std::vector<int>& path, const Object* reference) const {
  for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i)
    if (elements_[static_cast<std::size_t>(path[static_cast<std::size_t>(i)])].reference == reference) return i;
  return -1;
}

bool CopySession::InRootStructure(const Object* reference) {
  if (rootStructure_.empty() && rootReference_) {
    std::vector<const Object*> pending{rootReference_};
    rootStructure_.insert(rootReference_);
    while (!pending.empty()) {
      const Object* at = pending.back();
      pending.pop_back();
      ++folderSteps_;
      for (const Object* child : ChildrenOf(at))
        if (child->reference && rootStructure_.insert(child->reference).second) pending.push_back(child->reference);
    }
  }
  return rootStructure_.count(reference) != 0;
}

int CopySession::AttachFolder(std::vector<int>& path, Object* folder) {
  ++folderSteps_;
  for (Object* instance : InstancesOf(folder)) {
    Object* father = FatherOf(instance);
    if (!father || !InRootStructure(father)) continue;
    int at = FindOnPath(path, father);
    if (at < 0) at = AttachFolder(path, father);
    if (at >= 0) return AddElement(path, at, folder, instance, father, true);
  }
  return -1;
}

int CopySession::AddElement(std::vector<int>& path, int at, Object* reference, Object* instance, Object* father,
                            bool folder) {
  path.resize(static_cast<std::size_t>(at + 1));
  Element element;
  element.reference = reference;
  element.instance = instance;
  element.father = father;
  element.folder = folder;
  element.depth = at + 1;
  element.parent = at >= 0 ? path[static_cast<std::size_t>(at)] : -1;
  const int index = static_cast<int>(elements_.size());
  if (!folder) {
    const std::size_t id = static_cast<std::size_t>(element.Holder()->Id());
    if (id >= shown_.size()) shown_.resize(id + 1);  // grows by doubling
    Shown& shown = shown_[id];
    if (shown.count++ == 0) {
      shown.first = index;
      ++shownHolders_;
    }
  }
  elements_.push_back(std::move(element));
  path.push_back(index);
  return static_cast<int>(path.size()) - 1;
}

std::vector<Object*> CopySession::ChildrenOf(const Object* object) const {
  std::vector<Object*> children;
  if (object == scene_.areaFolder) {
    if (object) children = scene_.areaInstances;
    return children;
  }
  int reference = -1;
  const auto area = std::find(scene_.areaInstances.begin(), scene_.areaInstances.end(), object);
  if (area != scene_.areaInstances.end()) {
    reference = model_.window.references[static_cast<std::size_t>(area - scene_.areaInstances.begin())];
  } else {
    auto it = scene_.indexOf.find(object);
    if (it == scene_.indexOf.end()) return children;
    reference = it->second;
    const ComponentEntry& c = model_.At(reference);
    if (c.isInstance) {
      if (model_.At(c.of).representation) return children;  // a representation instance holds nothing
      reference = c.of;
    }
  }
  if (model_.At(reference).representation) return children;
  const Links& links = scene_.links[static_cast<std::size_t>(reference)];
  for (const std::vector<int>* held : {&links.products, &links.representations})
    for (int index : *held) children.push_back(scene_.objects[static_cast<std::size_t>(index)]);
  return children;
}

Object* CopySession::FatherOf(const Object* instance) const {
  if (!instance) return nullptr;
  if (std::find(scene_.areaInstances.begin(), scene_.areaInstances.end(), instance) != scene_.areaInstances.end())
    return scene_.areaFolder;
  auto it = scene_.indexOf.find(instance);
  if (it == scene_.indexOf.end() || !model_.At(it->second).isInstance) return nullptr;
  return scene_.objects[static_cast<std::size_t>(model_.At(it->second).in)];
}

std::vector<Object*> CopySession::InstancesOf(const Object* reference) const {
  std::vector<Object*> instances;
  auto it = scene_.indexOf.find(reference);
  if (it == scene_.indexOf.end() || model_.At(it->second).isInstance) return instances;
  for (int index : scene_.links[static_cast<std::size_t>(it->second)].instances)
    instances.push_back(scene_.objects[static_cast<std::size_t>(index)]);
  // The working area's instances were made after the file's.
  for (std::size_t k = 0; k < scene_.areaInstances.size(); ++k)
    if (model_.window.references[k] == it->second) instances.push_back(scene_.areaInstances[k]);
  return instances;
}

short CopySession::StatusOf(const Object* object) const {
  standin::World& world = *scene_.world;
  if (!object || !standin::HasDesk(world)) return sorvel::kStatusUnset;
  const std::optional<short> stored = standin::StoredAttribute(world, object, "duplicationStatus");
  return stored ? *stored : static_cast<short>(sorvel::kStatusUnset);
}

const CopySession::Shown* CopySession::ShownOf(const Object* object) const {
  const std::size_t id = object ? static_cast<std::size_t>(object->Id()) : shown_.size();
  return id < shown_.size() ? &shown_[id] : nullptr;
}

int CopySession::ElementOf(const Object* object) const {
  const Shown* shown = ShownOf(object);
  return shown ? shown->first : -1;
}

int CopySession::PlacesOf(const Object* object) const {
  const Shown* shown = ShownOf(object);
  return shown ? shown->count : 0;
}

std::vector<std::string> CopySession::ReleaseProblems() const { return plan::ReleaseProblems(*scene_.world); }

std::vector<std::string> ReleaseProblems(const standin::World& world) {
  std::vector<std::string> problems;
  for (const auto& object : world.Objects())
    if (object->ExternalRefs() != 0)
      problems.push_back(Quoted(object->DebugName()) + " (object " + std::to_string(object->Id()) + ") holds " +
                         std::to_string(object->ExternalRefs()) + " reference(s) not released");
  if (world.UnlockerDepth() != 0)
    problems.push_back(std::to_string(world.UnlockerDepth()) + " extended-navigation unlocker(s) left open");
  if (world.OpenPerformanceEvents() != 0)
    problems.push_back(std::to_string(world.OpenPerformanceEvents()) + " performance event(s) left open");
  return problems;
}

}  // namespace plan
