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
// - Causes of writes, for tools that explain a plan (off by default; while off nothing
//   is kept or looked up, and a write costs one test more). RecordWriteCauses(name)
//   turns them on for the current session, for the writes of one attribute name. A tool
//   then opens a command with BeginCauseCommand (its target, may be null, and its text);
//   every SetComponentAttribute call of that name after that is kept in WriteCauses,
//   with the component, the value and its cause (a log of its own, apart from
//   AttributeWrites, so that nothing is spelled out per write). The cause is found from
//   the writes actually made and the structure as it was built, never from the copy
//   rules:
//   * A command's writes fall into segments: the command itself, then, in a bulk pass,
//     one segment per row, begun by each GetComponentForStatus call (the row's
//     component is the component it gives). A segment's origin (the command's target,
//     or the row's component) counts as written just before its first write; a cause
//     found there names the origin's own first write once there is one.
//   * A write on component E follows from an earlier write of its segment (the origin
//     included) on another component C adjacent to E through one relation:
//       Use    E and C are uses of one reference: the same reference (an instance, a
//              representation instance or an occurrence counts as its reference), so
//              an instance and its reference, or two instances of one reference;
//       Child  E is a child of C: E's father reference (an instance's aggregating
//              reference; an occurrence's father occurrence's reference) is C's;
//       Father E is the father of C, the other way round;
//       Representation  Child or Father where the child is a representation instance
//              of a mandatory or once-instantiable reference (one that goes with its
//              father).
//     For Use, the write is the first of the segment on a use of that reference (the
//     use through which the change came to the reference: every use of a reference is
//     adjacent to every other, and the first keeps a chain as short as the path the
//     change took); for the others, the most recent one. Of the candidates, the most
//     recent write wins.
//   * A write adjacent to nothing written before in its segment follows from the
//     origin itself: relation Command (a command's segment) or Row (a row's).
//   ObserveWrites calls a function after every write (whether it changed the stored
//   value), for progress displays; nothing is called without one.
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

// How a status write follows from the one before it (see the header comment).
enum class CauseRelation : unsigned char { Command, Row, Use, Father, Child, Representation };

// One recorded write and the write it follows from.
struct WriteCause {
  Object* component = nullptr;  // the component written
  Object* from = nullptr;  // the cause's component, or the origin (null for a command without target)
  int command = -1;        // the BeginCauseCommand it belongs to; -1: written before the first
  int write = -1;          // the index in WriteCauses of the write it follows from; -1: the origin
  short value = 0;         // the value written
  CauseRelation relation = CauseRelation::Command;
  bool changed = false;    // the value stored before was another, or none
};

struct CauseCommand {
  Object* target = nullptr;
  std::string text;
  std::size_t firstWrite = 0;  // the index in WriteCauses of its first write
};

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
// Write causes (see the header comment); each needs a session.
// Records the writes of `name` from now on; an empty name stops (what is kept stays).
void RecordWriteCauses(World& world, const std::string& name);
bool RecordsWriteCauses(World& world);
// Opens a command: the writes from now on are its own. Gives its index.
int BeginCauseCommand(World& world, Object* target, std::string text);
// The recorded writes, in order.
const std::vector<WriteCause>& WriteCauses(World& world);
const std::vector<CauseCommand>& CauseCommands(World& world);
// Called after every SetComponentAttribute that stored a value; `changed` when the value
// stored before was another or none. An empty function stops it.
void ObserveWrites(World& world, std::function<void(bool changed)> observer);
void SetOperationRows(World& world, short selector, std::vector<OperationRow> rows);
// The rows of every selector that has none of its own, in place of the attached
// components (selectors 1 and 10) and of no row (the others).
void SetDefaultOperationRows(World& world, std::vector<OperationRow> rows);
void SetComponentForStatus(World& world, Object* listed, Object* target);

}  // namespace standin
