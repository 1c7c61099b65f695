// One run of sorvel-plan, from the parsed command line to the exit status.
#pragma once

#include "Options.h"

namespace plan {

// 0 done, 1 a library call failed, 2 a usage, file, script or name error, 3 the
// release check failed.
int RunProgram(const Options& options);

}  // namespace plan
