// The lookups of one status call: every structure read and every status read or write
// that the status rules make goes through here. Within one top-level status call the
// structure does not change, so each structure answer (an object's identity, reference,
// instances, children, occurrences under the window roots, the fathers of those, an
// instance's father, the kind facts, the representation test and nature, an alias) is
// asked of the platform once, as the same call on the same object that the rules would
// make, and kept; a fault keyed by operation and object therefore gives the kept answer
// the same failure. Statuses are never kept: a read asks the operation every time.
//
// The lookups know no rule. They tell their two listeners what happens to statuses:
// every status read (its component, while a read record is open) and every store (before
// and after), so that whatever was derived from a status can be dropped when the
// component it read is written.
//
// Internal to the library: not installed, not exported.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SorvelBrowseSteps.h"
#include "SorvelKnowledgeTypes.h"
#include "TOVComponentModel.h"
#include "TOVDeskSession.h"
#include "TOVNavigation.h"

namespace sorvel::status {

// An object's identity: the pointer its identity query gives, else the component pointer.
using Key = const void*;

// The classification answers the kind rules read, for one component.
struct KindFacts {
  bool pprChild = false;  // asked only when the rules ask for it
  bool simulation = false;
  bool modelChild = false;  // the simulation kind is "ModelChild"
  bool validation = false;
  bool dec = false;
  bool referenceDec = false;  // the reference behind the first occurrence is a DEC object
  std::optional<bool> document;  // asked only when the rules ask for it
  HRESULT referenceLookup = S_OK;  // the listing, the occurrence's reference, the query
  const char* validationKind = nullptr;  // the validation kind's name, when a validation
};

// The father of an instance as GetFather gives it: the father reference as a component
// (null when there is none, it is no component or it is a folder) and the father
// instance when the lookup gave one. `result` is that of the last lookup made, `lookup`
// GetFather's own.
struct FatherOf {
  TOVIPLMComponent_var reference;
  TOVIPLMComponent_var instance;
  HRESULT result = S_OK;
  HRESULT lookup = S_OK;
};

// What a lookup on the first occurrence of a listing gives, as a component, made once.
// `result` is that of the last call made (the lookup, then the component query).
struct FirstOccurrenceLookup {
  bool known = false;
  HRESULT result = S_OK;
  HRESULT lookupResult = S_OK;  // the lookup's own result
  TOVIPLMComponent_var component;
};

struct Node;

// The instances of one reference, as GetInstancesOfReference lists them.
struct InstanceListing {
  std::uint32_t id = 0;  // dense, per scope: for tables kept beside the lookups
  HRESULT result = S_OK;
  std::vector<TOVIPLMComponent_var> entries;
  std::size_t last = 0;  // the last non-null entry, or entries.size()
  std::vector<Node*> nodes;  // each entry's node once found (Lookups::EntryAt)
};

// The occurrences of one reference under the window roots, as GetOccurencesOfReference
// lists them, and what is reached through them.
struct OccurrenceListing {
  std::uint32_t id = 0;
  HRESULT result = S_OK;
  std::vector<TOVIPLMNavOccurrence_var> entries;
  // The first occurrence when the listing succeeded with a non-null first entry.
  TOVIPLMNavOccurrence* First() const {
    return SUCCEEDED(result) && !entries.empty() ? entries.front().get() : nullptr;
  }
  FirstOccurrenceLookup firstReference;  // GetReferenceOfOccurrence on the first
  FirstOccurrenceLookup firstInstance;   // GetInstanceOfOccurrence on the first
  // The father component reached from each occurrence, as an index into `fathers` (-1
  // where none is reached); `fathers` holds each distinct one once.
  bool fathersKnown = false;
  std::vector<int> fatherOf;
  std::vector<TOVIPLMComponent_var> fathers;
};

// The children of one object, as GetChildren lists them: (reference, instance) pairs.
struct ChildListing {
  HRESULT failure = S_OK;  // the first failure the listing went on after
  std::vector<std::pair<TOVIPLMComponent_var, TOVIPLMComponent_var>> entries;
  std::vector<Node*> nodes;  // each entry's node once found (Lookups::ChildAt)
};

// What few components need: the answers kept for a father reference and for a component
// whose name is shown. Made on first use, beside the node.
struct RareAnswers {
  // As the father reference GetFather gives: its component query and that component's
  // folder test, made once whatever the number of instances it is the father of.
  bool asFatherKnown = false;
  bool asFatherFolder = false;
  HRESULT asFatherResult = S_OK;
  TOVIPLMComponent_var asFather;
  std::optional<std::optional<TOVUnicodeString>> alias;
};

// What the lookups know of one component pointer; each part is asked on first use. What
// nearly every step reads comes first, so that a step touches few cache lines of it.
struct Node {
  explicit Node(TOVIPLMComponent* c, std::uint32_t i) : component(c), id(i) {}
  TOVIPLMComponent* component;
  std::uint32_t id;  // dense, per scope
  std::uint32_t identityId = ~std::uint32_t(0);  // per identity (a node's id), once asked
  TOVBaseUnknown_var handle;  // the identity query; null when it failed
  bool identityKnown = false;
  bool viewsKnown = false;
  bool knowledgeKnown = false;
  bool referenceKnown = false;
  bool navigationKnown = false;
  bool answersReference = false;  // answers the nav reference or nav rep reference view
  bool entryKnown = false;
  bool isInstanceEntry = false;  // answers the nav instance or nav rep instance view
  bool kindsKnown = false;
  bool fatherKnown = false;
  HRESULT referenceResult = E_FAIL;
  HRESULT referenceLookup = S_OK;  // the navigation lookup GetReference made
  TOVIPLMComponent_var reference;  // GetReference
  // For an instance: the reference view its reference lookup gave, which is also what
  // GetChildren lists the children of.
  TOVIPLMNavReference_var instantiated;
  InstanceListing* instances = nullptr;
  OccurrenceListing* occurrences = nullptr;
  ChildListing* children = nullptr;
  HRESULT instancesResult = S_OK;  // GetInstancesOfReference's answer for this object
  HRESULT childrenResult = S_OK;
  KindFacts kinds;
  HRESULT childrenSourceFailure = S_OK;  // the instance's reference lookup GetChildren went on after
  HRESULT natureResult = S_OK;  // what GetRepNature answered
  std::optional<std::pair<HRESULT, unsigned char>> representation;
  std::optional<int> nature;
  sorvel::browse::NavigationViews views;  // of `handle`, for every lookup made on it
  TOVIKtxObject_var knowledge;  // the component's knowledge view, for every type test
  FatherOf father;
  RareAnswers* rare = nullptr;
};

// Objects made one after another and freed together: kept in chunks of many, so that
// making one allocates nothing most of the time and an object never moves. (A deque
// keeps a large object alone in a chunk of its own, one allocation each.)
template <class T, std::size_t kChunk = 256>
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const std::size_t count = c + 1 == chunks_.size() ? used_ : kChunk;
      for (std::size_t i = 0; i < count; ++i) Slot(c, i)->~T();
    }
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (chunks_.empty() || used_ == kChunk) {
      // Left unset (no make_unique, which zeroes): each slot is made in place.
      chunks_.push_back(std::unique_ptr<Bytes[]>(new Bytes[kChunk]));
      used_ = 0;
    }
    T* made = new (Slot(chunks_.size() - 1, used_)) T(std::forward<Args>(args)...);
    ++used_;
    return *made;
  }

 private:
  struct Bytes {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  T* Slot(std::size_t chunk, std::size_t at) { return reinterpret_cast<T*>(chunks_[chunk][at].bytes); }
  std::vector<std::unique_ptr<Bytes[]>> chunks_;
  std::size_t used_ = 0;
};

