// The stand-in's desk session and current operation; the model is described in
// StandinDesk.h.
#include "StandinDesk.h"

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

// Keys compare the component's address, so two objects with equal contents keep separate
// attributes.
struct AttributeKey {
  const Object* component;
  int name;
  bool operator==(const AttributeKey& other) const { return component == other.component && name == other.name; }
};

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
  // Null means that nothing is stored, which differs from a stored 0. The pointer leads into the
  // table itself, so use it before the next Set, which may move or overwrite the value.
  const short* Find(const Object* component, int name) const {
    const int column = ColumnOf(name);
    if (column < 0) {
      auto it = sparse_.find(AttributeKey{component, name});
      return it == sparse_.end() ? nullptr : &it->second;
    }
    const std::size_t id = static_cast<std::size_t>(component->Id());
    const Column& c = columns_[static_cast<std::size_t>(column)];
    // A column is only as long as the ids stored in it required, so an id past its end simply has
    // no value under this name.
    return id < c.present.size() && c.present[id] ? &c.values[id] : nullptr;
  }
  void Set(const Object* component, int name, short value) {
    int column = ColumnOf(name);
    // The first four distinct names stored claim the columns. A claimed column is released only by
    // Clear, so a name that once went to the map never gains a column later, and its values are
    // never split between the two places.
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
    if (id >= c.present.size()) {
      // Growing by half as much again keeps rising ids from resizing at each store: id 100 makes
      // 151 entries. Both vectors must keep the same length, since Find checks the id against the
      // length of present alone before it reads values.
      c.present.resize(id + 1 + id / 2, false);
      c.values.resize(c.present.size(), 0);
    }
    c.present[id] = true;
    c.values[id] = value;
  }
  void Clear() {
    // The columns and their count are reset together; otherwise a reused column would still show
    // the old name's values as present.
    columns_ = {};
    columnCount_ = 0;
    sparse_.clear();
  }

 private:
  static constexpr int kColumns = 4;
  struct Column {
    int name = -1;
    std::vector<bool> present;
    std::vector<short> values;
  };
  int ColumnOf(int name) const {
    for (int i = 0; i < columnCount_; ++i)
      if (columns_[static_cast<std::size_t>(i)].name == name) return i;
    return -1;
  }
  std::array<Column, kColumns> columns_;
  int columnCount_ = 0;
  std::unordered_map<AttributeKey, short, AttributeKeyHash> sparse_;
};

// The causes of writes while a tool records them: for the current segment, the most
// recent write (and the most recent on another component) per reference and per father
// reference, so that each write finds its cause in constant time, however many uses a
// reference has.
class CauseRecorder {
 public:
  static constexpr int kNone = -2;   // no write
  static constexpr int kOrigin = -1; // the segment's origin

