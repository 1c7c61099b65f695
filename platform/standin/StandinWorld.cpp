/*
 * Builds the in-memory object graph, decides which injected fault a counted platform call gets,
 * and logs effects for later inspection. The builders place objects one after another in arena
 * chunks and link them through their references; Root then copies the finished structure into a
 * tree of occurrences, so instances must be in place before it runs. Fault look-ups start from the
 * call counter that the Enter functions raise, then go by name, object or operation. Names and
 * texts become integer ids, which lets a record be a few numbers that are spelt out only when
 * somebody reads them. All state belongs to the one current world and ends with it, except the
 * extension slot numbers.
 */
#include "StandinWorld.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace standin {

// Object::world() dereferences this without a test, so it may be used only between the world's
// constructor and the last step of its destructor.
World* World::current_ = nullptr;

namespace {

// Each list is a local static, built once, so the reference returned stays valid for every later
// call.
const std::vector<TOVIID>& DefaultInterfaces(ObjectKind kind) {
  static const std::vector<TOVIID> reference{IID_TOVIPLMComponent, IID_TOVIAlias, IID_TOVIKtxObject,
                                             IID_TOVIPLMNavEntity, IID_TOVIPLMNavReference};
  static const std::vector<TOVIID> repReference{IID_TOVIPLMComponent, IID_TOVIAlias, IID_TOVIKtxObject,
                                                IID_TOVIPLMNavEntity, IID_TOVIPLMNavRepReference};
  static const std::vector<TOVIID> instance{IID_TOVIPLMComponent, IID_TOVIAlias, IID_TOVIKtxObject,
                                            IID_TOVIPLMNavEntity, IID_TOVIPLMNavInstance};
  static const std::vector<TOVIID> repInstance{IID_TOVIPLMComponent, IID_TOVIAlias, IID_TOVIKtxObject,
                                               IID_TOVIPLMNavEntity, IID_TOVIPLMNavRepInstance};
  static const std::vector<TOVIID> occurrence{IID_TOVIPLMComponent,     IID_TOVIAlias,
                                              IID_TOVIKtxObject,        IID_TOVIPLMNavOccurrence,
                                              IID_TOVINavigateObject,   IID_TOVIImmOccurrenceNavigate,
                                              IID_TOVIImmUITreeNode,    IID_TOVIImmObjectProd,
                                              IID_TOVIImmUITreeNodeProperties};
  static const std::vector<TOVIID> componentSet{IID_TOVIPLMComponent, IID_TOVIAlias, IID_TOVIPLMComponentsSet,
                                                IID_TOVINavigateObject, IID_TOVIImmUITreeNode,
                                                IID_TOVIImmUITreeNodeProperties};
  static const std::vector<TOVIID> type{IID_TOVIType};
  static const std::vector<TOVIID> none;
  switch (kind) {
    case ObjectKind::Reference: return reference;
    case ObjectKind::RepReference: return repReference;
    case ObjectKind::Instance: return instance;
    case ObjectKind::RepInstance: return repInstance;
    case ObjectKind::Occurrence: return occurrence;
    case ObjectKind::ComponentSet: return componentSet;
    case ObjectKind::Type: return type;
    case ObjectKind::Bare: return none;
  }
  // Reached only when the kind matches no case above; such an object starts with no interface.
  return none;
}
}  // namespace

World::World() {
  // Thrown before current_ is touched. A constructor that throws runs no destructor, so the first
  // world stays current and intact.
  if (current_) throw std::logic_error("standin: a world already exists");
  current_ = this;
}

World::~World() {
  // Raised before anything is destroyed, so that code run by the steps below can ask
  // TearingDown().
  tearingDown_ = true;
  // Extension state goes while the objects and current_ are still there for its destructors to
  // use.
  extensions_.clear();
  // Lists of handles that objects keep on one another go first, while every object is
  // still alive; then the objects themselves, then their storage.
  treeChildLists_.clear();
  // This runs the objects' destructors without freeing memory, since ObjectDeleter only ends them.
  // The chunks that hold them must therefore go afterwards.
  objects_.clear();
  chunks_.clear();
  current_ = nullptr;
}

