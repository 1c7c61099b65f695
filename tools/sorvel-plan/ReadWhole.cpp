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

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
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

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error, FileKinds kinds) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | (kinds == FileKinds::RegularOnly ? O_NONBLOCK : 0));
  if (descriptor < 0) return Failed(error);
  struct stat info {};
  bool ok = fstat(descriptor, &info) == 0 || Failed(error);
  if (ok && S_ISDIR(info.st_mode)) {
    error = "it is a directory";
    ok = false;
  } else if (ok && kinds == FileKinds::RegularOnly && !S_ISREG(info.st_mode)) {
    error = std::string("it is ") + KindOf(info.st_mode) + ", not a regular file";
    ok = false;
  }
  // Reads wait for their data as usual.
  if (ok && kinds == FileKinds::RegularOnly) ok = fcntl(descriptor, F_SETFL, 0) == 0 || Failed(error);
  // A regular file's size, when known, spares the copies of a growing text.
  if (ok && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size) + 1);
  ok = ok && ReadWholeDescriptor(descriptor, text, error);
  close(descriptor);
  return ok;
}

}  // namespace plan