  // The caller passes the number of writes logged so far as firstWrite, which is the index the
  // command's next write will get. The index returned is the one Add puts into
  // WriteCause::command.
  int BeginCommand(Object* target, std::string text, std::size_t firstWrite) {
    commands_.push_back(CauseCommand{target, std::move(text), firstWrite});
    BeginSegment(target, CauseRelation::Command);
    return static_cast<int>(commands_.size()) - 1;
  }
  void BeginRow(Object* row) {
    // A row given before any command opens no segment, because Add attributes no write until there
    // is a command.
    if (!commands_.empty()) BeginSegment(row, CauseRelation::Row);
  }
  // The cause of the write at `index` on `component`; `componentOf` gives the component
  // of an earlier write.
  template <class ComponentOf>
  WriteCause Add(Object* component, int index, ComponentOf componentOf) {
    WriteCause cause;
    cause.command = static_cast<int>(commands_.size()) - 1;
    // Writes made before the first command keep the default cause and are not noted, so no later
    // write can be traced to them.
    if (cause.command < 0) return cause;
    // The origin has a negative index and no entry in the caller's log, so it must be resolved
    // here and never passed to componentOf.
    auto of = [&](int write) { return write == kOrigin ? origin_ : componentOf(write); };
    cause.write = kNone;
    auto consider = [&](const Last* last, CauseRelation relation, bool first = false) {
      if (!last) return;
      const int write = first ? last->First(component, of) : last->Other(component, of);
      // A candidate replaces the current one only when it is strictly later, so on a tie the
      // relation considered first stands. The origin, at -1, loses to any real write. For example,
      // Use finding write 3 and Child finding write 5 gives 5 as Child; a Father candidate of 4
      // then changes nothing.
      if (write == kNone || (cause.write != kNone && write <= cause.write)) return;
      cause.write = write;
      cause.relation = relation;
    };
    // The lookup has three steps: uses of the same reference, then writes on uses of the father's
    // reference, then writes on components lying in this component's own reference. The first step
    // takes the earliest write on another component, the other two the latest.
    consider(Find(byGroup_, GroupOf(component)), CauseRelation::Use, true);
    if (const Object* father = FatherGroupOf(component))
      consider(Find(byGroup_, father), Follows(component) ? CauseRelation::Representation : CauseRelation::Child);
    // Remembers the choice so far, so that the test below can tell whether the Father candidate
    // won. Only then is the cause the child of the pair, and only then may its being a following
    // representation change the relation.
    const int before = cause.write;
    consider(Find(byFather_, GroupOf(component)), CauseRelation::Father);
    if (cause.write != before && Follows(of(cause.write))) cause.relation = CauseRelation::Representation;
    // Nothing adjacent was written, which is also the case for the origin's own first write when
    // it opens the segment, since the lookups skip the component itself. The relation then tells
    // how the segment was begun.
    if (cause.write == kNone) {
      cause.write = kOrigin;
      cause.relation = segmentRelation_;
    }
    // The component is resolved while the index may still be the origin's. With a null origin,
    // from stays null.
    cause.from = of(cause.write);
    // The origin stands for its own first write once it has one.
    if (cause.write == kOrigin && originWrite_ != kNone) cause.write = originWrite_;
    // Done after the substitution above; the other way round, the origin's first write would name
    // itself as its own cause.
    if (component == origin_ && originWrite_ == kNone) originWrite_ = index;
    // Noted last, so that the lookups above saw earlier writes only.
    Note(component, index, of);
    return cause;
  }
  const std::vector<CauseCommand>& Commands() const { return commands_; }

 private:
  // The first and the last write in a group, each with the next one on another
  // component, so that a write never finds itself.
  struct Last {
    // Take write 0 on A, then 1 and 2 on B: first is 0, firstOther 1, last 2 and other 0. First
    // asked for A gives 1, and Other asked for B gives 0, so four indices are enough to answer for
    // any component without a scan.
    int first = kNone;
    int firstOther = kNone;
    int last = kNone;
    int other = kNone;
    template <class Of>
    int First(const Object* component, Of of) const {
      if (first == kNone) return kNone;
      return of(first) != component ? first : firstOther;
    }
    template <class Of>
    int Other(const Object* component, Of of) const {
      if (last == kNone) return kNone;
      return of(last) != component ? last : other;
    }
    template <class Of>
    void Add(const Object* component, int write, Of of) {
      if (first == kNone) first = write;
      else if (firstOther == kNone && of(first) != component) firstOther = write;
      // This must read the old last before the next line replaces it. While the same component is
      // written again and again, other keeps pointing at the latest write on a different one.
      if (last != kNone && of(last) != component) other = last;
      last = write;
    }
  };
  using Groups = std::unordered_map<const Object*, Last>;

