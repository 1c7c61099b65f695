// The setup API of the platform stand-in: the in-memory client that Sorvel runs on in
// tests, tools and benchmarks. Sorvel itself never includes this header.
//
// A World owns every platform object and frees them all when it is destroyed. While it
// lives it is the current world: the platform's static services (desk session, windows,
// type services...) answer from it. One world at a time.
//
// What the world provides besides the objects:
// - reference accounting: an object's count is the number of references handed out to
//   callers; what the stand-in holds itself is not counted. Release never frees; a
//   release at 0 reports the object by alias and aborts.
// - fault injection: any platform operation can be told, for one object, for one name
//   argument of a static service, or for all, to answer a result code with what it
//   gives; and the k-th counted platform call can be made to fail.
// - call counting (interface queries and operations; add-reference and release are not
//   counted) and recorded calls (effects outside Sorvel, in order, with arguments).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "StandinObject.h"

namespace standin {

// What a faulted operation answers: a result code together with what it gives.
// For an operation with a pointer output, `gives` holds at most one object (null
// allowed); for a list operation, the entries it appends (nulls allowed), each with one
// reference; operations that return a value give their empty answer.
struct Fault {
  HRESULT result = E_FAIL;
  std::vector<Object*> gives;
};

// Ends an object in the world's arena: its storage goes with the world.
struct ObjectDeleter {
  void operator()(Object* object) const noexcept { object->~Object(); }
};
using ObjectHandle = std::unique_ptr<Object, ObjectDeleter>;

// A call whose effect lies outside Sorvel, as the stand-in saw it.
struct RecordedCall {
  std::string operation;
  std::string arguments;
};

class TOV_PLATFORM_API World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The current world, or null when none exists.
  static World* Current() { return current_; }

  // ---- Building a structure -------------------------------------------------------
  // Every builder call returns a world-owned object that carries no counted reference.
  Object* Reference(const std::string& alias);
  Object* RepReference(const std::string& alias);
  // A product instance of `of` aggregated by `in`. Refuses (std::logic_error) an
  // instance that would close a cycle, and one under a reference whose occurrences
  // were already expanded.
  Object* Instance(Object* of, Object* in, const std::string& alias);
  // A representation instance of the representation reference `of` under `in`.
  Object* RepInstance(Object* of, Object* in, const std::string& alias);
  // Makes `reference` a root: expands its occurrence tree now (pre-order, after the
  // trees of earlier roots) and returns the root occurrence.
  Object* Root(Object* reference);
  // A component set whose members are the given objects (root occurrences, usually).
  Object* ComponentSet(const std::string& alias, const std::vector<Object*>& members);
  // An object answering exactly the given interfaces, for the odd cases.
  Object* Bare(const std::string& alias, const std::vector<TOVIID>& interfaces);

  // The occurrence reached from a root occurrence by following instances, in order.
  Object* OccurrenceAt(Object* rootOccurrence, const std::vector<Object*>& instances) const;

  // Which interfaces an object answers.
  void Answer(Object* object, const TOVIID& iid, bool answers = true);
  void SetAlias(Object* object, const std::string& alias);
  // The object stops answering TOVIAlias.
  void RemoveAlias(Object* object);
  // Forgets the object's alias text, so that the occurrences that show it (which give
  // their instance's alias, or their root reference's) give none either. The name in
  // messages stays.
  void ClearAliasText(Object* object);
  // Collapses or expands a navigator node (a collapsed node shows no children). The
  // platform expands nodes itself on demand: PrepareNode, Expand and ExpandAll.
  void SetExpanded(Object* node, bool expanded);
  // Adds a child entity listed by ListChildEntities under kind 0, 1 or 2.
  void AddChildEntity(Object* reference, int kind, Object* entity);

  // Every object, in the order made (an object's id is its position + 1).
  const std::vector<ObjectHandle>& Objects() const { return objects_; }

  // ---- Fault injection -----------------------------------------------------------
  void Fail(const std::string& operation, const Object* object, Fault fault = {});
  void FailByName(const std::string& operation, const std::string& name, Fault fault = {});
  void FailAll(const std::string& operation, Fault fault = {});
  // The k-th counted platform call from now on (1 = the next) answers `result` with
  // no output. Numbered faults add up: FailCall(k) then FailCall(m) fails both calls
  // (each counted from the moment it is set). A success code (S_FALSE: "succeeded,
  // nothing to give") is answered only by an operation that may answer it
  // (MayAnswerNothing); any other operation at that number runs as usual.
  void FailCall(long k, HRESULT result = E_FAIL);
  // Every counted call from the k-th on (1 = the next) answers `result` with no
  // output, as FailCall does: a platform that stays broken once it broke.
  void FailCallsFrom(long k, HRESULT result = E_FAIL);
  void ClearFaults();
  // Whether an operation may answer a success with nothing (S_FALSE, no output, no
  // effect) and still tell the truth: the lookups, listings and reads. Operations with
  // an effect (a store, a registration, a window opened) and those that return a value
  // rather than a result code are not among them; neither is QueryInterface, which
  // answers S_OK or E_NOINTERFACE only.
  static bool MayAnswerNothing(std::string_view operation);