// Pointer keys to values (dense indexes, or pointers into a store that never moves), in
// one flat table (open addressing, linear probing): one probe per lookup in the common
// case, and one allocation for the whole table.
template <class V, V kNoValue>
class PointerTable {
 public:
  V Find(const void* key) const {
    if (slots_.empty()) return kNoValue;
    for (std::size_t at = Slot(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].key == key) return slots_[at].value;
      if (!slots_[at].key) return kNoValue;
    }
  }
  // `value` is kept for `key`, which must not be there yet.
  void Add(const void* key, V value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(key, value);
    ++count_;
  }

 private:
  struct Entry {
    const void* key = nullptr;
    V value{};
  };
  std::size_t Slot(const void* key) const {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
  }
  void Place(const void* key, V value) {
    std::size_t at = Slot(key);
    while (slots_[at].key) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = {key, value};
  }
  void Grow() {
    std::vector<Entry> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    for (const Entry& e : old)
      if (e.key) Place(e.key, e.value);
  }
  std::vector<Entry> slots_;
  std::size_t count_ = 0;
};

struct PointerIndex : PointerTable<std::uint32_t, ~std::uint32_t(0)> {
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
};

// Told of every store: before it (false: the store is not made, and `result` is its
// answer) and after it.
class StatusListener {
 public:
  virtual bool MayStore(TOVIPLMComponent* component, Key key, short value, HRESULT& result) = 0;
  virtual void Stored(Key written, short value, HRESULT result) = 0;

