// The stand-in's desk session and current operation; the model is described in
// StandinDesk.h.
#include "StandinDesk.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "StandinFaults.h"
#include "StandinTypes.h"

namespace standin {

namespace {

// Identifies one stored value by the address of its component and the interned name id. Two
// components with the same content are therefore different keys.
struct AttributeKey {
  const Object* component;
  int name;
  bool operator==(const AttributeKey& other) const { return component == other.component && name == other.name; }
};

// Hashes both fields that equality compares, so equal keys hash alike. The factor 31 mixes the
// pointer's hash with the name's, so that neither is lost in the sum.
struct AttributeKeyHash {
  std::size_t operator()(const AttributeKey& key) const {
    return std::hash<const Object*>()(key.component) * 31u + std::hash<int>()(key.name);
  }
};

// Component attributes: a dense column by object id for each of the first few names
// stored (a copy uses "duplicationStatus" and "isStandard"), so that a read or a write
// is an index, not a hash; any further name goes to a map.
class AttributeTable {
 public:
  // Gives a pointer into the table's own storage, or null when nothing is stored. A later Set may
  // move that storage and Clear drops it, so callers copy the value at once instead of keeping the
  // pointer.
  const short* Find(const Object* component, int name) const {
    const int column = ColumnOf(name);
    if (column < 0) {
      auto it = sparse_.find(AttributeKey{component, name});
      return it == sparse_.end() ? nullptr : &it->second;
    }
    const std::size_t id = static_cast<std::size_t>(component->Id());
    const Column& c = columns_[static_cast<std::size_t>(column)];
    // An id beyond the column was never written, so a read never grows the table. The size test
    // must come first, because it guards the indexing after it.
    return id < c.present.size() && c.present[id] ? &c.values[id] : nullptr;
  }
  void Set(const Object* component, int name, short value) {
    int column = ColumnOf(name);
    // A name claims a column at its first store and keeps it until Clear, even when its values are
    // erased. With four columns taken, a fifth name goes to the map and stays there, so one name
    // is never split between the two stores.
    if (column < 0 && columnCount_ < kColumns) {
      column = columnCount_++;
      columns_[static_cast<std::size_t>(column)].name = name;
    }
    if (column < 0) {
      sparse_[AttributeKey{component, name}] = value;
      return;
    }
    const std::size_t id = static_cast<std::size_t>(component->Id());
    Column& c = columns_[static_cast<std::size_t>(column)];
    // Growth leaves half as much room again beyond the id: id 100 gives 100 + 1 + 50 = 151
    // entries, id 0 gives one. Components with rising ids thus do not cause a resize at each
    // store.
    if (id >= c.present.size()) {
      // Values first: should the second allocation fail, every present entry still has
      // its value, and a later Set grows both again.
      const std::size_t size = id + 1 + id / 2;
      c.values.resize(size, 0);
      c.present.resize(size, false);
    }
    c.present[id] = true;
    c.values[id] = value;
  }
  // In a column only the presence flag is cleared. The old number stays in values, where Find no
  // longer shows it, and the slot can be set again without allocating. Erasing what was never
  // stored does nothing.
  void Erase(const Object* component, int name) {
    const int column = ColumnOf(name);
    if (column < 0) {
      sparse_.erase(AttributeKey{component, name});
      return;
    }
    const std::size_t id = static_cast<std::size_t>(component->Id());
    Column& c = columns_[static_cast<std::size_t>(column)];
    if (id < c.present.size()) c.present[id] = false;
  }
  // The count has to return to zero along with the columns, so that names claim them afresh from
  // the first one.
  void Clear() {
    columns_ = {};
    columnCount_ = 0;
    sparse_.clear();
  }

