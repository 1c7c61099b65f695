// The one object class of the stand-in. It implements every interface of the
// component model and the navigator; which of them it answers to a query is a per-
// object set, chosen when it is built and changeable by a fixture, so that any odd
// combination (a reference that is also a representation reference, an occurrence that
// is no component) takes one line.
//
// Default interfaces by kind (what a plain structure needs):
//   reference            component, alias, knowledge object, nav entity, nav reference
//   representation ref.  component, alias, knowledge object, nav entity, nav rep reference
//   instance             component, alias, knowledge object, nav entity, nav instance
//   representation inst. component, alias, knowledge object, nav entity, nav rep instance
//                        (and not nav instance: GetReference could not resolve it)
//   occurrence           component, alias, knowledge object, nav occurrence, and the
//                        navigator node interfaces (navigate object, occurrence
//                        navigate, tree node, object prod): an occurrence is its own
//                        tree node, and GetNodeObject gives the occurrence itself
//   component set        component, alias, components set, navigate object, tree node
//   bare                 exactly what the fixture lists
//
// Navigation answers:
//   GetReferenceOfInstance  the reference instantiated (E_FAIL and null when none)
//   GetFatherReference      the aggregating reference (E_FAIL and null when none)
//   GetReferenceOfOccurrence  the occurrence's reference
//   GetInstanceOfOccurrence   its instance; S_FALSE and null for a root occurrence
//   GetFatherOccurrence       its father; S_FALSE and null for a root occurrence
//   ListChildOccurrences      child occurrences, in instance order
//   ListInstances             the product instances of a reference, in creation order
//   ListRepInstances          the representation instances of a representation ref.
//   ListOccurrences(root)     the reference's occurrences at or below `root`: in the
//                             subtree of an occurrence; at or below any occurrence of a
//                             reference (so a reference passed as its own root gives all
//                             its occurrences); every occurrence for null; nothing for
//                             any other root. Pre-order, tree by tree in root order.
//   ListChildEntities(kind)   3: the representation instances aggregated by the
//                             reference; 0 to 2: only entities a fixture added (product
//                             instances are reached through the occurrences, listing
//                             them here too would double every child); others: nothing
//   GetTreeChildren           an occurrence's child occurrences, then the extra tree
//                             children a fixture added; null when collapsed
//   ListChildNodes            the same children seen as nodes (those that answer the
//                             occurrence-navigate interface); nothing when collapsed
//   GetNodeObject             the node itself
//   GetNodeName               the node name a fixture set, else the alias
//   PrepareNode(any mode)     loads the node's children: expands the node itself, one
//                             level deep (its children stay as they were). Recorded
//                             ("alias,mode"). Expand loads one level too and ExpandAll
//                             a whole subtree (StandinNavigatorServices.cpp)
//   ListComponents            a component set's members, in order
#pragma once

#include <array>
#include <bitset>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TOVComponentModel.h"
#include "TOVDeskSession.h"
#include "TOVNavigation.h"
#include "TOVNavigator.h"
#include "TOVTypeServices.h"