 protected:
  ~StatusListener() = default;
};

class Lookups {
 public:
  Lookups() = default;
  Lookups(const Lookups&) = delete;
  Lookups& operator=(const Lookups&) = delete;

  void Listen(StatusListener* listener) { listener_ = listener; }

  // ---- structure ----
  Node& At(TOVIPLMComponent* component);
  // The node of a listing's entry (non-null), kept beside the listing: a loop over a
  // listing finds each entry's node without the table, and the steps it calls on the
  // entry find it among the nodes found last.
  Node& EntryAt(InstanceListing& list, std::size_t pos) { return KeptAt(list.nodes, list.entries.size(), pos, list.entries[pos]); }
  // The same for a child: `child` is the entry's instance, else its reference.
  Node& ChildAt(ChildListing& list, std::size_t pos, TOVIPLMComponent* child) {
    return KeptAt(list.nodes, list.entries.size(), pos, child);
  }
  Key Identity(Node& node);
  Key Identity(TOVIPLMComponent* component) { return Identity(At(component)); }
  // A number per identity, below the number of nodes (components that share an
  // identity share it).
  std::uint32_t IdentityId(Node& node);
  TOVBaseUnknown_var& Handle(Node& node);
  // The navigation views of the node's handle (all null without one).
  const sorvel::browse::NavigationViews& Views(Node& node);
  // The component's knowledge view, queried once per node where a test first needs it.
  sorvel::types::KnowledgeView Knowledge(Node& node) { return {node.component, node.knowledge, node.knowledgeKnown}; }
  TOVIPLMComponent* Reference(Node& node);  // GetReference
  bool AnswersReference(Node& node);
  bool IsInstanceEntry(Node& node);
  InstanceListing& Instances(Node& node);  // GetInstancesOfReference; its answer in node.instancesResult
  OccurrenceListing& Occurrences(Node& node);  // GetOccurencesOfReference
  ChildListing& Children(Node& node);  // GetChildren; its answer in node.childrenResult
  const FirstOccurrenceLookup& FirstReference(OccurrenceListing& listing);
  const FirstOccurrenceLookup& FirstInstance(OccurrenceListing& listing);
  void FathersOf(OccurrenceListing& listing);  // the father component of each occurrence
  const FatherOf& Father(Node& node);  // GetFather, the component query, IsFolder
  const std::pair<HRESULT, unsigned char>& Representation(Node& node);  // _IsRepresentation
  int Nature(Node& node);  // GetRepNature, preset 0
  // The kind facts: the PPR category and the document tests only when asked for, in the
  // query's order (the PPR category, the document, the simulation test...); a later ask
  // for the document adds it.
  KindFacts& Kinds(Node& node, bool withPPRCategory, bool withDocument);
  const std::optional<TOVUnicodeString>& Alias(Node& node);
  RareAnswers& Rare(Node& node) {
    if (!node.rare) node.rare = &rare_.emplace_back();
    return *node.rare;
  }
  const TOVIPLMOperation_var& Operation(HRESULT& result);  // the current copy operation

  // ---- statuses, through the current operation (which must be there) ----
  short ReadStatus(TOVIPLMComponent* component, short preset, HRESULT* result);
  // The same read, left out of the read records (for the shortcuts' own bookkeeping).
  short PeekStatus(TOVIPLMComponent* component, HRESULT* result);
  HRESULT StoreStatus(TOVIPLMComponent* component, short value);

  // Records that what is being found depends on `key` as a read of its status would
  // (for an answer that rests on the component's step in progress).
  void Depend(Key key) {
    if (record_) record_->keys.push_back(key);
  }

