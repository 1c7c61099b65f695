/*
 * Implements an in-memory object that plays every role of the component model and the navigator,
 * along with the compact list and text handle it is built from. A caller gets an interface through
 * QueryInterface, and the navigation calls then read links and lists that the world's builders
 * filled in. Interface methods first ask the world's Enter for a fault, which replaces the normal
 * answer when there is one. Rarely needed data sits in tables of the world, reached by an index or
 * by the object's address, so a current world must exist. The object counts only the references it
 * has handed out.
 */
#include "StandinObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "StandinFaults.h"
#include "StandinWorld.h"

namespace standin {

namespace {
// Shared empty results, so that accessors returning a const reference have something to refer to
// when an object has no lists or extras.
const std::vector<Object*> kNoObjects;
const ObjectList kNoList;
}  // namespace

// ---- Compact parts ---------------------------------------------------------------------

void ObjectList::Assign(Object* const* objects, std::size_t count) {
  // The old block goes before anything is copied, so `objects` must not point into this list; copy
  // assignment rules out self-assignment for that reason. The block then grows by doubling: five
  // objects pass through capacities 1, 2 and 4 and end in a block of 8.
  std::free(block_);
  block_ = nullptr;
  for (std::size_t i = 0; i < count; ++i) push_back(objects[i]);
}

// Only ever grows the block. Growing may move it, which invalidates iterators taken earlier.
void ObjectList::reserve(std::size_t count) {
  const std::uint32_t size = block_ ? block_->size : 0;
  // The first test also catches a count of 0 on a list with no block, where `count - 1` below
  // would wrap around.
  if (count <= size || (block_ && count <= block_->capacity)) return;
  // Block already contains one item, hence `count - 1` more. With 8-byte pointers, four objects
  // take 16 + 24 = 40 bytes.
  void* grown = std::realloc(block_, sizeof(Block) + sizeof(Object*) * (count - 1));
  // The result is held in a separate pointer until here, so when allocation fails the list still
  // owns its old block and contents.
  if (!grown) throw std::bad_alloc();
  block_ = static_cast<Block*>(grown);
  // A first allocation comes back uninitialised, so the size has to be written even though it is
  // unchanged for a block that was merely enlarged.
  block_->size = size;
  block_->capacity = static_cast<std::uint32_t>(count);
}

void ObjectList::push_back(Object* object) {
  const std::uint32_t size = block_ ? block_->size : 0;
  // A reserved but empty block has size 0 and a capacity of at least 1, so it is used as it is.
  // Growth happens only with no block or a full one, and then 1, 2, 4, 8 and so on.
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

// Looks the index up in whichever world is current now, not the one it was set in. Test the
// reference first: an unset one passes -1 to the text table.
const std::string& TextRef::operator*() const { return World::Current()->Text(id_); }

// Only the index is kept; the text goes to the current world's table, so a world must exist before
// a text is assigned.
TextRef& TextRef::operator=(const std::string& text) {
  id_ = World::Current()->AddText(text);
  return *this;
}

// An occurrence ignores `links` and starts with pre-order -1 until its interval is set, because
// both share one field. No interface bit is set yet, so until SetAnswers is called the object
// answers only for the base interface. The eight kinds, 0 to 7, exactly fill the three bits of
// kind_; a ninth would need a wider field.
Object::Object(ObjectKind kind, int id, int name, int links)
    : preorderOrLinks_(kind == ObjectKind::Occurrence ? -1 : links),
      id_(id),
      debugName_(name),
      answers_(0),
      kind_(static_cast<std::uint32_t>(kind)),
      hasAlias_(kind != ObjectKind::Occurrence),
      hasExtras_(0),
      expanded(1),
      flagBits(0) {}

Object::~Object() = default;

const std::string& Object::DebugName() const { return world().Text(debugName_); }

// ---- Parts kept by the world ------------------------------------------------------------

ReferenceLists& Object::Lists() {
  ObjectLinks* links = Links();
  if (!links) throw std::logic_error("standin: an occurrence keeps no reference lists: " + DebugName());
  World& w = world();
  // The index is taken before the append, so it names the new last entry. An index, unlike a
  // pointer, still holds when the table grows.
  if (links->lists < 0) {
    links->lists = static_cast<int>(w.lists_.size());
    w.lists_.emplace_back();
  }
  return w.lists_[static_cast<std::size_t>(links->lists)];
}

// Unlike Lists, creates nothing: null means either an occurrence or an object that has no lists
// yet.
const ReferenceLists* Object::ListsIfAny() const {
  const ObjectLinks* links = Links();
  return links && links->lists >= 0 ? &world().lists_[static_cast<std::size_t>(links->lists)] : nullptr;
}

Object* Object::FatherReference() const {
  const ObjectLinks* links = Links();
  return links ? links->fatherReference : nullptr;
}

const ObjectList& Object::InstancesOf() const {
  const ReferenceLists* lists = ListsIfAny();
  return lists ? lists->instancesOf : kNoList;
}

const ObjectList& Object::Aggregated() const {
  const ReferenceLists* lists = ListsIfAny();
  return lists ? lists->aggregated : kNoList;
}

const ObjectList& Object::AggregatedReps() const {
  const ReferenceLists* lists = ListsIfAny();
  return lists ? lists->aggregatedReps : kNoList;
}

const ObjectExtras* Object::ExtrasIfAny() const {
  if (!hasExtras_) return nullptr;
  // The lookup is not checked, so hasExtras_ may be set only while the map has an entry for this
  // object.
  return world().extras_.find(this)->second.get();
}

ObjectExtras& Object::Extras() {
  if (!hasExtras_) {
    // The entry is made before the bit is set. If the allocation throws, the bit stays 0 and
    // ExtrasIfAny does not look for an entry that is not there.
    world().extras_.emplace(this, std::make_unique<ObjectExtras>());
    hasExtras_ = 1;
  }
  return *world().extras_.find(this)->second;
}

const std::vector<Object*>& Object::ExtraTreeChildren() const {
  const ObjectExtras* extras = ExtrasIfAny();
  return extras ? extras->extraTreeChildren : kNoObjects;
}

TextRef Object::NodeName() const {
  const ObjectExtras* extras = ExtrasIfAny();
  return extras ? extras->nodeName : TextRef();
}

int Object::NodeKind() const {
  const ObjectExtras* extras = ExtrasIfAny();
  // The same default as ObjectExtras::nodeKind, so creating extras for some other purpose does not
  // change the node's kind.
  return extras ? extras->nodeKind : 1;
}


namespace {
// Asked of any interface pointer, a stand-in object gives itself: no count, no fault, no
// reference. Cheaper than a cross-library dynamic_cast, which every call made to pay.
constexpr TOVIID kStandinObject{0xFFFFu, "standin::Object"};
}  // namespace

Object* Object::From(TOVBaseUnknown* base) {
  if (!base) return nullptr;
  // Starts null and the status is ignored: an object that does not recognise the identifier and
  // leaves the pointer alone, or nulls it, yields null.
  void* self = nullptr;
  base->QueryInterface(kStandinObject, &self);
  return static_cast<Object*>(self);
}

HRESULT Object::QueryInterface(const TOVIID& iid, void** out) {
  *out = nullptr;
  // Hands back the plain Object address, not that of an interface base, because From casts the
  // void pointer straight back to Object.
  if (iid == kStandinObject) {
    *out = this;
    return S_OK;
  }
  if (const Fault* fault = world().Enter("QueryInterface", this)) {
    // A fault with a success code and an object passes the query on to that object, which runs its
    // own fault check and takes the reference. Otherwise the caller gets the fault's code with a
    // null pointer, even when that code is a success.
    Object* given = fault->gives.empty() ? nullptr : fault->gives.front();
    if (given && SUCCEEDED(fault->result)) return given->QueryInterface(iid, out);
    return fault->result;
  }
  if (!Answers(iid)) return E_NOINTERFACE;
  // Each case casts to the exact interface before the pointer becomes void. The bases lie at
  // different addresses within the object, so storing plain `this` would make the caller use the
  // wrong one.
  switch (iid.number) {
    case CLSID_TOVBaseUnknown.number: *out = Base(); break;
    case IID_TOVIPLMComponent.number: *out = static_cast<TOVIPLMComponent*>(this); break;
    case IID_TOVIAlias.number: *out = static_cast<TOVIAlias*>(this); break;
    case IID_TOVIPLMComponentsSet.number: *out = static_cast<TOVIPLMComponentsSet*>(this); break;
    // The entity interface is a base of both the nav reference and the nav instance, so the cast
    // has to name one path; a direct cast would be ambiguous.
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
    // Reached when an interface is marked as answered but has no case above; the count is left
    // alone because nothing was given.
    default: return E_NOINTERFACE;
  }
  ++refs_;
  return S_OK;
}

void Object::ReleasedWithoutReference() const {
  // Returning here lets Release carry on and take the count below zero, which is tolerated only
  // during teardown.
  if (world().TearingDown()) return;
  std::fprintf(stderr, "standin: Release of '%s' (object %d) with no reference handed out: released twice\n",
               DebugName().c_str(), id_);
  std::abort();
}

// ---- Alias, component set -----------------------------------------------------------

TOVUnicodeString Object::GetAliasText() {
  // There is no status to return, so a fault of any kind shows up as an empty text.
  if (world().Enter("GetAliasText", this)) return TOVUnicodeString();
  if (hasAlias_) return TOVUnicodeString(DebugName());
  // An occurrence has no alias of its own and borrows that of its instance, or of its reference
  // when it is a root. For other kinds the source is the object itself, so an alias that was
  // switched off gives an empty text.
  Object* source = TypeSource();
  if (source != this && source && source->hasAlias_) return TOVUnicodeString(source->DebugName());
  return TOVUnicodeString();
}

HRESULT Object::ListComponents(TOVListPtrTOVIPLMComponent& list) {
  if (const Fault* fault = world().Enter("ListComponents", this)) return GiveEntries(*fault, list);
  if (const ObjectExtras* extras = ExtrasIfAny()) AppendGiven(extras->members, list);
  return S_OK;
}

// ---- Navigation -----------------------------------------------------------------------

HRESULT Object::ListInstances(TOVListPtrTOVIPLMNavInstance& list) {
  // Noted ahead of the fault check, so faulted calls count as navigation too.
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("ListInstances", this)) return GiveEntries(*fault, list);
  // One list serves both product and representation instances, so the kind is tested here and in
  // ListRepInstances. An object answering both reference interfaces then gives each caller only
  // the matching kind.
  for (Object* inst : InstancesOf())
    if (inst->Kind() == ObjectKind::Instance) {
      list.Append(inst);
      World::Give(inst);
    }
  return S_OK;
}

HRESULT Object::ListRepInstances(TOVListPtrTOVIPLMNavRepInstance& list) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("ListRepInstances", this)) return GiveEntries(*fault, list);
  for (Object* inst : InstancesOf())
    if (inst->Kind() == ObjectKind::RepInstance) {
      list.Append(inst);
      World::Give(inst);
    }
  return S_OK;
}