 private:
  static constexpr int kColumns = 4;
  struct Column {
    // Not a search marker: ColumnOf looks only at the columns already claimed, whose names have
    // been set.
    int name = -1;
    // Tells a stored 0 from nothing stored, which values alone cannot. It is never longer than
    // values, so a present id can always be read there.
    std::vector<bool> present;
    std::vector<short> values;
  };
  // A scan of at most four entries. The result -1 sends the caller to the map or, in Set, first to
  // a free column.
  int ColumnOf(int name) const {
    for (int i = 0; i < columnCount_; ++i)
      if (columns_[static_cast<std::size_t>(i)].name == name) return i;
    return -1;
  }
  std::array<Column, kColumns> columns_;
  int columnCount_ = 0;
  std::unordered_map<AttributeKey, short, AttributeKeyHash> sparse_;
};

// Methods called through the interface pass the fault check first and then test alive, so a
// configured fault is answered even by an ended session. The setup functions further down reach
// the fields directly and skip both.
class Session final : public TOVPLMDeskSession {
 public:
  // Builds the desk from the top down: the root reference, the folder instance under it, and only
  // then the root occurrence, so that the folder is already in place when the occurrence is made.
  explicit Session(World& w) : world(w) {
    root = world.Reference("Copy Desk");
    SetKnowledgeTypes(world, root, {"OSKFLD_FolderRootReference"});
    Object* resultsReference = world.Reference("Results");
    SetKnowledgeTypes(world, resultsReference, {"OSKFLD_FolderReference"});
    resultFolder = world.Instance(resultsReference, root, "Results");
    SetKnowledgeTypes(world, resultFolder, {"OSKFLD_FolderInstance"});
    rootOccurrence = world.Root(root);
    operation = world.Bare("Copy Operation", {IID_TOVIPLMOperation});
  }

  // Ends the session: it answers nothing from now on and drops what it held.
  void Retire() {
    // The pointers to the root, the folder and the operation stay set; this flag is what keeps the
    // session's methods from handing them out. The old operation object is refused separately, by
    // SessionOfOperation.
    alive = false;
    attached.clear();
    modelChildren.clear();
    pprChildren.clear();
    attributes.Clear();
    writes.clear();
    writesShown.clear();
    writeObservers.clear();
    statusObservers.clear();
    operationAttributes.clear();
    rows.clear();
    defaultRows.reset();
    forStatus.clear();
  }

  HRESULT AttachData(TOVListPtrTOVIPLMComponent& components) override {
    if (const Fault* fault = world.Enter("AttachData", nullptr)) return fault->result;
    if (!alive) return E_FAIL;
    std::string names;
    // The platform list counts from 1, so the last index is Size() itself.
    for (int i = 1; i <= components.Size(); ++i) {
      Object* component = components[i] ? Object::From(components[i]) : nullptr;
      if (!component) continue;
      // Duplicates are kept: a component attached twice is held twice and later gives two rows in
      // the default listing.
      attached.push_back(component);
      if (!names.empty()) names += ",";
      names += component->DebugName();
    }
    world.Record("AttachData", names);
    return S_OK;
  }

  HRESULT GetPLMDeskRoot(TOVIPLMComponent*& out) override {
    if (const Fault* fault = world.Enter("GetPLMDeskRoot", nullptr)) return GivePointer(*fault, out);
    // Cleared before the session test, so that a call on an ended session leaves null and not the
    // caller's old pointer.
    out = nullptr;
    if (!alive) return E_FAIL;
    // The caller receives a reference of its own and has to release it.
    World::Give(root);
    out = root;
    return S_OK;
  }

  HRESULT GetCurrentPLMOperation(TOVIPLMOperation*& out) override {
    if (const Fault* fault = world.Enter("GetCurrentPLMOperation", nullptr)) return GivePointer(*fault, out);
    out = nullptr;
    if (!alive) return E_FAIL;
    // Success with a null operation is a possible answer, so callers must test the pointer as well
    // as the result.
    if (operationAbsent) return S_OK;
    World::Give(operation);
    out = operation;
    return S_OK;
  }