// The counter belongs to the process, not to a world. Ext keeps the number in a static for each
// type, so a type has the same slot in every later world, and each world grows its own extensions_
// to fit.
std::size_t World::NewExtensionSlot() {
  static std::size_t next = 0;
  return next++;
}

Object* World::Create(ObjectKind kind, const std::string& alias) { return CreateNamed(kind, AddText(alias)); }

// Takes the id of a text already in the table, so that an occurrence can share a name instead of
// adding a copy. Every object is made here, which keeps chunks, objects_ and links_ in step.
Object* World::CreateNamed(ObjectKind kind, int name) {
  // A new chunk is opened at the start and whenever the last one is full: the 1025th object goes
  // to position 0 of the second chunk. Chunks never move or grow, so an Object pointer holds for
  // the life of the world.
  if (chunks_.empty() || chunkUsed_ == kChunkObjects) {
    chunks_.push_back(std::make_unique<unsigned char[]>(sizeof(Object) * kChunkObjects));
    chunkUsed_ = 0;
  }
  void* storage = chunks_.back().get() + sizeof(Object) * chunkUsed_;
  // An occurrence gets no links entry; ExpandOccurrence later puts its pre-order number in the
  // field that serves as the links index for other kinds. Because links_ is a vector, a pointer
  // from Links() must not be kept across the making of another object.
  int links = -1;
  if (kind != ObjectKind::Occurrence) {
    links = static_cast<int>(links_.size());
    links_.emplace_back();
  }
  // The slot first, so that nothing can fail once the object is made.
  objects_.emplace_back();
  Object* object = new (storage) Object(kind, static_cast<int>(objects_.size()), name, links);
  objects_.back().reset(object);
  ++chunkUsed_;
  for (const TOVIID& iid : DefaultInterfaces(kind)) object->SetAnswers(iid, true);
  return object;
}

Object* World::Reference(const std::string& alias) { return Create(ObjectKind::Reference, alias); }
Object* World::RepReference(const std::string& alias) { return Create(ObjectKind::RepReference, alias); }

Object* World::Bare(const std::string& alias, const std::vector<TOVIID>& interfaces) {
  Object* object = Create(ObjectKind::Bare, alias);
  // The Bare kind starts with no default interface, so the object answers just this list.
  for (const TOVIID& iid : interfaces) object->SetAnswers(iid, true);
  return object;
}

// Walks down from one reference through its aggregated instances, using an explicit stack instead
// of recursion. A reference reaches itself at once, and the set of seen references keeps a part
// shared by several assemblies from being walked again.
bool World::Reaches(Object* from, Object* target) {
  std::unordered_set<Object*> seen;
  std::vector<Object*> pending{from};
  while (!pending.empty()) {
    Object* ref = pending.back();
    pending.pop_back();
    if (ref == target) return true;
    if (!seen.insert(ref).second) continue;
    for (Object* inst : ref->Aggregated())
      if (inst->reference) pending.push_back(inst->reference);
  }
  return false;
}

Object* World::Instance(Object* of, Object* in, const std::string& alias) {
  if (!of || !in || of->Kind() != ObjectKind::Reference || in->Kind() != ObjectKind::Reference)
    throw std::logic_error("standin: an instance needs a reference to instantiate and one to lie in: " + alias);
  // Occurrences are made once, by Root, and are not updated afterwards. An instance added to an
  // expanded reference would be missing from the trees that already show it.
  if (!in->occurrences.empty())
    throw std::logic_error("standin: '" + in->DebugName() + "' is already expanded; add '" + alias +
                           "' before making a root above it");
  // The new instance makes `in` contain `of`, so a cycle arises exactly when `of` already leads to
  // `in`. If A contains B, placing A in B is refused, because A reaches B; placing A in A is
  // refused too. Without this, ExpandOccurrence would never end.
  if (Reaches(of, in))
    throw std::logic_error("standin: instance '" + alias + "' would make a cycle through '" + in->DebugName() + "'");
  // Made only after all checks have passed, so a refused call leaves no stray object behind.
  Object* inst = Create(ObjectKind::Instance, alias);
  inst->reference = of;
  inst->Links()->fatherReference = in;
  of->Lists().instancesOf.push_back(inst);
  in->Lists().aggregated.push_back(inst);
  return inst;
}