  static const Last* Find(const Groups& groups, const Object* key) {
    // Add passes a null key when a component has no father group, and groups are never stored
    // under null.
    if (!key) return nullptr;
    auto it = groups.find(key);
    return it == groups.end() ? nullptr : &it->second;
  }
  // The reference a component is a use of; a reference is its own.
  static const Object* GroupOf(const Object* component) {
    // An instance or occurrence without a reference forms a group of its own, so the result is
    // never null for a valid component.
    switch (component->Kind()) {
      case ObjectKind::Instance:
      case ObjectKind::RepInstance:
      case ObjectKind::Occurrence: return component->reference ? component->reference : component;
      default: return component;
    }
  }
  // The reference a component lies in: an instance's aggregating reference, an
  // occurrence's father occurrence's reference; none for anything else.
  static const Object* FatherGroupOf(const Object* component) {
    switch (component->Kind()) {
      case ObjectKind::Instance:
      case ObjectKind::RepInstance: return component->FatherReference();
      case ObjectKind::Occurrence:
        // Goes up through the father occurrence rather than the occurrence's own reference, so an
        // occurrence is matched with writes on any use of its father's reference.
        return component->fatherOccurrence ? GroupOf(component->fatherOccurrence) : nullptr;
      default: return nullptr;
    }
  }
  // A representation instance of a reference that goes with its father.
  static bool Follows(const Object* component) {
    // Null is accepted because Add may ask about a segment's missing origin. The enumerators serve
    // as bit positions in flagBits, and either of the two bits is enough.
    if (!component || component->Kind() != ObjectKind::RepInstance || !component->reference) return false;
    const unsigned bits = component->reference->flagBits;
    return ((bits >> static_cast<unsigned>(TypeFlag::Mandatory)) & 1u) != 0 ||
           ((bits >> static_cast<unsigned>(TypeFlag::OnceInstanciable)) & 1u) != 0;
  }
  template <class Of>
  void Note(Object* component, int write, Of of) {
    // One write is filed twice: under its own reference, where uses and children look for it, and
    // under its father's reference, where the father looks for it.
    byGroup_[GroupOf(component)].Add(component, write, of);
    if (const Object* father = FatherGroupOf(component)) byFather_[father].Add(component, write, of);
  }
  // Clearing both maps cuts the new segment off from earlier writes, so a cause never reaches
  // across rows or commands. A non-null origin is then noted at kOrigin, which lets the first real
  // writes find it through the same lookups as any other write.
  void BeginSegment(Object* origin, CauseRelation relation) {
    origin_ = origin;
    originWrite_ = kNone;
    segmentRelation_ = relation;
    byGroup_.clear();
    byFather_.clear();
    if (origin) Note(origin, kOrigin, [origin](int) { return origin; });
  }

  std::vector<CauseCommand> commands_;
  Object* origin_ = nullptr;
  int originWrite_ = kNone;  // the origin's first write in the segment
  CauseRelation segmentRelation_ = CauseRelation::Command;
  Groups byGroup_;   // by the reference a write's component is a use of
  Groups byFather_;  // by the reference a write's component lies in
};

