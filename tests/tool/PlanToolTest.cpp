// End-to-end tests of sorvel-plan. The program runs as a child process; most cases are
// tables in cases/*.case, each run written as
//
//   === name of the run            (optional when the file holds one run)
//   args: data/rules.json -c "set Top reuse"
//   env: NAME=VALUE                (any number)
//   needs: step                    (optional: skipped when the STEP input was not built)
//   status: 0
//   --- stdin                      (optional)
//   --- stdout
//   --- stderr                     (a missing section means: nothing expected)
//
// Blank lines at the end of a section only separate runs: they are not expected.
// and the output and exit status must match exactly. Lines starting with '#' before the
// first section are comments. Every run gets --check-release, so a reference left
// unreleased fails it too. The tests below the table need a terminal, generated files
// or a property over many runs.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PlanRun.h"

namespace {

using namespace plantest;

// ---- The table of cases -------------------------------------------------------------------

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ') {
      const char c = line[i++];
      if (c == '"' || c == '\'') {
        while (i < line.size() && line[i] != c) {
          if (c == '"' && line[i] == '\\' && i + 1 < line.size()) ++i;
          word += line[i++];
        }
        ++i;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  return words;
}

struct Case {
  std::string name;  // test name
  std::string file;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string input;
  int status = 0;
  std::string out;
  std::string err;
  std::string problem;  // a case file that cannot be read
  bool needsStep = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string TestName(const std::string& text) {
  std::string name;
  bool upper = true;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

void ParseCaseFile(const std::string& file, std::vector<Case>& cases) {
  std::istringstream in(ReadFile(kTests + "/cases/" + file));
  const std::string stem = file.substr(0, file.rfind('.'));
  std::string line;
  Case* current = nullptr;
  std::string* section = nullptr;
  auto close = [&]() {
    if (section)
      while (section->size() >= 2 && section->compare(section->size() - 2, 2, "\n\n") == 0) section->pop_back();
    section = nullptr;
  };
  auto start = [&](const std::string& runName) {
    close();
    cases.push_back(Case{});
    current = &cases.back();
    current->file = file;
    current->name = TestName(stem) + (runName.empty() ? "" : "_" + TestName(runName));
    section = nullptr;
  };
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      start(line.substr(4));
      continue;
    }
    if (!current) {
      if (line.empty() || line[0] == '#') continue;
      start("");
    }
    if (line.rfind("--- ", 0) == 0) {
      close();
      const std::string which = line.substr(4);
      section = which == "stdout" ? &current->out : which == "stderr" ? &current->err
              : which == "stdin"  ? &current->input : nullptr;
      if (!section) current->problem = "unknown section " + line;
      continue;
    }
    if (section) {
      *section += line + "\n";
    } else if (line.rfind("args:", 0) == 0) {
      current->args = SplitWords(line.substr(5));
    } else if (line.rfind("env:", 0) == 0) {
      current->env.push_back(line.substr(line.find_first_not_of(' ', 4)));
    } else if (line == "needs: step") {
      current->needsStep = true;
    } else if (line.rfind("status:", 0) == 0) {
      current->status = std::atoi(line.c_str() + 7);
    } else if (!line.empty() && line[0] != '#') {
      current->problem = "unreadable line: " + line;
    }
  }
  close();
}

std::vector<Case> LoadCases() {
  std::vector<std::string> files;
  if (DIR* dir = opendir((kTests + "/cases").c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".case") == 0) files.push_back(name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  std::vector<Case> cases;
  for (const std::string& file : files) ParseCaseFile(file, cases);
  return cases;
}

class PlanCase : public ::testing::TestWithParam<Case> {};

TEST_P(PlanCase, OutputAndStatusAreAsExpected) {
  const Case& c = GetParam();
  ASSERT_TRUE(c.problem.empty()) << c.file << ": " << c.problem;
  if (c.needsStep && !SORVEL_PLAN_HAS_STEP) GTEST_SKIP() << "sorvel-plan was built without its STEP input";
  const Outcome outcome = RunPlan(c.args, c.input, c.env);
  EXPECT_EQ(outcome.out, c.out) << "standard output of " << c.file;
  EXPECT_EQ(outcome.err, c.err) << "standard error of " << c.file;
  EXPECT_EQ(outcome.status, c.status) << "exit status of " << c.file;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanCase, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---- Beyond the table -------------------------------------------------------------------------

TEST(PlanTool, HelpDocumentsEveryCommandAndOption) {
  const Outcome help = RunPlan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* entry :
       {"FILE", "-c COMMAND", "-s SCRIPT", "-s -", "--format FORMAT", "--print-sample", "--check-release", "--help", "--version",
        "--export-structure FILE", "--output OUT", "--force", "--verbose", "--step-codepage NAME", "--depth N", "--changed-only",
        "set NAME STATUS", "force NAME STATUS", "allowed NAME", "std-option SELECTOR STATUS", "after-simulate",
        "setenv NAME", "unsetenv NAME", "roots", "children NAME", "instances NAME", "occurrences NAME",
        "father NAME", "shade", "show", "NO_COLOR", "Exit status"})
    EXPECT_NE(help.out.find(entry), std::string::npos) << entry;
}

// Output that cannot be written (here a full device) fails the run, in every format and
// for every kind of answer, and says so; a run that could write exits 0.
TEST(PlanTool, AnOutputThatCannotBeWrittenFailsTheRun) {
  std::vector<std::vector<std::string>> runs = {
      {"data/rules.json", "-c", "show"},
      {"data/rules.json", "--format", "json", "-c", "show"},
      {"data/rules.json", "--format", "dot"},
      {"data/rules.json", "--format", "html"},
      {"--help"},
      {"--print-sample"},
  };
  if (SORVEL_PLAN_HAS_STEP) runs.push_back({"--export-structure", "data/step/bike-ap214.stp"});
  for (const std::vector<std::string>& args : runs) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    const Outcome full = RunPlan(args, "", {}, "/dev/full");
    EXPECT_EQ(full.status, 1) << shown;
    EXPECT_NE(full.err.find("sorvel-plan: writing to standard output failed"), std::string::npos) << shown << full.err;
    const Outcome written = RunPlan(args);
    EXPECT_EQ(written.status, 0) << shown << written.err;
    EXPECT_EQ(written.err.find("writing to standard output failed"), std::string::npos) << shown;
  }
}

// Runs the program with standard output a pipe, as `sorvel-plan ... | head` does, and
// SIGPIPE as a shell leaves it. The reader reads `keep` bytes, then closes its end; with
// `keep` 0 there is no reader from the start.
Outcome RunIntoClosedPipe(const std::vector<std::string>& args, std::size_t keep) {
  Scratch scratch;
  const std::string err = scratch.File("stderr");
  std::vector<std::string> argv = Arguments(args), envp = Environment({});
  std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
  int ends[2];
  if (pipe(ends) != 0) return {};
  if (keep == 0) close(ends[0]);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || chdir(kTests.c_str()) != 0) _exit(126);
    if (keep > 0) close(ends[0]);
    dup2(ends[1], 1);
    dup2(e, 2);
    execve(argvp[0], argvp.data(), envpp.data());
    _exit(127);
  }
  close(ends[1]);
  Outcome outcome;
  if (keep > 0) {
    char buffer[4096];
    while (outcome.out.size() < keep) {
      const ssize_t n = read(ends[0], buffer, std::min(sizeof buffer, keep - outcome.out.size()));
      if (n <= 0) break;
      outcome.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
  }
  outcome.status = ExitStatus(child);
  outcome.err = ReadFile(err);
  return outcome;
}