  // Keeps the operation name of every counted call, in order (off unless set), so that
  // a sweep can tell which call it fails.
  void TraceCalls(bool on = true);
  const std::vector<std::string>& CallTrace() const { return callTrace_; }
  // The object each traced call was keyed by (null for a call keyed by a name only), so
  // that a test can tell how often one lookup was made on one object.
  const std::vector<const Object*>& CallTargets() const { return callTargets_; }

  // ---- Counting and records ------------------------------------------------------
  long CallCount() const { return callCount_; }
  // The calls are kept as ids and numbers and spelt out here: the vector is brought up
  // to date by each call.
  const std::vector<RecordedCall>& Recorded() const;
  std::vector<RecordedCall> Recorded(const std::string& operation) const;
  void ClearRecorded();

  // Extended-navigation unlocker nesting, and navigation made while none was held.
  int UnlockerDepth() const { return unlockerDepth_; }
  int MaxUnlockerDepth() const { return maxUnlockerDepth_; }
  long NavigationWithoutUnlocker() const { return navigationWithoutUnlocker_; }

  // Performance events opened and not closed.
  int OpenPerformanceEvents() const { return openEventCount_; }

  // ---- Reference accounting ------------------------------------------------------
  // The number of references handed out for an object and not yet released.
  int Refs(const Object* object) const;
  // Every object's count, by object.
  std::unordered_map<const Object*, int> Counts() const;

  // ---- Stand-in internals (used by the platform implementation) -------------------
  // Counts a platform call and gives the fault that applies to it, or null. With no
  // fault installed this is one increment and one test; with faults, a few look-ups
  // in small maps that take the operation name as it is (nothing is allocated).
  const Fault* Enter(const char* operation, const Object* object) {
    ++callCount_;
    if (tracing_) Trace(operation, object);
    return anyFault_ ? FindObjectFault(operation, object) : nullptr;
  }
  const Fault* EnterByName(const char* operation, std::string_view name) {
    ++callCount_;
    if (tracing_) Trace(operation, nullptr);
    return anyFault_ ? FindNameFault(operation, name) : nullptr;
  }
  // A call that takes faults by name and by object: a numbered fault first, then the
  // fault for the name, then the one for the object, then the one for every call.
  const Fault* EnterByNameOrObject(const char* operation, std::string_view name, const Object* object) {
    ++callCount_;
    if (tracing_) Trace(operation, object);
    return anyFault_ ? FindNameOrObjectFault(operation, name, object) : nullptr;
  }
  void Record(const std::string& operation, const std::string& arguments);
  // Records "TEXT,NUMBER" for a text of the text table, without spelling it out now.
  void RecordNameAndNumber(const char* operation, int text, int number);
  void NoteNavigation() {
    if (unlockerDepth_ == 0) ++navigationWithoutUnlocker_;
  }
  void PushUnlocker();
  void PopUnlocker();
  int BeginEvent(int category, const char* domain, const char* name);
  void EndEvent(int eventId);
  // Hands out one counted reference (for faults and internal outputs).
  static void Give(Object* object);
  int Intern(const std::string& name);
  // The id of a name interned before, or -1 (nothing is added).
  int FindInterned(const std::string& name) const;
  // The same id as Intern, found without hashing or allocating when the name is one of
  // the few met most often (attribute names, event domains): a short scan first.
  int InternFrequent(std::string_view name);
  const std::string& NameOf(int interned) const { return names_[static_cast<std::size_t>(interned)]; }
  // The text table: aliases, node names and recorded texts, by index. Texts are not
  // merged; an occurrence shares its instance's.
  int AddText(const std::string& text);
  const std::string& Text(int id) const { return texts_[static_cast<std::size_t>(id)]; }
  bool TearingDown() const { return tearingDown_; }
  // A handle the stand-in keeps itself: it takes no counted reference, and the stand-in
  // never releases it while the world lives.
  TOVBaseUnknown_var HeldHandle(Object* object);
  // The node's tree children changed: the next GetTreeChildren builds a new list; the
  // one given before stays readable until the world ends.
  void TreeChildrenChanged(Object* node);

