// The copy of a STEP assembly written as a STEP file: it reads back through Open
// CASCADE's own reader with the expected products and usages, and through sorvel-plan;
// every entity the copy does not change keeps its bytes.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PlanRun.h"
#include "StepWriter.h"

namespace {

using namespace plantest;
using nlohmann::json;

// The lines of a Part 21 text that name `keyword`, as a sorted list.
std::vector<std::string> LinesWith(const std::string& text, const std::string& keyword) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    if (line.find(keyword) != std::string::npos) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct StepCase {
  const char* name;
  std::vector<std::string> commands;
  std::vector<std::string> outline;  // what Open CASCADE reads back
};

class StepCopy : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepCopy, ReadsBackThroughOpenCascadeAndSorvelPlan) {
  Scratch scratch;
  const std::string step = scratch.File("rack.stp"), copy = scratch.File("copy.stp");
  ASSERT_TRUE(steptest::WriteRackAssembly(step, "AP214IS"));
  std::vector<std::string> args{step, "--check-release", "--write-copy", copy};
  for (const std::string& command : GetParam().commands) args.insert(args.end(), {"-c", command});
  const Outcome run = RunPlan(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(steptest::ReadAssemblyOutline(copy), GetParam().outline);

  // Through sorvel-plan: every product and usage of the outline, as references and
  // instances of a structure.
  const Outcome exported = RunPlan({"--export-structure", copy, "--check-release"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const json structure = json::parse(exported.out);
  std::map<std::string, std::string> alias;
  std::vector<std::string> outline;
  for (const json& reference : structure["references"]) {
    alias[reference["id"].get<std::string>()] = reference["alias"].get<std::string>();
    outline.push_back("product " + reference["alias"].get<std::string>());
  }
  for (const json& instance : structure["instances"])
    outline.push_back(alias[instance["in"].get<std::string>()] + " > " + alias[instance["of"].get<std::string>()]);
  std::sort(outline.begin(), outline.end());
  EXPECT_EQ(outline, GetParam().outline);

  // The geometry is the original's, byte for byte.
  const std::string before = ReadFile(step), after = ReadFile(copy);
  for (const char* keyword : {"CARTESIAN_POINT", "ADVANCED_FACE", "MANIFOLD_SOLID_BREP"}) {
    const std::vector<std::string> original = LinesWith(before, keyword), copied = LinesWith(after, keyword);
    EXPECT_TRUE(std::includes(original.begin(), original.end(), copied.begin(), copied.end())) << keyword;
  }
}

const StepCase kStepCases[] = {
    // Every product new: ids and names from the scheme, every usage kept.
    {"AllDuplicated",
     {"set Rack duplicate", "naming suffix ''", "naming prefix N-"},
     {"N-Crossbar > N-Bolt", "N-Rack > N-Crossbar", "N-Rack > N-Side", "N-Rack > N-Side", "N-Rack > N-Side",
      "N-Side > N-Bolt", "N-Side > N-Plate", "product N-Bolt", "product N-Crossbar", "product N-Plate",
      "product N-Rack", "product N-Side"}},
    // The crossbar left out: its usage goes, and so does the crossbar, which nothing
    // else holds; the exclusion reaches every use of the bolt, in the sides too.
    {"AnExcludedUseGoes",
     {"set Rack duplicate", "set Rack/Cross exclude", "rename Rack 'Rack B'"},
     {"Rack B > Side-copy", "Rack B > Side-copy", "Rack B > Side-copy", "Side-copy > Plate-copy",
      "product Plate-copy", "product Rack B", "product Side-copy"}},
    // Reused sides keep their names and what they hold; the bolt, reused by the rules
    // wherever it is, too.
    {"ReusedProductsStayAsTheyWere",
     {"set Rack duplicate", "set Rack/Side.1 reuse"},
     {"Crossbar-copy > Bolt", "Rack-copy > Crossbar-copy", "Rack-copy > Side", "Rack-copy > Side",
      "Rack-copy > Side", "Side > Bolt", "Side > Plate", "product Bolt", "product Crossbar-copy", "product Plate",
      "product Rack-copy", "product Side"}},
    // The crossbar's place taken by a side.
    {"AReplacedUsePointsAtItsNewChild",
     {"set Rack duplicate", "replace Rack/Cross Side"},
     {"Rack-copy > Side-copy", "Rack-copy > Side-copy", "Rack-copy > Side-copy", "Rack-copy > Side-copy",
      "Side-copy > Bolt-copy", "Side-copy > Plate-copy", "product Bolt-copy", "product Plate-copy",
      "product Rack-copy", "product Side-copy"}},
};

INSTANTIATE_TEST_SUITE_P(Copies, StepCopy, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepCopyRefusal, AProductBothNewAndOriginalIsRefusedAndNothingIsWritten) {
  Scratch scratch;
  const std::string step = scratch.File("rack.stp"), copy = scratch.File("copy.stp");
  ASSERT_TRUE(steptest::WriteRackAssembly(step, "AP214IS"));
  // The file's statuses are stored as they stand: the first side new, the others reused.
  const std::string facts = scratch.File("facts.json");
  WriteFile(facts, R"({"import": "rack.stp",
    "references": [{"name": "Rack", "duplicationStatus": "duplicate"}],
    "instances": [{"name": "Rack/Side.1", "duplicationStatus": "duplicate"},
                  {"name": "Rack/Side.2", "duplicationStatus": "reuse"},
                  {"name": "Rack/Side.3", "duplicationStatus": "reuse"},
                  {"name": "Rack/Cross", "duplicationStatus": "reuse"}]})");
  const Outcome run = RunPlan({facts, "--check-release", "--write-copy", copy, "-c", "summary"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("\"Side\" is both new and the original in the copy; a STEP copy holds each product once"),
            std::string::npos)
      << run.err;
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "a file was left";
  // The structure-file copy holds both.
  const std::string json = scratch.File("copy.json");
  const Outcome again = RunPlan({facts, "--check-release", "--write-copy", json, "-c", "summary"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The side's new copy holds the bolt and the plate, undecided, as their originals.
  EXPECT_NE(again.out.find("creates 2 parts, reuses 4 (5 uses), leaves out 0; 2 uses undecided (see check)"),
            std::string::npos)
      << again.out;
}

TEST(StepCopyRefusal, AStructureFileWithoutAStepImportHasNoStepCopy) {
  Scratch scratch;
  const std::string copy = scratch.File("copy.stp");
  const Outcome run = RunPlan({"--check-release", "--write-copy", copy});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("a STEP copy needs a STEP input"), std::string::npos) << run.err;
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "a file was left";
}

}  // namespace
