// Reading a whole file, or all of standard input, with the operating system's reason
// when a read fails: a directory, a device that cannot be read, a closed descriptor.
// A stream library would take such a failure for an empty input.
#pragma once

#include <string>

namespace plan {

// False with `error` set to the reason ("Is a directory").
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error);
bool ReadWholeDescriptor(int descriptor, std::string& text, std::string& error);

}  // namespace plan
