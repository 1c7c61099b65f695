/*
 * Reads with plain system calls, so that a failure gives the reason from errno; the path version
 * opens the file, turns a directory away and passes its descriptor to the other.
 */
#include "ReadWhole.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plan {

namespace {

// Call it right after the failing call, before anything else can change errno; false lets callers
// return it directly.
bool Failed(std::string& error) {
  error = std::strerror(errno);
  return false;
}

}  // namespace

bool ReadWholeDescriptor(int descriptor, std::string& text, std::string& error) {
  text.clear();  // keeps what was reserved
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(error);
    // If a later read fails, `text` keeps what was read so far.
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return Failed(error);
  struct stat info {};
  bool ok = fstat(descriptor, &info) == 0 || Failed(error);
  if (ok && S_ISDIR(info.st_mode)) {
    error = "it is a directory";
    ok = false;
  }
  // A regular file's size, when known, spares the copies of a growing text.
  if (ok && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size) + 1);
  ok = ok && ReadWholeDescriptor(descriptor, text, error);
  close(descriptor);
  return ok;
}

}  // namespace plan
