// The copy's result: what each status makes of a use (result, summary, the bill of
// materials), the naming scheme and rename, replace, the check and its exit status, the
// copy in the JSON document, the copy written as a structure file, and the bad inputs of
// these commands and options.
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

// A frame whose rod and joint share a nut part, and a cover whose name needs quoting
// in CSV.
const char* kFrame = R"({
 "references": [{"id": "top", "alias": "Top"}, {"id": "frame", "alias": "Frame"}, {"id": "rod", "alias": "Rod"},
                {"id": "joint", "alias": "Joint"}, {"id": "nut", "alias": "Nut"},
                {"id": "cover", "alias": "Cover, \"big\"\nlid"}],
 "instances": [{"id": "frame.1", "alias": "Frame.1", "of": "frame", "in": "top"},
               {"id": "rod.1", "alias": "Rod.1", "of": "rod", "in": "frame"},
               {"id": "joint.1", "alias": "Joint.1", "of": "joint", "in": "frame"},
               {"id": "nut.1", "alias": "Nut.1", "of": "nut", "in": "rod"},
               {"id": "nut.2", "alias": "Nut.2", "of": "nut", "in": "joint"},
               {"id": "cover.1", "alias": "Cover.1", "of": "cover", "in": "top"}],
 "window": {"root": "top"}})";

// Each test gets its own fixture object, so `SetUp` writes a fresh structure file in a fresh
// scratch before every one, and a test may rewrite `file_` without disturbing the others.
class CopyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = scratch_.File("frame.json");
    WriteFile(file_, kFrame);
  }
  // A run on the frame with these commands; every run checks the release of references.
  Outcome Run(const std::vector<std::string>& commands, std::vector<std::string> options = {}) {
    // The structure file comes first, then each command behind its own `-c` in the order given,
    // and the options last. That order matters to the expectations: an exclusion, a rename or a
    // replacement acts on what the commands before it decided.
    std::vector<std::string> args{file_, "--check-release"};
    for (const std::string& command : commands) args.insert(args.end(), {"-c", command});
    args.insert(args.end(), options.begin(), options.end());
    return RunPlan(args);
  }
  // The output with every run of blanks inside a line squeezed to one, so that a
  // result's lines are compared without their columns' padding.
  static std::string Squeezed(const std::string& out) {
    // Blanks at the start of a line are kept because they show how deep a use lies, and the
    // expected texts rely on them. "  Top   new" becomes "  Top new": the two leading blanks stay
    // and the three inner ones become one.
    std::string squeezed;
    bool leading = true;
    for (char c : out) {
      // The newline must be tested before the other characters. It is not a blank either, and
      // would otherwise end the leading part of the line it has just begun.
      if (c == '\n') leading = true;
      else if (c != ' ') leading = false;
      if (c == ' ' && !leading && !squeezed.empty() && squeezed.back() == ' ') continue;
      squeezed += c;
    }
    return squeezed;
  }
  // The last line of a run's output that starts with `start`, or "".
  static std::string Line(const std::string& out, const std::string& start) {
    // The search does not stop at the first match, so a later line replaces an earlier one. The
    // result lacks its newline, and text after the last newline is not looked at.
    std::string found;
    std::size_t from = 0;
    for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1)
      if (out.compare(from, start.size(), start) == 0) found = out.substr(from, end - from);
    return found;
  }
  Scratch scratch_;
  // The path of the structure inside `scratch_`, set by `SetUp`; runs that do not go through `Run`
  // pass it themselves.
  std::string file_;
};

// ---- What each status makes of a use --------------------------------------------------

struct SummaryCase {
  // Becomes the last part of the test's name, so it has to be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> commands;
  // The whole line, compared for equality: a tail such as "; 1 use replaced" has to be given when
  // it is expected, and its absence is checked too.
  const char* summary;
  std::vector<const char*> lines;  // lines of `result`, after their leading blanks
};