namespace standin {

class World;
class Object;

// A list of objects in one heap block (null when empty): the size of a pointer in the
// object, where a std::vector takes three. Reads like a std::vector<Object*>.
class ObjectList {
 public:
  using value_type = Object*;
  using iterator = Object**;
  using const_iterator = Object* const*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ObjectList() = default;
  ObjectList(const std::vector<Object*>& objects) { Assign(objects.data(), objects.size()); }
  ObjectList(const ObjectList& other) { Assign(other.begin(), other.size()); }
  ObjectList(ObjectList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ObjectList& operator=(ObjectList&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ObjectList& operator=(const ObjectList& other) {
    if (this != &other) Assign(other.begin(), other.size());
    return *this;
  }
  ObjectList& operator=(const std::vector<Object*>& objects) {
    Assign(objects.data(), objects.size());
    return *this;
  }
  ~ObjectList() { std::free(block_); }
  operator std::vector<Object*>() const { return std::vector<Object*>(begin(), end()); }

  std::size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  Object* operator[](std::size_t i) const { return block_->items[i]; }
  Object* front() const { return block_->items[0]; }
  Object* back() const { return block_->items[size() - 1]; }
  iterator begin() { return block_ ? block_->items : nullptr; }
  iterator end() { return begin() + size(); }
  const_iterator begin() const { return block_ ? block_->items : nullptr; }
  const_iterator end() const { return begin() + size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(Object* object);
  // Room for `count` objects in all, so that as many push_backs allocate nothing.
  void reserve(std::size_t count);

 private:
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    Object* items[1];
  };
  void Assign(Object* const* objects, std::size_t count);
  Block* block_ = nullptr;
};

// An optional text of an object (its alias, its node name), kept as an index in the
// current world's text table. Reads like a std::optional<std::string>.
class TextRef {
 public:
  explicit operator bool() const { return id_ >= 0; }
  bool has_value() const { return id_ >= 0; }
  const std::string& operator*() const;
  const std::string* operator->() const { return &**this; }
  const std::string& value() const { return **this; }
  void reset() { id_ = -1; }
  TextRef& operator=(const std::string& text);
  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }

 private:
  int id_ = -1;
};

// What few objects have (fixture entities and tree children, a set's members, a
// navigate factory's answers, a node name or kind): kept by the world beside the object,
// made on first use.
struct ObjectExtras {
  std::array<std::vector<Object*>, 3> extraEntities;  // reference: fixture entities, kinds 0-2
  std::vector<Object*> members;                        // component set
  std::vector<Object*> extraTreeChildren;  // any node: fixture tree children after its occurrences
  std::unordered_map<int, int> navigateOptions;  // navigate factory answers by option code
  TextRef nodeName;  // tree node name; the alias when unset
  int nodeKind = 1;
};

// What a reference keeps: the world's builders fill it, in one place for the few
// objects that have it.
struct ReferenceLists {
  ObjectList instancesOf;     // its product instances; rep ref: its rep instances
  ObjectList aggregated;      // the product instances it aggregates
  ObjectList aggregatedReps;  // the rep instances it aggregates
};

// What every object but an occurrence keeps (an occurrence answers type tests through
// its instance or reference, and has no father reference): held by the world, by index.
struct ObjectLinks {
  Object* fatherReference = nullptr;  // instance, rep instance: the aggregating reference
  // Types (StandinTypes.cpp): bit i stands for the world's i-th known type name; names
  // past the 32nd are kept by the type services beside the object.
  std::uint32_t userTypeBits = 0;
  std::uint32_t knowledgeTypeBits = 0;
  int lists = -1;      // its ReferenceLists, once it has one
  int typeIndex = -1;  // a knowledge type object: the index of its name among the known
};

static_assert(TOVInterfaceCount <= 20, "an object's answered interfaces are a 20-bit mask");

enum class ObjectKind { Reference, RepReference, Instance, RepInstance, Occurrence, ComponentSet, Type, Bare };

// The object itself holds what every occurrence needs and little else: it is most of
// the memory of a large structure. What only some objects have lives with the world
// (ObjectLinks, ReferenceLists, ObjectExtras, tree-children lists), found by index.
class TOV_PLATFORM_API Object final : public TOVIPLMComponent,
                     public TOVIAlias,
                     public TOVIPLMComponentsSet,
                     public TOVIPLMNavReference,
                     public TOVIPLMNavRepReference,
                     public TOVIPLMNavInstance,
                     public TOVIPLMNavRepInstance,
                     public TOVIPLMNavOccurrence,
                     public TOVINavigateObject,
                     public TOVIImmOccurrenceNavigate,
                     public TOVIImmUITreeNode,
                     public TOVIImmObjectProd,
                     public TOVIImmUITreeNodeProperties,
                     public TOVIKtxObject,
                     public TOVIType,
                     public TOVIImmNavigateFactory,
                     public TOVIPLMOperation {
 public:
  // `name` is an index in the world's text table: the alias and the name in messages
  // (an occurrence has no alias of its own and shares its instance's name). `links` is
  // the object's ObjectLinks index (-1 for an occurrence).
  Object(ObjectKind kind, int id, int name, int links);
  ~Object() override;

  // TOVBaseUnknown. A release with no reference handed out names the object and
  // aborts, in every build (except while the world is torn down).
  HRESULT QueryInterface(const TOVIID& iid, void** out) override;
  unsigned long AddRef() override { return static_cast<unsigned long>(++refs_); }
  unsigned long Release() override {
    if (refs_ <= 0) ReleasedWithoutReference();
    return static_cast<unsigned long>(--refs_);
  }

  // TOVIAlias
  TOVUnicodeString GetAliasText() override;
  // TOVIPLMComponentsSet
  HRESULT ListComponents(TOVListPtrTOVIPLMComponent& members) override;
  // TOVIPLMNavReference
  HRESULT ListInstances(TOVListPtrTOVIPLMNavInstance& instances) override;
  HRESULT ListOccurrences(TOVBaseUnknown* root, TOVListPtrTOVIPLMNavOccurrence& occurrences) override;
  HRESULT ListChildEntities(TOVListPtrTOVIPLMNavEntity& entities, const int& depth, const int& kind) override;
  // TOVIPLMNavRepReference
  HRESULT ListRepInstances(TOVListPtrTOVIPLMNavRepInstance& instances) override;
  // TOVIPLMNavInstance and TOVIPLMNavRepInstance
  HRESULT GetReferenceOfInstance(TOVIPLMNavReference*& reference) override;
  HRESULT GetReferenceOfInstance(TOVIPLMNavRepReference*& reference) override;
  HRESULT GetFatherReference(TOVIPLMNavReference*& father) override;
  // TOVIPLMNavOccurrence
  HRESULT GetReferenceOfOccurrence(TOVIPLMNavReference*& reference) override;
  HRESULT GetInstanceOfOccurrence(TOVIPLMNavInstance*& instance) override;
  HRESULT GetFatherOccurrence(TOVIPLMNavOccurrence*& father) override;
  HRESULT ListChildOccurrences(TOVListPtrTOVIPLMNavOccurrence& children) override;
  // TOVINavigateObject
  TOVListValTOVBaseUnknown_var* GetTreeChildren() override;
  // TOVIImmOccurrenceNavigate
  HRESULT ListChildNodes(TOVListPtrTOVIImmOccurrenceNavigate& children, int mode) override;
  HRESULT GetNodeObject(TOVBaseUnknown*& object) override;
  // TOVIImmUITreeNode
  TOVUnicodeString GetNodeName() override;
  // TOVIImmObjectProd
  HRESULT PrepareNode(int mode) override;
  // TOVIImmUITreeNodeProperties
  HRESULT GetNodeKind(int* kind) override;
  // TOVIType (StandinTypes.cpp)
  TOVString GetTypeName() override;
  // TOVIImmNavigateFactory
  int QueryNavigateOption(int option) override;
  // TOVIPLMOperation: answered by the desk session's operation object; implemented
  // with the desk session (StandinDesk.cpp).
  HRESULT GetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short& value) override;
  HRESULT GetOperationAttribute(const TOVString& name, short& value) override;
  HRESULT SetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short value) override;
  HRESULT ListOperationComponents(TOVListPtrTOVIPLMComponent& first, TOVListPtrTOVIPLMComponent& second,
                                  short selector) override;
  TOVIPLMComponent* GetComponentForStatus(TOVIPLMComponent* listed) override;

