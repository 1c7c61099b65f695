// Why a component holds its status: the changes the commands made, each with every
// earlier change of its command one relation away that could have caused it, and the
// shortest chain from the command down to a change over those causes.
//
// The record is the tool's own. The stand-in only reports its writes (who was written,
// with what, the value before, and when: standin::AddWriteObserver) and the bulk passes'
// rows (each GetComponentForStatus call: AddStatusComponentObserver); the causes are
// worked out here from those changes and the structure as the file built it, never
// from the copy rules:
// - A command's changes fall into segments: the command itself, then, in a bulk pass,
//   one per row, begun by each GetComponentForStatus call (the row's component is the
//   component it gives). A segment's origin (the command's target, or the row's
//   component) counts as changed before its first change.
// - Only changes are kept: a write that stored the value already stored is no change and
//   causes nothing.
// - A change of E may follow from an earlier change of its segment (or the origin) on a
//   component C one relation away from E:
//     Use    E and C are uses of one reference (an instance, a representation instance
//            or an occurrence counts as its reference; a reference as itself), C not E;
//     Child  E's father reference (an instance's aggregating reference, an occurrence's
//            father occurrence's reference) is C's reference;
//     Father C's father reference is E's reference;
//     Representation  Child or Father where the child is a representation instance of a
//            mandatory or once-instantiable reference (one that goes with its father).
//   The origin's own change follows from the command (Command), or the row (Row); so
//   does a change one relation away from nothing changed before it in its segment (it
//   was reached through writes that changed nothing).
// - A change's chain is a shortest one over those causes, counted in lines (the origin's
//   line when the origin did not change itself, then one line per change). Ties go to the
//   component's own path (see Step), then to the earliest change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CopySession.h"
#include "StandinDesk.h"

namespace plan {

enum class CauseRelation : unsigned char { Command, Row, Use, Father, Child, Representation };

// A cause that is no change: the segment's origin.
inline constexpr int kOriginCause = -1;

// One status change: a write that changed the stored value.
struct StatusChange {
  const standin::Object* component = nullptr;
  short value = 0;
  std::optional<short> before;
  int segment = -1;
  int lines = 0;                // the lines of its shortest chain
  int cause = kOriginCause;     // the earliest cause on a shortest chain
  CauseRelation relation = CauseRelation::Command;
  bool through = false;         // follows from the origin through writes that changed nothing
  // The kept causes, as the heads of linked lists of the segment's earlier changes: of
  // uses of its reference, of uses of its father reference, of components lying in its
  // reference (each -1 for none), and the links of the lists it is on itself.
  int useHead = -1, childHead = -1, fatherHead = -1;
  int nextUse = -1, nextLying = -1;
  int previousOfComponent = -1;  // its component's change before it, in any command
};

struct CauseSegment {
  int command = -1;
  const standin::Object* origin = nullptr;  // null: a bulk pass before its first row
  bool row = false;
  int firstChange = 0;
};

struct CauseCommandRecord {
  const standin::Object* target = nullptr;
  std::string text;
  int firstChange = 0;
};

// A cause of a change as a chain or a change line shows it.
struct Cause {
  int change = kOriginCause;                 // the change it follows from, or the origin
  const standin::Object* component = nullptr;  // that change's component, or the origin
  CauseRelation relation = CauseRelation::Command;
  bool through = false;
};

class CauseRecord {
 public:
  explicit CauseRecord(CopySession& session);
  ~CauseRecord();
  CauseRecord(const CauseRecord&) = delete;
  CauseRecord& operator=(const CauseRecord&) = delete;

  // Opens a command: the changes from now on are its own, until the next one. Gives
  // its index.
  int BeginCommand(const standin::Object* target, std::string text);
  // Stops recording until the next command.
  void EndCommand();
  // Everything recorded from the mark on is dropped (a trial run that was undone).
  struct Mark {
    std::size_t changes = 0, segments = 0, commands = 0;
  };
  Mark Here() const { return {changes_.size(), segments_.size(), commands_.size()}; }
  void DropFrom(const Mark& mark);

  const std::vector<StatusChange>& Changes() const { return changes_; }
  const std::vector<CauseSegment>& Segments() const { return segments_; }
  const std::vector<CauseCommandRecord>& Commands() const { return commands_; }
  // The component's last change, or -1.
  int LastChangeOf(const standin::Object* component) const;