class Session final : public TOVPLMDeskSession {
 public:
  // The session keeps plain pointers to the objects it asks the world for and does not delete
  // them.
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
    // The root and operation pointers are left set, since the flag makes the session's own methods
    // refuse. Calls on the old operation object are stopped elsewhere, by SessionOfOperation,
    // because this session is no longer the world's current one.
    alive = false;
    attached.clear();
    modelChildren.clear();
    pprChildren.clear();
    attributes.Clear();
    writes.clear();
    writesShown.clear();
    causes.reset();
    writeCauses.clear();
    causeName = -1;
    observer = nullptr;
    operationAttributes.clear();
    rows.clear();
    defaultRows.reset();
    forStatus.clear();
  }

  HRESULT AttachData(TOVListPtrTOVIPLMComponent& components) override {
    // The fault is asked for before the alive test, here and in the methods below, so a planned
    // fault decides the answer even on an ended session.
    if (const Fault* fault = world.Enter("AttachData", nullptr)) return fault->result;
    if (!alive) return E_FAIL;
    std::string names;
    // The platform list counts from 1 to Size() inclusive.
    for (int i = 1; i <= components.Size(); ++i) {
      Object* component = components[i] ? Object::From(components[i]) : nullptr;
      if (!component) continue;
      // There is no check for duplicates: a component attached twice is listed twice by
      // ListOperationComponents.
      attached.push_back(component);
      if (!names.empty()) names += ",";
      names += component->DebugName();
    }
    world.Record("AttachData", names);
    return S_OK;
  }

  HRESULT GetPLMDeskRoot(TOVIPLMComponent*& out) override {
    if (const Fault* fault = world.Enter("GetPLMDeskRoot", nullptr)) return GivePointer(*fault, out);
    // The out pointer is cleared before the alive test, so a caller that gets E_FAIL is not left
    // with an old value.
    out = nullptr;
    if (!alive) return E_FAIL;
    World::Give(root);
    out = root;
    return S_OK;
  }

  HRESULT GetCurrentPLMOperation(TOVIPLMOperation*& out) override {
    if (const Fault* fault = world.Enter("GetCurrentPLMOperation", nullptr)) return GivePointer(*fault, out);
    out = nullptr;
    if (!alive) return E_FAIL;
    // Success with a null operation is a valid answer, so callers must test the pointer as well as
    // the code.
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
  // Holds the spelled-out form of the first writesShown.size() entries of writes, so both vectors
  // must be cleared together, as Retire does.
  std::vector<AttributeWrite> writesShown;
  // While causes are recorded: the recorder, and one cause per write.
  std::unique_ptr<CauseRecorder> causes;
  std::vector<WriteCause> writeCauses;
  int causeName = -1;  // the interned name whose writes are recorded
  std::function<void(bool)> observer;
  std::unordered_map<int, short> operationAttributes;
  std::map<short, std::vector<OperationRow>> rows;
  std::optional<std::vector<OperationRow>> defaultRows;
  // A mapping to null is an answer in itself and differs from having no entry, which gives back
  // the listed component.
  std::unordered_map<const Object*, Object*> forStatus;

 private:
  HRESULT RecordChild(const char* operationName, TOVIPLMComponent* component,
                      std::unordered_set<const Object*>& records) {
    Object* object = component ? Object::From(component) : nullptr;
    // A null component is still reported to the world, as a null object, before it is refused.
    if (const Fault* fault = world.Enter(operationName, object)) return fault->result;
    if (!alive || !object) return E_FAIL;
    // Setting the same component again leaves the set as it was, but the call is recorded once
    // more.
    records.insert(object);
    world.Record(operationName, object->DebugName());
    return S_OK;
  }

  HRESULT IsChild(const char* operationName, TOVIPLMComponent* component,
                  const std::unordered_set<const Object*>& records, unsigned char& isChild) {
    Object* object = component ? Object::From(component) : nullptr;
    if (const Fault* fault = world.Enter(operationName, object)) return fault->result;
    if (!alive || !object) return E_FAIL;
    // The flag is never written as 0, so the caller must clear it beforehand to read a "no" from
    // it.
    if (records.count(object)) isChild = 1;
    return S_OK;
  }
};

// The current session of a world, and the sessions ended before it (kept so that a
// pointer held across Destroy never dangles).
struct DeskState : World::Extension {
  std::unique_ptr<Session> current;
  std::vector<std::unique_ptr<Session>> retired;
};

Session* Current(World& world) { return world.Ext<DeskState>().current.get(); }

Session& Require(World& world) {
  Session* session = Current(world);
  if (!session) throw std::logic_error("standin: there is no desk session (OpenDesk or TOVPLMDeskSession::Get(1))");
  return *session;
}

Session& Open(World& world) {
  DeskState& state = world.Ext<DeskState>();
  // Opening is idempotent: an existing session is given back with all it holds, and a new one is
  // made only at first use or after Destroy has emptied current.
  if (!state.current) state.current = std::make_unique<Session>(world);
  return *state.current;
}