  HRESULT SetModelCategoryChild(TOVIPLMComponent* component) override {
    return RecordChild("SetModelCategoryChild", component, modelChildren);
  }
  HRESULT SetPPRCategoryChild(TOVIPLMComponent* component) override {
    return RecordChild("SetPPRCategoryChild", component, pprChildren);
  }
  HRESULT IsModelCategoryChild(TOVIPLMComponent* component, unsigned char& isChild) override {
    return IsChild("IsModelCategoryChild", component, modelChildren, isChild);
  }
  HRESULT IsPPRCategoryChild(TOVIPLMComponent* component, unsigned char& isChild) override {
    return IsChild("IsPPRCategoryChild", component, pprChildren, isChild);
  }

  World& world;
  bool alive = true;
  Object* root = nullptr;
  Object* resultFolder = nullptr;
  Object* rootOccurrence = nullptr;
  Object* operation = nullptr;
  bool operationAbsent = false;
  std::vector<Object*> attached;
  std::unordered_set<const Object*> modelChildren;
  std::unordered_set<const Object*> pprChildren;
  AttributeTable attributes;
  // Every write, as (component, interned name, value); AttributeWrites spells the names
  // out on demand, for what was written since it was last asked.
  struct Write {
    Object* component;
    int name;
    short value;
  };
  std::vector<Write> writes;
  std::vector<AttributeWrite> writesShown;
  // The observers of writes and of GetComponentForStatus calls, by key, in the order
  // they were added.
  std::vector<std::pair<int, WriteObserver>> writeObservers;
  std::vector<std::pair<int, StatusComponentObserver>> statusObservers;
  // Shared by both observer lists, so a key is unique within the session whichever list it came
  // from.
  int nextObserver = 0;
  std::unordered_map<int, short> operationAttributes;
  // A selector present with an empty vector is a fixture answer of no rows, which differs from a
  // selector that is absent.
  std::map<short, std::vector<OperationRow>> rows;
  // Empty optional means no default was set; an optional holding an empty vector makes the
  // selectors without rows of their own list nothing.
  std::optional<std::vector<OperationRow>> defaultRows;
  // A null target is a real mapping, meaning no component. An entry that is absent here maps to
  // itself.
  std::unordered_map<const Object*, Object*> forStatus;

 private:
  // Shared by the model and PPR setters, which differ only in the name used for faults and records
  // and in the set filled. Passing the same component again leaves the set as it is but is
  // recorded once more.
  HRESULT RecordChild(const char* operationName, TOVIPLMComponent* component,
                      std::unordered_set<const Object*>& records) {
    // Resolved before the fault check because the fault is looked up by this object.
    Object* object = component ? Object::From(component) : nullptr;
    if (const Fault* fault = world.Enter(operationName, object)) return fault->result;
    if (!alive || !object) return E_FAIL;
    records.insert(object);
    world.Record(operationName, object->DebugName());
    return S_OK;
  }

