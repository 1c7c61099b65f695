#include "StandinObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "StandinFaults.h"
#include "StandinWorld.h"

namespace standin {

namespace {
const std::vector<Object*> kNoObjects;
}  // namespace

// ---- Compact parts ---------------------------------------------------------------------

void ObjectList::Assign(Object* const* objects, std::size_t count) {
  std::free(block_);
  block_ = nullptr;
  for (std::size_t i = 0; i < count; ++i) push_back(objects[i]);
}

void ObjectList::push_back(Object* object) {
  const std::uint32_t size = block_ ? block_->size : 0;
  if (!block_ || size == block_->capacity) {
    const std::uint32_t capacity = size == 0 ? 1 : size * 2;
    void* grown = std::realloc(block_, sizeof(Block) + sizeof(Object*) * (capacity - 1));
    if (!grown) throw std::bad_alloc();
    block_ = static_cast<Block*>(grown);
    block_->size = size;
    block_->capacity = capacity;
  }
  block_->items[block_->size++] = object;
}

const std::string& TextRef::operator*() const { return World::Current()->Text(id_); }

TextRef& TextRef::operator=(const std::string& text) {
  id_ = World::Current()->AddText(text);
  return *this;
}

Object::Object(World& w, ObjectKind kind, int id, int name) : world(w), kind_(kind), id_(id), debugName_(name) {
  if (kind != ObjectKind::Occurrence) alias_.SetId(name);
}

Object::~Object() = default;

const std::string& Object::DebugName() const { return world.Text(debugName_); }

const std::vector<Object*>& Object::ExtraTreeChildren() const {
  return extras_ ? extras_->extraTreeChildren : kNoObjects;
}

ObjectExtras& Object::Extras() {
  if (!extras_) extras_ = std::make_unique<ObjectExtras>();
  return *extras_;
}


namespace {
// Asked of any interface pointer, a stand-in object gives itself: no count, no fault, no
// reference. Cheaper than a cross-library dynamic_cast, which every call made to pay.
constexpr TOVIID kStandinObject{0xFFFFu, "standin::Object"};
}  // namespace

Object* Object::From(TOVBaseUnknown* base) {
  if (!base) return nullptr;
  void* self = nullptr;
  base->QueryInterface(kStandinObject, &self);
  return static_cast<Object*>(self);
}

Object* Object::TypeSource() {
  if (kind_ != ObjectKind::Occurrence) return this;
  return instance ? instance : reference;
}

HRESULT Object::QueryInterface(const TOVIID& iid, void** out) {
  *out = nullptr;
  if (iid == kStandinObject) {
    *out = this;
    return S_OK;
  }
  if (const Fault* fault = world.Enter("QueryInterface", this)) {
    Object* given = fault->gives.empty() ? nullptr : fault->gives.front();
    if (given && SUCCEEDED(fault->result)) return given->QueryInterface(iid, out);
    return fault->result;
  }
  if (!Answers(iid)) return E_NOINTERFACE;
  switch (iid.number) {
    case CLSID_TOVBaseUnknown.number: *out = Base(); break;
    case IID_TOVIPLMComponent.number: *out = static_cast<TOVIPLMComponent*>(this); break;
    case IID_TOVIAlias.number: *out = static_cast<TOVIAlias*>(this); break;
    case IID_TOVIPLMComponentsSet.number: *out = static_cast<TOVIPLMComponentsSet*>(this); break;
    case IID_TOVIPLMNavEntity.number: *out = static_cast<TOVIPLMNavEntity*>(static_cast<TOVIPLMNavReference*>(this)); break;
    case IID_TOVIPLMNavReference.number: *out = static_cast<TOVIPLMNavReference*>(this); break;
    case IID_TOVIPLMNavInstance.number: *out = static_cast<TOVIPLMNavInstance*>(this); break;
    case IID_TOVIPLMNavRepReference.number: *out = static_cast<TOVIPLMNavRepReference*>(this); break;
    case IID_TOVIPLMNavRepInstance.number: *out = static_cast<TOVIPLMNavRepInstance*>(this); break;
    case IID_TOVIPLMNavOccurrence.number: *out = static_cast<TOVIPLMNavOccurrence*>(this); break;
    case IID_TOVINavigateObject.number: *out = static_cast<TOVINavigateObject*>(this); break;
    case IID_TOVIImmOccurrenceNavigate.number: *out = static_cast<TOVIImmOccurrenceNavigate*>(this); break;
    case IID_TOVIImmUITreeNode.number: *out = static_cast<TOVIImmUITreeNode*>(this); break;
    case IID_TOVIImmObjectProd.number: *out = static_cast<TOVIImmObjectProd*>(this); break;
    case IID_TOVIImmUITreeNodeProperties.number: *out = static_cast<TOVIImmUITreeNodeProperties*>(this); break;
    case IID_TOVIKtxObject.number: *out = static_cast<TOVIKtxObject*>(this); break;
    case IID_TOVIType.number: *out = static_cast<TOVIType*>(this); break;
    case IID_TOVIImmNavigateFactory.number: *out = static_cast<TOVIImmNavigateFactory*>(this); break;
    case IID_TOVIPLMOperation.number: *out = static_cast<TOVIPLMOperation*>(this); break;
    default: return E_NOINTERFACE;
  }
  ++refs_;
  return S_OK;
}

unsigned long Object::AddRef() { return static_cast<unsigned long>(++refs_); }

unsigned long Object::Release() {
  if (refs_ - held_ <= 0 && !world.TearingDown()) {
    std::fprintf(stderr, "standin: Release of '%s' (object %d) with no reference handed out: released twice\n",
                 DebugName().c_str(), id_);
    std::abort();
  }
  return static_cast<unsigned long>(--refs_);
}

void Object::Unhold() { --held_; }

// ---- Alias, component set -----------------------------------------------------------

TOVUnicodeString Object::GetAliasText() {
  if (world.Enter("GetAliasText", this)) return TOVUnicodeString();
  if (alias_) return TOVUnicodeString(*alias_);
  Object* source = TypeSource();
  if (source != this && source && source->alias_) return TOVUnicodeString(*source->alias_);
  return TOVUnicodeString();
}

HRESULT Object::ListComponents(TOVListPtrTOVIPLMComponent& list) {
  if (const Fault* fault = world.Enter("ListComponents", this)) return GiveEntries(*fault, list);
  if (extras_) AppendGiven(extras_->members, list);
  return S_OK;
}

// ---- Navigation -----------------------------------------------------------------------

HRESULT Object::ListInstances(TOVListPtrTOVIPLMNavInstance& list) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("ListInstances", this)) return GiveEntries(*fault, list);
  for (Object* inst : instancesOf_)
    if (inst->Kind() == ObjectKind::Instance) {
      list.Append(inst);
      World::Give(inst);
    }
  return S_OK;
}