// A top holding 5,000 parts, each used once: its plan is far larger than a pipe holds.
std::string WriteWidePlan(Scratch& scratch) {
  std::string references = "{\"id\": \"top\", \"alias\": \"Top\"}", instances;
  for (int i = 0; i < 5000; ++i) {
    references += ",\n{\"id\": \"p" + std::to_string(i) + "\", \"alias\": \"Part " + std::to_string(i) + "\"}";
    instances += std::string(i ? ",\n" : "") + "{\"id\": \"p" + std::to_string(i) + ".1\", \"alias\": \"Part " +
                 std::to_string(i) + ".1\", \"of\": \"p" + std::to_string(i) + "\", \"in\": \"top\"}";
  }
  const std::string file = scratch.File("wide.json");
  WriteFile(file, "{\"references\": [" + references + "],\n\"instances\": [" + instances +
                      "],\n\"window\": {\"root\": \"top\"}}\n");
  return file;
}

// A reader that stops reading ends the output quietly: no SIGPIPE death (status 141),
// no message, and the status of a run that went well, in every format.
TEST(PlanTool, AClosedPipeEndsTheOutputQuietly) {
  std::vector<std::vector<std::string>> runs = {
      {"data/rules.json", "-c", "show", "-c", "roots"},
      {"data/rules.json", "--format", "json", "-c", "show"},
      {"data/rules.json", "--format", "dot"},
      {"data/rules.json", "--format", "html"},
      {"--help"},
      {"--print-sample"},
  };
  if (SORVEL_PLAN_HAS_STEP) runs.push_back({"--export-structure", "data/step/bike-ap214.stp"});
  for (const std::vector<std::string>& args : runs) {
    const Outcome run = RunIntoClosedPipe(args, 0);
    EXPECT_EQ(run.status, 0) << args.back();
    // No message (in json the commands' echoes go to standard error, as ever).
    EXPECT_EQ(run.err.find("sorvel-plan: "), std::string::npos) << args.back() << run.err;
  }

  // `| head -c 100`: a plan far larger than a pipe holds, read in part.
  Scratch scratch;
  const std::string file = WriteWidePlan(scratch);
  const Outcome head = RunIntoClosedPipe({file, "-c", "show", "-c", "set top duplicate", "--changes", "all"}, 100);
  EXPECT_EQ(head.status, 0);
  EXPECT_EQ(head.err, "");
  EXPECT_EQ(head.out.rfind("> show\nTop ", 0), 0u) << head.out;
}