  HRESULT IsChild(const char* operationName, TOVIPLMComponent* component,
                  const std::unordered_set<const Object*>& records, unsigned char& isChild) {
    Object* object = component ? Object::From(component) : nullptr;
    if (const Fault* fault = world.Enter(operationName, object)) return fault->result;
    if (!alive || !object) return E_FAIL;
    // Nothing is written for a component that is not recorded, so the caller must preset the flag
    // to 0 to get a usable answer.
    if (records.count(object)) isChild = 1;
    return S_OK;
  }
};

// The current session of a world, and the sessions ended before it (kept so that a
// pointer held across Destroy never dangles).
struct DeskState : World::Extension {
  std::unique_ptr<Session> current;
  // Moving the owning pointer here does not move the Session itself, which is why old session
  // pointers keep pointing at it.
  std::vector<std::unique_ptr<Session>> retired;
};

// Null before the first session and again after Destroy.
Session* Current(World& world) { return world.Ext<DeskState>().current.get(); }

// For setup functions, where a missing session is an error in the test's own order of calls and is
// thrown, not returned as a result code.
Session& Require(World& world) {
  Session* session = Current(world);
  if (!session) throw std::logic_error("standin: there is no desk session (OpenDesk or TOVPLMDeskSession::Get(1))");
  return *session;
}

// Returns the existing session unchanged when there is one. Only a new session runs the
// constructor, which adds the desk objects to the world.
Session& Open(World& world) {
  DeskState& state = world.Ext<DeskState>();
  if (!state.current) state.current = std::make_unique<Session>(world);
  return *state.current;
}

// The live session whose operation `operation` is, or null for an operation that is
// no longer current.
Session* SessionOfOperation(Object* operation) {
  // The world is taken from the operation itself, not from World::Current(). The pointer
  // comparison rejects an operation of an ended session even after a new session has been opened.
  Session* session = Current(operation->world());
  return session && session->operation == operation ? session : nullptr;
}

}  // namespace

// ---- Setup API ------------------------------------------------------------------------

TOVPLMDeskSession* OpenDesk(World& world) { return &Open(world); }
bool HasDesk(World& world) { return Current(world) != nullptr; }
Object* DeskRoot(World& world) { return Require(world).root; }
Object* DeskRootOccurrence(World& world) { return Require(world).rootOccurrence; }
Object* DeskResultFolder(World& world) { return Require(world).resultFolder; }
Object* DeskOperation(World& world) { return Require(world).operation; }
void SetCurrentOperationAbsent(World& world, bool absent) { Require(world).operationAbsent = absent; }
const std::vector<Object*>& AttachedComponents(World& world) { return Require(world).attached; }

bool IsRecordedModelCategoryChild(World& world, const Object* component) {
  return Require(world).modelChildren.count(component) != 0;
}
bool IsRecordedPPRCategoryChild(World& world, const Object* component) {
  return Require(world).pprChildren.count(component) != 0;
}
void RecordModelCategoryChild(World& world, Object* component) { Require(world).modelChildren.insert(component); }
void RecordPPRCategoryChild(World& world, Object* component) { Require(world).pprChildren.insert(component); }

// Returns a copy, so the result stays good when the table grows or is cleared later.
std::optional<short> StoredAttribute(World& world, const Object* component, const std::string& name) {
  Session& session = Require(world);
  // Reads and writes must turn names into ids through the same call, since the table compares ids
  // only.
  const short* value = session.attributes.Find(component, world.InternFrequent(name));
  if (!value) return std::nullopt;
  return *value;
}

// Goes straight to the table: no fault check, no entry in the write log and no observer call.
void StoreAttribute(World& world, Object* component, const std::string& name, short value) {
  Require(world).attributes.Set(component, world.InternFrequent(name), value);
}

const std::vector<AttributeWrite>& AttributeWrites(World& world) {
  Session& session = Require(world);
  // Resumes where the last call stopped: with 5 entries shown and 8 written, only writes 5, 6 and
  // 7 are spelled out.
  for (std::size_t i = session.writesShown.size(); i < session.writes.size(); ++i) {
    const Session::Write& write = session.writes[i];
    session.writesShown.push_back(AttributeWrite{write.component, world.NameOf(write.name), write.value});
  }
  return session.writesShown;
}

void SetOperationAttribute(World& world, const std::string& name, short value) {
  Require(world).operationAttributes[world.InternFrequent(name)] = value;
}

void ForgetAttribute(World& world, Object* component, const std::string& name) {
  Require(world).attributes.Erase(component, world.InternFrequent(name));
}

namespace {

// An empty observer still uses up a key but is not stored, since calling an empty std::function
// throws. Removing that key later finds nothing and does no harm.
template <class Observer>
int AddTo(Session& session, std::vector<std::pair<int, Observer>>& observers, Observer observer) {
  const int key = session.nextObserver++;
  if (observer) observers.emplace_back(key, std::move(observer));
  return key;
}

// Erasing keeps the remaining observers in their order. The loop must end right after the erase,
// which invalidates the iterator; since keys are unique, nothing further could match. An unknown
// key is ignored.
template <class Observer>
void RemoveFrom(std::vector<std::pair<int, Observer>>& observers, int key) {
  for (auto it = observers.begin(); it != observers.end(); ++it)
    if (it->first == key) {
      observers.erase(it);
      return;
    }
}

}  // namespace

int AddWriteObserver(World& world, WriteObserver observer) {
  Session& session = Require(world);
  return AddTo(session, session.writeObservers, std::move(observer));
}

// Throws when there is no session. Keys count from 0 in each session, so a key has meaning only
// for the session that gave it.
void RemoveWriteObserver(World& world, int key) { RemoveFrom(Require(world).writeObservers, key); }

int AddStatusComponentObserver(World& world, StatusComponentObserver observer) {
  Session& session = Require(world);
  return AddTo(session, session.statusObservers, std::move(observer));
}

void RemoveStatusComponentObserver(World& world, int key) { RemoveFrom(Require(world).statusObservers, key); }

// Replaces earlier rows of the selector as a whole; nothing is merged.
void SetOperationRows(World& world, short selector, std::vector<OperationRow> rows) {
  Require(world).rows[selector] = std::move(rows);
}

void SetDefaultOperationRows(World& world, std::vector<OperationRow> rows) {
  Require(world).defaultRows = std::move(rows);
}

void SetComponentForStatus(World& world, Object* listed, Object* target) { Require(world).forStatus[listed] = target; }

// ---- The operation (TOVIPLMOperation on the operation object) -----------------------------

HRESULT Object::GetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short& value) {
  Object* target = component ? From(component) : nullptr;
  if (const Fault* fault = world().Enter("GetComponentAttribute", target)) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session || !target) return E_FAIL;
  // Written only when a value is stored, so callers choose their default by presetting the
  // variable.
  if (const short* stored = session->attributes.Find(target, world().InternFrequent(name.str()))) value = *stored;
  return S_OK;
}