// Needs neither the cycle test nor the expansion test of Instance: representation instances go
// into a list of their own, which ExpandOccurrence does not walk, so adding one after Root leaves
// the tree as it is.
Object* World::RepInstance(Object* of, Object* in, const std::string& alias) {
  if (!of || !in || of->Kind() != ObjectKind::RepReference || in->Kind() != ObjectKind::Reference)
    throw std::logic_error("standin: a representation instance needs a representation reference and a reference: " +
                           alias);
  Object* inst = Create(ObjectKind::RepInstance, alias);
  inst->reference = of;
  inst->Links()->fatherReference = in;
  of->Lists().instancesOf.push_back(inst);
  in->Lists().aggregatedReps.push_back(inst);
  return inst;
}

// Numbers a node before its children, so a subtree covers the range from its own number up to, but
// not including, preorderEnd_. For a root with children A and B, where A has one child C, the
// numbers are root 0, A 1, C 2, B 3, and the ends are root 4, A 3, C 3, B 4.
void World::ExpandOccurrence(Object* occurrence) {
  occurrence->preorderOrLinks_ = nextPreorder_++;
  occurrence->reference->occurrences.push_back(occurrence);
  const ObjectList& aggregated = occurrence->reference->Aggregated();
  occurrence->childOccurrences.reserve(aggregated.size());
  for (Object* inst : aggregated) {
    // Shares the instance's text id. A later SetAlias gives the instance a new id and leaves the
    // one stored here unchanged.
    Object* child = CreateNamed(ObjectKind::Occurrence, inst->debugName_);
    child->reference = inst->reference;
    child->instance = inst;
    child->fatherOccurrence = occurrence;
    occurrence->childOccurrences.push_back(child);
    ExpandOccurrence(child);
  }
  occurrence->preorderEnd_ = nextPreorder_;
}

// Calling this twice for one reference makes two separate trees, the second numbered after the
// first. From then on Instance refuses to add to any reference that occurs in them.
Object* World::Root(Object* reference) {
  if (!reference || reference->Kind() != ObjectKind::Reference)
    throw std::logic_error("standin: a root must be a product reference");
  Object* root = CreateNamed(ObjectKind::Occurrence, reference->debugName_);
  root->reference = reference;
  ExpandOccurrence(root);
  return root;
}

Object* World::ComponentSet(const std::string& alias, const std::vector<Object*>& members) {
  Object* set = Create(ObjectKind::ComponentSet, alias);
  set->Extras().members = members;
  return set;
}

// Matches by instance, not by reference, so the path tells apart two uses of the same part. An
// empty path gives the starting occurrence itself, and a step that is not a direct child of the
// current one throws.
Object* World::OccurrenceAt(Object* rootOccurrence, const std::vector<Object*>& instances) const {
  Object* at = rootOccurrence;
  for (Object* inst : instances) {
    Object* next = nullptr;
    for (Object* child : at->childOccurrences)
      if (child->instance == inst) {
        next = child;
        break;
      }
    if (!next) throw std::logic_error("standin: no occurrence of '" + inst->DebugName() + "' below '" +
                                      at->DebugName() + "'");
    at = next;
  }
  return at;
}

void World::Answer(Object* object, const TOVIID& iid, bool answers) { object->SetAnswers(iid, answers); }

// Adds a new text rather than changing the old one, whose id others may share. It also undoes both
// RemoveAlias and ClearAliasText, since it sets the interface and the flag again.
void World::SetAlias(Object* object, const std::string& alias) {
  object->debugName_ = AddText(alias);
  object->hasAlias_ = 1;
  object->SetAnswers(IID_TOVIAlias, true);
}

// Switches off the interface only; the text and its flag stay.
void World::RemoveAlias(Object* object) { object->SetAnswers(IID_TOVIAlias, false); }

void World::ClearAliasText(Object* object) { object->hasAlias_ = 0; }

// The flag alone: a node's tree-children list does not depend on it, so collapsing and
// expanding again gives the same list and builds nothing new.
void World::SetExpanded(Object* node, bool expanded) { node->expanded = expanded ? 1 : 0; }

void World::TreeChildrenChanged(Object* node) { node->InvalidateTreeChildren(); }