// The JSON document goes out as the commands run: a reader that stops reading after the
// start of a large first entry stops the commands that were still to run, quietly; a full
// device fails the run with one message, as in every format.
TEST(PlanTool, TheJsonDocumentIsWrittenAsTheCommandsRun) {
  Scratch scratch;
  const std::string file = WriteWidePlan(scratch);
  // The first command's entry (5,001 changes) is far larger than a pipe holds.
  const std::vector<std::string> args = {file, "--format", "json", "-c", "set top duplicate", "-c", "roots",
                                         "-c", "set top reuse"};
  const Outcome head = RunIntoClosedPipe(args, 100);
  EXPECT_EQ(head.status, 0) << head.err;
  EXPECT_EQ(head.out.rfind("{\n  \"formatVersion\": 5,\n  \"commands\": [\n    {\n      \"command\": \"set top duplicate\"", 0),
            0u)
      << head.out;
  EXPECT_NE(head.err.find("> roots\n"), std::string::npos) << head.err;
  EXPECT_EQ(head.err.find("> set top reuse"), std::string::npos) << "a command ran after the reader had gone";
  EXPECT_EQ(head.err.find("sorvel-plan: "), std::string::npos) << head.err;

  const Outcome full = RunPlan(args, "", {}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  const std::string message = "sorvel-plan: writing to standard output failed";
  const std::size_t said = full.err.find(message);
  EXPECT_NE(said, std::string::npos) << full.err;
  EXPECT_EQ(full.err.find(message, said + 1), std::string::npos) << "said more than once: " << full.err;
  // Standard output was the device from the first write on: nothing went elsewhere.
  EXPECT_EQ(full.err.find("formatVersion"), std::string::npos);
  EXPECT_NE(full.err.find("> set top reuse"), std::string::npos) << "a full device stops no command";
}

// A script of many wrong lines, or a file that is no script: the first 20 errors are
// reported, the commands' list once, and the check stops there, saying so.
TEST(PlanTool, AScriptStopsBeingCheckedAfterTwentyErrors) {
  std::string script;
  for (int i = 1; i <= 100000; ++i) script += i % 2 ? "frobnicate " + std::to_string(i) + "\n" : "set Nobody reuse\n";
  const Outcome run = RunPlan({"data/rules.json", "-s", "-"}, script);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  std::vector<std::string> errors;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("sorvel-plan: ", 0) == 0) errors.push_back(line);
  ASSERT_EQ(errors.size(), 21u) << run.err.substr(0, 3000);
  EXPECT_EQ(errors[0], "sorvel-plan: <stdin>:1: unknown command \"frobnicate\"; the commands are:");
  EXPECT_EQ(errors[2], "sorvel-plan: <stdin>:3: unknown command \"frobnicate\"; help lists the commands");
  EXPECT_EQ(errors[20], "sorvel-plan: stopped after 20 errors: the commands after <stdin>:20 are not checked");
  // The list once (the lines between the first error and the second), and the one
  // candidate of each unknown name.
  const std::size_t listStart = run.err.find('\n') + 1;
  const std::size_t listEnd = run.err.find("sorvel-plan: ", listStart);
  ASSERT_NE(listEnd, std::string::npos);
  const auto listLines = std::count(run.err.begin() + listStart, run.err.begin() + listEnd, '\n');
  EXPECT_GT(listLines, 10);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 21 + listLines + 10) << run.err.substr(0, 3000);

  // A long word is shown by its start.
  const Outcome binary = RunPlan({"data/rules.json", "-s", "-"}, std::string(100000, 'x') + "\n");
  EXPECT_EQ(binary.err.rfind("sorvel-plan: <stdin>:1: unknown command \"" + std::string(57, 'x') + "...\"; the commands", 0),
            0u)
      << binary.err.substr(0, 300);

  // Twenty errors and nothing after them: all is checked, and nothing is said to stop.
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "frobnicate\n";
  const Outcome all = RunPlan({"data/rules.json", "-s", "-"}, twenty + "\n# the end\n");
  EXPECT_EQ(all.status, 2);
  EXPECT_EQ(all.err.find("stopped after"), std::string::npos) << all.err;

  // The limit counts every source of the run: -c commands, then the script.
  std::vector<std::string> args = {"data/rules.json"};
  for (int i = 1; i <= 15; ++i) args.insert(args.end(), {"-c", "sett " + std::to_string(i)});
  args.insert(args.end(), {"-s", "-"});
  const Outcome mixed = RunPlan(args, script);
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("sorvel-plan: stopped after 20 errors: the commands after <stdin>:5 are not checked\n"),
            std::string::npos)
      << mixed.err.substr(0, 3000);
}

