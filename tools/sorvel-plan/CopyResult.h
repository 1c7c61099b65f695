// The copy's result, worked out once from the plan: what each status means for the
// copied structure, the copy's tree, its bill of materials and the new names. Every
// writer of the result (the `result` and `summary` commands, the bill of materials, the
// JSON document, the written copy, the check) reads it from here.
//
// What a status means for the copy (docs/sorvel-plan.md, "The copy's result"):
// - duplicate (1): the use points at a new reference, made once per duplicated
//   reference however many places use it, with a new id and name; what it holds is
//   decided by the statuses of its own uses;
// - reuse (2), reused in place (4): the use points at the original reference, which
//   keeps what it holds as it is: the uses below it are not copied, and their statuses
//   change nothing (the check says when one of them is excluded or duplicated);
// - exclude (3): the use is left out, with everything below it;
// - unset (-1), none (0): undecided: the use points at the original, as a reuse would,
//   and the check names it;
// - a replaced use (`replace`) points at the replacing reference as the copy has it: its
//   new reference when the copy duplicates it, else the original.
// The walk follows the structure the file built (CopySession::ChildrenOf), from the
// plan's copy roots; folders are components like any other.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CopySession.h"
#include "NamingScheme.h"

namespace plan {

// An exclusion command (set or force with exclude): its target, its text, and the
// components whose status it changed to exclude.
struct Exclusion {
  const standin::Object* target = nullptr;
  std::string text;
  std::vector<const standin::Object*> excluded;
};

// What the commands `naming`, `rename` and `replace` set for the copy, and what the
// exclusions left out, for the check.
struct CopyEdits {
  NamingScheme naming;
  std::vector<Exclusion> exclusions;
  std::map<const standin::Object*, std::string> renames;                 // reference -> new name
  std::map<const standin::Object*, const standin::Object*> replacements;  // instance -> reference
};

enum class CopyAction { Duplicate, Reuse, Exclude, Replace, Undecided };

// The word of an action in the result, the bill of materials and the JSON document.
const char* ActionWord(CopyAction action);

// One reference of the copy: a row of the bill of materials.
struct BomRow {
  const standin::Object* original = nullptr;  // the reference of the loaded structure
  CopyAction action = CopyAction::Reuse;      // Duplicate: a new reference
  std::string newId, newName;                 // for a new reference; else the original's
  bool renamed = false;                       // the name is the rename's, not the scheme's
  int copyQuantity = 0;                       // its places in the copy
  int originalQuantity = 0;                   // the original's places in the plan
  int uses = 0;                               // the uses (instances, roots) that point at it
};

// One place of the copy's tree.
struct CopyNode {
  const standin::Object* holder = nullptr;    // the use: an instance, or a root reference
  const standin::Object* original = nullptr;  // the reference the use has in the loaded structure
  CopyAction action = CopyAction::Reuse;
  short status = -1;
  int row = -1;     // the bill of materials' row it points at; -1 for an excluded use
  int parent = -1;  // node index; -1 for a copy root
  int depth = 0;
};

// A problem the check finds: the component it is about, and what to change.
struct CopyProblem {
  std::string kind;  // "undecided", "name clash", "empty name", "cycle", "held by a reuse", "reach", ...
  const standin::Object* component = nullptr;
  std::string text;  // the whole sentence, with what to change
};

class CopyResult {
 public:
  CopyResult(const CopySession& session, const CopyEdits& edits);

  const std::vector<CopyNode>& Nodes() const { return nodes_; }
  const std::vector<BomRow>& Rows() const { return rows_; }
  const std::vector<CopyProblem>& Problems() const { return problems_; }
  const CopyEdits& Edits() const { return edits_; }
  // The row of a new reference of the copy, or -1.
  int NewRowOf(const standin::Object* reference) const;

  // The counts of the summary.
  int Creates() const;
  int Reuses() const;
  int ReuseUses() const;
  int LeavesOut() const;
  int Undecided() const;
  int Replaced() const;

 private:
  void Walk(const standin::Object* holder, const standin::Object* reference, int parent, int depth,
            std::vector<const standin::Object*>& path);
  int RowFor(const standin::Object* reference, CopyAction action);
  void Name();
  void CheckHeldByReuse(const standin::Object* reused, const standin::Object* reference,
                        std::unordered_set<const standin::Object*>& seen);

  const CopySession& session_;
  const CopyEdits& edits_;
  std::vector<CopyNode> nodes_;
  std::vector<BomRow> rows_;
  // Rows by (reference, duplicate or reuse): a new part's row and the original's. Looked up
  // only, never walked, so hashed.
  struct RowKeyHash {
    std::size_t operator()(const std::pair<const standin::Object*, CopyAction>& key) const {
      return std::hash<const void*>()(key.first) * 31 + static_cast<std::size_t>(key.second);
    }
  };
  std::unordered_map<std::pair<const standin::Object*, CopyAction>, int, RowKeyHash> rowOf_;
  std::vector<CopyProblem> problems_;
  std::unordered_map<const standin::Object*, int> originalPlaces_;
  bool truncated_ = false;
};

// The reference a use points at in the loaded structure: an instance's reference, or
// a root reference itself.
const standin::Object* ReferenceOfUse(const CopySession& session, const standin::Object* use);

// The largest copy tree worked out: a replacement can make the copy larger than the plan.
constexpr std::size_t kMaxCopyPlaces = 2000000;

}  // namespace plan
