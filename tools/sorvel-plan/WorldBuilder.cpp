#include "WorldBuilder.h"

#include <algorithm>

#include "StandinFrame.h"
#include "StandinObject.h"
#include "StandinTypes.h"

namespace plan {

namespace {

using standin::Object;
using standin::World;

// The knowledge type every component of a kind has in the client, which the stand-in's
// flat types do not imply.
const char* CoreType(const ComponentEntry& c, bool representation) {
  // For an instance, `representation` is that of the reference it instantiates, since its own
  // entry does not carry it.
  if (c.isInstance) return representation ? "PLMCoreRepInstance" : "PLMCoreInstance";
  return representation ? "PLMCoreRepReference" : "PLMCoreReference";
}

void Describe(World& world, standin::Frame& frame, Object* object, const ComponentEntry& c, bool representation) {
  standin::SetKnowledgeTypes(world, object, {CoreType(c, representation)});
  // BuildScene had to give the object some name, so the id stood in for the missing alias; here it
  // is taken away again, text and alias both.
  if (!c.alias) {
    world.ClearAliasText(object);
    world.RemoveAlias(object);
  }
  if (!c.types.empty()) standin::SetTypes(world, object, c.types);
  switch (c.folder) {
    case FolderKind::Root: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderRootReference"}); break;
    case FolderKind::Reference: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderReference"}); break;
    case FolderKind::Instance: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderInstance"}); break;
    case FolderKind::None: break;
  }
  if (c.mandatory) standin::SetFlag(world, object, standin::TypeFlag::Mandatory);
  if (c.onceInstantiable) standin::SetFlag(world, object, standin::TypeFlag::OnceInstanciable);
  if (c.dec) standin::SetFlag(world, object, standin::TypeFlag::Dec);
  if (c.entityRelation) standin::SetFlag(world, object, standin::TypeFlag::EntityRelation);
  // The flag is separate from the map, so a factory declared with no answers is still set.
  if (c.hasNavigateFactory) frame.SetNavigateFactory(object, c.navigateFactory);
}

// Every occurrence of a root's tree, in pre-order, without recursion.
template <class Visit>
void EachOccurrence(Object* root, Visit visit) {
  // The stack of pending occurrences is on the heap, so a deep structure can't exhaust the call
  // stack.
  std::vector<Object*> pending{root};
  while (!pending.empty()) {
    Object* occurrence = pending.back();
    pending.pop_back();
    visit(occurrence);
    // Children go on in reverse, so the first one comes off first: for A holding B and C, with D
    // inside B, the order is A, B, D, C.
    pending.insert(pending.end(), occurrence->childOccurrences.rbegin(), occurrence->childOccurrences.rend());
  }
}

// The order instances are made in: level by level from the top (every instance inside a
// reference after every instance of that reference), in file order within a level.
// The stand-in checks each new instance for a cycle by walking what the instantiated
// reference holds already; in this order it holds nothing yet, so a file listed from
// the bottom up loads as fast as one listed from the top. Each reference's children
// keep their file order.
std::vector<int> CreationOrder(const StructureModel& model) {
  const std::size_t n = model.components.size();
  std::vector<std::vector<int>> inside(n);
  std::vector<int> fathers(n, 0);
  for (int i = 0; i < static_cast<int>(n); ++i) {
    const ComponentEntry& c = model.At(i);
    if (!c.isInstance) continue;
    inside[static_cast<std::size_t>(c.in)].push_back(i);
    // This counts instances, not distinct fathers: a reference used twice in one father counts 2,
    // and the loop below takes both off again.
    ++fathers[static_cast<std::size_t>(c.of)];
  }
  // Longest-path levels of the references, by Kahn's algorithm (the graph is acyclic).
  std::vector<int> level(n, 0), pending;
  for (int i = 0; i < model.referenceCount; ++i)
    if (fathers[static_cast<std::size_t>(i)] == 0) pending.push_back(i);
  while (!pending.empty()) {
    const int reference = pending.back();
    pending.pop_back();
    for (int instance : inside[static_cast<std::size_t>(reference)]) {
      const std::size_t of = static_cast<std::size_t>(model.At(instance).of);
      // A reference is pushed only when its last instance has been seen, so its level is final by
      // then. If A holds B and C, and B also holds C, the levels are A 0, B 1 and C 2.
      level[of] = std::max(level[of], level[static_cast<std::size_t>(reference)] + 1);
      if (--fathers[of] == 0) pending.push_back(static_cast<int>(of));
    }
  }
  std::vector<int> order;
  // Instances start at referenceCount because the model lists all references first.
  for (int i = model.referenceCount; i < static_cast<int>(n); ++i) order.push_back(i);
  // The key is the level of the reference an instance is in, not of the one it instantiates. The
  // sort must be stable, or children of one reference could lose their file order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return level[static_cast<std::size_t>(model.At(a).in)] < level[static_cast<std::size_t>(model.At(b).in)];
  });
  return order;
}

}  // namespace

