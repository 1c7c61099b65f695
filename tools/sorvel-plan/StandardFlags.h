// What counts as standard for the bulk passes, said when it surprises: the passes take
// the flagged instances (a flag on a reference flags its uses, CopySession::Start), so
// a run whose only flagged components are references reuses no standard part.
#pragma once

#include <string>

#include "CopySession.h"

namespace plan {

// One line when references are flagged standard and no instance is; else "".
std::string OnlyReferencesFlaggedNote(const CopySession& session);

}  // namespace plan
