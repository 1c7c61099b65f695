// Why a component holds its status: the chain of status writes that led to it, from the
// command down, as the stand-in recorded them while the commands ran (see
// standin::WriteCause: each write's cause is found from the writes the library actually
// made and the structure's relations, never from the copy rules). Used by the `why`
// command and the change lists; the plan writers can call it too.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CopySession.h"
#include "StandinDesk.h"

namespace plan {

// One write of a chain: the component written, the value, and how it follows from the
// link before it (for the first link, from the command).
struct WhyLink {
  const standin::Object* component = nullptr;
  short value = 0;
  standin::WriteCause cause;
};

struct WhyChain {
  std::optional<standin::CauseCommand> command;  // none: no recorded command wrote it
  std::vector<WhyLink> links;                    // from the command down to the component
  // Where the walk began: the command's target or the pass's row (null for none).
  const standin::Object* origin = nullptr;
  standin::CauseRelation originRelation = standin::CauseRelation::Command;
};

// Write causes are recorded from now on (the session must have a desk).
void RecordCauses(CopySession& session);
// The write causes of the current session, or null when they are not recorded.
const std::vector<standin::WriteCause>* Causes(CopySession& session);

// The index in the write causes of the last write that changed each component, made in
// one pass over the record, for writers that explain every component (a search per
// component would go over the whole record each time).
class LastChanges {
 public:
  explicit LastChanges(CopySession& session);
  // -1: no recorded write changed it.
  int Of(const standin::Object* component) const;

 private:
  std::unordered_map<const standin::Object*, int> last_;
};

// The chain that ends with the last status write on `component` (found in `index` when
// given).
WhyChain ExplainStatus(CopySession& session, const standin::Object* component, const LastChanges* index = nullptr);

// The short form of how a write on `component` follows from its cause, such as "father
// of Fork" or "another use of Left arm"; "the command" for the command's own target.
std::string CauseText(const CopySession& session, const standin::Object* component, const standin::WriteCause& cause);
// Whether a write is on the command's own target (a cause that names nothing else).
bool IsCommandTarget(const standin::Object* component, const standin::WriteCause& cause);
// The word that names a relation in the JSON document ("use", "father", ...).
const char* RelationName(standin::CauseRelation relation);

// The chain as text: a head line naming the component, its status and the command, then
// one line per link.
std::vector<std::string> WhyLines(CopySession& session, const standin::Object* component,
                                  const LastChanges* index = nullptr);
// The same for a chain already explained.
std::vector<std::string> WhyLines(CopySession& session, const standin::Object* component, const WhyChain& chain);

}  // namespace plan