void World::AddChildEntity(Object* reference, int kind, Object* entity) {
  // The kind is used directly as an index below, so it has to be checked first.
  if (kind < 0 || kind > 2) throw std::logic_error("standin: fixture entities are of kind 0, 1 or 2");
  reference->Extras().extraEntities[static_cast<std::size_t>(kind)].push_back(entity);
}

// ---- Faults ---------------------------------------------------------------------------

void World::Fail(const std::string& operation, const Object* object, Fault fault) {
  // A second fault for the same operation and object replaces the first. Without anyFault_ set,
  // the Enter functions would skip the look-up altogether.
  objectFaults_[operation][object] = std::move(fault);
  anyFault_ = true;
}

void World::FailByName(const std::string& operation, const std::string& name, Fault fault) {
  nameFaults_[operation][name] = std::move(fault);
  anyFault_ = true;
}

void World::FailAll(const std::string& operation, Fault fault) {
  allFaults_[operation] = std::move(fault);
  anyFault_ = true;
}

void World::FailCall(long k, HRESULT result) {
  // Enter raises the counter before it looks for a fault. After 10 calls, k = 1 gives key 11,
  // which is the number the next call will have; a k of 0 or less names a call already past and
  // never matches.
  callFaults_[callCount_ + k] = Fault{result, {}};
  anyFault_ = true;
}

void World::FailCallsFrom(long k, HRESULT result) {
  // Only one such threshold is kept: a later call replaces the earlier one, unlike the faults of
  // FailCall.
  failFrom_ = callCount_ + k;
  failFromFault_ = Fault{result, {}};
  anyFault_ = true;
}

// Resetting failFrom_ is enough to disable the persistent fault, whose stored answer is then not
// consulted. The call counter and the trace are left alone.
void World::ClearFaults() {
  objectFaults_.clear();
  nameFaults_.clear();
  allFaults_.clear();
  callFaults_.clear();
  failFrom_ = 0;
  anyFault_ = false;
}

void World::TraceCalls(bool on) {
  tracing_ = on;
  // Switching off discards what was traced, so the trace has to be read before that.
  if (!on) {
    callTrace_.clear();
    callTargets_.clear();
  }
}

// An operation not listed here runs as usual when a numbered fault carries a success code, so a
// new lookup or listing has to be added for a sweep with S_FALSE to reach it.
bool World::MayAnswerNothing(std::string_view operation) {
  static constexpr std::string_view kNothingAnswered[] = {
      // Navigation lookups with a pointer output.
      "GetReferenceOfInstance", "GetFatherReference", "GetReferenceOfOccurrence", "GetInstanceOfOccurrence",
      "GetFatherOccurrence", "GetNodeObject",
      // Listings.
      "ListComponents", "ListInstances", "ListRepInstances", "ListOccurrences", "ListChildEntities",
      "ListChildOccurrences", "ListChildNodes", "ListOperationComponents", "GetRoots",
      // The desk session's lookups.
      "GetPLMDeskRoot", "GetCurrentPLMOperation",
      // Reads and tests whose outputs are written only when something holds.
      "GetComponentAttribute", "GetOperationAttribute", "IsModelCategoryChild", "IsPPRCategoryChild",
      "RetrieveKnowledgeType", "DoesObjectSupportsType", "IsMandatory", "IsOnceInstanciable", "ReadPreference",
      "GetNodeKind", "GetZOLNavDefault", "GetPLMID", "GetApplicativeItf"};
  for (std::string_view name : kNothingAnswered)
    if (name == operation) return true;
  return false;
}

// The fault for one call by its number: a fault set for that number, else a persistent
// fault already reached. A success code applies only where the operation may answer it.
const Fault* World::FindCallFault(std::string_view operation) const {
  const Fault* found = nullptr;
  if (!callFaults_.empty()) {
    auto numbered = callFaults_.find(callCount_);
    if (numbered != callFaults_.end()) found = &numbered->second;
  }
  if (!found && failFrom_ > 0 && callCount_ >= failFrom_) found = &failFromFault_;
  // Null does not end the search: the callers go on to faults set by name, by object or for the
  // whole operation.
  if (found && SUCCEEDED(found->result) && !MayAnswerNothing(operation)) return nullptr;
  return found;
}