// With the library's verbose trace on, the trace goes to standard error in the json and
// dot formats: standard output holds the document alone. In text it stays where the
// library writes it, with the answers.
TEST(PlanTool, TheVerboseTraceLeavesTheDocumentAloneOnStandardOutput) {
  const std::string trace = "SORVEL_Verbose SorvelPropagationServices::SetReuseStatusAfterSimulate after applying reuse";
  const Outcome json = RunPlan({"data/bulk.json", "--format", "json", "-c", "after-simulate"}, "", {"SORVEL_Verbose=1"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 200);
  EXPECT_EQ(json.out.find(trace), std::string::npos);
  EXPECT_NE(json.err.find(trace), std::string::npos);

  const Outcome dot = RunPlan({"data/bulk.json", "--format", "dot", "-c", "after-simulate"}, "", {"SORVEL_Verbose=1"});
  EXPECT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(dot.out.rfind("digraph plan {", 0), 0u) << dot.out.substr(0, 200);
  EXPECT_EQ(dot.out.find(trace), std::string::npos);
  EXPECT_NE(dot.err.find(trace), std::string::npos);

  const Outcome text = RunPlan({"data/bulk.json", "-c", "after-simulate"}, "", {"SORVEL_Verbose=1"});
  EXPECT_NE(text.out.find(trace), std::string::npos);
}

// A build without Open CASCADE refuses a STEP file, saying why (the STEP tests cover a
// build with it).
TEST(PlanTool, WithoutItsStepInputAStepFileIsRefusedSayingSo) {
  if (SORVEL_PLAN_HAS_STEP) GTEST_SKIP() << "sorvel-plan was built with its STEP input";
  const Outcome run = RunPlan({"data/step/bike-ap214.stp"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "sorvel-plan: data/step/bike-ap214.stp: this sorvel-plan was built without its STEP input (Open CASCADE "
            "was not found at build time); install it (scripts/ensure-deps) and build again\n");
}

TEST(PlanTool, ThePrintedSampleRunsAsTheBundledOne) {
  const Outcome printed = RunPlan({"--print-sample"});
  ASSERT_EQ(printed.status, 0);
  Scratch scratch;
  const std::string file = scratch.File("sample.json");
  WriteFile(file, printed.out);
  const Outcome bundled = RunPlan({});
  const Outcome fromFile = RunPlan({file});
  EXPECT_EQ(bundled.status, 0);
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(fromFile.out, bundled.out);
}

// Every prefix of a valid file is refused cleanly: one message, exit status 2, no
// crash and no sanitizer report.
TEST(PlanTool, TruncatedFilesAreRefusedCleanly) {
  const std::string text = ReadFile(kTests + "/data/rules.json");
  ASSERT_GT(text.size(), 100u);
  Scratch scratch;
  const std::string file = scratch.File("cut.json");
  for (std::size_t length = 0; length + 1 < text.size(); length += 41) {
    WriteFile(file, text.substr(0, length));
    const Outcome outcome = RunPlan({file});
    EXPECT_EQ(outcome.status, 2) << "cut at " << length << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << "cut at " << length;
    EXPECT_EQ(outcome.err.rfind("sorvel-plan: " + file + ":", 0), 0u) << "cut at " << length << ": " << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "cut at " << length << ": " << outcome.err;
  }
}

// A chain of `levels` references below "top", each holding the next.
std::string Chain(int levels) {
  std::string references = "{\"id\": \"r0\", \"alias\": \"top\"}", instances;
  for (int i = 1; i < levels; ++i) {
    references += ",\n{\"id\": \"r" + std::to_string(i) + "\", \"alias\": \"R" + std::to_string(i) + "\"}";
    instances += std::string(i > 1 ? ",\n" : "") + "{\"id\": \"i" + std::to_string(i) + "\", \"alias\": \"L" +
                 std::to_string(i) + "\", \"of\": \"r" + std::to_string(i) + "\", \"in\": \"r" + std::to_string(i - 1) +
                 "\"}";
  }
  return "{\"references\": [" + references + "],\n\"instances\": [" + instances + "],\n\"window\": {\"root\": \"r0\"}}\n";
}

TEST(PlanTool, TheDeepestStructureAllowedRunsAndADeeperOneIsRefused) {
  Scratch scratch;
  const std::string deepest = scratch.File("deepest.json"), deeper = scratch.File("deeper.json");
  WriteFile(deepest, Chain(1000));
  WriteFile(deeper, Chain(1001));
  // Duplicating the deepest instance carries duplication up through every level;
  // excluding the first level carries exclusion down through every level.
  const Outcome run =
      RunPlan({deepest, "--changes", "all", "-c", "set i999 duplicate", "-c", "force i1 exclude", "-c", "show"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::size_t duplicated = 0, excluded = 0;
  for (std::size_t at = run.out.find("unset -> duplicate"); at != std::string::npos;
       at = run.out.find("unset -> duplicate", at + 1))
    ++duplicated;
  for (std::size_t at = run.out.find("duplicate -> exclude"); at != std::string::npos;
       at = run.out.find("duplicate -> exclude", at + 1))
    ++excluded;
  EXPECT_EQ(duplicated, 1000u);
  EXPECT_EQ(excluded, 999u);
  EXPECT_NE(run.out.find("\n  1,000 changed: duplicate 1,000\n"), std::string::npos);
  EXPECT_NE(run.out.find("total 1000: duplicate 1, reuse 0, reused-in-place 0, exclude 999, unset 0"),
            std::string::npos);
  const Outcome refused = RunPlan({deeper});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "sorvel-plan: " + deeper +
                             ":2002:11: the structure is 1001 levels deep; sorvel-plan handles 1000 at most (at /window)\n");
}

// A top reference holding `parts` parts of references of their own.
std::string Flat(int parts) {
  std::string references = "{\"id\": \"top\", \"alias\": \"Top\"}", instances;
  for (int i = 0; i < parts; ++i) {
    const std::string n = std::to_string(i);
    references += ",\n{\"id\": \"p" + n + "\", \"alias\": \"P" + n + "\"}";
    instances += std::string(i > 0 ? ",\n" : "") + "{\"id\": \"p" + n + ".1\", \"alias\": \"Part " + n +
                 "\", \"of\": \"p" + n + "\", \"in\": \"top\"}";
  }
  return "{\"references\": [" + references + "],\n\"instances\": [" + instances +
         "],\n\"window\": {\"root\": \"top\"}}\n";
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A change list shows its first 50 lines, then what it left out counted per status, and
// always ends with its totals; --changes all lists every change, as JSON always does.
TEST(PlanTool, ALongChangeListShowsFiftyLinesAndItsTotals) {
  Scratch scratch;
  const std::string file = scratch.File("flat.json");
  WriteFile(file, Flat(59));
  const Outcome shortened = RunPlan({file, "-c", "set top duplicate"});
  ASSERT_EQ(shortened.status, 0) << shortened.err;
  EXPECT_EQ(Count(shortened.out, "unset -> duplicate"), 50u) << shortened.out;
  EXPECT_NE(shortened.out.find("  Top/Part 48  "), std::string::npos);
  EXPECT_EQ(shortened.out.find("  Top/Part 49  "), std::string::npos);
  EXPECT_NE(shortened.out.find("\n  ... and 10 more: duplicate 10\n  60 changed: duplicate 60\n"), std::string::npos)
      << shortened.out;

  const Outcome all = RunPlan({file, "--changes", "all", "-c", "set top duplicate"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Count(all.out, "unset -> duplicate"), 60u) << all.out;
  EXPECT_EQ(all.out.find("more:"), std::string::npos);
  EXPECT_NE(all.out.find("  Top/Part 58  "), std::string::npos);
  EXPECT_NE(all.out.find("\n  60 changed: duplicate 60\n"), std::string::npos) << all.out;

  const Outcome json = RunPlan({file, "--format", "json", "-c", "set top duplicate"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["commands"][0]["changes"].size(), 60u);

  const Outcome wrong = RunPlan({file, "--changes", "some"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("unknown --changes \"some\"; use all or 50"), std::string::npos) << wrong.err;
}

// A status command shows its progress on standard error once its delay is over, only
// where standard error is a terminal, and clears it before its answer.
TEST(PlanTool, ALongStatusCommandShowsItsProgressOnATerminalOnly) {
  Scratch scratch;
  const std::string file = scratch.File("flat.json");
  WriteFile(file, Flat(200));
  const std::vector<std::string> args = {file, "-c", "set top duplicate"};
  const Outcome terminal = RunOnTerminal(args, "", {"NO_COLOR=1", "SORVEL_PLAN_PROGRESS_DELAY=0"});
  if (!terminal.ran) GTEST_SKIP() << "no pseudo-terminal on this machine";
  EXPECT_EQ(terminal.status, 0) << terminal.out;
  const std::size_t progress = terminal.out.find("\rsorvel-plan: ");
  ASSERT_NE(progress, std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find(" statuses changed, ", progress), std::string::npos) << terminal.out;
  // Cleared before the answer.
  const std::size_t cleared = terminal.out.rfind("\r\033[K");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, terminal.out.find("ok\r\n")) << terminal.out;

  const Outcome piped = RunPlan(args, "", {"SORVEL_PLAN_PROGRESS_DELAY=0"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find('\r'), std::string::npos);

  // Under the delay of a second, a command this short shows nothing.
  const Outcome quick = RunOnTerminal(args, "", {"NO_COLOR=1"});
  EXPECT_EQ(quick.out.find("statuses changed"), std::string::npos) << quick.out;
}

TEST(PlanTool, AStructureThatExpandsBeyondTheLimitIsRefusedBeforeItIsBuilt) {
  // 24 levels, each reference used twice in the one above: 2^24 paths.
  std::string references = "{\"id\": \"r0\", \"alias\": \"R0\"}", instances;
  for (int i = 1; i <= 24; ++i) {
    references += ",{\"id\": \"r" + std::to_string(i) + "\", \"alias\": \"R" + std::to_string(i) + "\"}";
    for (const char* side : {"a", "b"})
      instances += std::string(instances.empty() ? "" : ",") + "{\"id\": \"i" + std::to_string(i) + side +
                   "\", \"alias\": \"" + side + "\", \"of\": \"r" + std::to_string(i) + "\", \"in\": \"r" +
                   std::to_string(i - 1) + "\"}";
  }
  Scratch scratch;
  const std::string file = scratch.File("wide.json");
  WriteFile(file, "{\"references\": [" + references + "],\n\"instances\": [" + instances +
                      "],\n\"window\": {\"root\": \"r0\"}}\n");
  const Outcome refused = RunPlan({file});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("more than 2000000 structure elements"), std::string::npos) << refused.err;
}

// ---- On a terminal ------------------------------------------------------------------------

TEST(PlanTool, StatusWordsAreColouredOnATerminalOnly) {
  const Outcome coloured = RunOnTerminal({"data/bulk.json"}, "");
  if (!coloured.ran) GTEST_SKIP() << "no pseudo-terminal on this machine";
  EXPECT_EQ(coloured.status, 0) << coloured.out;
  EXPECT_NE(coloured.out.find("Nut (Nut)          \033[32mduplicate\033[0m"), std::string::npos) << coloured.out;
  EXPECT_NE(coloured.out.find("\033[2munset\033[0m"), std::string::npos) << coloured.out;

  const Outcome noColour = RunOnTerminal({"data/bulk.json"}, "", {"NO_COLOR=1"});
  EXPECT_EQ(noColour.status, 0);
  EXPECT_EQ(noColour.out.find('\033'), std::string::npos) << noColour.out;
  EXPECT_NE(noColour.out.find("Nut (Nut)          duplicate"), std::string::npos) << noColour.out;

  const Outcome piped = RunPlan({"data/bulk.json"});
  EXPECT_EQ(piped.out.find('\033'), std::string::npos);
}

}  // namespace
