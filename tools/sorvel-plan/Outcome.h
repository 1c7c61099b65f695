// What one command of the runner did, as a plain record that sinks render: the text
// sink writes the lines the tool shows, the JSON sink the command's entry of the JSON
// document. The runner fills the record in and keeps what belongs to the session
// (failure counts, the exclusion record, cause records, trials); a sink only reads it.
//
// A sink renders straight after the run, before the next command: `show` and the copy's
// answers read the session as the command left it, and the changes' causes are looked up
// in the session's cause record, which the next command adds to (a why-not's trial
// records are dropped once its outcome is rendered).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Commands.h"
#include "CopyResult.h"
#include "NamingScheme.h"
#include "PlanState.h"
#include "TOVResult.h"
#include "Why.h"
#include "WhyNot.h"

namespace plan {

// One plan element's holder whose status the command changed.
struct OutcomeChange {
  const standin::Object* holder = nullptr;
  short before = 0;
  short after = 0;
  int change = -1;  // its last change of the command in the cause record; -1: causes not recorded
};

// The answers of the commands that answer something, by kind.
// roots, instances, occurrences: the entries of the list (an entry may be null).
struct ListAnswer {
  std::vector<const standin::Object*> entries;
};
// children: one entry per child, its reference and its instance (null for a root).
struct ChildrenAnswer {
  struct Child {
    const standin::Object* reference = nullptr;
    const standin::Object* instance = nullptr;
  };
  std::vector<Child> children;
};
struct FatherAnswer {
  const standin::Object* reference = nullptr;
  const standin::Object* instance = nullptr;
  const standin::Object* occurrence = nullptr;
};
struct ShadeAnswer {
  std::vector<const standin::Object*> items, representationInstances;
};
struct WhyAnswer {
  int element = -1;  // the plan element asked about, or -1
  WhyChain chain;
  int places = 0;
};
// why-not: the trial's verdict ("refused", "held back", "failed" or "allowed"); an
// allowed trial's changes are the outcome's.
struct WhyNotAnswer {
  struct Father {
    const standin::Object* component = nullptr;
    short status = 0;  // as the trial found it
  };
  short status = 0;
  std::string asked;  // "set NAME STATUS"
  HRESULT result = S_OK;
  std::string verdict;
  std::optional<std::string> message;  // a refusal's message
  std::optional<Refusal> refusal;      // the rule that refused it, when it is known
  std::vector<Father> fathers;         // a hold-back's
  std::vector<std::string> frees;      // the commands that free a hold-back
  std::vector<std::string> refusedFrees;  // the fathers' commands the rules would refuse
};
struct RenameAnswer {
  const standin::Object* reference = nullptr;
  std::string newName;
  bool applies = false;                 // the copy duplicates the reference now
  std::vector<std::string> clashes;     // the name clashes it makes
};
// replace, unless refused: the use points at `reference`, or at its own again.
struct ReplaceAnswer {
  const standin::Object* use = nullptr;
  const standin::Object* reference = nullptr;
  bool own = false;
};
// result, summary, check: the copy as it stands, and check's problems.
struct CopyAnswer {
  std::shared_ptr<const CopyResult> copy;
  std::vector<CopyProblem> problems;
};

using AnswerOf = std::variant<std::monostate, ListAnswer, ChildrenAnswer, FatherAnswer, ShadeAnswer, AllowedStatuses,
                              WhyAnswer, WhyNotAnswer, NamingScheme, RenameAnswer, ReplaceAnswer, CopyAnswer>;

// set's or why-not's status asked where the dialog's query and the rules' check disagree.
struct QueryDisagreement {
  short status = 0;
  bool refused = false;  // the check refused what the query permits (else the reverse)
};

struct Outcome {
  const Command* command = nullptr;
  // Whether the command has an entry in the JSON document: every one but a comment,
  // help and quit, which call nothing.
  bool reported = false;
  std::optional<HRESULT> result;       // none: no library call answered
  std::string word;                    // "ok", "failed", "refused", "held back"; empty: none
  std::optional<std::string> message;  // the library's message, or a refusal's reason
  // The library operation the result is of, which the text names when it failed.
  const char* call = nullptr;
  // set, force, why-not: the target, when it is no component (nothing was called).
  const standin::Object* noComponent = nullptr;
  std::optional<QueryDisagreement> disagreement;
  std::string flaggedNote;  // a bulk pass's note on references flagged standard only
  // The plan elements whose status a status command, a bulk pass or an allowed
  // why-not's trial changed, in plan order.
  std::vector<OutcomeChange> changes;
  const CauseRecord* causes = nullptr;  // where the changes' causes are; null: not recorded
  std::optional<ReachNote> reach;
  std::vector<const standin::Object*> fathers;  // a hold-back's holding fathers, each once
  AnswerOf answer;
  bool trialUndone = true;  // why-not: false when its trial could not be put back
};

// What renders outcomes. Start runs before the command does, Render once it has.
class OutcomeSink {
 public:
  virtual ~OutcomeSink() = default;
  virtual void Start(const Command& command, bool echo) = 0;
  virtual void Render(const Outcome& outcome) = 0;
};

}  // namespace plan
