// Standard output as sorvel-plan writes it. std::cout goes through C's stdout, as it
// does by default (so that it keeps its order with what the library writes there), and
// the first failed write keeps its reason, so that the end of the run tells a closed
// pipe from any other write error:
// - the reader has gone (`sorvel-plan ... | head`, EPIPE): the output ends quietly, as
//   command-line tools do; no more commands run, and the exit status is what the run
//   had come to (SIGPIPE is ignored, so that the program is not killed by it);
// - anything else (a full disk, an I/O error): a message, and exit status 1.
#pragma once

namespace plan {

// Puts std::cout on the watched buffer and ignores SIGPIPE; once, before anything is
// written.
void WatchStandardOutput();

// Whether a write to standard output found that its reader has gone.
bool StandardOutputClosed();

// Flushes standard output: 0 when everything written reached it, else the reason of
// the first failure (an errno value).
int FinishStandardOutput();

}  // namespace plan
