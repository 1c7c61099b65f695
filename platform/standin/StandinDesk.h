// The copy desk session and its current operation in the stand-in, and their setup API.
//
// The session:
// - One per world (the process singleton of the platform, while a world lives), kept
//   in the world's extension state. TOVPLMDeskSession::Get(0) gives it or null;
//   Get(1) (any non-zero value) creates it when there is none, with a current
//   operation. Get hands out no reference. Destroy ends it: its operation's attributes,
//   listing rows, category records and attached components go with it. A session
//   pointer kept across Destroy stays valid memory but answers E_FAIL to everything,
//   and so does the old operation object; the next Get(1) makes a new session with a
//   new desk root and a new operation.
// - The desk root is of the stand-in's making, new for each session: a product
//   reference "Copy Desk" of the knowledge type "OSKFLD_FolderRootReference" (a folder
//   root), aggregating one folder instance "Results" (type "OSKFLD_FolderInstance") of
//   the folder reference "Results" (type "OSKFLD_FolderReference"): the desk's result
//   folder. The desk root is made a root at once, so its root occurrence has one child
//   occurrence, aliased "Results". GetPLMDeskRoot gives the desk root reference.
// - AttachData appends the list's non-null entries to the session's attached
//   components (held by identity, not counted) and is recorded ("AttachData", the
//   aliases joined by ","). Destroy is recorded ("TOVPLMDeskSession::Destroy", with
//   "session" or "none").
// - Category records are by object identity: a component is a model (PPR) category
//   child when that very object was passed to SetModelCategoryChild
//   (SetPPRCategoryChild); an occurrence and its instance are different objects here.
//   Every Set call is recorded ("SetModelCategoryChild" / "SetPPRCategoryChild", the
//   alias). IsModelCategoryChild / IsPPRCategoryChild write 1 when recorded and leave
//   the flag untouched otherwise; both return S_OK for any component of the stand-in.
//
// The operation (a world object answering only TOVIPLMOperation, alias "Copy Operation"):
// - Attributes are stored per (object, name) for any component, by identity. A read of
//   nothing stored returns S_OK and leaves the caller's preset. Every
//   SetComponentAttribute call is also kept in order (AttributeWrites), so that a test
//   can tell a value rewritten from one left alone; fixture writes (StoreAttribute) are
//   not. Operation attributes are set only by fixtures (SetOperationAttribute).
// - Observers, for tools that follow what the library writes (progress displays, the
//   explanation of a plan): a write observer is called after every SetComponentAttribute
//   that stored a value, with who was written (the component), what (the interned
//   attribute name and the value, and the value stored before, if any) and when (its
//   index among the session's writes, as AttributeWrites lists them); a status-component
//   observer after every GetComponentForStatus call, with the entry asked about and the
//   component given (null for none). They only report: nothing is worked out or kept for
//   them. Without an observer a write costs one test more. Observers are called in the
//   order they were added, and may not add or remove observers while they run; each is
//   removed by the key its addition gave.
// - ListOperationComponents(first, second, selector) appends the rows of the selector,
//   one reference per non-null entry, and is recorded ("ListOperationComponents", the
//   selector). Rows a fixture set for a selector (SetOperationRows) are its whole answer,
//   nulls included. Without fixture rows: selector 1 (every component of the
//   operation) and selector 10 (the same listing, made after a bulk pass) give one row
//   per attached component, in attach order, as (component, null); every other
//   selector gives no row. Default rows (SetDefaultOperationRows) replace both: every
//   selector without rows of its own gives them. Every selector succeeds.
// - GetComponentForStatus(entry) maps a listed entry to the entry itself, borrowed; a
//   fixture can map an entry to another component or to null (SetComponentForStatus).
//
// Faults: Get and Destroy are faulted under "TOVPLMDeskSession::Get" and
// "TOVPLMDeskSession::Destroy" (a faulted Get gives null and creates nothing; a faulted
// Destroy answers the code and destroys nothing); AttachData, GetPLMDeskRoot and
// GetCurrentPLMOperation with a null object (World::Fail(op, nullptr, ...) or FailAll);
// the category operations, GetComponentAttribute, SetComponentAttribute and
// GetComponentForStatus by the component passed (a faulted GetComponentForStatus
// gives the fault's first object, borrowed); GetOperationAttribute by attribute name
// (FailByName); ListOperationComponents by the operation object (its entries go to the
// first list, with a null in the second for each, so that the lists stay parallel).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "StandinWorld.h"
#include "TOVDeskSession.h"

namespace standin {

struct OperationRow {
  Object* first = nullptr;
  Object* second = nullptr;
};

struct AttributeWrite {
  Object* component;
  std::string name;
  short value;
};

// One write, as a write observer sees it.
struct ObservedWrite {
  Object* component = nullptr;
  int name = -1;                // the attribute name, interned (World::NameOf spells it)
  short value = 0;              // the value written
  std::optional<short> before;  // the value stored before; none when nothing was
  std::size_t index = 0;        // its index among the session's writes
  bool Changed() const { return !before || *before != value; }
};

using WriteObserver = std::function<void(const ObservedWrite& write)>;
// (the entry asked about, the component given or null)
using StatusComponentObserver = std::function<void(Object* listed, Object* given)>;

// The session, made as Get(1) makes it but without counting a platform call.
TOVPLMDeskSession* OpenDesk(World& world);
bool HasDesk(World& world);

// Parts of the current session; each throws std::logic_error when there is none.
Object* DeskRoot(World& world);
Object* DeskRootOccurrence(World& world);
// The desk's result folder: the "Results" folder instance below the desk root.
Object* DeskResultFolder(World& world);
Object* DeskOperation(World& world);
// With `absent`, GetCurrentPLMOperation succeeds and gives no operation.
void SetCurrentOperationAbsent(World& world, bool absent = true);
const std::vector<Object*>& AttachedComponents(World& world);

// Category records, read and set without platform calls.
bool IsRecordedModelCategoryChild(World& world, const Object* component);
bool IsRecordedPPRCategoryChild(World& world, const Object* component);
void RecordModelCategoryChild(World& world, Object* component);
void RecordPPRCategoryChild(World& world, Object* component);

// The operation's store.
std::optional<short> StoredAttribute(World& world, const Object* component, const std::string& name);
void StoreAttribute(World& world, Object* component, const std::string& name, short value);
// Every SetComponentAttribute call of the session, in order. The log keeps name ids and
// spells the names out here: the vector is brought up to date by each call.
const std::vector<AttributeWrite>& AttributeWrites(World& world);
void SetOperationAttribute(World& world, const std::string& name, short value);
// Removes what the operation stores for (component, name), as if it had never been
// stored (a tool that undoes a trial run restores the store exactly with it).
void ForgetAttribute(World& world, Object* component, const std::string& name);
// Observers (see the header comment); each needs a session and gives or takes a key.
int AddWriteObserver(World& world, WriteObserver observer);
void RemoveWriteObserver(World& world, int key);
int AddStatusComponentObserver(World& world, StatusComponentObserver observer);
void RemoveStatusComponentObserver(World& world, int key);
void SetOperationRows(World& world, short selector, std::vector<OperationRow> rows);
// The rows of every selector that has none of its own, in place of the attached
// components (selectors 1 and 10) and of no row (the others).
void SetDefaultOperationRows(World& world, std::vector<OperationRow> rows);
void SetComponentForStatus(World& world, Object* listed, Object* target);

}  // namespace standin