  // ---- Stand-in side (setup API and platform implementation) ----------------------
  TOVBaseUnknown* Base() { return static_cast<TOVIPLMComponent*>(this); }
  static Object* From(TOVBaseUnknown* base);
  bool Answers(const TOVIID& iid) const { return iid == CLSID_TOVBaseUnknown || ((answers_ >> iid.number) & 1u); }
  void SetAnswers(const TOVIID& iid, bool on) {
    if (on) answers_ |= 1u << iid.number;
    else answers_ &= ~(1u << iid.number);
  }
  int Id() const { return id_; }
  ObjectKind Kind() const { return static_cast<ObjectKind>(kind_); }
  // The alias as the stand-in shows it in messages (also when it answers no alias).
  const std::string& DebugName() const;
  // Counted references handed out and not yet released (what the stand-in holds
  // itself, a tree-children list, takes none).
  int ExternalRefs() const { return refs_; }
  // The world the object lives in: the current one (one world at a time, and it owns
  // its objects).
  World& world() const;

  // Navigation data; which fields mean something depends on the kind.
  Object* reference = nullptr;         // instance, rep instance, occurrence: its reference
  Object* instance = nullptr;          // occurrence: its instance (null for a root)
  Object* fatherOccurrence = nullptr;  // occurrence
  ObjectList childOccurrences;         // occurrence
  ObjectList occurrences;              // reference: its occurrences, in pre-order
  // An occurrence's pre-order interval [Preorder(), PreorderEnd()); -1 for other kinds.
  int Preorder() const { return IsOccurrence() ? preorderOrLinks_ : -1; }
  int PreorderEnd() const { return IsOccurrence() ? preorderEnd_ : -1; }