namespace {
// The fault set for this operation and key (object or name), else for every call of
// the operation.
template <class ByKey, class Key>
const Fault* FindKeyed(const ByKey& byKey, const std::map<std::string, Fault, std::less<>>& byOperation,
                       std::string_view operation, const Key& key) {
  if (!byKey.empty()) {
    auto keyed = byKey.find(operation);
    if (keyed != byKey.end()) {
      auto it = keyed->second.find(key);
      if (it != keyed->second.end()) return &it->second;
    }
  }
  if (byOperation.empty()) return nullptr;
  auto all = byOperation.find(operation);
  return all == byOperation.end() ? nullptr : &all->second;
}
}  // namespace

const Fault* World::FindObjectFault(const char* operation, const Object* object) const {
  if (const Fault* numbered = FindCallFault(operation)) return numbered;
  return FindKeyed(objectFaults_, allFaults_, operation, object);
}

const Fault* World::FindNameFault(const char* operation, std::string_view name) const {
  if (const Fault* numbered = FindCallFault(operation)) return numbered;
  return FindKeyed(nameFaults_, allFaults_, operation, name);
}

const Fault* World::FindNameOrObjectFault(const char* operation, std::string_view name, const Object* object) const {
  if (const Fault* numbered = FindCallFault(operation)) return numbered;
  // An empty map stands in for the operation-wide faults in the look-up by name. Passing
  // allFaults_ there would return the fault for every call before the one set for this object had
  // been tried.
  static const std::map<std::string, Fault, std::less<>> kNoneForAll;
  if (const Fault* byName = FindKeyed(nameFaults_, kNoneForAll, operation, name)) return byName;
  return FindKeyed(objectFaults_, allFaults_, operation, object);
}

// ---- Records ----------------------------------------------------------------------------

// Every record goes through here. Room is kept for the end of every open event, so that
// an event's end, which a destructor records, never needs memory.
void World::PushRecord(const Record_& record, int endsToCome) {
  // With 6 records, 2 ends to come and a capacity of 8, 9 places are needed, so room for 16 is
  // reserved. Taking at least double keeps repeated growth cheap, and a failed reserve leaves the
  // log unchanged.
  const std::size_t needed = records_.size() + 1 + static_cast<std::size_t>(endsToCome);
  if (records_.capacity() < needed) records_.reserve(std::max(needed, 2 * records_.capacity()));
  records_.push_back(record);
}

void World::Record(const std::string& operation, const std::string& arguments) {
  PushRecord(Record_{InternFrequent(operation), RecordForm::Text, AddText(arguments), 0, 0}, openEventCount_);
}

void World::RecordNameAndNumber(const char* operation, int text, int number) {
  PushRecord(Record_{InternFrequent(operation), RecordForm::TextAndNumber, text, number, 0}, openEventCount_);
}

// Entry i of recorded_ is the spelling of entry i of records_, so the size of recorded_ tells
// where to resume. A name-and-number record with text "A" and number 3 becomes "A,3".
void World::SpellRecorded() const {
  for (std::size_t i = recorded_.size(); i < records_.size(); ++i) {
    const Record_& r = records_[i];
    std::string arguments;
    switch (r.form) {
      case RecordForm::Text: arguments = Text(r.a); break;
      case RecordForm::TextAndNumber: arguments = Text(r.a) + "," + std::to_string(r.b); break;
      case RecordForm::Event: arguments = std::to_string(r.a) + "," + Text(r.b) + "," + Text(r.c); break;
      case RecordForm::Number: arguments = std::to_string(r.a); break;
    }
    recorded_.push_back(RecordedCall{NameOf(r.operation), std::move(arguments)});
  }
}

// The vector may move its entries when a later call spells out more, so a reference to a single
// entry should not be kept across calls.
const std::vector<RecordedCall>& World::Recorded() const {
  SpellRecorded();
  return recorded_;
}

std::vector<RecordedCall> World::Recorded(const std::string& operation) const {
  SpellRecorded();
  std::vector<RecordedCall> calls;
  for (const RecordedCall& call : recorded_)
    if (call.operation == operation) calls.push_back(call);
  return calls;
}

// Both must be emptied together: if recorded_ kept its entries, as many new records would be
// skipped when spelling. Clearing a vector keeps its capacity, so the room held for the ends of
// open events survives.
void World::ClearRecorded() {
  records_.clear();
  recorded_.clear();
}

