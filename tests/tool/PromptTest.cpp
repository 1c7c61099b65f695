// sorvel-plan's prompt on a pseudo-terminal, typed into as a user would: line editing,
// the history and its file, Ctrl-C and Ctrl-D, quit; and the help the commands give,
// which scripts use too. Every run gets --check-release, so a session that leaves a
// reference unreleased ends with status 3.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlanRun.h"

namespace {

using namespace plantest;

const std::string kPrompt = "sorvel-plan> ";
const std::string kUp = "\033[A";
const std::string kCtrlC = "\003";
const std::string kCtrlD = "\004";

// A cart with a wheel, which holds a nut whose alias is not ASCII.
const std::string kCart = R"({"references": [{"id": "cart", "alias": "Cart"}, {"id": "wheel", "alias": "Wheel"},
                {"id": "nut", "alias": "Écrou"}],
 "instances": [{"id": "wheel.1", "alias": "Wheel.1", "of": "wheel", "in": "cart"},
               {"id": "nut.1", "alias": "Écrou.1", "of": "nut", "in": "wheel"}],
 "window": {"root": "cart"}}
)";

// A scratch directory that serves as the user's home, holding the cart; removed with
// everything in it.
class Home {
 public:
  Home() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/sorvel-prompt-test-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
    WriteFile(Cart(), kCart);
  }
  ~Home() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  const std::string& Path() const { return path_; }
  std::string Cart() const { return path_ + "/cart.json"; }
  // The environment of a session: this home, UTF-8 characters and no colour.
  std::vector<std::string> Env(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> env = {"HOME=" + path_, "LC_ALL=C.UTF-8", "NO_COLOR=1"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }

 private:
  std::string path_;
};

unsigned Mode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Types a command at the next prompt and waits for its answer.
void Enter(TerminalSession& session, const std::string& command, const std::string& answer) {
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Shown();
  ASSERT_TRUE(session.Type(command + "\r"));
  ASSERT_TRUE(session.WaitFor(answer)) << session.Shown();
}

// Ends the session with Ctrl-D at the next prompt; gives the exit status.
int EndOfInput(TerminalSession& session) {
  EXPECT_TRUE(session.WaitFor(kPrompt)) << session.Shown();
  EXPECT_TRUE(session.Type(kCtrlD));
  return session.Finish();
}

TEST(Prompt, UpRecallsALineCtrlCDropsOneAndTheHistoryOutlivesTheSession) {
  Home home;
  const std::string state = home.Path() + "/state";
  const std::vector<std::string> env = home.Env({"XDG_STATE_HOME=" + state});
  const std::string wheel = "Wheel.1 (Wheel)\r\n";
  {
    TerminalSession session({home.Cart(), "-s", "-"}, env);
    if (!session.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    Enter(session, "children Cart", wheel);
    ASSERT_TRUE(session.WaitFor(kPrompt));
    ASSERT_TRUE(session.Type(kUp));
    ASSERT_TRUE(session.WaitFor("children Cart")) << session.Shown();
    ASSERT_TRUE(session.Type("\r"));
    ASSERT_TRUE(session.WaitFor(wheel)) << session.Shown();
    // A whole command, dropped before it is entered.
    ASSERT_TRUE(session.WaitFor(kPrompt));
    ASSERT_TRUE(session.Type("set Cart duplicate"));
    ASSERT_TRUE(session.WaitFor("set Cart duplicate")) << session.Shown();
    ASSERT_TRUE(session.Type(kCtrlC));
    ASSERT_TRUE(session.WaitFor("^C")) << session.Shown();
    Enter(session, "allowed Cart/Wheel.1/Écrou.1", "duplicate yes, reuse yes, exclude yes\r\n");
    EXPECT_EQ(EndOfInput(session), 0) << session.Shown();
    EXPECT_EQ(Count(session.Shown(), wheel), 2u) << session.Shown();
    EXPECT_EQ(session.Shown().find("-> duplicate"), std::string::npos) << "the dropped line ran: " << session.Shown();
  }
  const std::string file = state + "/sorvel/history";
  EXPECT_EQ(Mode(state + "/sorvel"), 0700u);
  EXPECT_EQ(Mode(file), 0600u);
  const std::string kept = ReadFile(file);
  EXPECT_NE(kept.find("children"), std::string::npos) << kept;
  EXPECT_NE(kept.find("allowed"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("duplicate"), std::string::npos) << "the dropped line was kept: " << kept;

  // The next session recalls them, the latest first; quit ends it.
  TerminalSession session({home.Cart(), "-s", "-"}, env);
  ASSERT_TRUE(session.WaitFor(kPrompt));
  ASSERT_TRUE(session.Type(kUp));
  ASSERT_TRUE(session.WaitFor("allowed Cart/Wheel.1/Écrou.1")) << session.Shown();
  ASSERT_TRUE(session.Type(kUp));
  ASSERT_TRUE(session.WaitFor("children Cart")) << session.Shown();
  ASSERT_TRUE(session.Type("\r"));
  ASSERT_TRUE(session.WaitFor(wheel)) << session.Shown();
  Enter(session, "quit", "quit\r\n");
  EXPECT_EQ(session.Finish(), 0) << session.Shown();
}

// Without an absolute XDG_STATE_HOME, the history goes to the home's .local/state, and
// every directory made on the way is the user's alone.
TEST(Prompt, WithoutAnAbsoluteStateHomeTheHistoryGoesBelowTheHome) {
  const std::string relative = "prompt-test-relative-state";
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"XDG_STATE_HOME=" + relative}}) {
    const std::string shown = extra.empty() ? "XDG_STATE_HOME unset" : extra[0];
    Home home;
    TerminalSession session({home.Cart(), "-s", "-"}, home.Env(extra));
    if (!session.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    Enter(session, "roots", "Cart\r\n");
    EXPECT_EQ(EndOfInput(session), 0) << shown << session.Shown();
    const std::string local = home.Path() + "/.local";
    for (const std::string& directory : {local, local + "/state", local + "/state/sorvel"})
      EXPECT_EQ(Mode(directory), 0700u) << shown << ": " << directory;
    EXPECT_NE(ReadFile(local + "/state/sorvel/history").find("roots"), std::string::npos) << shown;
    const std::string stray = kTests + "/" + relative;
    EXPECT_FALSE(std::filesystem::exists(stray)) << shown << ": a relative XDG_STATE_HOME was used";
    std::error_code ignored;
    std::filesystem::remove_all(stray, ignored);
  }
}

