/*
 * Replaces or creates a file in one step, so that a reader sees the old content or the complete
 * new one. CheckWritable resolves the path and tests what is there; WriteFileWhole repeats that
 * check, builds the text in memory, fills a temporary file and moves it into place. Failures
 * travel as errno values until they become a message, and an empty string means success.
 */
#include "WriteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "Text.h"

namespace plan {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The file a path leads to: a symbolic link's target, so that the rename replaces the
// file and not the link; the path itself otherwise.
std::string Target(const std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  // With a null buffer realpath allocates the result, which has to be freed here.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;  // a dangling link: the checks below say why
  const std::string target = resolved;
  std::free(resolved);
  return target;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/out.json" gives "/", since cutting at the slash would leave an empty name; "a/out.json"
  // gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets: what the umask leaves of 0666.
mode_t NewFileMode() {
  // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int descriptor, const std::string& text, int& error) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from what is done.
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string CheckWritable(const std::string& path, bool force) {
  const std::string shown = Printable(path);
  if (path.empty()) return "the output file's name is empty";
  const std::string target = Target(path);
  struct stat status;
  if (stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "cannot write " + shown + ": it is a directory";
    if (!S_ISREG(status.st_mode))
      return "cannot write " + shown + ": it is not a regular file (a device, a FIFO or a socket is never written over)";
    if (!force) return shown + " exists; --force writes over it";
    return std::string();
  }
  // ENOENT may mean a missing file or a missing directory; the checks below tell them apart.
  if (errno != ENOENT) return "cannot write " + shown + ": " + Reason(errno);
  const std::string directory = DirectoryOf(target);
  struct stat where;
  if (stat(directory.c_str(), &where) != 0) return "cannot write " + shown + ": " + Reason(errno);
  if (!S_ISDIR(where.st_mode)) return "cannot write " + shown + ": " + Printable(directory) + " is not a directory";
  return std::string();
}

std::string WriteFileWhole(const std::string& path, bool force, const std::function<void(std::ostream&)>& write) {
  const std::string checked = CheckWritable(path, force);
  if (!checked.empty()) return checked;
  const std::string shown = Printable(path);
  const std::string target = Target(path);

  // The text is complete before the temporary file exists, so an exception from the callback
  // leaves no file behind.
  std::ostringstream made;
  write(made);
  const std::string text = made.str();

  std::string pattern = DirectoryOf(target) + "/." + BaseOf(target) + ".XXXXXX";
  // mkstemp puts the chosen name into its argument, so it needs a writable buffer ending in a
  // null. For "out/a.json" the pattern is "out/.a.json.XXXXXX".
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) return "cannot write " + shown + ": " + Reason(errno);
  const std::string temporary = name.data();
  auto fail = [&](int error) {
    unlink(temporary.c_str());
    return "cannot write " + shown + ": " + Reason(error);
  };

  struct stat existing;
  const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
  int error = 0;
  // mkstemp makes the file with mode 0600, and the rename would carry that to the target.
  if (fchmod(descriptor, mode) != 0) error = errno;
  if (!error) WriteAll(descriptor, text, error);
  // The data is synced before the rename, so that after a crash the name does not lead to content
  // that never reached the disk.
  if (!error && fsync(descriptor) != 0) error = errno;
  // The descriptor is closed whatever happened before, and the first error is the one reported.
  if (close(descriptor) != 0 && !error) error = errno;
  if (error) return fail(error);

  if (!force) {
    // A link fails if the target appeared meanwhile, where a rename would replace it.
    if (link(temporary.c_str(), target.c_str()) == 0) {
      // Both names now lead to the same file, so removing the temporary one leaves the target
      // whole.
      unlink(temporary.c_str());
      return std::string();
    }
    if (errno == EEXIST) {
      unlink(temporary.c_str());
      return shown + " exists; --force writes over it";
    }
    // A file system without hard links: the rename, after the check above.
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return std::string();
}

}  // namespace plan
