// The check before the copy: every problem of the copy's result (CopyResult.h) and the
// exclusions whose reach went beyond what their command named. Each problem names its
// component and says what to change.
#pragma once

#include <vector>

#include "CopyResult.h"

namespace plan {

// The result's problems, then one per exclusion command (set or force with exclude)
// that left out uses outside the sub-structure it named: the components below its
// target, the target and its reference included. Worked out from the record of the
// writes each command made (the stand-in's write causes); a use counts when it is
// excluded now and its last write was that command's.
std::vector<CopyProblem> CheckCopy(const CopySession& session, const CopyResult& result);

}  // namespace plan