  // Collects the identity of every component whose status is read while it is open;
  // records nest, and an inner one's reads count for the outer ones too.
  class ReadRecord {
   public:
    explicit ReadRecord(Lookups& lookups)
        : keys(lookups.TakeKeys()), lookups_(lookups), outer_(lookups.record_) {
      lookups.record_ = this;
    }
    ~ReadRecord() {
      lookups_.record_ = outer_;
      if (outer_) outer_->keys.insert(outer_->keys.end(), keys.begin(), keys.end());
      lookups_.GiveKeys(std::move(keys));
    }
    ReadRecord(const ReadRecord&) = delete;
    ReadRecord& operator=(const ReadRecord&) = delete;
    std::vector<Key> keys;

   private:
    Lookups& lookups_;
    ReadRecord* outer_;
  };

  // A list of keys for what a record collected, taken from the call's spare lists and
  // given back when it goes, so that the records of a call allocate no list per step.
  class Keys {
   public:
    explicit Keys(Lookups& lookups) : keys(lookups.TakeKeys()), lookups_(lookups) {}
    ~Keys() { lookups_.GiveKeys(std::move(keys)); }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
    std::vector<Key> keys;

   private:
    Lookups& lookups_;
  };

  std::vector<Key> TakeKeys() {
    if (spareKeys_.empty()) return {};
    std::vector<Key> keys = std::move(spareKeys_.back());
    spareKeys_.pop_back();
    keys.clear();
    return keys;
  }
  void GiveKeys(std::vector<Key>&& keys) {
    if (keys.capacity() != 0) spareKeys_.push_back(std::move(keys));
  }

 private:
  Node& KeptAt(std::vector<Node*>& nodes, std::size_t size, std::size_t pos, TOVIPLMComponent* component) {
    if (nodes.size() != size) nodes.assign(size, nullptr);
    Node*& kept = nodes[pos];
    if (!kept) return *(kept = &At(component));
    recent_[RecentSlot(component)] = {component, kept};
    return *kept;
  }
  static std::size_t RecentSlot(const void* component) {
    return (reinterpret_cast<std::uintptr_t>(component) >> 4) & (kRecent - 1);
  }

  sorvel::types::TypeLookups typeLookups_;  // first: the lookups below may use it
  Store<Node> nodes_;
  Store<RareAnswers> rare_;
  PointerTable<Node*, nullptr> nodeIndex_;
  // The nodes found last, by a few bits of their pointer: the steps ask for the same
  // few components again and again.
  struct Recent {
    const void* key = nullptr;
    Node* node = nullptr;
  };
  static constexpr std::size_t kRecent = 256;
  Recent recent_[kRecent];
  Node* nullNode_ = nullptr;
  // The listings, each made once per call: kept in stores that never move, found by
  // what they were listed from.
  Store<InstanceListing> instanceListings_;
  PointerTable<InstanceListing*, nullptr> instanceListingIndex_;
  Store<OccurrenceListing> occurrenceListings_;  // the failed ones too, unindexed
  PointerTable<OccurrenceListing*, nullptr> occurrenceListingIndex_;
  Store<ChildListing> childListings_;
  PointerTable<ChildListing*, nullptr> childListingIndex_;
  std::vector<TOVBaseUnknown_var> keptSources_;  // what the listings' keys point at
  InstanceListing noInstances_;
  ChildListing noChildren_;
  std::uint32_t nodeCount_ = 0;
  std::uint32_t instanceListingCount_ = 1;  // 0 is noInstances_
  std::uint32_t occurrenceListingCount_ = 0;

  bool windowRootsKnown_ = false;
  sorvel::browse::WindowRootBases windowRoots_;  // collected once per call

  bool operationKnown_ = false;
  HRESULT operationResult_ = S_OK;
  TOVIPLMOperation_var operation_;

  StatusListener* listener_ = nullptr;
  ReadRecord* record_ = nullptr;
  std::vector<std::vector<Key>> spareKeys_;
};

// The classification operations the lookups keep, as SorvelPropagationServices makes
// them (defined beside it).
HRESULT IsRepresentationOf(TOVIPLMComponent* component, unsigned char& isRepresentation);
HRESULT RepNatureOf(TOVIPLMComponent* component, int& nature);
// GetRepNature after its reference lookup (`resolved`, and its `result`), with the
// component's knowledge view as the caller holds it.
HRESULT RepNatureAfterReference(sorvel::types::KnowledgeView& knowledge, TOVIPLMComponent* resolved, HRESULT result,
                                int& nature);

}  // namespace sorvel::status