  // The cause a change shows: the first step of its chain explained at `element` (a plan
  // element that shows the change's component; -1: its first one).
  Cause CauseOf(int change, int element = -1) const;
  // Every kept cause of a change, each component once (its latest change before it),
  // the origin included where it is one relation away; at most `limit` of them, with
  // `more` (when given) set when there are more: a part used thousands of times has a
  // cause in every earlier change of its other uses.
  std::vector<Cause> CausesOf(int change, std::size_t limit = static_cast<std::size_t>(-1),
                              bool* more = nullptr) const;
  // The chain from the origin down to the change, explained at `element` as above: the
  // changes, each with its cause (the first one's is the origin), and the elements of
  // the path where they stand on it (-1 elsewhere).
  struct Link {
    int change;
    Cause cause;
    int element;
  };
  std::vector<Link> Chain(int change, int element = -1) const;

 private:
  struct Best;
  struct PathIndex;
  void Written(const standin::ObservedWrite& write);
  void BeginSegment(const standin::Object* origin, bool row);
  Best* UseBest(const standin::Object* group);
  Best* LyingBest(const standin::Object* group);
  Cause Step(int change, const PathIndex* path) const;

  CopySession& session_;
  int statusName_ = -1;
  int writeObserver_ = -1, rowObserver_ = -1;
  bool open_ = false;
  std::vector<StatusChange> changes_;
  std::vector<CauseSegment> segments_;
  std::vector<CauseCommandRecord> commands_;
  std::vector<int> lastChange_;  // by object id
  // The current segment's state, by object id, reset for what the segment touched only.
  // An entry of an earlier segment (another serial) reads as empty: nothing is cleared.
  std::vector<Best> useBest_, lyingBest_;
  int serial_ = 0;
};

// Causes are recorded from now on (the session must have a desk); the session owns the
// record.
void RecordCauses(CopySession& session);
// The record, or null when causes are not recorded.
CauseRecord* Causes(CopySession& session);
const CauseRecord* Causes(const CopySession& session);

// One line of a chain: the component, the value it was given, its cause and where it
// stands (a plan element on the path asked, or -1).
struct WhyLink {
  const standin::Object* component = nullptr;
  short value = 0;
  Cause cause;
  int element = -1;
};

struct WhyChain {
  std::optional<std::string> command;  // none: no recorded command changed it
  std::vector<WhyLink> links;          // from the command down to the component
  // The origin's line, shown when the chain does not start with the origin's own change.
  const standin::Object* origin = nullptr;
  bool row = false;
  bool originLine = false;
  int originElement = -1;  // where the origin stands on the path asked, or -1
};

// The chain of the last change of `component`, explained at `element` (-1: its first
// place).
WhyChain ExplainStatus(const CopySession& session, const standin::Object* component, int element = -1);

// The short form of how a change of `component` follows from its cause, such as "father
// of Fork" or "another use of Left arm"; "the command" for the command's own target.
std::string CauseText(const CopySession& session, const standin::Object* component, const Cause& cause);
// Whether a cause is the command's own target (a cause that names nothing else).
bool IsCommandTarget(const standin::Object* component, const Cause& cause);
// The word that names a relation in the JSON document ("use", "father", ...).
const char* RelationName(CauseRelation relation);

// The chain as text: a head line naming the component (at `element`), its status and
// the command, then one line per link.
std::vector<std::string> WhyLines(const CopySession& session, const standin::Object* component, int element = -1);
std::vector<std::string> WhyLines(const CopySession& session, const standin::Object* component, int element,
                                  const WhyChain& chain);

// Where a component is: its path in the plan at `element` (its first place for -1;
// with its id when the path names another component too), else its label and what it
// is ("Arm (reference)", "Top (occurrence)").
std::string PlaceOf(const CopySession& session, const standin::Object* object, int element = -1);

// The plan element at an alias path, or the first place of a component named by id;
// -1 when none shows it.
int ElementNamed(const CopySession& session, const standin::Object* object, const std::string& name);

// The note after set and force when their changes reach components outside the
// sub-structure of the component named (the elements at or below its places; for a
// duplicate, also the fathers of its places up to the roots, which every duplicate
// takes): one line
// naming how the changes left it (by the first step of each one's chain onto a component
// outside: another use of a part, a father, ...), and the components outside, in plan
// order. No text when every change lies inside.
struct ReachNote {
  std::string text;
  std::vector<const standin::Object*> outside;
};
// `named`: the target as the command names it.
ReachNote NoteReach(const CopySession& session, const CauseRecord& record, const standin::Object* target,
                    const std::string& named, short status, const std::vector<const standin::Object*>& changed);

}  // namespace plan