// A history that cannot be read or written costs one warning, the session goes on,
// and a file that is not a history is left as it was.
TEST(Prompt, AHistoryThatCannotBeKeptCostsOneWarning) {
  struct Case {
    const char* name;
    const char* state;  // XDG_STATE_HOME below the home
    const char* file;   // a file written there first, below the home
    const char* warning;
  };
  const Case cases[] = {
      {"the state directory is a file", "state", "state", "cannot write the history file "},
      {"the history file is not a history", "state", "state/sorvel/history", "cannot read the history file "},
  };
  const std::string foreign = "my own notes\n";
  for (const Case& c : cases) {
    Home home;
    const std::string file = home.Path() + "/" + c.file;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFile(file, foreign);
    TerminalSession session({home.Cart(), "-s", "-"}, home.Env({"XDG_STATE_HOME=" + home.Path() + "/" + c.state}));
    if (!session.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    Enter(session, "roots", "Cart\r\n");
    Enter(session, "children Cart", "Wheel.1 (Wheel)\r\n");
    EXPECT_EQ(EndOfInput(session), 0) << c.name << session.Shown();
    EXPECT_EQ(Count(session.Shown(), "sorvel-plan: warning: "), 1u) << c.name << session.Shown();
    EXPECT_NE(session.Shown().find(c.warning), std::string::npos) << c.name << session.Shown();
    EXPECT_EQ(ReadFile(file), foreign) << c.name;
  }
}

// A history file that is a symbolic link is written through it: the link stays a link,
// and the file it points to takes the lines (also when it is not there yet).
TEST(Prompt, TheHistoryIsWrittenThroughASymbolicLink) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the linked file is there" : "the link leads nowhere yet");
    Home home;
    const std::string state = home.Path() + "/state", kept = home.Path() + "/kept";
    std::filesystem::create_directories(state + "/sorvel");
    std::filesystem::create_directories(kept);
    const std::string link = state + "/sorvel/history", target = kept + "/my-history";
    std::filesystem::create_symlink("../../kept/my-history", link);
    if (present) {
      TerminalSession first({home.Cart(), "-s", "-"}, home.Env({"XDG_STATE_HOME=" + state}));
      if (!first.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
      Enter(first, "roots", "Cart\r\n");
      EXPECT_EQ(EndOfInput(first), 0) << first.Shown();
    }
    TerminalSession session({home.Cart(), "-s", "-"}, home.Env({"XDG_STATE_HOME=" + state}));
    if (!session.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    Enter(session, "children Cart", "Wheel.1 (Wheel)\r\n");
    EXPECT_EQ(EndOfInput(session), 0) << session.Shown();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const std::string lines = ReadFile(target);
    EXPECT_NE(lines.find("children"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("roots") != std::string::npos, present) << lines;
    EXPECT_EQ(Mode(target), 0600u);
  }
}

// Sessions that share one history at once each add their lines to it: none is lost,
// whichever writes last.
TEST(Prompt, ConcurrentSessionsMergeTheirLinesIntoOneHistory) {
  Home home;
  const std::vector<std::string> env = home.Env({"XDG_STATE_HOME=" + home.Path() + "/state"});
  constexpr int kSessions = 10;
  std::vector<std::unique_ptr<TerminalSession>> sessions;
  for (int k = 0; k < kSessions; ++k) {
    sessions.push_back(std::make_unique<TerminalSession>(std::vector<std::string>{home.Cart(), "-s", "-"}, env));
    if (!sessions.back()->Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  // Every session has read the history (empty) before any writes it.
  for (auto& session : sessions) ASSERT_TRUE(session->WaitFor(kPrompt)) << session->Shown();
  for (int k = 0; k < kSessions; ++k) {
    ASSERT_TRUE(sessions[k]->Type("children Cart #" + std::to_string(k) + "\r"));
  }
  for (int k = 0; k < kSessions; ++k) {
    ASSERT_TRUE(sessions[k]->WaitFor("Wheel.1 (Wheel)\r\n")) << sessions[k]->Shown();
    ASSERT_TRUE(sessions[k]->Type("allowed Cart #" + std::to_string(k) + "\r"));
  }
  for (int k = 0; k < kSessions; ++k) {
    ASSERT_TRUE(sessions[k]->WaitFor("exclude yes\r\n")) << sessions[k]->Shown();
    EXPECT_EQ(EndOfInput(*sessions[k]), 0) << sessions[k]->Shown();
  }
  const std::string lines = ReadFile(home.Path() + "/state/sorvel/history");
  for (int k = 0; k < kSessions; ++k)
    for (const char* command : {"children", "allowed"}) {
      // libedit writes a blank as \040 in its file.
      const std::string line = std::string(command) + "\\040Cart\\040#" + std::to_string(k) + "\n";
      EXPECT_NE(lines.find(line), std::string::npos) << line << " is lost:\n" << lines;
    }
}

TEST(Prompt, AWrongLineIsAnsweredAndThePromptComesAgain) {
  Home home;
  TerminalSession session({"data/rules.json", "-s", "-"}, home.Env());
  if (!session.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  Enter(session, "set Top/Left arn reuse", "unknown name \"Top/Left arn\"; below \"Top\" there are:");
  Enter(session, "sett Top duplicate", "unknown command \"sett\"; the commands are:");
  Enter(session, "set Top duplicate", "Top/Left arm                                   unset -> duplicate");
  Enter(session, "allowed Top/Gauge", "duplicate no, reuse yes, exclude yes");
  Enter(session, "exit", "exit\r\n");
  EXPECT_EQ(session.Finish(), 0) << session.Shown();
}

// ---- help ---------------------------------------------------------------------------------

// help lists the commands of --help, and help COMMAND gives the usage of each.
TEST(Help, ListsTheCommandsOfTheHelpAndTheUsageOfEach) {
  const Outcome options = RunPlan({"--help"});
  const std::size_t from = options.out.find("Commands:\n"), to = options.out.find("\n\n", from);
  ASSERT_NE(to, std::string::npos) << options.out;
  const std::string commands = options.out.substr(from + 10, to + 1 - (from + 10));

  const Outcome list = RunPlan({"data/rules.json", "-c", "help"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "> help\nThe commands (help COMMAND for one of them):\n" + commands);

  std::vector<std::string> args = {"data/rules.json"}, usages;
  for (std::size_t at = 0; at < commands.size(); at = commands.find('\n', at) + 1) {
    if (commands[at + 2] == ' ') continue;  // a summary's second line
    const std::string usage = commands.substr(at + 2, commands.find("  ", at + 2) - (at + 2));
    usages.push_back(usage.substr(0, usage.find('\n')));
    args.insert(args.end(), {"-c", "help " + usages.back().substr(0, usages.back().find(' '))});
  }
  ASSERT_GE(usages.size(), 17u) << commands;
  const Outcome each = RunPlan(args);
  EXPECT_EQ(each.status, 0) << each.err;
  for (const std::string& usage : usages) EXPECT_NE(each.out.find("\nusage: " + usage + "\n"), std::string::npos) << usage;
}

}  // namespace
