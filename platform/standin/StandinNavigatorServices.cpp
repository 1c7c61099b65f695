// The stand-in's navigator services (the answers are described in StandinFrame.h):
// - GetRoots: the editor's roots that answer the interface asked, in order, one handle
//   each; kind 0 gives them all, any other kind gives nothing.
// - How deep each expansion goes (a collapsed node shows no tree children and no child
//   nodes until one of them loads it):
//     ExpandAll        the node and every node below it: the whole subtree (child
//                      occurrences and extra tree children, each visited once).
//     Expand           each listed node, one level: the node's own children are loaded,
//                      and they stay collapsed if they were. Whatever the mode and flags.
//     PrepareNode      the node it is called on, one level (StandinObject.cpp).
//   So a tree collapsed below its roots is loaded level by level by whoever walks it,
//   which is what a whole-structure retrieval has to do.
// - Expand: records "mode,flags,node|node..." and answers the result the fixture set
//   (S_OK unless set). A failing answer loads nothing, except 0x80868600 (a partial
//   load), which loads as a success does and is given back as it is. When the fixture
//   asks (SetExpandAppendsLoadedNodes), the nodes it loaded - the listed nodes' child
//   nodes - are appended to the list it was given, one reference each (and to the
//   result list when one is passed, one more reference each). Faults are taken by the
//   first listed node (or null for an empty list); a faulted call appends the fault's
//   entries and loads nothing.
// - GetPLMID / IsEqual: an identifier per PLM object; IsEqual answers non-zero for
//   equal identifiers and 0 for different ones.
// - GetApplicativeItf: the only applicative interface is "NavigateFactory", seen
//   through IID_TOVIImmNavigateFactory, answered by objects whose factory the fixture
//   turned on; a null component has none.
// - PLMFolderExploreServices::Explore and TOVOpenPLMNav open a navigator window on the
//   component and make it current (see StandinFrame.h).
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "StandinFaults.h"
#include "StandinFrame.h"

