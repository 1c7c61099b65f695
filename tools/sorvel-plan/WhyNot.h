// What `why-not` needs beside the library's answers: a trial run of a status command
// that leaves the operation's store exactly as it found it, and the fact behind a kind
// rule's refusal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CopySession.h"
#include "StandinDesk.h"

namespace plan {

// While it lives, every write of the operation's store is noted with the value it
// replaced (or that there was none); when it ends they are undone, newest first, so
// that every stored value, and every absence of one, is back as it was. Trials nest.
class TrialRun {
 public:
  explicit TrialRun(CopySession& session);
  ~TrialRun();
  TrialRun(const TrialRun&) = delete;
  TrialRun& operator=(const TrialRun&) = delete;

 private:
  struct Undo {
    standin::Object* component;
    int name;
    std::optional<short> before;
  };
  CopySession& session_;
  int observer_ = -1;
  std::vector<Undo> undo_;
};

// A kind rule's refusal, as the catalog message names it: its key, what the rule says,
// and the fact about the component that triggers it (its types, its kind, its
// reference's kind, the setting).
struct Refusal {
  std::string key;
  std::string rule;
  std::string fact;
};
// The refusal of the last catalog message built since `recordedBefore` (the count of the
// world's recorded calls before the call); none when no message was built.
std::optional<Refusal> LastRefusal(CopySession& session, std::size_t recordedBefore, const standin::Object* component);

}  // namespace plan
