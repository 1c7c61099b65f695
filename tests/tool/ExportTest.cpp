// --export-structure with commands: the statuses the commands leave are written into the
// structure file, which loads back to the same plan with no commands; and the file it
// writes with --output: whole or not at all, never over an existing file without
// --force, never over a directory or a device.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PlanRun.h"

namespace {

using namespace plantest;
using Json = nlohmann::json;

// The final plan of a run (components with their statuses and what may be set, and the
// elements), which an exported file must give again with no commands.
Json FinalPlan(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "json"});
  const Outcome run = RunPlan(args);
  EXPECT_EQ(run.status, 0) << run.err;
  const Json document = Json::parse(run.out, nullptr, false);
  return document.is_discarded() ? Json() : document["plan"];
}

struct Decisions {
  const char* file;
  std::vector<std::string> commands;
  const char* warning = nullptr;  // what the export cannot carry
};

// The plan's elements, and the status of each component that a structure file names
// (a working area's instance it does not, nor a root occurrence, which the document
// lists once a command has changed it).
Json NamedStatuses(const Json& plan) {
  Json out{{"elements", plan["elements"]}, {"statuses", Json::object()}};
  for (const Json& component : plan["components"])
    if (component["id"].get<std::string>().rfind("#", 0) != 0) out["statuses"][component["id"].get<std::string>()] = component;
  return out;
}

TEST(ExportStructure, TheStatusesTheCommandsLeaveLoadBackWithNoCommands) {
  const std::vector<Decisions> cases{
      {"data/rules.json", {"-c", "set Top duplicate", "-c", "set \"Top/Right arm\" reuse", "-c", "set Top/Gauge exclude"}},
      {"data/rules.json", {"-c", "force pin reuse", "-c", "set Top/Sim duplicate"}},
      {"data/bulk.json", {"-c", "std-option 1 reuse", "-c", "after-simulate"}},
      {"data/window-set.json", {"-c", "set trailer duplicate"}},
      {"data/window-area.json",
       {"-c", "set trailer duplicate"},
       "sorvel-plan: warning: the working area's instance \"Trailer\" is duplicate; a structure file does not name "
       "it, so this status is not written\n"},
  };
  Scratch scratch;
  for (const Decisions& given : cases) {
    std::string shown = given.file;
    for (const std::string& c : given.commands) shown += " " + c;
    SCOPED_TRACE(shown);
    std::vector<std::string> run{"--export-structure", given.file};
    run.insert(run.end(), given.commands.begin(), given.commands.end());
    const Outcome exported = RunPlan(run);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The commands' answers go to standard error; standard output holds the file alone.
    EXPECT_NE(exported.err.find("> " + given.commands[1]), std::string::npos) << exported.err;
    const Json structure = Json::parse(exported.out, nullptr, false);
    ASSERT_FALSE(structure.is_discarded()) << exported.out;
    EXPECT_FALSE(structure.contains("commands"));
    const std::string copy = scratch.File("decided.json");
    WriteFile(copy, exported.out);

    std::vector<std::string> original{given.file};
    original.insert(original.end(), given.commands.begin(), given.commands.end());
    const Json before = FinalPlan(original);
    ASSERT_TRUE(before.is_object());
    if (given.warning) {
      EXPECT_NE(exported.err.find(given.warning), std::string::npos) << exported.err;
      EXPECT_EQ(NamedStatuses(FinalPlan({copy})), NamedStatuses(before));
    } else {
      EXPECT_EQ(exported.err.find("warning"), std::string::npos) << exported.err;
      EXPECT_EQ(NamedStatuses(FinalPlan({copy})), NamedStatuses(before));
    }
    // Exported again with no commands, the file is unchanged.
    EXPECT_EQ(RunPlan({"--export-structure", copy}).out, exported.out);
  }
}

