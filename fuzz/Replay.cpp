// Replays inputs through a fuzz target's entry function, without libFuzzer:
//
//   sorvel_fuzz_replay TARGET PATH...
//
// Each PATH is an input file or a directory of them (its regular files, in name order;
// names starting with '.' and README files are skipped). Each input runs in a process of
// its own, forked once the target is set up, so that no input's outcome depends on what
// the inputs before it left behind (Open CASCADE's STEP reader, for one, reads memory it
// never wrote when a file names an entity twice, and what it finds there is what the
// reads before it freed). An input that aborts, crashes or runs past kInputSeconds fails
// the replay, named with what happened; otherwise it prints how many inputs ran and exits
// 0, or 1 when it found none.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define SORVEL_REPLAY_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEL_REPLAY_LEAK_CHECK 1
#endif
#endif
#if SORVEL_REPLAY_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// An input's time limit: the fuzz runs' own (-timeout=10) with room for the slower
// sanitizer build.
constexpr unsigned kInputSeconds = 30;

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Inputs(const std::string& path, std::vector<std::string>& files) {
  if (!IsDirectory(path)) {
    files.push_back(path);
    return true;
  }
  DIR* directory = ::opendir(path.c_str());
  if (!directory) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || name.rfind("README", 0) == 0) continue;
    if (!IsDirectory(path + "/" + name)) names.push_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) files.push_back(path + "/" + name);
  return true;
}

// The leak check of a sanitizer build, made now; false in other builds.
bool LeaksFound() {
#if SORVEL_REPLAY_LEAK_CHECK
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// Runs one input in a child process; gives what went wrong, or nothing.
std::string RunAlone(const fuzz::Target& target, const std::string& file) {
  const pid_t child = ::fork();
  if (child < 0) return "cannot start a process for it";
  if (child == 0) {
    ::alarm(kInputSeconds);  // the default action ends the child
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "sorvel_fuzz_replay: cannot read %s\n", file.c_str());
      ::_exit(2);
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::fflush(nullptr);
    // The static objects (the scratch directory's remover among them) are the parent's:
    // the child ends without them, after the leak check that exit would have made.
    ::_exit(LeaksFound() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return "lost its process";
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? std::string() : "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return "still running after " + std::to_string(kInputSeconds) + " s";
  return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sorvel_fuzz_replay TARGET PATH...\n(targets: %s)\n", fuzz::TargetNames().c_str());
    return 2;
  }
  const fuzz::Target* target = fuzz::FindTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "sorvel_fuzz_replay: no target %s (targets: %s)\n", argv[1], fuzz::TargetNames().c_str());
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i)
    if (!Inputs(argv[i], files)) {
      std::fprintf(stderr, "sorvel_fuzz_replay: cannot read the directory %s\n", argv[i]);
      return 2;
    }
  fuzz::ScratchDirectory();  // made once, here, so that the parent removes it at exit
  if (target->setup) target->setup();
  std::fflush(nullptr);
  std::size_t failed = 0;
  for (const std::string& file : files) {
    const std::string problem = RunAlone(*target, file);
    if (problem.empty()) continue;
    std::fprintf(stderr, "sorvel_fuzz_replay: %s %s: %s\n", target->name, file.c_str(), problem.c_str());
    ++failed;
  }
  if (failed) {
    std::fprintf(stderr, "%s: %zu of %zu input(s) failed\n", target->name, failed, files.size());
    return 3;
  }
  std::printf("%s: %zu input(s) replayed\n", target->name, files.size());
  return files.empty() ? 1 : 0;
}