// The live session whose operation `operation` is, or null for an operation that is
// no longer current.
Session* SessionOfOperation(Object* operation) {
  // The operation leads to its world, and the world to its current session. After Destroy and a
  // new Get(1), the session found has another operation, so the old object gets null here and its
  // methods fail.
  Session* session = Current(operation->world);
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

std::optional<short> StoredAttribute(World& world, const Object* component, const std::string& name) {
  Session& session = Require(world);
  const short* value = session.attributes.Find(component, world.InternFrequent(name));
  if (!value) return std::nullopt;
  return *value;
}

void StoreAttribute(World& world, Object* component, const std::string& name, short value) {
  // Goes straight to the table, past the write log, the causes and the observer. It still counts
  // as the stored value: after a fixture stores 2, a SetComponentAttribute of 2 is reported as
  // unchanged.
  Require(world).attributes.Set(component, world.InternFrequent(name), value);
}

const std::vector<AttributeWrite>& AttributeWrites(World& world) {
  Session& session = Require(world);
  // Resumes where the last call stopped: with 5 writes and 3 already shown, entries 3 and 4 are
  // spelled out. The vector returned is the session's own, so a later call may extend it and move
  // its elements.
  for (std::size_t i = session.writesShown.size(); i < session.writes.size(); ++i) {
    const Session::Write& write = session.writes[i];
    session.writesShown.push_back(AttributeWrite{write.component, world.NameOf(write.name), write.value});
  }
  return session.writesShown;
}

void SetOperationAttribute(World& world, const std::string& name, short value) {
  Require(world).operationAttributes[world.InternFrequent(name)] = value;
}

void RecordWriteCauses(World& world, const std::string& name) {
  Session& session = Require(world);
  if (name.empty()) {
    session.causes.reset();
    return;
  }
  session.causeName = world.InternFrequent(name);
  // An existing recorder is kept, so changing the name during recording keeps the commands and the
  // current segment.
  if (!session.causes) session.causes = std::make_unique<CauseRecorder>();
}

bool RecordsWriteCauses(World& world) { return Require(world).causes != nullptr; }

int BeginCauseCommand(World& world, Object* target, std::string text) {
  Session& session = Require(world);
  if (!session.causes) throw std::logic_error("standin: write causes are not recorded (RecordWriteCauses)");
  // The causes' log, not the log of all writes, gives the first index, because
  // CauseCommand::firstWrite refers to WriteCauses.
  return session.causes->BeginCommand(target, std::move(text), session.writeCauses.size());
}

const std::vector<WriteCause>& WriteCauses(World& world) { return Require(world).writeCauses; }

const std::vector<CauseCommand>& CauseCommands(World& world) {
  // Gives the reference returned something lasting to refer to when there is no recorder.
  static const std::vector<CauseCommand> none;
  Session& session = Require(world);
  return session.causes ? session.causes->Commands() : none;
}

void ObserveWrites(World& world, std::function<void(bool changed)> observer) {
  Require(world).observer = std::move(observer);
}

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
  if (const Fault* fault = world.Enter("GetComponentAttribute", target)) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session || !target) return E_FAIL;
  // With nothing stored, value is left as the caller set it and the call still succeeds, so S_OK
  // alone does not show that the attribute exists.
  if (const short* stored = session->attributes.Find(target, world.InternFrequent(name.str()))) value = *stored;
  return S_OK;
}

HRESULT Object::GetOperationAttribute(const TOVString& name, short& value) {
  if (const Fault* fault = world.EnterByName("GetOperationAttribute", name.str())) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session) return E_FAIL;
  auto it = session->operationAttributes.find(world.InternFrequent(name.str()));
  if (it != session->operationAttributes.end()) value = it->second;
  return S_OK;
}

