// Running sorvel-plan as a child process for its end-to-end tests: in the tests'
// directory, with a clean environment, --check-release always on, standard input from a
// string or a pseudo-terminal, and standard output and error captured apart; or on a
// pseudo-terminal that a test types into as it goes (TerminalSession).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// the program's answers or where its prompt keeps its history, plus the run's own,
// which replace this process's of the same names.
inline std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  auto named = [](const std::string& entry, const std::string& prefix) { return entry.rfind(prefix, 0) == 0; };
  auto replaced = [&](const std::string& entry) {
    for (const std::string& own : extra)
      if (named(entry, own.substr(0, own.find('=') + 1))) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (named(entry, "SORVEL_") || named(entry, "NO_COLOR=") || named(entry, "TERM=") ||
        named(entry, "XDG_STATE_HOME=") || named(entry, "EDITRC=") || replaced(entry))
      continue;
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

// A run whose files may not grow beyond `limit` bytes (a write beyond fails with EFBIG,
// as a full disk fails with ENOSPC); its standard error, a pipe, is given back.
inline Outcome RunWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit) {
  std::vector<std::string> argv = Arguments(args), envp = Environment({});
  std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
  int errors[2];
  Outcome outcome;
  if (pipe(errors) != 0) return outcome;
  const pid_t child = fork();
  if (child == 0) {
    const rlimit size{limit, limit};
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0 || setrlimit(RLIMIT_FSIZE, &size) != 0 || chdir(kTests.c_str()) != 0) _exit(126);
    signal(SIGXFSZ, SIG_IGN);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(errors[1], 2);
    close(errors[0]);
    execve(argvp[0], argvp.data(), envpp.data());
    _exit(127);
  }
  close(errors[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) outcome.err.append(buffer, static_cast<std::size_t>(n));
  close(errors[0]);
  outcome.status = ExitStatus(child);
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

// The program on a pseudo-terminal, typed into as a user would: each step waits for
// what the user would see before typing on. A wait ends as soon as the answer cannot
// come any more: the program reads the keyboard key by key (its line editor waits for
// the user) and has shown nothing for kQuiet. Only a program that keeps working waits
// out the deadline, which is long enough for the slowest build.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = Arguments(args), envp = Environment(env);
    envp.push_back("TERM=xterm");
    std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
    child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      if (chdir(kTests.c_str()) != 0) _exit(126);
      execve(argvp[0], argvp.data(), envpp.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (terminal_ >= 0) close(terminal_);
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Started() const { return child_ > 0; }
  // Everything the terminal showed.
  const std::string& Shown() const { return shown_; }

  // Reads until `text` shows after what the last wait found.
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + kDeadline;
    for (;;) {
      const std::size_t at = shown_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!ReadUnlessWaitingForKeys(deadline)) return false;
    }
  }

  // Waits until the program reads the keyboard key by key, as a line editor does, then
  // types `keys`.
  bool Type(const std::string& keys) {
    const auto deadline = Clock::now() + kDeadline;
    for (termios modes{}; tcgetattr(terminal_, &modes) == 0 && (modes.c_lflag & ICANON);)
      if (!Read(deadline, std::chrono::milliseconds(10)) && Clock::now() >= deadline) return false;
    return write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // Reads to the end, then the exit status (-1 when the program did not end).
  int Finish() {
    const auto deadline = Clock::now() + kDeadline;
    while (ReadUnlessWaitingForKeys(deadline)) {
    }
    if (Clock::now() >= deadline || (!ended_ && WaitingForKeys())) return -1;
    const int status = ExitStatus(child_);
    child_ = -1;
    return status;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kDeadline{60};
  static constexpr std::chrono::milliseconds kQuiet{2000};
  static constexpr std::chrono::milliseconds kPoll{100};

  // Whether the program reads the keyboard key by key: its line editor waits for a key.
  bool WaitingForKeys() const {
    termios modes{};
    return tcgetattr(terminal_, &modes) == 0 && !(modes.c_lflag & ICANON);
  }

  // Reads what shows next; false at the end of the output, at the deadline, or once the
  // program has waited for a key for kQuiet with nothing shown.
  bool ReadUnlessWaitingForKeys(Clock::time_point deadline) {
    auto quietSince = Clock::now();
    for (;;) {
      if (Read(deadline, kPoll)) return true;
      if (ended_ || Clock::now() >= deadline) return false;
      if (!WaitingForKeys()) quietSince = Clock::now();
      else if (Clock::now() - quietSince >= kQuiet) return false;
    }
  }

  // Reads what shows within `wait` (and before the deadline); false when nothing came.
  bool Read(Clock::time_point deadline, std::chrono::milliseconds wait) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{terminal_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::min(left, wait).count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(terminal_, buffer, sizeof buffer);
    if (n <= 0) {
      ended_ = true;  // the program closed the terminal: it has ended
      return false;
    }
    shown_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t child_ = -1;
  int terminal_ = -1;
  std::string shown_;
  std::size_t seen_ = 0;
  bool ended_ = false;
};

}  // namespace plantest