namespace {
void AppendOccurrence(Object* occurrence, TOVListPtrTOVIPLMNavOccurrence& list) {
  list.Append(occurrence);
  World::Give(occurrence);
}

// Appends the occurrences of `occurrences` (sorted by pre-order) that lie in the subtree
// of `root`: a range lookup on the pre-order intervals.
void AppendInSubtree(const ObjectList& occurrences, const Object* root, TOVListPtrTOVIPLMNavOccurrence& list) {
  // Binary search for the first occurrence at or after the root's start, the root included. With a
  // root of [4, 9) and occurrences at 2, 4, 7 and 9, it starts at 4, gives 4 and 7, and stops at 9
  // because the end is exclusive.
  auto first = std::lower_bound(occurrences.begin(), occurrences.end(), root->Preorder(),
                                [](const Object* o, int pre) { return o->Preorder() < pre; });
  for (auto it = first; it != occurrences.end() && (*it)->Preorder() < root->PreorderEnd(); ++it)
    AppendOccurrence(*it, list);
}

// Appends the occurrences of `occurrences` that lie in the subtree of any of `tops`
// (disjoint subtrees, both lists in pre-order), in pre-order. The shorter list is
// walked and the longer one searched, so that a reference with few occurrences costs
// little whatever the other has.
void AppendInSubtrees(const ObjectList& occurrences, const ObjectList& tops, TOVListPtrTOVIPLMNavOccurrence& list) {
  if (tops.size() <= occurrences.size()) {
    for (const Object* top : tops) AppendInSubtree(occurrences, top, list);
    return;
  }
  for (Object* occurrence : occurrences) {
    // The last top that starts at or before the occurrence, if it also ends after it.
    auto after = std::upper_bound(tops.begin(), tops.end(), occurrence->Preorder(),
                                  [](int pre, const Object* top) { return pre < top->Preorder(); });
    // With tops [2, 5) and [8, 12), an occurrence at 9 falls in the second and is taken, while one
    // at 6 has [2, 5) before it and is skipped. For one at 1 no top starts early enough; the first
    // test stops the step back from leaving the list.
    if (after != tops.begin() && occurrence->Preorder() < (*(after - 1))->PreorderEnd())
      AppendOccurrence(occurrence, list);
  }
}
}  // namespace