HRESULT Object::ListRepInstances(TOVListPtrTOVIPLMNavRepInstance& list) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("ListRepInstances", this)) return GiveEntries(*fault, list);
  for (Object* inst : instancesOf_)
    if (inst->Kind() == ObjectKind::RepInstance) {
      list.Append(inst);
      World::Give(inst);
    }
  return S_OK;
}

namespace {
// Appends the occurrences of `occurrences` (sorted by pre-order) that lie in the subtree
// of `root`: a range lookup on the pre-order intervals.
void AppendInSubtree(const std::vector<Object*>& occurrences, const Object* root,
                     TOVListPtrTOVIPLMNavOccurrence& list) {
  auto first = std::lower_bound(occurrences.begin(), occurrences.end(), root->preorder,
                                [](const Object* o, int pre) { return o->preorder < pre; });
  for (auto it = first; it != occurrences.end() && (*it)->preorder < root->preorderEnd; ++it) {
    list.Append(*it);
    World::Give(*it);
  }
}
}  // namespace

HRESULT Object::ListOccurrences(TOVBaseUnknown* root, TOVListPtrTOVIPLMNavOccurrence& list) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("ListOccurrences", this)) return GiveEntries(*fault, list);
  if (!root) {
    AppendGiven(occurrences, list);
    return S_OK;
  }
  Object* rootObject = From(root);
  if (!rootObject) return S_OK;
  if (rootObject->Kind() == ObjectKind::Occurrence) {
    AppendInSubtree(occurrences, rootObject, list);
  } else {
    // A reference as root: at or below any of its occurrences. Those occurrences are
    // disjoint subtrees (no reference lies below itself), in pre-order.
    for (const Object* top : rootObject->occurrences) AppendInSubtree(occurrences, top, list);
  }
  return S_OK;
}

HRESULT Object::ListChildEntities(TOVListPtrTOVIPLMNavEntity& list, const int& /*depth*/, const int& kind) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("ListChildEntities", this)) return GiveEntries(*fault, list);
  auto append = [&list](Object* e) {
    list.Append(static_cast<TOVIPLMNavEntity*>(static_cast<TOVIPLMNavInstance*>(e)));
    World::Give(e);
  };
  if (kind == 3) {
    for (Object* e : aggregatedReps_) append(e);
  } else if (kind >= 0 && kind <= 2 && extras_) {
    for (Object* e : extras_->extraEntities[static_cast<std::size_t>(kind)]) append(e);
  }
  return S_OK;
}

namespace {
template <class T>
HRESULT GiveLink(Object* found, T*& out, HRESULT whenMissing) {
  out = nullptr;
  if (!found) return whenMissing;
  World::Give(found);
  out = found;
  return S_OK;
}
}  // namespace