namespace standin {
namespace {

struct NavigatorState : World::Extension {
  unsigned int navDefaultFlags = 0x3u;
  HRESULT expandResult = S_OK;
  bool expandAppends = false;
  HRESULT openResult = S_OK;
  bool openingsOpenWindows = true;
  std::unordered_map<const Object*, unsigned long long> plmIds;
};

NavigatorState& State(World& world) { return world.Ext<NavigatorState>(); }

std::string AliasOf(const Object* object) { return object ? object->DebugName() : std::string("<null>"); }

Object* ObjectBehind(TOVBaseUnknown* pointer) { return pointer ? Object::From(pointer) : nullptr; }

TOVBaseUnknown_var CountedHandle(Object* object) {
  if (!object) return TOVBaseUnknown_var();
  World::Give(object);
  return TOVBaseUnknown_var::Adopt(object->Base());
}

// Expands `top` and every node below it (ExpandAll); each node is visited once, so a
// fixture's tree children that loop back cannot make the walk endless.
void ExpandSubtree(World& world, Object* top) {
  std::unordered_set<Object*> seen;
  std::vector<Object*> pending{top};
  while (!pending.empty()) {
    Object* node = pending.back();
    pending.pop_back();
    if (!node || !seen.insert(node).second) continue;
    if (!node->expanded) world.SetExpanded(node, true);
    pending.insert(pending.end(), node->childOccurrences.begin(), node->childOccurrences.end());
    pending.insert(pending.end(), node->ExtraTreeChildren().begin(), node->ExtraTreeChildren().end());
  }
}

void OpenNavigator(World& world, const std::string& kind, Object* component) {
  if (!component || !State(world).openingsOpenWindows) return;
  Frame frame(world);
  frame.MakeCurrent(frame.NavigatorWindow(kind + ":" + component->DebugName(), component));
}

std::string Hex(unsigned int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

// ---- Setup API ----------------------------------------------------------------------------

void Frame::SetNavigateFactory(Object* object, const std::map<int, int>& answers) {
  world_.Answer(object, IID_TOVIImmNavigateFactory);
  auto& options = object->Extras().navigateOptions;
  options.clear();
  for (const auto& [option, answer] : answers) options[option] = answer;
}

void Frame::SetPLMID(Object* object, unsigned long long value) { State(world_).plmIds[object] = value; }
void Frame::SetNavDefaultFlags(unsigned int flags) { State(world_).navDefaultFlags = flags; }
void Frame::SetExpandResult(HRESULT result) { State(world_).expandResult = result; }
void Frame::SetExpandAppendsLoadedNodes(bool appends) { State(world_).expandAppends = appends; }
void Frame::SetOpenPLMNavResult(HRESULT result) { State(world_).openResult = result; }
void Frame::SetOpeningsOpenWindows(bool opens) { State(world_).openingsOpenWindows = opens; }

}  // namespace standin

// ---- The platform's navigator services --------------------------------------------------------

using standin::Fault;
using standin::Object;
using standin::World;

HRESULT TOVUNIServices::GetRoots(TOVFrmEditor* editor, TOVListValTOVBaseUnknown_var& roots, const TOVIID& iid,
                                 TOVUNIComponentKind kind) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  standin::Frame frame(*world);
  Object* document = frame.DocumentOf(editor);
  if (const Fault* fault = world->Enter("GetRoots", document)) {
    for (Object* given : fault->gives) roots.Append(standin::CountedHandle(given));
    return fault->result;
  }
  if (!document) return E_INVALIDARG;
  if (kind != TOVUNIAnyComponent) return S_OK;
  for (Object* root : frame.RootsOf(editor))
    if (!root || root->Answers(iid)) roots.Append(standin::CountedHandle(root));
  return S_OK;
}

HRESULT TOVImmNavTreeServices::ExpandAll(TOVBaseUnknown_var& node, unsigned char mode, unsigned char option) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* object = standin::ObjectBehind(node);
  if (const Fault* fault = world->Enter("ExpandAll", object)) return fault->result;
  world->Record("ExpandAll", standin::AliasOf(object) + "," + std::to_string(mode) + "," + std::to_string(option));
  if (!object) return E_INVALIDARG;
  standin::ExpandSubtree(*world, object);
  return S_OK;
}

HRESULT TOVZOLQueryServices::GetZOLNavDefault(int /*mode*/, unsigned int& flags) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  if (const Fault* fault = world->Enter("GetZOLNavDefault", nullptr)) return fault->result;
  flags = standin::State(*world).navDefaultFlags;
  return S_OK;
}

HRESULT TOVZOLQueryServices::Expand(TOVListPtrTOVBaseUnknown& nodes, int mode, unsigned int flags,
                                    TOVIImmNavContainer* /*container*/, TOVIImmSelectClause* /*selectClause*/,
                                    TOVListPtrTOVBaseUnknown* result) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* first = nodes.Size() > 0 ? standin::ObjectBehind(nodes[1]) : nullptr;
  if (const Fault* fault = world->Enter("Expand", first)) return standin::GiveEntries(*fault, nodes);

  std::string listed;
  for (int i = 1; i <= nodes.Size(); ++i)
    listed += (i > 1 ? "|" : "") + standin::AliasOf(standin::ObjectBehind(nodes[i]));
  world->Record("Expand", std::to_string(mode) + "," + standin::Hex(flags) + "," + listed);

  const standin::NavigatorState& state = standin::State(*world);
  const HRESULT answer = state.expandResult;
  if (FAILED(answer) && answer != TOV_HR(0x80868600u)) return answer;

  const int count = nodes.Size();
  std::vector<Object*> loaded;
  for (int i = 1; i <= count; ++i) {
    Object* node = standin::ObjectBehind(nodes[i]);
    if (!node) continue;
    if (!node->expanded) world->SetExpanded(node, true);
    if (!state.expandAppends) continue;
    for (Object* child : node->childOccurrences)
      if (child->Answers(IID_TOVIImmOccurrenceNavigate)) loaded.push_back(child);
    for (Object* child : node->ExtraTreeChildren())
      if (child->Answers(IID_TOVIImmOccurrenceNavigate)) loaded.push_back(child);
  }
  for (Object* node : loaded) {
    nodes.Append(node->Base());
    World::Give(node);
    if (result) {
      result->Append(node->Base());
      World::Give(node);
    }
  }
  return answer;
}

