// The copy written out as a structure file: the new references with their new ids and
// names and the uses the copy gives them, and every original reference the copy points
// at, with everything it holds, as the loaded structure has it. It loads back into
// sorvel-plan as a structure of its own, with no statuses: the copy is a new structure.
//
// - A new reference keeps its original's facts (types, representation, flags...); its
//   uses are the copy's uses of the first place it has in the copy's tree.
// - A use inside a new reference keeps its original's alias and facts, and its id
//   when that is free in the copy, else the id with the first free "~2", "~3", ...
// - The window shows the copy's roots (the copy roots that are not left out).
// No statuses, operation or commands are written.
#pragma once

#include <string>

#include "CopyResult.h"
#include "StructureFile.h"

namespace plan {

// The copy as a structure model; false with `error` when there is no copy to write
// (every copy root is left out).
bool CopyModel(const CopySession& session, const CopyResult& result, StructureModel& copy, std::string& error);

// The problems of the check that make a written copy wrong (clashing or empty new names,
// a replacement that makes a cycle, a tree cut at its limit): a copy with one of them is
// not written.
bool BlocksWriting(const CopyProblem& problem);

}  // namespace plan
