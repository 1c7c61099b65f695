// Reading a whole file, or all of standard input, with the operating system's reason
// when a read fails: a directory, a device that cannot be read, a closed descriptor.
// A stream library would take such a failure for an empty input.
#pragma once

#include <string>

namespace plan {

// What a file may be besides a regular file: a script may be a pipe (`-s <(...)`); a
// structure file must be a regular file, since a FIFO or a device could block for ever
// or never end.
enum class FileKinds { Any, RegularOnly };

// False with `error` set to the reason ("Is a directory", "it is not a regular file").
// The file is opened without waiting (a FIFO without a writer would block the open).
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error,
                   FileKinds kinds = FileKinds::Any);
bool ReadWholeDescriptor(int descriptor, std::string& text, std::string& error);

}  // namespace plan
