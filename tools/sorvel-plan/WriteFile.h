// Writing a file that sorvel-plan makes (an exported structure, a copy): whole or not
// at all. The text goes to a temporary file beside the target (".NAME.XXXXXX", in the
// same directory, so that the rename cannot cross file systems), which is synced,
// closed, and only then renamed to the target; on any failure the temporary file is
// removed and the target is as it was. The target must be a regular file or not exist:
// an existing one is written over only when the caller says so (--force), a directory,
// a device (/dev/full), a FIFO or a socket never. A symbolic link is written through to
// the file it leads to.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace plan {

// Whether `path` may be written: "" or the complete reason ("out.json exists; --force
// writes over it"), before any work is done, so that a run that could not write its
// result is refused before it starts.
std::string CheckWritable(const std::string& path, bool force);

// Writes what `write` puts on its stream to `path`: "" when done, else the complete
// reason ("cannot write out.json: No space left on device"), with nothing left behind.
std::string WriteFileWhole(const std::string& path, bool force, const std::function<void(std::ostream&)>& write);

}  // namespace plan