TEST(ExportStructure, WithoutCommandsTheFileIsWrittenAsItWasReadCommandsIncluded) {
  const Outcome plain = RunPlan({"--export-structure", "data/rules.json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const Json structure = Json::parse(plain.out, nullptr, false);
  ASSERT_FALSE(structure.is_discarded());
  const Json original = Json::parse(ReadFile(kTests + "/data/rules.json"));
  EXPECT_EQ(structure.contains("commands"), original.contains("commands"));
  EXPECT_EQ(structure["references"].size(), original["references"].size());
}

TEST(ExportStructure, OutputIsWrittenWholeAndNeverOverAFileWithoutForce) {
  Scratch scratch;
  const std::string out = scratch.File("decided.json");
  const std::vector<std::string> run{"--export-structure", "data/rules.json", "-c", "set Top duplicate", "--output", out};

  const Outcome first = RunPlan(run);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  const std::string written = ReadFile(out);
  EXPECT_EQ(written, RunPlan({"--export-structure", "data/rules.json", "-c", "set Top duplicate"}).out);

  // There now: refused before anything runs, and left as it is.
  WriteFile(out, "mine");
  const Outcome again = RunPlan(run);
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "sorvel-plan: " + out + " exists; --force writes over it\n");
  EXPECT_EQ(ReadFile(out), "mine");

  std::vector<std::string> forced = run;
  forced.push_back("--force");
  const Outcome over = RunPlan(forced);
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(ReadFile(out), written);

  // Through a symbolic link, the file it leads to is written, and the link stays.
  const std::string link = scratch.File("link.json");
  ASSERT_EQ(symlink(out.c_str(), link.c_str()), 0);
  WriteFile(out, "mine");
  std::vector<std::string> throughLink{"--export-structure", "data/rules.json", "--output", link, "--force"};
  const Outcome linked = RunPlan(throughLink);
  EXPECT_EQ(linked.status, 0) << linked.err;
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(out), RunPlan({"--export-structure", "data/rules.json"}).out);
}

// What cannot be written is refused with one message before the run, or, when the write
// itself fails, with exit status 1; either way nothing is left in the directory.
TEST(ExportStructure, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
  Scratch scratch;
  const std::string directory = scratch.File("out");
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  struct Case {
    std::string output;
    std::vector<std::string> extra;
    const char* message;
  };
  const std::vector<Case> cases{
      {directory, {"--force"}, "it is a directory"},
      {"/dev/full", {"--force"}, "it is not a regular file"},
      {"/dev/full", {}, "it is not a regular file"},
      {directory + "/missing/x.json", {}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> run{"--export-structure", "data/rules.json", "-c", "set Top duplicate", "--output",
                                 c.output};
    run.insert(run.end(), c.extra.begin(), c.extra.end());
    const Outcome refused = RunPlan(run);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "sorvel-plan: cannot write " + c.output + ": " + c.message +
                               (std::string(c.message) == "it is not a regular file"
                                    ? " (a device, a FIFO or a socket is never written over)\n"
                                    : "\n"));
  }

  // A write that fails half-way (here the file-size limit, which a full disk would give
  // as well): exit status 1, and neither the file nor its temporary one is left.
  const std::string out = directory + "/decided.json";
  const Outcome failed = RunWithFileSizeLimit(
      {"--export-structure", "data/rules.json", "-c", "set Top duplicate", "--output", out}, 1024);
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_NE(failed.err.find("sorvel-plan: cannot write " + out + ": File too large\n"), std::string::npos)
      << failed.err;
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
  EXPECT_EQ(rmdir(directory.c_str()), 0) << "something was left in " << directory;
}

TEST(ExportStructure, OutputAndForceBelongToTheExport) {
  const Outcome output = RunPlan({"data/rules.json", "--output", "x.json"});
  EXPECT_EQ(output.status, 2);
  EXPECT_NE(output.err.find("--output names where --export-structure writes"), std::string::npos) << output.err;
  const Outcome force = RunPlan({"--export-structure", "data/rules.json", "--force"});
  EXPECT_EQ(force.status, 2);
  EXPECT_NE(force.err.find("--force lets a file be written over: it needs --output"), std::string::npos)
      << force.err;
  const Outcome format = RunPlan({"--export-structure", "data/rules.json", "--format", "json"});
  EXPECT_EQ(format.status, 2);
}

}  // namespace