 private:
  bool IsOccurrence() const { return kind_ == static_cast<std::uint32_t>(ObjectKind::Occurrence); }
  // An occurrence: the start of its pre-order interval; any other object: the index of
  // its ObjectLinks.
  int preorderOrLinks_;
  int preorderEnd_ = -1;
  int refs_ = 0;  // counted references handed out and not released
  int id_;
  int debugName_;  // in the world's text table
  std::uint32_t answers_ : 20;  // bit per interface number
  std::uint32_t kind_ : 3;
  std::uint32_t hasAlias_ : 1;   // the alias text is the debug name; else none
  std::uint32_t hasExtras_ : 1;  // the world keeps ObjectExtras for it

 public:
  std::uint32_t expanded : 1;  // navigator: a collapsed node shows no children
  // Flags (StandinTypes.cpp), a bit per TypeFlag.
  std::uint32_t flagBits : 4;

  // The structure as the world's builders made it (World::Instance, RepInstance,
  // SetAlias, Frame::SetNodeName change it): read-only here.
  Object* FatherReference() const;                 // instance, rep instance: the aggregating reference
  const ObjectList& InstancesOf() const;           // reference: its product instances; rep ref: its rep instances
  const ObjectList& Aggregated() const;            // reference: the product instances it aggregates
  const ObjectList& AggregatedReps() const;        // reference: the rep instances it aggregates
  TextRef Alias() const {                          // none: no alias text to give
    TextRef alias;
    if (hasAlias_) alias.SetId(debugName_);
    return alias;
  }
  TextRef NodeName() const;  // tree node name; the alias when unset
  int NodeKind() const;

  // What every object but an occurrence keeps (null for an occurrence).
  ObjectLinks* Links() const;
  // The rarely used parts: made on first use by Extras().
  ObjectExtras& Extras();
  const ObjectExtras* ExtrasIfAny() const;
  // The fixture's tree children after the occurrences (none for most nodes).
  const std::vector<Object*>& ExtraTreeChildren() const;

  // An occurrence answers type tests as its instance does, or its reference for a root.
  Object* TypeSource() {
    if (!IsOccurrence()) return this;
    return instance ? instance : reference;
  }

 private:
  void ReleasedWithoutReference() const;
  ReferenceLists& Lists();  // made on first use
  const ReferenceLists* ListsIfAny() const;
  void InvalidateTreeChildren();

  friend class World;
  friend class Frame;
};

}  // namespace standin