 private:
  static World* current_;
  Object* Create(ObjectKind kind, const std::string& alias);
  Object* CreateNamed(ObjectKind kind, int name);
  // The text of a constant string a caller passes again and again (an event's domain
  // and name): found again by its pointer, checked against the text.
  int TextOfConstant(const char* text);
  void SpellRecorded() const;
  void ExpandOccurrence(Object* occurrence);
  bool Reaches(Object* from, Object* target);
  const Fault* FindObjectFault(const char* operation, const Object* object) const;
  const Fault* FindNameFault(const char* operation, std::string_view name) const;
  const Fault* FindNameOrObjectFault(const char* operation, std::string_view name, const Object* object) const;
  const Fault* FindCallFault(std::string_view operation) const;

  // Objects live in chunks of the arena, made in order; objects_ ends them (first),
  // chunks_ frees their storage.
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  std::size_t chunkUsed_ = 0;  // objects in the last chunk
  static constexpr std::size_t kChunkObjects = 1024;
  std::vector<ObjectHandle> objects_;
  // What only some objects have: every object but an occurrence its links, by the index
  // the object keeps; a reference its lists, by ObjectLinks::lists; the rare parts by
  // object.
  std::vector<ObjectLinks> links_;
  std::vector<ReferenceLists> lists_;
  std::unordered_map<const Object*, std::unique_ptr<ObjectExtras>> extras_;
  // Every tree-children list given, each readable until the world ends (a node whose
  // children changed gets a new one); a node's current list by id - 1, -1 for none.
  std::deque<TOVListValTOVBaseUnknown_var> treeChildLists_;
  std::vector<int> treeChildrenOf_;
  friend class Object;
  std::deque<std::string> texts_;
  std::unordered_map<const char*, int> constantTexts_;
  int nextPreorder_ = 0;

  // Ordered maps with a transparent comparator: looked up by the operation's name as
  // given, without making a string of it.
  std::map<std::string, std::unordered_map<const Object*, Fault>, std::less<>> objectFaults_;
  std::map<std::string, std::map<std::string, Fault, std::less<>>, std::less<>> nameFaults_;
  std::map<std::string, Fault, std::less<>> allFaults_;
  std::map<long, Fault> callFaults_;
  long failFrom_ = 0;  // 0: no persistent fault
  Fault failFromFault_;
  bool anyFault_ = false;

  long callCount_ = 0;
  bool tracing_ = false;
  std::vector<std::string> callTrace_;
  std::vector<const Object*> callTargets_;
  void Trace(const char* operation, const Object* object) {
    callTrace_.emplace_back(operation);
    callTargets_.push_back(object);
  }
  // Recorded calls as ids and numbers; Recorded() spells out what came since it was
  // last asked.
  enum class RecordForm : std::uint8_t { Text, TextAndNumber, Event, Number };
  struct Record_ {
    int operation;  // interned
    RecordForm form;
    int a, b, c;
  };
  void PushRecord(const Record_& record, int endsToCome);
  std::vector<Record_> records_;
  mutable std::vector<RecordedCall> recorded_;
  int unlockerDepth_ = 0;
  int maxUnlockerDepth_ = 0;
  long navigationWithoutUnlocker_ = 0;
  int nextEventId_ = 1;
  std::vector<bool> eventOpen_;  // by event id
  int openEventCount_ = 0;
  int endEventName_ = -1;  // "TOVSysPCSEndEvent" interned, once an event began

  std::unordered_map<std::string, int> interned_;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, int>> frequent_;  // at most kFrequentNames
  static constexpr std::size_t kFrequentNames = 16;
  bool tearingDown_ = false;

 public:
  // Extension points for the platform's other concerns (desk session, windows...):
  // state that lives and dies with the world, keyed by concern.
  struct Extension {
    virtual ~Extension() = default;
  };
  // Each concern has a slot number of its own, given on its first use in the process,
  // so that finding its state is an index, not a search.
  template <class E>
  E& Ext() {
    static const std::size_t slot = NewExtensionSlot();
    if (slot >= extensions_.size()) extensions_.resize(slot + 1);
    auto& state = extensions_[slot];
    if (!state) state = std::make_unique<E>();
    return static_cast<E&>(*state);
  }

 private:
  static std::size_t NewExtensionSlot();
  std::vector<std::unique_ptr<Extension>> extensions_;
};

// ---- Object parts kept by the world --------------------------------------------------

inline World& Object::world() const { return *World::current_; }

inline ObjectLinks* Object::Links() const {
  return IsOccurrence() ? nullptr : &World::current_->links_[static_cast<std::size_t>(preorderOrLinks_)];
}

}  // namespace standin