HRESULT Object::GetOperationAttribute(const TOVString& name, short& value) {
  if (const Fault* fault = world().EnterByName("GetOperationAttribute", name.str())) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session) return E_FAIL;
  auto it = session->operationAttributes.find(world().InternFrequent(name.str()));
  if (it != session->operationAttributes.end()) value = it->second;
  return S_OK;
}

HRESULT Object::SetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short value) {
  Object* target = component ? From(component) : nullptr;
  if (const Fault* fault = world().Enter("SetComponentAttribute", target)) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session || !target) return E_FAIL;
  // A write that cannot be made whole (an allocation fails, here or in an observer)
  // stores nothing: what may allocate runs before the store, and an observer that
  // throws has the store taken back before the exception leaves, so that an observer
  // that undoes what it heard (the desk, a trial) undoes exactly what was stored.
  const int nameId = world().InternFrequent(name.str());
  ObservedWrite write;
  // Copied before the store, because Set overwrites the very slot this pointer leads to.
  if (const short* before = session->attributes.Find(target, nameId)) write.before = *before;
  // Makes room in advance so that the push_back after the store cannot allocate and fail with the
  // value already changed. Capacity goes from 0 to 64, then 128, 256 and so on.
  if (session->writes.size() == session->writes.capacity())
    session->writes.reserve(std::max<std::size_t>(64, 2 * session->writes.capacity()));
  session->attributes.Set(target, nameId, value);
  session->writes.push_back(Session::Write{target, nameId, value});
  if (session->writeObservers.empty()) return S_OK;
  write.component = target;
  write.name = nameId;
  write.value = value;
  // Counts from 0 and matches the position in AttributeWrites: the first write of a session has
  // index 0.
  write.index = session->writes.size() - 1;
  try {
    for (const auto& [key, observer] : session->writeObservers) observer(write);
  } catch (...) {
    // The log entry and the stored value are taken back together, so the log never lists a write
    // that was undone.
    session->writes.pop_back();
    // Having had no value differs from having had 0. With 2 stored before, 2 is put back; with
    // nothing stored before, the entry is erased, so that a later read again leaves the caller's
    // preset alone.
    if (write.before) session->attributes.Set(target, nameId, *write.before);
    else session->attributes.Erase(target, nameId);
    throw;
  }
  return S_OK;
}

