// Writing a structure model back as a structure file: every component with its facts,
// the window, the operation and the commands, so that loading the text gives the same
// model. `--export-structure` uses it to turn any structure file or STEP file into a
// plain structure file that a user can keep and edit, with the decisions of a run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "StructureFile.h"

namespace plan {

class CopySession;

// The session's model with the statuses as they stand now: each component's
// "duplicationStatus" is the one stored on the desk's operation (none where none is),
// and the commands are left out, since the decisions they made are in the statuses.
// Loading it gives the same plan with no commands.
StructureModel DecidedModel(const CopySession& session);
// The statuses DecidedModel cannot carry: those stored on objects that the scene adds
// and a structure file does not name (a working area's folder and instances), one line
// each, for a warning.
std::vector<std::string> UnwrittenStatuses(const CopySession& session);

// One JSON document, one component per line.
void WriteStructure(std::ostream& out, const StructureModel& model);

}  // namespace plan