HRESULT Object::SetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short value) {
  Object* target = component ? From(component) : nullptr;
  if (const Fault* fault = world.Enter("SetComponentAttribute", target)) return fault->result;
  Session* session = SessionOfOperation(this);
  if (!session || !target) return E_FAIL;
  const int nameId = world.InternFrequent(name.str());
  bool changed = true;
  // The old value is looked up only when someone will use the answer, and it must be read before
  // Set below overwrites it.
  if (session->observer || session->causes) {
    const short* before = session->attributes.Find(target, nameId);
    changed = !before || *before != value;
  }
  session->attributes.Set(target, nameId, value);
  if (session->causes && nameId == session->causeName) {
    std::vector<WriteCause>& causes = session->writeCauses;
    const int index = static_cast<int>(causes.size());
    // Add runs before the entry is appended, so index is not yet valid in the log and the lambda
    // is asked about earlier writes only. It reads the component set on the next line, which later
    // calls depend on.
    causes.push_back(session->causes->Add(target, index, [&causes](int write) { return causes[write].component; }));
    causes.back().component = target;
    causes.back().value = value;
    causes.back().changed = changed;
  }
  session->writes.push_back(Session::Write{target, nameId, value});
  // Called last, so that the observer finds the stored value and both logs already up to date.
  if (session->observer) session->observer(changed);
  return S_OK;
}

HRESULT Object::ListOperationComponents(TOVListPtrTOVIPLMComponent& first, TOVListPtrTOVIPLMComponent& second,
                                        short selector) {
  if (const Fault* fault = world.Enter("ListOperationComponents", this)) {
    // A faulted listing can still hand out entries along with its code. Null entries are appended
    // as well, which keeps the two lists equal in length.
    for (Object* entry : fault->gives) {
      if (entry) World::Give(entry);
      first.Append(entry);
      second.Append(nullptr);
    }
    return fault->result;
  }
  Session* session = SessionOfOperation(this);
  if (!session) return E_FAIL;
  world.Record("ListOperationComponents", std::to_string(selector));
  auto append = [](TOVListPtrTOVIPLMComponent& list, Object* entry) {
    if (entry) World::Give(entry);
    list.Append(entry);
  };
  auto fixtureRows = session->rows.find(selector);
  // Rows set for the selector come first, then the default rows, then the attached components. An
  // empty vector set for a selector counts as its answer: it gives no rows and does not fall
  // through to the defaults.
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

TOVIPLMComponent* Object::GetComponentForStatus(TOVIPLMComponent* listed) {
  Object* entry = listed ? From(listed) : nullptr;
  // A faulted call returns before BeginRow, so writes that follow it stay in the segment already
  // open.
  if (const Fault* fault = world.Enter("GetComponentForStatus", entry))
    return fault->gives.empty() ? nullptr : fault->gives.front();
  Session* session = SessionOfOperation(this);
  if (!session || !entry) return nullptr;
  auto mapped = session->forStatus.find(entry);
  TOVIPLMComponent* component = listed;
  if (mapped != session->forStatus.end()) component = mapped->second;
  // The row begins on the mapped component, not the listed one. If that is null, the segment has
  // no origin, and a write with nothing adjacent gets relation Row with a null from. The pointer
  // is returned without World::Give, unlike the listing's entries.
  if (session->causes) session->causes->BeginRow(component ? From(component) : nullptr);
  return component;
}

}  // namespace standin

// ---- The static services ----------------------------------------------------------------

TOVPLMDeskSession* TOVPLMDeskSession::Get(int create) {
  standin::World* world = standin::World::Current();
  if (!world) return nullptr;
  // Any fault planned for this name gives null, whatever its result code, and leaves the world's
  // session as it was.
  if (world->Enter("TOVPLMDeskSession::Get", nullptr)) return nullptr;
  if (create != 0) return &standin::Open(*world);
  return standin::Current(*world);
}

HRESULT TOVPLMDeskSession::Destroy() {
  standin::World* world = standin::World::Current();
  if (!world) return S_FALSE;
  if (const standin::Fault* fault = world->Enter("TOVPLMDeskSession::Destroy", nullptr)) return fault->result;
  standin::DeskState& state = world->Ext<standin::DeskState>();
  world->Record("TOVPLMDeskSession::Destroy", state.current ? "session" : "none");
  if (!state.current) return S_FALSE;
  // Retire comes before the move, while current still owns the session. The move leaves current
  // null, so HasDesk turns false and the next Get with a non-zero argument builds a new session.
  state.current->Retire();
  state.retired.push_back(std::move(state.current));
  return S_OK;
}