HRESULT Object::GetReferenceOfInstance(TOVIPLMNavReference*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetReferenceOfInstance", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

HRESULT Object::GetReferenceOfInstance(TOVIPLMNavRepReference*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetReferenceOfInstance", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

HRESULT Object::GetFatherReference(TOVIPLMNavReference*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetFatherReference", this)) return GivePointer(*fault, out);
  return GiveLink(fatherReference_, out, E_FAIL);
}

HRESULT Object::GetReferenceOfOccurrence(TOVIPLMNavReference*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetReferenceOfOccurrence", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

HRESULT Object::GetInstanceOfOccurrence(TOVIPLMNavInstance*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetInstanceOfOccurrence", this)) return GivePointer(*fault, out);
  return GiveLink(instance, out, kind_ == ObjectKind::Occurrence ? S_FALSE : E_FAIL);
}

HRESULT Object::GetFatherOccurrence(TOVIPLMNavOccurrence*& out) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("GetFatherOccurrence", this)) return GivePointer(*fault, out);
  return GiveLink(fatherOccurrence, out, kind_ == ObjectKind::Occurrence ? S_FALSE : E_FAIL);
}

HRESULT Object::ListChildOccurrences(TOVListPtrTOVIPLMNavOccurrence& list) {
  world.NoteNavigation();
  if (const Fault* fault = world.Enter("ListChildOccurrences", this)) return GiveEntries(*fault, list);
  AppendGiven(childOccurrences, list);
  return S_OK;
}

// ---- Navigator ------------------------------------------------------------------------

void Object::InvalidateTreeChildren() {
  if (treeChildren_) Extras().retiredTreeChildren.push_back(std::move(treeChildren_));
}

TOVListValTOVBaseUnknown_var* Object::GetTreeChildren() {
  if (const Fault* fault = world.Enter("GetTreeChildren", this)) {
    if (FAILED(fault->result)) return nullptr;
    auto list = std::make_unique<TOVListValTOVBaseUnknown_var>();
    for (Object* entry : fault->gives) list->Append(entry ? world.HeldHandle(entry) : TOVBaseUnknown_var());
    auto& retired = Extras().retiredTreeChildren;
    retired.push_back(std::move(list));
    return retired.back().get();
  }
  if (!expanded) return nullptr;
  if (!treeChildren_) {
    treeChildren_ = std::make_unique<TOVListValTOVBaseUnknown_var>();
    for (Object* child : childOccurrences) treeChildren_->Append(world.HeldHandle(child));
    for (Object* child : ExtraTreeChildren()) treeChildren_->Append(world.HeldHandle(child));
  }
  return treeChildren_.get();
}

HRESULT Object::ListChildNodes(TOVListPtrTOVIImmOccurrenceNavigate& list, int /*mode*/) {
  if (const Fault* fault = world.Enter("ListChildNodes", this)) return GiveEntries(*fault, list);
  if (!expanded) return S_OK;
  auto appendNode = [&list](Object* child) {
    if (!child->Answers(IID_TOVIImmOccurrenceNavigate)) return;
    list.Append(child);
    World::Give(child);
  };
  for (Object* child : childOccurrences) appendNode(child);
  for (Object* child : ExtraTreeChildren()) appendNode(child);
  return S_OK;
}

HRESULT Object::GetNodeObject(TOVBaseUnknown*& out) {
  out = nullptr;
  if (const Fault* fault = world.Enter("GetNodeObject", this)) {
    Object* given = fault->gives.empty() ? nullptr : fault->gives.front();
    if (given) {
      World::Give(given);
      out = given->Base();
    }
    return fault->result;
  }
  World::Give(this);
  out = Base();
  return S_OK;
}

TOVUnicodeString Object::GetNodeName() {
  if (world.Enter("GetNodeName", this)) return TOVUnicodeString();
  if (nodeName_) return TOVUnicodeString(*nodeName_);
  return GetAliasText();
}

// Loads the node's own children, one level: the node is expanded, its children keep
// whatever state they had. Any mode does the same. A faulted call loads nothing.
HRESULT Object::PrepareNode(int mode) {
  if (const Fault* fault = world.Enter("PrepareNode", this)) return fault->result;
  world.RecordNameAndNumber("PrepareNode", debugName_, mode);
  if (!expanded) world.SetExpanded(this, true);
  return S_OK;
}

HRESULT Object::GetNodeKind(int* kind) {
  if (const Fault* fault = world.Enter("GetNodeKind", this)) return fault->result;
  if (kind) *kind = nodeKind;
  return S_OK;
}

TOVString Object::GetTypeName() { return typeNameId < 0 ? TOVString() : TOVString(world.NameOf(typeNameId)); }

int Object::QueryNavigateOption(int option) {
  if (world.Enter("QueryNavigateOption", this)) return 0;
  if (!extras_) return 0;
  auto it = extras_->navigateOptions.find(option);
  return it == extras_->navigateOptions.end() ? 0 : it->second;
}

}  // namespace standin
