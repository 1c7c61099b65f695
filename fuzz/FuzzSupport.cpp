/*
 * Runs command lines against a newly built scene and aborts the process if the session then
 * reports release problems. RunCopy parses a line against the session's names, runs it, and writes
 * the documents from the resulting state before that check. The scratch directory outlives a
 * single input, so targets overwrite or empty what they put there.
 */
#include "FuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>

#include "Commands.h"
#include "CopySession.h"
#include "Names.h"
#include "PlanDot.h"
#include "PlanHtml.h"
#include "PlanJson.h"
#include "PlanPrinter.h"
#include "PlanState.h"
#include "Runner.h"
#include "StandinWorld.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace fuzz {

void Abort(const char* target, const std::string& problem) {
  // Uses stderr directly because QuietErrors redirects only the buffer of std::cerr.
  std::fprintf(stderr, "fuzz %s: %s\n", target, problem.c_str());
  std::fflush(stderr);
  std::abort();
}

void RequireNone(const char* target, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  for (const std::string& problem : problems) std::fprintf(stderr, "fuzz %s: release check: %s\n", target, problem.c_str());
  Abort(target, std::to_string(problems.size()) + " release problem(s)");
}


namespace {

// The environment variables a run changes, with the values they had before it.
class EnvironmentGuard {
 public:
  void Keep(const std::string& name) {
    // The first value kept wins: if a script sets one variable twice, the second call must not
    // record the script's own value as the original.
    if (saved_.count(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_.emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

void RunCopy(const char* target, const plan::StructureModel& model, const std::vector<std::string>& lines) {
  NullBuffer buffer;
  std::ostream nowhere(&buffer);
  // Declared before the scene and session, so it is destroyed after them and they still see the
  // script's environment while closing down.
  EnvironmentGuard environment;
  plan::Scene scene = plan::BuildScene(model);
  {
    plan::CopySession session(model, scene);
    session.Start();
    const plan::StartStatuses start(session);
    plan::RecordCauses(session);
    plan::NameResolver names(session);
    plan::JsonReport report(session);
    const plan::Painter painter{false};
    plan::Runner runner(session, painter, nowhere, &report);
    std::size_t ran = 0;
    // Refused lines do not count towards the limit: 20 lines with 5 refused run 15 commands, while
    // 20 accepted lines stop after 16.
    for (std::size_t i = 0; i < lines.size() && ran < kFuzzMaxCommands; ++i) {
      plan::ParsedLine parsed = plan::ParseCommand(lines[i], "fuzz:" + std::to_string(i + 1), names);
      if (!parsed.command) continue;
      const plan::Command& command = *parsed.command;
      if (command.verb == plan::Verb::Setenv || command.verb == plan::Verb::Unsetenv) environment.Keep(command.variable);
      runner.Run(command, true);
      ++ran;
    }
    // Input bytes may be invalid UTF-8, on which the default strict handler would throw; replace
    // substitutes them.
    nowhere << report.Document().dump(2, ' ', false, plan::OrderedJson::error_handler_t::replace);
    plan::PrintDot(nowhere, session, start, plan::DotScope{});
    plan::PrintHtml(nowhere, session, start);
    RequireNone(target, session.ReleaseProblems());
  }
}

const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sorvel-fuzz-XXXXXX";
    // mkdtemp overwrites the X characters in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) Abort("setup", "cannot make a scratch directory from " + pattern);
    return pattern;
  }();
  // Constructed after directory and therefore destroyed before it, so the path is still valid in
  // the destructor.
  static const struct Remover {
    ~Remover() {
      EmptyDirectory(directory);
      ::rmdir(directory.c_str());
    }
  } remover;
  return directory;
}

void WriteBytes(const char* target, const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Abort(target, "cannot write " + path);
  std::size_t done = 0;
  while (done < size) {
    // write may accept fewer bytes than asked, so the loop resumes at done; size 0 just leaves an
    // empty file.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Abort(target, "cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void EmptyDirectory(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (!directory) return;
  // Names are gathered first so that nothing is removed during the listing and no descriptor stays
  // open through the recursion.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  for (const std::string& name : names) {
    const std::string entry = path + "/" + name;
    struct stat info {};
    // lstat does not follow links: a symbolic link to a directory is unlinked and its target left
    // untouched.
    if (::lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      EmptyDirectory(entry);
      ::rmdir(entry.c_str());
    } else {
      ::unlink(entry.c_str());
    }
  }
}

QuietErrors::QuietErrors() : saved_(std::cerr.rdbuf(&null_)) {}
QuietErrors::~QuietErrors() { std::cerr.rdbuf(saved_); }

}  // namespace fuzz
