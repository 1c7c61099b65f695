// The check before the copy: every problem of the copy's result (CopyResult.h) and the
// exclusions whose reach went beyond what their command named. Each problem names its
// component and says what to change.
#pragma once

#include <vector>

#include "CopyResult.h"

namespace plan {

// The result's problems, then one per exclusion command (set or force with exclude)
// that left out uses outside the sub-structure it named: the components below its
// target, the target and its reference included. A use counts when that command changed
// it to exclude and it is excluded still.
std::vector<CopyProblem> CheckCopy(const CopySession& session, const CopyResult& result);

// Records, for the check, what an exclusion command changed: the plan's status holders
// (`holders`) whose status went from `before` to exclude in `after`.
void RecordExclusion(CopyEdits& edits, const standin::Object* target, const std::string& text,
                     const std::vector<const standin::Object*>& holders, const std::vector<short>& before,
                     const std::vector<short>& after);

}  // namespace plan