HRESULT Object::ListOccurrences(TOVBaseUnknown* root, TOVListPtrTOVIPLMNavOccurrence& list) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("ListOccurrences", this)) return GiveEntries(*fault, list);
  if (!root) {
    AppendGiven(occurrences, list);
    return S_OK;
  }
  Object* rootObject = From(root);
  // A root that is not one of these objects is no error: nothing is appended and the call
  // succeeds.
  if (!rootObject) return S_OK;
  if (rootObject->Kind() == ObjectKind::Occurrence) {
    AppendInSubtree(occurrences, rootObject, list);
  } else {
    // A reference as root: at or below any of its occurrences. Those occurrences are
    // disjoint subtrees (no reference lies below itself), in pre-order.
    AppendInSubtrees(occurrences, rootObject->occurrences, list);
  }
  return S_OK;
}

HRESULT Object::ListChildEntities(TOVListPtrTOVIPLMNavEntity& list, const int& /*depth*/, const int& kind) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("ListChildEntities", this)) return GiveEntries(*fault, list);
  auto append = [&list](Object* e) {
    list.Append(static_cast<TOVIPLMNavEntity*>(static_cast<TOVIPLMNavInstance*>(e)));
    World::Give(e);
  };
  // Kind 3 comes from the reference's lists, the others from the extras. The range test protects
  // the index into the three-entry array, since a negative kind would become a huge index once
  // converted.
  if (kind == 3) {
    for (Object* e : AggregatedReps()) append(e);
  } else if (kind >= 0 && kind <= 2 && ExtrasIfAny()) {
    for (Object* e : ExtrasIfAny()->extraEntities[static_cast<std::size_t>(kind)]) append(e);
  }
  return S_OK;
}

