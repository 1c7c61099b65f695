// Running sorvel-plan as a child process for its end-to-end tests: in the tests'
// directory, with a clean environment, --check-release always on, standard input from a
// string or a pseudo-terminal, and standard output and error captured apart.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace plantest {


inline const std::string kProgram = SORVEL_PLAN;
inline const std::string kTests = SORVEL_PLAN_TESTS;

struct Outcome {
  bool ran = true;  // false: no pseudo-terminal could be had
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A scratch directory, removed with its files.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvel-plan-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = mkdtemp(buffer.data()) ? buffer.data() : "";
  }
  ~Scratch() {
    for (const std::string& file : files_) unlink(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The environment of a run: this process's, without the settings that would change
// the program's answers, plus the run's own.
inline std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SORVEL_", 0) == 0 || entry.rfind("NO_COLOR=", 0) == 0 || entry.rfind("TERM=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

inline std::vector<std::string> Arguments(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kProgram, "--check-release"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

inline int ExitStatus(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Runs the program in the tests' directory, standard input from `input` (or nothing);
// standard output goes to `outputTo` when given (such as /dev/full), else it is kept.
inline Outcome RunPlan(const std::vector<std::string>& args, const std::string& input = "",
            const std::vector<std::string>& env = {}, const std::string& outputTo = "") {
  Scratch scratch;
  const std::string in = scratch.File("stdin"), err = scratch.File("stderr");
  const std::string out = outputTo.empty() ? scratch.File("stdout") : outputTo;
  WriteFile(in, input);
  std::vector<std::string> argv = Arguments(args), envp = Environment(env);
  std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
  const pid_t child = fork();
  if (child == 0) {
    const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
              e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0 || e < 0 || chdir(kTests.c_str()) != 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(argvp[0], argvp.data(), envpp.data());
    _exit(127);
  }
  Outcome outcome;
  outcome.status = ExitStatus(child);
  if (outputTo.empty()) outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

// Runs the program on a terminal: standard input, output and error are the terminal,
// `typed` is what the user types. Gives everything the terminal showed.
inline Outcome RunOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                      const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = Arguments(args), envp = Environment(env);
  envp.push_back("TERM=xterm");
  std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(kTests.c_str()) != 0) _exit(126);
    execve(argvp[0], argvp.data(), envpp.data());
    _exit(127);
  }
  Outcome outcome;
  if (child < 0) {
    outcome.ran = false;
    return outcome;
  }
  if (!typed.empty() && write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    outcome.err = "could not type";
  }
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) break;
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  outcome.status = ExitStatus(child);
  return outcome;
}

}  // namespace plantest