Scene BuildScene(const StructureModel& model) {
  Scene scene;
  // The world is on the heap, so the object pointers kept in the Scene stay valid when the Scene
  // is moved.
  scene.world = std::make_unique<World>();
  World& world = *scene.world;
  standin::Frame frame(world);

  scene.objects.resize(model.components.size(), nullptr);
  scene.links.resize(static_cast<std::size_t>(model.referenceCount));
  auto make = [&](int index) {
    const ComponentEntry& c = model.At(index);
    // Every object is made with a name; where the file gives no alias, Describe removes this one.
    const std::string alias = c.alias ? *c.alias : c.id;
    Object* object = nullptr;
    if (!c.isInstance) {
      object = c.representation ? world.RepReference(alias) : world.Reference(alias);
    } else {
      Object* of = scene.objects[static_cast<std::size_t>(c.of)];
      Object* in = scene.objects[static_cast<std::size_t>(c.in)];
      // The reference decides which kind of instance is made and which list of its holder it
      // joins. The two lists are kept apart because representations are added to the tree
      // separately below.
      const bool representation = model.At(c.of).representation;
      object = representation ? world.RepInstance(of, in, alias) : world.Instance(of, in, alias);
      Links& holder = scene.links[static_cast<std::size_t>(c.in)];
      (representation ? holder.representations : holder.products).push_back(index);
      scene.links[static_cast<std::size_t>(c.of)].instances.push_back(index);
    }
    Describe(world, frame, object, c, c.isInstance ? model.At(c.of).representation : c.representation);
    scene.objects[static_cast<std::size_t>(index)] = object;
    // Occurrences lead back to the model through this map, by way of their reference.
    scene.indexOf.emplace(object, index);
  };
  // An instance looks up both its references in scene.objects, where an entry is null until made,
  // so every reference must come first.
  for (int i = 0; i < model.referenceCount; ++i) make(i);
  for (int i : CreationOrder(model)) make(i);

  const WindowEntry& window = model.window;
  Object* area = nullptr;
  std::vector<Object*> roots;
  if (window.kind == WindowKind::WorkingArea) {
    // The working area is a folder root holding the selected references.
    Object* folder = world.Reference(window.alias);
    standin::SetKnowledgeTypes(world, folder, {"OSKFLD_FolderRootReference"});
    scene.areaFolder = folder;
    for (int index : window.references) {
      Object* selected = scene.objects[static_cast<std::size_t>(index)];
      // These instances have no entry in the model, so they are kept in areaInstances and not in
      // `objects` or `indexOf`.
      scene.areaInstances.push_back(world.Instance(selected, folder, selected->DebugName()));
    }
    area = world.Root(folder);
    // The roots are the selected objects, not the folder's own occurrence, so the loop below
    // leaves `area` itself alone.
    roots = area->childOccurrences;
  } else {
    for (int index : window.references) roots.push_back(world.Root(scene.objects[static_cast<std::size_t>(index)]));
  }
  for (Object* root : roots) {
    scene.rootOccurrences.push_back(root);
    EachOccurrence(root, [&](Object* occurrence) {
      // Representations are added at each occurrence: a reference with one representation that
      // occurs three times shows it three times.
      auto reference = scene.indexOf.find(occurrence->reference);
      if (reference != scene.indexOf.end())
        for (int rep : scene.links[static_cast<std::size_t>(reference->second)].representations)
          frame.AddTreeChild(occurrence, scene.objects[static_cast<std::size_t>(rep)]);
      // The roots are collapsed too, not only what is below them.
      if (!window.expanded) world.SetExpanded(occurrence, false);
    });
  }

  switch (window.kind) {
    case WindowKind::Root:
      // Only the first root is shown, and front() needs the window to name at least one reference.
      scene.window = frame.NavigatorWindow("Navigator", scene.rootOccurrences.front());
      break;
    case WindowKind::Roots:
    case WindowKind::ComponentSet: {
      // Several roots are shown through a component set as well, under a fixed alias since the
      // file gives none for this kind.
      Object* set = world.ComponentSet(window.kind == WindowKind::Roots ? "Roots" : window.alias, scene.rootOccurrences);
      if (window.nodeName) frame.SetNodeName(set, *window.nodeName);
      scene.window = frame.NavigatorWindow("Navigator", set);
      break;
    }
    case WindowKind::WorkingArea: {
      // The tree gets an extra level here: the area, then this node, then the selected objects.
      Object* selected = frame.TreeNode("Selected Objects");
      frame.AddTreeChild(area, selected);
      for (Object* root : scene.rootOccurrences) frame.AddTreeChild(selected, root);
      scene.window = frame.NavigatorWindow("Navigator", area);
      break;
    }
    case WindowKind::LayoutEditor:
      scene.window = frame.LayoutWindow("Layout", frame.Editor("Structure", nullptr, scene.rootOccurrences));
      break;
  }
  // Each case above has set scene.window, so this comes last.
  frame.MakeCurrent(scene.window);
  return scene;
}

}  // namespace plan