namespace {
// Shared ending of the single-link getters. The output is nulled first, so a missing link leaves
// null along with `whenMissing`. That code may be S_FALSE, which passes SUCCEEDED, so callers must
// test the pointer as well.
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
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetReferenceOfInstance", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

// Reads the same field as the other overload and does not check the kind of the reference; only
// the interface type handed out differs.
HRESULT Object::GetReferenceOfInstance(TOVIPLMNavRepReference*& out) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetReferenceOfInstance", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

HRESULT Object::GetFatherReference(TOVIPLMNavReference*& out) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetFatherReference", this)) return GivePointer(*fault, out);
  return GiveLink(FatherReference(), out, E_FAIL);
}

HRESULT Object::GetReferenceOfOccurrence(TOVIPLMNavReference*& out) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetReferenceOfOccurrence", this)) return GivePointer(*fault, out);
  return GiveLink(reference, out, E_FAIL);
}

HRESULT Object::GetInstanceOfOccurrence(TOVIPLMNavInstance*& out) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetInstanceOfOccurrence", this)) return GivePointer(*fault, out);
  // A root occurrence legitimately has no instance, hence S_FALSE; on any other kind of object the
  // question itself fails. GetFatherOccurrence makes the same distinction.
  return GiveLink(instance, out, Kind() == ObjectKind::Occurrence ? S_FALSE : E_FAIL);
}

HRESULT Object::GetFatherOccurrence(TOVIPLMNavOccurrence*& out) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("GetFatherOccurrence", this)) return GivePointer(*fault, out);
  return GiveLink(fatherOccurrence, out, Kind() == ObjectKind::Occurrence ? S_FALSE : E_FAIL);
}

HRESULT Object::ListChildOccurrences(TOVListPtrTOVIPLMNavOccurrence& list) {
  world().NoteNavigation();
  if (const Fault* fault = world().Enter("ListChildOccurrences", this)) return GiveEntries(*fault, list);
  AppendGiven(childOccurrences, list);
  return S_OK;
}

// ---- Navigator ------------------------------------------------------------------------

