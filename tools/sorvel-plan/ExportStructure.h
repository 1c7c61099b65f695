// Writing a structure model back as a structure file: every component with its facts,
// the window, the operation and the commands, so that loading the text gives the same
// model. `--export-structure` uses it to turn a STEP file (or a structure file that
// imports one) into a plain structure file that a user can keep and edit.
#pragma once

#include <ostream>

#include "StructureFile.h"

namespace plan {

// One JSON document, one component per line.
void WriteStructure(std::ostream& out, const StructureModel& model);

}  // namespace plan