// Appends to both lists without clearing them, so entries the caller already had stay in front.
// Each row adds one entry to each list, which keeps rows paired by index.
HRESULT Object::ListOperationComponents(TOVListPtrTOVIPLMComponent& first, TOVListPtrTOVIPLMComponent& second,
                                        short selector) {
  if (const Fault* fault = world().Enter("ListOperationComponents", this)) {
    for (Object* entry : fault->gives) {
      first.Append(entry);
      second.Append(nullptr);
      if (entry) World::Give(entry);
    }
    return fault->result;
  }
  Session* session = SessionOfOperation(this);
  if (!session) return E_FAIL;
  world().Record("ListOperationComponents", std::to_string(selector));
  // A null is appended as a placeholder to keep the lists parallel, and no reference is counted
  // for it.
  auto append = [](TOVListPtrTOVIPLMComponent& list, Object* entry) {
    list.Append(entry);
    if (entry) World::Give(entry);
  };
  auto fixtureRows = session->rows.find(selector);
  // The selector's own rows come first, then the default rows, then the attached components. With
  // an empty row set for selector 5 and two default rows, selector 5 lists nothing while selector
  // 1 lists the two defaults.
  const std::vector<OperationRow>* rows = fixtureRows != session->rows.end() ? &fixtureRows->second : nullptr;
  if (!rows && session->defaultRows) rows = &*session->defaultRows;
  if (rows) {
    for (const OperationRow& row : *rows) {
      append(first, row.first);
      append(second, row.second);
    }
  } else if (selector == 1 || selector == 10) {
    for (Object* component : session->attached) {
      append(first, component);
      append(second, nullptr);
    }
  }
  return S_OK;
}

// The result carries no reference, unlike the entries of ListOperationComponents, so the caller
// must not release it.
TOVIPLMComponent* Object::GetComponentForStatus(TOVIPLMComponent* listed) {
  Object* entry = listed ? From(listed) : nullptr;
  if (const Fault* fault = world().Enter("GetComponentForStatus", entry))
    return fault->gives.empty() ? nullptr : fault->gives.front();
  Session* session = SessionOfOperation(this);
  if (!session || !entry) return nullptr;
  auto mapped = session->forStatus.find(entry);
  TOVIPLMComponent* component = listed;
  if (mapped != session->forStatus.end()) component = mapped->second;
  if (!session->statusObservers.empty()) {
    // Reached only by calls that got past the fault and session checks. A mapping to null is
    // reported too, with null as the component given.
    for (const auto& [key, observer] : session->statusObservers) observer(entry, component ? From(component) : nullptr);
  }
  return component;
}

}  // namespace standin

// ---- The static services ----------------------------------------------------------------

TOVPLMDeskSession* TOVPLMDeskSession::Get(int create) {
  standin::World* world = standin::World::Current();
  if (!world) return nullptr;
  // The return type has no room for a result code, so any configured fault comes out as null,
  // before a session could be created.
  if (world->Enter("TOVPLMDeskSession::Get", nullptr)) return nullptr;
  if (create != 0) return &standin::Open(*world);
  return standin::Current(*world);
}

// S_FALSE means there was nothing to end, either no world or no session. It still passes a success
// test, so calling this twice is harmless.
HRESULT TOVPLMDeskSession::Destroy() {
  standin::World* world = standin::World::Current();
  if (!world) return S_FALSE;
  if (const standin::Fault* fault = world->Enter("TOVPLMDeskSession::Destroy", nullptr)) return fault->result;
  standin::DeskState& state = world->Ext<standin::DeskState>();
  // Recorded while the current session is still in place, since the text depends on it. A call
  // that finds no session is recorded as well.
  world->Record("TOVPLMDeskSession::Destroy", state.current ? "session" : "none");
  if (!state.current) return S_FALSE;
  state.current->Retire();
  // The move leaves current null, which is what makes HasDesk false and lets the next Get(1) build
  // a new session.
  state.retired.push_back(std::move(state.current));
  return S_OK;
}