void Object::InvalidateTreeChildren() {
  std::vector<int>& lists = world().treeChildrenOf_;
  // Ids count from 1, so object 1 uses slot 0. A slot beyond the end of the table means no list
  // was built yet, and there is nothing to invalidate.
  const std::size_t at = static_cast<std::size_t>(id_ - 1);
  if (at < lists.size()) lists[at] = -1;  // the list given before stays where it is
}

TOVListValTOVBaseUnknown_var* Object::GetTreeChildren() {
  World& w = world();
  if (const Fault* fault = w.Enter("GetTreeChildren", this)) {
    if (FAILED(fault->result)) return nullptr;
    // A faulted answer gets a new list on every call and is not entered in treeChildrenOf_, so a
    // later normal call still sees the real children. Null entries are kept as empty handles.
    TOVListValTOVBaseUnknown_var& list = w.treeChildLists_.emplace_back();
    for (Object* entry : fault->gives) list.Append(entry ? w.HeldHandle(entry) : TOVBaseUnknown_var());
    return &list;
  }
  // Tested before the stored list is looked up: collapsing hides that list without discarding it,
  // and expanding can show it again.
  if (!expanded) return nullptr;
  std::vector<int>& lists = w.treeChildrenOf_;
  const std::size_t at = static_cast<std::size_t>(id_ - 1);
  // Grows to at least double, with -1 marking slots without a list. From 4 slots, index 4 gives
  // max(5, 8) = 8 and index 20 gives max(21, 8) = 21.
  if (at >= lists.size()) lists.resize(std::max(at + 1, lists.size() * 2), -1);
  if (lists[at] < 0) {
    TOVListValTOVBaseUnknown_var& list = w.treeChildLists_.emplace_back();
    for (Object* child : childOccurrences) list.Append(w.HeldHandle(child));
    for (Object* child : ExtraTreeChildren()) list.Append(w.HeldHandle(child));
    // Stored only once the list is filled, so later calls return this same list until
    // InvalidateTreeChildren resets the slot. Callers hold pointers into treeChildLists_, so its
    // elements must stay in place as it grows.
    lists[at] = static_cast<int>(w.treeChildLists_.size()) - 1;
  }
  return &w.treeChildLists_[static_cast<std::size_t>(lists[at])];
}

HRESULT Object::ListChildNodes(TOVListPtrTOVIImmOccurrenceNavigate& list, int /*mode*/) {
  if (const Fault* fault = world().Enter("ListChildNodes", this)) return GiveEntries(*fault, list);
  if (!expanded) return S_OK;
  auto appendNode = [&list](Object* child) {
    // Children that lack this interface are left out, so the result can be shorter than that of
    // GetTreeChildren.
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
  if (const Fault* fault = world().Enter("GetNodeObject", this)) {
    Object* given = fault->gives.empty() ? nullptr : fault->gives.front();
    // Unlike in QueryInterface, the fault's object is handed out even when its code is a failure.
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
  if (world().Enter("GetNodeName", this)) return TOVUnicodeString();
  if (const TextRef name = NodeName()) return TOVUnicodeString(*name);
  // Goes through the public call, so a fault set for GetAliasText also affects nodes without a
  // name of their own.
  return GetAliasText();
}

// Loads the node's own children, one level: the node is expanded, its children keep
// whatever state they had. Any mode does the same. A faulted call loads nothing.
HRESULT Object::PrepareNode(int mode) {
  if (const Fault* fault = world().Enter("PrepareNode", this)) return fault->result;
  world().RecordNameAndNumber("PrepareNode", debugName_, mode);
  // Preparing a node that is already expanded is still recorded but changes no state.
  if (!expanded) world().SetExpanded(this, true);
  return S_OK;
}

HRESULT Object::GetNodeKind(int* kind) {
  if (const Fault* fault = world().Enter("GetNodeKind", this)) return fault->result;
  // A null pointer is accepted and still succeeds; after a fault the caller's value is left
  // untouched.
  if (kind) *kind = NodeKind();
  return S_OK;
}

int Object::QueryNavigateOption(int option) {
  if (world().Enter("QueryNavigateOption", this)) return 0;
  const ObjectExtras* extras = ExtrasIfAny();
  if (!extras) return 0;
  auto it = extras->navigateOptions.find(option);
  // An option that was not set reads as 0, as do a fault and an object without extras, so callers
  // cannot tell these from a stored 0.
  return it == extras->navigateOptions.end() ? 0 : it->second;
}

}  // namespace standin