// `CopyRun` is a `::testing::Test` already, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class Summaries : public CopyRun, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(Summaries, ResultAndSummarySayWhatTheCopyMakesOfEachUse) {
  // A copy, since the parameter is const and the two commands that print the copy have to follow
  // the case's own.
  std::vector<std::string> commands = GetParam().commands;
  commands.push_back("result");
  commands.push_back("summary");
  const Outcome run = Run(commands);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "creates"), GetParam().summary) << run.out;
  const std::string out = Squeezed(run.out);
  // These are searched for in the squeezed text, so a case need not know the column widths. A text
  // that begins with a newline and blanks also fixes the depth of its use.
  for (const char* line : GetParam().lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Parts are counted by reference, and what is left out by use. The frame has 6 references and 7
// uses with the top, because the nut is used twice: all duplicated creates 6 parts, while
// excluding the nut creates 5 and leaves out 2. With the joint reused, the 2 uses are Joint.1 and
// Nut.1, and Nut.2 is not counted. In the last case the cover is 1 reused part with 2 uses: its
// own, and the one that replaces the rod.
const SummaryCase kSummaries[] = {
    {"AllDuplicated", {"set top duplicate"}, "creates 6 parts, reuses 0 (0 uses), leaves out 0",
     {"\n  Top new top-copy \"Top-copy\"\n", "\n        Nut.2 (Nut) new nut-copy \"Nut-copy\"\n"}},
    // A reused joint keeps its nut as it is: the uses below it are not part of the copy.
    {"AReusedFatherKeepsWhatItHolds", {"set top duplicate", "set joint.1 reuse"},
     "creates 4 parts, reuses 2 (2 uses), leaves out 0",
     {"\n      Joint.1 (Joint) reuse the original joint \"Joint\"\n", "Nut.1 (Nut) reuse the original nut \"Nut\"\n"}},
    // An exclusion reaches every use of the nut: both are left out.
    {"AnExclusionLeavesOutEveryUse", {"set top duplicate", "set nut.1 exclude"},
     "creates 5 parts, reuses 0 (0 uses), leaves out 2", {"Nut.1 (Nut) left out\n", "Nut.2 (Nut) left out\n"}},
    {"NothingDecidedKeepsTheOriginal", {}, "creates 0 parts, reuses 1 (1 use), leaves out 0; 1 use undecided (see check)",
     {"\n  Top unset: the original top \"Top\"\n"}},
    {"AReplacedUsePointsAtTheNewReference", {"set top duplicate", "replace cover.1 rod"},
     "creates 5 parts, reuses 0 (0 uses), leaves out 0; 1 use replaced",
     {"Cover.1 (Cover, \"big\"\\x0alid) replaced by new rod-copy \"Rod-copy\"\n      Nut.1 (Nut) new nut-copy \"Nut-copy\"\n"}},
    {"AReplacementByAnOriginal", {"set top duplicate", "set cover.1 reuse", "replace rod.1 cover"},
     "creates 4 parts, reuses 1 (2 uses), leaves out 0; 1 use replaced",
     {"Rod.1 (Rod) replaced by the original cover"}},
};

// The generator names each test after its row, so that a failure shows the case by name instead of
// by its index.
INSTANTIATE_TEST_SUITE_P(Statuses, Summaries, ::testing::ValuesIn(kSummaries),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Names -------------------------------------------------------------------------------

TEST_F(CopyRun, TheNamingSchemeNumbersNewReferencesAndNeverReusesATakenName) {
  // Find and replace first, then the pattern and its counter, then prefix and suffix; a
  // rename takes the place of the scheme's name, not of its id.
  const Outcome run = Run({"set top duplicate", "naming pattern {name}-{n:03}", "naming suffix ''",
                           "naming prefix X-", "naming replace o 0", "rename top 'X-R0d-002'", "result"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The settings add up over the commands, whatever their order. For the top they give "Top", then
  // "T0p", then "T0p-001", then "X-T0p-001"; its id goes through the same steps from "top".
  EXPECT_NE(run.out.find("naming: prefix \"X-\", suffix \"\", replace \"o\" with \"0\", pattern \"{name}-{n:03}\""),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("new X-t0p-001 \"X-R0d-002\""), std::string::npos) << run.out;      // the rename wins
  // The renamed top still uses up number 1. If it did not, the frame would be 001 and the rod 002,
  // and the rod's name would be the very "X-R0d-002" that the rename gave to the top.
  EXPECT_NE(run.out.find("new X-frame-002 \"X-Frame-002\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("new X-r0d-003 \"X-R0d-003\""), std::string::npos) << run.out;
  // A scheme that keeps the original names takes the first free "~2".
  const Outcome clash = Run({"set top duplicate", "naming pattern {name}", "naming suffix ''", "result"});
  ASSERT_EQ(clash.status, 0) << clash.err;
  // Here the scheme gives back "top" and "Top", both taken by the original, so id and name each
  // get the ending. A rename that clashes is not altered in this way: the check reports it.
  EXPECT_NE(clash.out.find("new top~2 \"Top~2\""), std::string::npos) << clash.out;
  EXPECT_NE(clash.out.find("new nut~2 \"Nut~2\""), std::string::npos) << clash.out;
}

TEST_F(CopyRun, TheNamingSchemeComesFromTheStructureFile) {
  Json structure = Json::parse(kFrame);
  // No replacement is given, and the export below has to come back with these three keys and no
  // more.
  structure["naming"] = {{"prefix", "B-"}, {"suffix", ""}, {"pattern", "{name}.{n:02}"}};
  WriteFile(file_, structure.dump());
  const Outcome run = Run({"set frame.1 duplicate", "result"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the frame was set, yet the top is new as well and takes number 01, which leaves 02 for
  // the frame.
  EXPECT_NE(run.out.find("new B-top.01 \"B-Top.01\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("new B-frame.02 \"B-Frame.02\""), std::string::npos) << run.out;
  // An export keeps the scheme.
  const Outcome exported = RunPlan({"--export-structure", file_, "--check-release"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(Json::parse(exported.out)["naming"], Json({{"prefix", "B-"}, {"suffix", ""}, {"pattern", "{name}.{n:02}"}}));
  structure["naming"] = {{"pattern", "{nom}"}};
  WriteFile(file_, structure.dump());
  // No command is given: loading the structure is enough to refuse the scheme, and the message
  // gives the place of the faulty value in the JSON document.
  const Outcome bad = Run({});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("/naming/pattern"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("unknown placeholder {nom}"), std::string::npos) << bad.err;
}

// ---- The check ---------------------------------------------------------------------------

struct CheckCase {
  const char* name;
  std::vector<std::string> commands;
  // An empty list means that the check has to find nothing and the run has to end with status 0.
  std::vector<const char*> problems;  // each a line of the check's answer
};

class Checks : public CopyRun, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, EachProblemNamesItsComponentAndWhatToChange) {
  const Outcome run = Run(GetParam().commands, {"--check"});
  // With `--check` a problem in the copy is exit status 4, which keeps it apart from bad input (2)
  // and from a failed write (1).
  EXPECT_EQ(run.status, GetParam().problems.empty() ? 0 : 4) << run.err;
  if (GetParam().problems.empty()) {
    EXPECT_NE(run.out.find("check: no problem"), std::string::npos) << run.out;
  }
  for (const char* problem : GetParam().problems)
    EXPECT_NE(run.out.find(problem), std::string::npos) << problem << "\n" << run.out;
}

// The cover's newline is shown as \x0a, so that a problem stays on one line. Of two renames to
// "New" the later one, the rod's, is reported and the frame's is named as the other. Removing
// "Nut" from "Nut" with no suffix leaves an empty name. For an exclusion, the use it named and the
// uses below that one are expected, so excluding the rod counts only Nut.2 as outside, not Nut.1.
const CheckCase kChecks[] = {
    {"None", {"set top duplicate"}, {}},
    {"Undecided", {"set top duplicate", "force cover.1 unset"},
     {"undecided: \"Cover.1 (Cover, \"big\"\\x0alid)\" is unset inside the copy: the copy keeps the original; set it "
      "to duplicate, reuse or exclude"}},
    {"NoneIsUndecidedToo", {"set top duplicate", "force cover.1 none"}, {"undecided: \"Cover.1"}},
    {"RenameClashesWithAName", {"set top duplicate", "rename frame.1 Rod"},
     {"name clash: the new name \"Rod\" of \"Frame\" is a name of the structure already; rename it to a name not "
      "in use"}},
    {"TwoRenamesClash", {"set top duplicate", "rename frame.1 New", "rename rod.1 New"},
     {"name clash: the new name \"New\" of \"Rod\" is also the new name of \"Frame\"; rename one of them"}},
    {"SchemeGivesAnEmptyName", {"set top duplicate", "naming suffix ''", "naming replace Nut ''"},
     {"empty name: the naming scheme gives \"Nut\" an empty name; change the scheme (naming) or rename it"}},
    // The reuse of the joint keeps its nut, which the exclusion of the rod's nut reached.
    {"AReuseHoldsAnExcludedUse", {"set top duplicate", "set joint.1 reuse", "force nut.1 exclude"},
     {"held by a reuse: \"Joint.1 (Joint)\" is reuse and holds \"Nut.2 (Nut)\" (id nut.2), exclude: the copy keeps "
      "the original \"Joint\" as it is, with it; duplicate \"Joint.1 (Joint)\" to leave it out there, or set nut.2 "
      "to reuse"}},
    // The rod's nut goes with the rod, and the joint's nut with it: outside the rod.
    {"AnExclusionReachesBeyondWhatItNamed", {"set top duplicate", "set Top/Frame.1/Rod.1 exclude"},
     {"reach: \"set Top/Frame.1/Rod.1 exclude\" also left out 1 use outside \"Rod.1 (Rod)\": \"Nut.2 (Nut)\" (id "
      "nut.2) (an exclusion reaches every use of its reference); if they are to stay, set them to reuse or "
      "duplicate after it, or replace the use to leave out by another reference"}},
    {"AnExclusionOfASharedPart", {"set top duplicate", "set nut.1 exclude"},
     {"reach: \"set nut.1 exclude\" also left out 1 use outside \"Nut.1 (Nut)\": \"Nut.2 (Nut)\" (id nut.2)"}},
    {"AReplacementInsideAReuse", {"set top duplicate", "set frame.1 reuse", "replace rod.1 cover"},
     {"replacement unused: the replacement of \"Rod.1 (Rod)\" changes nothing"}},
};

INSTANTIATE_TEST_SUITE_P(Problems, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame holds Rod.1, so putting the frame in the rod's place would make it contain itself.
TEST_F(CopyRun, AReplacementThatMakesACycleIsRefusedAndTheCopyStaysAsItWas) {
  const Outcome run = Run({"set top duplicate", "replace rod.1 frame", "summary", "check"});
  // A refused command is an answer in the output and not a failure of the run, and the commands
  // after it still run.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("refused: the replacement of \"Rod.1 (Rod)\" by \"Frame\" makes a cycle in the copy"),
            std::string::npos)
      << run.out;
  // The newline in the expected text matters: had the replacement been kept, "; 1 use replaced"
  // would follow the count.
  EXPECT_NE(run.out.find("creates 6 parts, reuses 0 (0 uses), leaves out 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("check: no problem"), std::string::npos) << run.out;
}

// ---- The bill of materials and the JSON document ----------------------------------------

TEST_F(CopyRun, TheBillOfMaterialsIsRfc4180Csv) {
  const std::string bom = scratch_.File("bom.csv");
  const Outcome run = Run({"set top duplicate", "set joint.1 reuse", "set cover.1 exclude"}, {"--bom", bom});
  ASSERT_EQ(run.status, 0) << run.err;
  // Rows come in the order in which the references are first met going down the structure, so the
  // nut, under the rod, precedes the joint. Its quantity falls from 2 to 1 because the nut inside
  // the reused joint belongs to that joint and is not counted. A reused or excluded part keeps its
  // original id and name in the new columns. The cover's quotes are doubled and its newline stays
  // inside the quoted field.
  EXPECT_EQ(ReadFile(bom),
            "original id,original name,new id,new name,action,quantity in copy,quantity in original\r\n"
            "top,Top,top-copy,Top-copy,duplicate,1,1\r\n"
            "frame,Frame,frame-copy,Frame-copy,duplicate,1,1\r\n"
            "rod,Rod,rod-copy,Rod-copy,duplicate,1,1\r\n"
            "nut,Nut,nut,Nut,reuse,1,2\r\n"
            "joint,Joint,joint,Joint,reuse,1,1\r\n"
            "cover,\"Cover, \"\"big\"\"\nlid\",cover,\"Cover, \"\"big\"\"\nlid\",exclude,0,1\r\n");
  // Never over an existing file without --force, and nothing is run then.
  const Outcome again = Run({"set top duplicate"}, {"--bom", bom});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  // Empty output shows that the existing file was noticed before any command ran.
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(Run({"set top duplicate"}, {"--bom", bom, "--force"}).status, 0);
  EXPECT_EQ(ReadFile(bom).find("exclude"), std::string::npos) << "written over with the new copy";
}

TEST_F(CopyRun, TheJsonDocumentHoldsTheCopyAndItsProblems) {
  const Outcome run =
      Run({"set top duplicate", "set nut.1 exclude", "rename rod.1 'Long rod'", "summary"}, {"--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The ordered type keeps the keys as they were written; plain `Json` sorts them, and the order
  // checked below would be lost.
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(document["formatVersion"], 5);
  // Every earlier key stays, in its place.
  std::vector<std::string> keys;
  for (auto it = document.begin(); it != document.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"formatVersion", "commands", "plan", "copy"}));
  // Parsed again into the plain type, so that the objects below are equal whatever the order of
  // their keys.
  const Json copy = Json::parse(document["copy"].dump());
  EXPECT_EQ(copy["summary"]["text"], "creates 5 parts, reuses 0 (0 uses), leaves out 2");
  EXPECT_EQ(copy["summary"]["leavesOut"], 2);
  // Indices start at 0, so 3 is the fourth command, `summary`. It creates 5 parts because the nut,
  // one of the 6 references, is excluded.
  EXPECT_EQ(document["commands"][3]["answer"]["creates"], 5);
  EXPECT_EQ(document["commands"][3]["outcome"], "ok");
  const Json rod = copy["bom"][2];
  // The rename changes the name only: the id is still the one the scheme gives.
  EXPECT_EQ(rod, Json({{"originalId", "rod"}, {"originalName", "Rod"}, {"newId", "rod-copy"}, {"newName", "Long rod"},
                       {"action", "duplicate"}, {"copyQuantity", 1}, {"originalQuantity", 1}}));
  ASSERT_EQ(copy["problems"].size(), 1u) << copy["problems"];
  // The exclusion named Nut.1 and took Nut.2 with it. The problem is recorded on the use that the
  // command named.
  EXPECT_EQ(copy["problems"][0]["kind"], "reach");
  EXPECT_EQ(copy["problems"][0]["component"], "nut.1");
  ASSERT_EQ(copy["result"].size(), 7u);
  // The uses are listed from the top down: top 0, frame 1, rod 2, nut 3. Parent 2 is therefore the
  // rod, and the use left out has no row.
  EXPECT_EQ(copy["result"][3], Json({{"component", "nut.1"}, {"action", "exclude"}, {"row", nullptr}, {"parent", 2}}));
}

// ---- The copy written out ----------------------------------------------------------------

TEST_F(CopyRun, TheWrittenCopyLoadsBackWithItsNewNamesAndTheOriginalsItKeeps) {
  const std::string copy = scratch_.File("copy.json");
  const Outcome run = Run({"set top duplicate", "set joint.1 reuse", "set cover.1 exclude", "replace rod.1 joint"},
                          {"--write-copy", copy});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json written = Json::parse(ReadFile(copy));
  // Flattened to strings, so that one comparison covers the ids, the names, the links and the
  // order.
  std::vector<std::string> references, instances;
  for (const Json& r : written["references"]) references.push_back(r["id"].get<std::string>() + " " + r["alias"].get<std::string>());
  for (const Json& i : written["instances"])
    instances.push_back(i["id"].get<std::string>() + ": " + i["of"].get<std::string>() + " in " + i["in"].get<std::string>());
  EXPECT_EQ(references, (std::vector<std::string>{"top-copy Top-copy", "frame-copy Frame-copy", "joint Joint", "nut Nut"}));
  // Uses keep their original ids even when their reference is new or replaced: rod.1 now points at
  // the joint. Nut.1 is gone with the rod that held it, and nut.2 remains because the reused joint
  // is written with its content.
  EXPECT_EQ(instances, (std::vector<std::string>{"nut.2: nut in joint", "frame.1: frame-copy in top-copy",
                                                 "rod.1: joint in frame-copy", "joint.1: joint in frame-copy"}));
  EXPECT_EQ(written["window"], Json({{"root", "top-copy"}}));
  // It loads back: all of it duplicated, it is the copy again, names and all.
  const Outcome again = RunPlan({copy, "--check-release", "-c", "set top-copy duplicate", "-c", "summary"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("creates 4 parts, reuses 0 (0 uses), leaves out 0"), std::string::npos) << again.out;
}

TEST_F(CopyRun, ACopyWhoseNamesClashIsNotWritten) {
  const std::string copy = scratch_.File("copy.json");
  const Outcome run = Run({"set top duplicate", "rename frame.1 Rod"}, {"--write-copy", copy});
  // The clash stops the writing with the status of a failed check, although `--check` was not
  // asked for.
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("the copy is not written to " + copy + ": the new name \"Rod\" of \"Frame\""), std::string::npos)
      << run.err;
  struct stat st;
  EXPECT_NE(stat(copy.c_str(), &st), 0) << "a file was left";
}

// A write that fails half-way (a file may not grow beyond 64 bytes here, as a full disk
// fails) is exit status 1, and leaves neither the file nor its temporary beside it.
TEST_F(CopyRun, AWriteThatFailsLeavesNothingBehind) {
  for (const char* option : {"--write-copy", "--bom"}) {
    SCOPED_TRACE(option);
    // A new scratch for each option, so that its directory holds nothing but what this run may
    // leave.
    Scratch scratch;
    const std::string target = scratch.File("copy.out");
    // The limit is below what either option writes: the heading of the bill of materials alone is
    // longer than 64 bytes, so the write starts and then fails.
    const Outcome run =
        RunWithFileSizeLimit({file_, "--check-release", "-c", "set top duplicate", option, target}, 64);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + target), std::string::npos) << run.err;
    const std::string directory = target.substr(0, target.rfind('/'));
    // `rmdir` removes only an empty directory, so it finds a leftover temporary without knowing
    // its name.
    EXPECT_EQ(rmdir(directory.c_str()), 0) << "the file or its temporary was left";
    mkdir(directory.c_str(), 0700);  // for the scratch's own clean-up
  }
}

// ---- Bad input ---------------------------------------------------------------------------

struct BadCase {
  const char* name;
  // "LOCKED" in an argument stands for a directory that the test makes for the case, since its
  // path is not known when the table is built.
  std::vector<std::string> args;  // after the file
  int status;
  const char* message;
};

class BadCopyInput : public CopyRun, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadCopyInput, GivesOneClearMessageAndLeavesNoFile) {
  Scratch scratch;
  const std::string directory = scratch.File("locked");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // A regular file used as a directory in a path makes opening fail for every user, root included,
  // which permission bits would not do.
  WriteFile(directory + "/file", "");
  std::vector<std::string> args{file_, "--check-release"};
  // Taken by value because the placeholder is replaced in it; 6 is the length of "LOCKED".
  for (std::string arg : GetParam().args) {
    const std::size_t at = arg.find("LOCKED");
    if (at != std::string::npos) arg.replace(at, 6, directory);
    args.push_back(arg);
  }
  const Outcome run = RunPlan(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  // Counts the program's prefix on the error output, so that a failure reported a second time by
  // an outer layer fails the test.
  std::size_t messages = 0;
  for (std::size_t at = 0; (at = run.err.find("sorvel-plan: ", at)) != std::string::npos; ++at) ++messages;
  EXPECT_EQ(messages, 1u) << run.err;
  // The test's own file has to be there still and is removed first; after that, anything else in
  // the directory makes `rmdir` fail.
  EXPECT_EQ(unlink((directory + "/file").c_str()), 0);
  EXPECT_EQ(rmdir(directory.c_str()), 0) << "a file was left in the directory";
}

// Commands are numbered from 1 in the messages. `/dev/full` can be opened but every write to it
// fails; as a target it is expected to give status 2, as bad input does, and not the 1 of a write
// that fails half-way.
const BadCase kBadInputs[] = {
    {"RenameUnknown", {"-c", "rename nothing New"}, 2, "-c #1: unknown name \"nothing\""},
    {"RenameEmpty", {"-c", "rename rod.1 ''"}, 2, "the new name is empty"},
    {"ReplaceUnknownUse", {"-c", "replace nothing rod"}, 2, "unknown name \"nothing\""},
    {"ReplaceUnknownReference", {"-c", "replace rod.1 nothing"}, 2, "unknown name \"nothing\""},
    {"EmptyPattern", {"-c", "naming pattern ''"}, 2, "the pattern is empty: it would give every new reference an empty name"},
    {"UnknownPlaceholder", {"-c", "naming pattern {name}-{k}"}, 2, "unknown placeholder {k}"},
    {"UnclosedBrace", {"-c", "naming pattern {name"}, 2, "is not closed"},
    {"UnknownSetting", {"-c", "naming colour red"}, 2, "naming: unknown setting \"colour\""},
    {"WriteCopyToADirectory", {"-c", "set top duplicate", "--write-copy", "LOCKED"}, 2, "directory"},
    {"WriteCopyUnwritable", {"-c", "set top duplicate", "--write-copy", "LOCKED/file/copy.json"}, 2,
     "cannot write"},
    {"WriteCopyToDevFull", {"-c", "set top duplicate", "--write-copy", "/dev/full"}, 2, "/dev/full"},
    {"BomToDevFull", {"-c", "set top duplicate", "--bom", "/dev/full"}, 2, "/dev/full"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BadCopyInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