// The table is a deque that only grows, so ids and references from Text() stay valid as texts are
// added.
int World::AddText(const std::string& text) {
  texts_.push_back(text);
  return static_cast<int>(texts_.size()) - 1;
}

// The pointer alone is not proof, because a buffer can be refilled with another text at the same
// address. On a mismatch the pointer is mapped to a new id, while older records keep the earlier
// id and still spell correctly.
int World::TextOfConstant(const char* text) {
  auto it = constantTexts_.find(text);
  if (it != constantTexts_.end() && Text(it->second) == text) return it->second;
  const int id = AddText(text);
  constantTexts_[text] = id;
  return id;
}

void World::PushUnlocker() {
  ++unlockerDepth_;
  if (unlockerDepth_ > maxUnlockerDepth_) maxUnlockerDepth_ = unlockerDepth_;
}

void World::PopUnlocker() { --unlockerDepth_; }

// What may allocate comes before the event is open: should it fail (out of memory), no
// event is left open, and the end's record has its room and its name already.
int World::BeginEvent(int category, const char* domain, const char* name) {
  const int id = nextEventId_;
  if (eventOpen_.size() <= static_cast<std::size_t>(id)) eventOpen_.resize(static_cast<std::size_t>(id) + 1, false);
  endEventName_ = InternFrequent("TOVSysPCSEndEvent");
  // The extra place is for this event's own end, since openEventCount_ is raised only below. With
  // 2 events open, room is kept for 3 ends.
  PushRecord(Record_{InternFrequent("TOVSysPCSBeginEvent"), RecordForm::Event, category, TextOfConstant(domain),
                     TextOfConstant(name)},
             openEventCount_ + 1);
  ++nextEventId_;
  eventOpen_[static_cast<std::size_t>(id)] = true;
  ++openEventCount_;
  return id;
}

void World::EndEvent(int eventId) {
  // The count falls only for an event that is really open, so ending one twice cannot lower it
  // again. The end is recorded in either case, which keeps a surplus end visible in the log.
  if (eventId >= 0 && static_cast<std::size_t>(eventId) < eventOpen_.size() &&
      eventOpen_[static_cast<std::size_t>(eventId)]) {
    eventOpen_[static_cast<std::size_t>(eventId)] = false;
    --openEventCount_;
  }
  // An open event's end has its room (PushRecord); an unknown id may still allocate.
  records_.push_back(Record_{endEventName_ >= 0 ? endEventName_ : InternFrequent("TOVSysPCSEndEvent"),
                             RecordForm::Number, eventId, 0, 0});
}

// ---- Accounting ---------------------------------------------------------------------------

void World::Give(Object* object) { object->AddRef(); }

int World::Refs(const Object* object) const { return object->ExternalRefs(); }

// Objects with a count of 0 are included, so two snapshots can be compared object by object.
std::unordered_map<const Object*, int> World::Counts() const {
  std::unordered_map<const Object*, int> counts;
  counts.reserve(objects_.size());
  for (const auto& object : objects_) counts[object.get()] = object->ExternalRefs();
  return counts;
}

TOVBaseUnknown_var World::HeldHandle(Object* object) { return TOVBaseUnknown_var::Adopt(object->Base()); }

int World::FindInterned(const std::string& name) const {
  auto it = interned_.find(name);
  return it == interned_.end() ? -1 : it->second;
}

// The short list is filled by the first 16 distinct names asked for and never replaced; later
// names go through Intern each time. Both ways give the same id for a name.
int World::InternFrequent(std::string_view name) {
  for (const auto& [text, id] : frequent_)
    if (text == name) return id;
  const int id = Intern(std::string(name));
  if (frequent_.size() < kFrequentNames) frequent_.emplace_back(std::string(name), id);
  return id;
}

// An id is the name's position in names_, and nothing is removed, so ids last as long as the
// world. Adding a name may move the strings, so a reference from NameOf() should not be held
// across this call.
int World::Intern(const std::string& name) {
  auto it = interned_.find(name);
  if (it != interned_.end()) return it->second;
  const int id = static_cast<int>(names_.size());
  names_.push_back(name);
  interned_.emplace(name, id);
  return id;
}

}  // namespace standin