void PLMFolderExploreServices::Explore(TOVIPLMComponent* component, unsigned char mode, TOVString& rootType,
                                       TOVString& referenceType, unsigned char option) {
  World* world = World::Current();
  if (!world) return;
  Object* object = standin::ObjectBehind(component);
  if (world->Enter("PLMFolderExploreServices::Explore", object)) return;
  world->Record("PLMFolderExploreServices::Explore", standin::AliasOf(object) + "," + std::to_string(mode) + "," +
                                                         rootType.str() + "," + referenceType.str() + "," +
                                                         std::to_string(option));
  standin::OpenNavigator(*world, "FolderExplore", object);
}

HRESULT TOVZOLNavPLMServices::GetPLMID(TOVIPLMComponent* component, TOVPLMID& id, unsigned char /*mode*/,
                                       unsigned char /*option*/) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* object = standin::ObjectBehind(component);
  if (const Fault* fault = world->Enter("GetPLMID", object)) return fault->result;
  if (!object) return E_INVALIDARG;
  const auto& set = standin::State(*world).plmIds;
  Object* source = object->TypeSource() ? object->TypeSource() : object;
  for (const Object* candidate : {static_cast<const Object*>(object), static_cast<const Object*>(source)}) {
    auto it = set.find(candidate);
    if (it != set.end()) {
      id = TOVPLMID(it->second);
      return S_OK;
    }
  }
  id = TOVPLMID(static_cast<unsigned long long>(source->Id()));
  return S_OK;
}

long TOVZOLNavPLMServices::IsEqual(const TOVPLMID& first, const TOVPLMID& second) {
  World* world = World::Current();
  if (world && world->Enter("IsEqual", nullptr)) return 0;
  return first.Value() == second.Value() ? 1 : 0;
}

HRESULT TOVImmModelServices::GetApplicativeItf(TOVIPLMComponent* component, const TOVString& name, const TOVIID& iid,
                                               void** itf, const char* /*extraName*/) {
  if (!itf) return E_INVALIDARG;
  *itf = nullptr;
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* object = standin::ObjectBehind(component);
  Object* factory = object;
  HRESULT found = S_OK;
  if (const Fault* fault = world->Enter("GetApplicativeItf", object)) {
    factory = fault->gives.empty() ? nullptr : fault->gives.front();
    found = fault->result;
  } else {
    if (!object) return E_FAIL;
    if (name != TOVString("NavigateFactory") || iid != IID_TOVIImmNavigateFactory ||
        !object->Answers(IID_TOVIImmNavigateFactory))
      return E_NOINTERFACE;
  }
  if (!factory || iid != IID_TOVIImmNavigateFactory) return FAILED(found) ? found : E_NOINTERFACE;
  World::Give(factory);
  *itf = static_cast<TOVIImmNavigateFactory*>(factory);
  return found;
}

HRESULT TOVQrinHighLevelCommands::TOVOpenPLMNav(TOVIPLMComponent* component, const TOVUnicodeString& documentType) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  Object* object = standin::ObjectBehind(component);
  if (const Fault* fault = world->Enter("TOVOpenPLMNav", object)) return fault->result;
  world->Record("TOVOpenPLMNav", standin::AliasOf(object) + "," + documentType.str());
  if (!object) return E_INVALIDARG;
  const HRESULT answer = standin::State(*world).openResult;
  if (FAILED(answer)) return answer;
  standin::OpenNavigator(*world, documentType.str(), object);
  return answer;
}
