// sorvel-plan on STEP files: the structure imported from files that Open CASCADE's own
// writer makes from an assembly built here, a copy scenario on such a file with facts
// added by a structure file, --export-structure loading back to the same plan, and
// every kind of bad STEP input. Every run has --check-release (PlanRun.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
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

// ---- The imported structure -------------------------------------------------------------------

class WrittenAssembly : public ::testing::TestWithParam<std::string> {
 protected:
  // gtest skips the test body when a fatal assertion fails in SetUp, so no test of this fixture
  // reads a file the writer could not finish. GetParam() is the schema name that the suite is
  // instantiated with below.
  void SetUp() override {
    file_ = scratch_.File("rack.stp");
    ASSERT_TRUE(steptest::WriteRackAssembly(file_, GetParam())) << "the writer failed for " << GetParam();
  }
  // gtest constructs a new fixture object for each test, so tests and schemas do not share a file
  // even though they all call it rack.stp.
  Scratch scratch_;
  std::string file_;
};

// Exports the structure and compares it as a map, a multiset and a set. The order in which
// references and instances are listed is therefore left open, while a lost, extra or renamed entry
// fails.
TEST_P(WrittenAssembly, ImportsEveryProductOnceAndEveryUsageAsAnInstance) {
  const Outcome exported = RunPlan({"--export-structure", file_});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  const json structure = json::parse(exported.out);

  // One reference per product: the compound of solids inside Plate is no component.
  std::map<std::string, std::string> aliasOf;
  for (const json& reference : structure["references"])
    aliasOf[reference["id"].get<std::string>()] = reference["alias"].get<std::string>();
  // Five products, with ids equal to their names. Bolt stands here once although Side and Crossbar
  // both use it.
  const std::map<std::string, std::string> expectedReferences{
      {"Rack", "Rack"}, {"Side", "Side"}, {"Bolt", "Bolt"}, {"Plate", "Plate"}, {"Crossbar", "Crossbar"}};
  EXPECT_EQ(aliasOf, expectedReferences);

  // (parent, alias, child) of every instance; unnamed usages take the client's form.
  std::multiset<std::string> usages;
  // A set drops repeats, so its size equals the number of instances exactly when no id occurs
  // twice.
  std::set<std::string> ids;
  for (const json& instance : structure["instances"]) {
    usages.insert(instance["in"].get<std::string>() + " / " + instance["alias"].get<std::string>() + " : " +
                  instance["of"].get<std::string>());
    ids.insert(instance["id"].get<std::string>());
  }
  // Seven usages: four under Rack, two under Side and one under Crossbar. Side's children are
  // listed once although Side itself is used three times, because a usage belongs to the parent
  // product and not to each place where that parent appears. The writer named Side.1 to Side.3 and
  // Cross; Bolt.1 and Plate.1 are the names given to usages it left unnamed.
  const std::multiset<std::string> expectedUsages{
      "Rack / Side.1 : Side", "Rack / Side.2 : Side",   "Rack / Side.3 : Side",   "Rack / Cross : Crossbar",
      "Side / Bolt.1 : Bolt", "Side / Plate.1 : Plate", "Crossbar / Bolt.1 : Bolt"};
  EXPECT_EQ(usages, expectedUsages);
  EXPECT_EQ(ids.size(), structure["instances"].size()) << "instance ids repeat";
  // Rack is the one product that no usage has as its child, so it becomes the root of the window.
  EXPECT_EQ(structure["window"], json({{"root", "Rack"}}));
}

// Tells usages and places apart. The tree has 12 rows: Rack, three times Side with its Bolt and
// Plate (9), and Cross with its Bolt (2). Bolt has two instances, one in Side and one in Crossbar,
// but four occurrences, since the instance in Side is reached through Side.1, Side.2 and Side.3.
TEST_P(WrittenAssembly, SharedPartsStaySharedInThePlan) {
  const Outcome run = RunPlan({file_, "-c", "show", "-c", "instances Bolt", "-c", "occurrences Bolt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "> show\n"
            "Rack                 unset\n"
            "  Side.1 (Side)      unset\n"
            "    Bolt.1 (Bolt)    unset\n"
            "    Plate.1 (Plate)  unset\n"
            "  Side.2 (Side)      unset\n"
            "    Bolt.1 (Bolt)    unset\n"
            "    Plate.1 (Plate)  unset\n"
            "  Side.3 (Side)      unset\n"
            "    Bolt.1 (Bolt)    unset\n"
            "    Plate.1 (Plate)  unset\n"
            "  Cross (Crossbar)   unset\n"
            "    Bolt.1 (Bolt)    unset\n"
            "\n"
            "total 12: duplicate 0, reuse 0, reused-in-place 0, exclude 0, unset 12\n"
            "> instances Bolt\n"
            "Bolt.1 (Bolt) in Side\n"
            "Bolt.1 (Bolt) in Crossbar\n"
            "> occurrences Bolt\n"
            "Rack/Side.1/Bolt.1\n"
            "Rack/Side.2/Bolt.1\n"
            "Rack/Side.3/Bolt.1\n"
            "Rack/Cross/Bolt.1\n");
}

// Runs both tests of the fixture once per schema. The expectations are the same literals for the
// two, so a difference in how a schema is imported shows as a failure.
INSTANTIATE_TEST_SUITE_P(Schemas, WrittenAssembly, ::testing::Values("AP214IS", "AP242DIS"));

// ---- A copy scenario on a written file, with facts added -------------------------------------

TEST(StepImport, AStructureFileAddsFactsToAWrittenFileAndTheCopyRulesUseThem) {
  // Both files come from the same scratch object, and the run is given just the JSON file: the
  // STEP file is reached through the "import" entry alone.
  Scratch scratch;
  ASSERT_TRUE(steptest::WriteRackAssembly(scratch.File("rack.stp"), "AP214IS"));
  const std::string facts = scratch.File("rack.json");
  // Entries with "name" add facts to things the STEP file already brought in. Those with "id"
  // create what the written assembly lacks: the reference "manual" and its instance under Rack.
  WriteFile(facts, R"({
  "import": "rack.stp",
  "references": [
    {"name": "Bolt", "isStandard": true},
    {"id": "manual", "alias": "Rack manual", "types": ["DOCUMENTS"]}
  ],
  "instances": [
    {"name": "Rack/Side.2/Bolt.1", "isStandard": true},
    {"name": "Rack/Side.3", "duplicationStatus": "exclude"},
    {"name": "Rack:Crossbar.1", "dec": true},
    {"id": "manual.1", "alias": "Manual", "of": "manual", "in": "Rack", "types": ["DOCUMENTS"]}
  ],
  "operation": {"reuseStandard": true}
})");
  // The commands run in this order on one plan: Rack is set first, Side.2 gets a status of its own
  // after it, and show comes last so that it prints the combined result. Rack/Manual can be named
  // because the facts put that instance under Rack.
  const Outcome run = RunPlan({facts, "-c", "set Rack duplicate", "-c", "set Rack/Side.2 reuse", "-c",
                               "allowed Rack/Manual", "-c", "show"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ReadFile(kTests + "/data/step/rack-scenario.out"));
}

// ---- Ids ----------------------------------------------------------------------------------------

// A generated id never takes a product's own: of ids X, X, X~2 the second X becomes
// X~3, and X~2 stays the id of the product that has it, which facts then name.
TEST(StepImport, AGeneratedIdNeverTakesAnIdThatAProductHas) {
  Scratch scratch;
  WriteFile(scratch.File("ids.stp"),
            steptest::Part21Text({{"X", "First"}, {"X", "Second"}, {"X~2", "Third"}, {"", "Fourth"}, {"product", "Fifth"},
                                  {"X~3~2", "Sixth"}},
                                 {{0, 1, "One"}, {0, 2, "Two"}}));
  const std::string facts = scratch.File("ids.json");
  WriteFile(facts, R"({"import": "ids.stp", "references": [{"name": "X~2", "isStandard": true}]})");
  const Outcome exported = RunPlan({"--export-structure", facts});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const json structure = json::parse(exported.out);
  std::map<std::string, std::string> aliasOf;
  for (const json& reference : structure["references"])
    aliasOf[reference["id"].get<std::string>()] = reference["alias"].get<std::string>();
  const std::map<std::string, std::string> expected{{"X", "First"},      {"X~3", "Second"},  {"X~2", "Third"},
                                                    {"product~2", "Fourth"}, {"product", "Fifth"}, {"X~3~2", "Sixth"}};
  EXPECT_EQ(aliasOf, expected);
  for (const json& reference : structure["references"])
    EXPECT_EQ(reference.contains("isStandard"), reference["alias"] == "Third") << reference.dump();
  std::set<std::string> instances;
  for (const json& instance : structure["instances"]) instances.insert(instance["id"].get<std::string>());
  EXPECT_EQ(instances, (std::set<std::string>{"X:X~3.1", "X:X~2.1"}));
}

// ---- Escapes -----------------------------------------------------------------------------------

// A malformed \X2\ escape never becomes a control character, nor a lone surrogate an
// empty alias: each is read as U+FFFD, with one warning naming its entity. Good escapes
// are decoded as ever.
TEST(StepImport, AnEscapeOfNoPrintableCharacterIsReadAsTheReplacementCharacterWithAWarning) {
  Scratch scratch;
  const std::string step = scratch.File("escapes.stp");
  WriteFile(step, steptest::Part21Text({{"TOP", "Top \\X2\\00E9\\X0\\"}, {"PART", "\\X2\\00E\\X0\\"}},
                                       {{0, 1, "\\X2\\D800\\X0\\"}}));
  const std::string replacement = "\xEF\xBF\xBD";
  const Outcome run = RunPlan({step, "-c", "show"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "sorvel-plan: warning: " + step +
                         ": #13: the escape \"\\X2\\00E\\X0\\\" has 3 hex digits, not a whole number of characters (4 "
                         "each); it is read as U+FFFD\n"
                         "sorvel-plan: warning: " + step +
                         ": #16: the escape \"\\X2\\D800\\X0\\\" encodes a lone surrogate, D800; it is read as U+FFFD\n");
  EXPECT_EQ(run.out, "> show\nTop \xC3\xA9    unset\n  " + replacement + " (" + replacement +
                         ")  unset\n\ntotal 2: duplicate 0, reuse 0, reused-in-place 0, exclude 0, unset 2\n");

  const Outcome exported = RunPlan({"--export-structure", step});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const json structure = json::parse(exported.out);
  EXPECT_EQ(structure["references"][1]["alias"], replacement);
  EXPECT_EQ(structure["instances"][0]["alias"], replacement);

  // Beyond ten, the rest are counted.
  std::vector<steptest::Part21Product> products{{"TOP", "Top"}};
  for (int i = 0; i < 25; ++i) products.push_back({"P" + std::to_string(i), "\\X2\\D800\\X0\\"});
  WriteFile(step, steptest::Part21Text(products, {}));
  const Outcome many = RunPlan({step, "-c", "roots"});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 11) << many.err;
  EXPECT_NE(many.err.find("sorvel-plan: warning: " + step +
                          ": 15 more escapes that decode to no printable character are read as U+FFFD\n"),
            std::string::npos)
      << many.err;
}

// ---- Long cycles -------------------------------------------------------------------------------

// A cycle through 20,000 usages is refused in one short line: the first ten products of
// the cycle, then how many more, in a STEP file as in a structure file.
TEST(StepImport, ACycleRefusalNamesTenProductsAndCountsTheRest) {
  const int n = 20000;
  std::vector<steptest::Part21Product> products{{"TOP", "Top"}};
  std::vector<steptest::Part21Usage> usages{{0, 1, "First"}};
  for (int i = 0; i < n; ++i) {
    products.push_back({"P" + std::to_string(i), "Part " + std::to_string(i)});
    usages.push_back({1 + i, 1 + (i + 1) % n, i + 1 < n ? "Next" : "Back"});
  }
  std::string shown;
  for (int i = 0; i < 10; ++i) shown += "\"Part " + std::to_string(i) + "\" -> ";
  shown += "... 19,990 more -> \"Part 0\"";
  Scratch scratch;
  const std::string step = scratch.File("cycle.stp");
  WriteFile(step, steptest::Part21Text(products, usages));
  const Outcome run = RunPlan({step, "-c", "roots"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "sorvel-plan: " + step + ": #" + std::to_string(10 + 3 * (n + 1) + n) +
                         ": the assembly usage \"Back\" closes a cycle: " + shown + " (a product may not contain itself)\n");

  std::string references = R"({"id": "top", "alias": "Top"})", instances = R"({"id": "first", "alias": "First", "of": "p0", "in": "top"})";
  for (int i = 0; i < n; ++i) {
    references += ",\n{\"id\": \"p" + std::to_string(i) + "\", \"alias\": \"Part\"}";
    instances += ",\n{\"id\": \"u" + std::to_string(i) + "\", \"alias\": \"Next\", \"of\": \"p" +
                 std::to_string((i + 1) % n) + "\", \"in\": \"p" + std::to_string(i) + "\"}";
  }
  const std::string file = scratch.File("cycle.json");
  WriteFile(file, "{\"references\": [" + references + "],\n\"instances\": [" + instances +
                      "],\n\"window\": {\"root\": \"top\"}}\n");
  const Outcome json = RunPlan({file, "-c", "roots"});
  std::string ids;
  for (int i = 0; i < 10; ++i) ids += "\"p" + std::to_string(i) + "\" -> ";
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "sorvel-plan: " + file + ":" + std::to_string(2 * n + 2) + ":1: instance \"u" + std::to_string(n - 1) +
                          "\" closes a cycle: " + ids + "... 19,990 more -> \"p0\" (a reference may not contain itself) (at "
                          "/instances/" + std::to_string(n) + ")\n");
}

// ---- Imports and symbolic links ------------------------------------------------------------

// An import stays inside the structure file's directory once its links are resolved: a
// link to a file or to a directory outside is refused; links that stay inside are
// followed.
TEST(StepImport, AnImportThroughALinkThatLeadsOutOfTheDirectoryIsRefused) {
  namespace fs = std::filesystem;
  std::string pattern = fs::temp_directory_path().string() + "/sorvel-import-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const std::string bike = ReadFile(kTests + "/data/step/bike-ap214.stp");
  fs::create_directories(root / "outside");
  fs::create_directories(root / "project" / "sub");
  WriteFile((root / "outside" / "bike.stp").string(), bike);
  WriteFile((root / "project" / "bike.stp").string(), bike);
  fs::create_symlink("../outside/bike.stp", root / "project" / "out.stp");
  fs::create_symlink("../outside", root / "project" / "parts");
  fs::create_symlink("bike.stp", root / "project" / "in.stp");
  fs::create_symlink("../bike.stp", root / "project" / "sub" / "up.stp");
  const std::string outside = fs::canonical(root / "outside" / "bike.stp").string();
  const std::string directory = fs::canonical(root / "project").string();

  struct Case {
    const char* import;
    bool allowed;
  };
  for (const Case& c : {Case{"in.stp", true}, Case{"sub/up.stp", true}, Case{"out.stp", false}, Case{"parts/bike.stp", false}}) {
    SCOPED_TRACE(c.import);
    const std::string file = (root / "project" / "facts.json").string();
    WriteFile(file, std::string("{\"import\": \"") + c.import + "\"}");
    const Outcome run = RunPlan({file, "-c", "roots"});
    if (c.allowed) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "> roots\nCargo bike\n");
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sorvel-plan: " + file + ":1:12: \"import\" may not leave the structure file's directory: \"" +
                           c.import + "\" leads to \"" + outside + "\" through a symbolic link, outside \"" +
                           directory + "\" (at /import)\n");
  }
  fs::remove_all(root);
}

// ---- Conversion ---------------------------------------------------------------------------------

// The plan of a run as JSON, with each command's place of origin left out (an exported
// file has its commands on other lines).
json PlanDocument(const std::vector<std::string>& args) {
  // Works on a copy of the arguments so that the format option can follow whatever file and
  // commands the caller gave.
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--format", "json"});
  const Outcome run = RunPlan(all);
  // EXPECT and not ASSERT: gtest's fatal assertions return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(run.status, 0) << run.err;
  // The third argument turns exceptions off, so unreadable output gives a discarded value. The
  // null document returned for it is what the caller tests before comparing.
  json document = json::parse(run.out, nullptr, false);
  if (document.is_discarded()) return json();
  for (json& command : document["commands"]) command.erase("origin");
  return document;
}

// Plans each source directly, then plans its export with the same commands, and requires equal
// JSON. This covers what the rules do with the loaded structure as well as the structure itself.
TEST(StepImport, AnExportedStructureLoadsBackToTheSamePlan) {
  Scratch scratch;
  const std::string step = scratch.File("rack.stp");
  ASSERT_TRUE(steptest::WriteRackAssembly(step, "AP242DIS"));
  struct Source {
    std::string file;
    std::vector<std::string> commands;
  };
  // One file written on the spot, two stored STEP files and one structure file with facts. An
  // empty command list means that nothing is added on the command line.
  const std::vector<Source> sources{
      {step, {"-c", "set Rack duplicate", "-c", "set Rack/Cross reuse"}},
      {kTests + "/data/step/bike-ap214.stp", {"-c", "set \"Cargo bike/Rear rack\" exclude"}},
      {kTests + "/data/step/frame-ap203.stp", {}},
      {kTests + "/data/step/bike-facts.json", {}},  // its own commands, which the export keeps
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.file);
    const Outcome exported = RunPlan({"--export-structure", source.file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The same path serves each source in turn. That works because both plans of a source are made
    // before the next export overwrites it.
    const std::string copy = scratch.File("exported.json");
    WriteFile(copy, exported.out);
    // The two argument lists differ in their first element alone, the file to load.
    std::vector<std::string> original{source.file}, again{copy};
    original.insert(original.end(), source.commands.begin(), source.commands.end());
    again.insert(again.end(), source.commands.begin(), source.commands.end());
    const json before = PlanDocument(original), after = PlanDocument(again);
    // Two failed runs would both give null and compare equal. This check and the one for a
    // non-empty plan keep the final comparison from passing on nothing.
    ASSERT_FALSE(before.is_null());
    EXPECT_FALSE(before["plan"]["elements"].empty());
    EXPECT_EQ(after, before);
  }
}

// With commands, the export carries the statuses they leave: loaded again with no
// commands, it gives the plan the STEP file gave with them.
TEST(StepImport, AnExportWithCommandsLoadsBackToTheirPlanWithNoCommands) {
  Scratch scratch;
  const std::string step = scratch.File("rack.stp");
  ASSERT_TRUE(steptest::WriteRackAssembly(step, "AP214IS"));
  struct Source {
    std::string file;
    std::vector<std::string> commands;
  };
  const std::vector<Source> sources{
      {step, {"-c", "set Rack duplicate", "-c", "set Rack/Cross reuse"}},
      {kTests + "/data/step/bike-ap214.stp", {"-c", "set \"Cargo bike\" duplicate", "-c", "set \"Cargo bike/Rear rack\" exclude"}},
      {kTests + "/data/step/bike-facts.json", {"-c", "after-simulate"}},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.file);
    std::vector<std::string> exporting{"--export-structure", source.file};
    exporting.insert(exporting.end(), source.commands.begin(), source.commands.end());
    const Outcome exported = RunPlan(exporting);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string copy = scratch.File("decided.json");
    WriteFile(copy, exported.out);
    std::vector<std::string> original{source.file};
    original.insert(original.end(), source.commands.begin(), source.commands.end());
    const json before = PlanDocument(original)["plan"], after = PlanDocument({copy})["plan"];
    ASSERT_FALSE(before.is_null());
    EXPECT_NE(before.dump().find("\"duplicate\""), std::string::npos);
    // Components the file names, by id (a root occurrence is listed once a command
    // changed it, and a structure file does not name it).
    const auto named = [](const json& plan) {
      json out{{"elements", plan["elements"]}, {"statuses", json::object()}};
      for (const json& component : plan["components"])
        if (component["id"].get<std::string>().rfind("#", 0) != 0) out["statuses"][component["id"].get<std::string>()] = component;
      return out;
    };
    EXPECT_EQ(named(after), named(before));
  }
}

// Usages named in the client's own form ("Wheel.1", "Wheel.2") keep their names; an
// unnamed usage of the same part takes the next number that no usage of its parent has.
TEST(StepImport, AnUnnamedUsageTakesTheNextFreeNumberOfItsParent) {
  std::string text = ReadFile(kTests + "/data/step/bike-ap214.stp");
  const std::string from = "#54=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO5','','',#12,#42,$);";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(),
               "#54=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO5','Wheel.1','',#12,#42,$);\n"
               "#55=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO6','Wheel.2','',#12,#42,$);");
  Scratch scratch;
  const std::string file = scratch.File("wheels.stp");
  WriteFile(file, text);
  const Outcome run = RunPlan({file, "-c", "children \"Cargo bike\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "> children \"Cargo bike\"\nFront rack (Rack)\nRear rack (Rack)\nWheel.3 (Wheel)\nWheel.1 (Wheel)\n"
                     "Wheel.2 (Wheel)\n");
}

// ---- Bad input ----------------------------------------------------------------------------------

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Changes the first match. When there is none, the explanatory sentence becomes the content of
  // the file; the refusal then differs from the one the test case expects, so an edited bike file
  // cannot quietly turn a case into a run on valid input.
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "the test's text has no " + from;
  return text.replace(at, from.size(), to);
}

// One row of the table of bad files. `make` is a plain function pointer, so the lambdas in the
// table may capture nothing and get the valid text as their argument. `name` becomes part of the
// gtest name and must be unique and made of letters and digits.
struct BadInput {
  const char* name;
  std::string (*make)(const std::string& bike);  // the file's text, from the valid bike
  const char* message;                            // after "sorvel-plan: FILE: "
};

const BadInput kBadInputs[] = {
    {"NotStep", [](const std::string&) { return std::string("{\"references\": []}\n"); },
     "not a STEP file, or a damaged or truncated one (the Part 21 reader gave up)"},
    {"Truncated", [](const std::string& bike) { return bike.substr(0, bike.find("#51=")); },
     "not a STEP file, or a damaged or truncated one (the Part 21 reader gave up)"},
    {"Empty", [](const std::string&) { return std::string(); }, "the STEP file is empty"},
    {"NoProduct",
     [](const std::string& bike) { return bike.substr(0, bike.find("#10=")) + "ENDSEC;\nEND-ISO-10303-21;\n"; },
     "the STEP file holds no product definition"},
    {"Cycle",
     [](const std::string& bike) {
       return Replaced(bike, "#52=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO3','Box','',#22,#32,$);",
                       "#52=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO3','Bike in rack','',#22,#12,$);");
     },
     "#52: the assembly usage \"Bike in rack\" closes a cycle: \"Cargo bike\" -> \"Rack\" -> \"Cargo bike\" (a "
     "product may not contain itself)"},
    {"MissingParent", [](const std::string& bike) { return Replaced(bike, "'Front rack','',#12,#22", "'Front rack','',#99,#22"); },
     "#50: the assembly usage \"Front rack\" names a parent that is missing (no product definition of the file is "
     "there)"},
    {"LongName",
     [](const std::string& bike) { return Replaced(bike, "'Cargo bike'", "'" + std::string(16400, 'n') + "'"); },
     "a name or other value of the file is too long for the Part 21 reader (its scanner's input buffer "
     "overflowed; Open CASCADE's reader holds about 16,000 characters in one value)"},
    {"MissingChild", [](const std::string& bike) { return Replaced(bike, "'Box','',#22,#32", "'Box','',#22,#3"); },
     "#52: the assembly usage \"Box\" names a child that is missing (no product definition of the file is there)"},
    // Open CASCADE's reader reads memory it never wrote on such a file, and may hang or
    // crash in a process that has read other files before.
    {"NameDefinedTwice",
     [](const std::string& bike) { return Replaced(bike, "#51=NEXT_ASSEMBLY", "#50 = NEXT_ASSEMBLY"); },
     "#50: the entity name is defined twice, on lines 24 and 25 (each entity of a STEP file has a name of its own)"},
    // An empty element of a list: a damaged file, said so before the reader takes it.
    {"EmptyListElement",
     [](const std::string& bike) { return Replaced(bike, "'Cargo bike',''", "'Cargo bike',,''"); },
     "line 12: a list has an empty element (an absent value is written $): the file is damaged"},
};

// Needs no members: it ties the tests to the table's row type.
class BadStep : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadStep, IsRefusedWithOneMessageAndNothingBuilt) {
  const BadInput& bad = GetParam();
  Scratch scratch;
  const std::string file = scratch.File("bad.stp");
  WriteFile(file, bad.make(ReadFile(kTests + "/data/step/bike-ap214.stp")));
  // The same file is run both ways, because the verbose option may add the reader's text to
  // standard error but must change neither the exit status nor standard output.
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet");
    std::vector<std::string> args{file, "-c", "show"};
    if (verbose) args.push_back("--verbose");
    const Outcome run = RunPlan(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "nothing on standard output, whatever the reader says";
    const std::string message = "sorvel-plan: " + file + ": " + bad.message + "\n";
    if (verbose) {
      // The reader may print before the refusal, so only the tail is compared. The min keeps the
      // unsigned subtraction from wrapping: with 10 characters of output and a message of 80 the
      // start is 0, and the comparison fails normally instead of substr throwing.
      EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), message.size())), message);
    } else {
      EXPECT_EQ(run.err, message);
    }
  }
}

// The last argument names each case after its row, such as Inputs/BadStep...Cycle, instead of by
// its index.
INSTANTIATE_TEST_SUITE_P(Inputs, BadStep, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// The reader runs in a process of its own: when it crashes (Open CASCADE's reader can,
// on a damaged file, though no file is known to make it crash every time) or stops
// without an answer, the file is refused with one message and the tool ends as for any
// bad file. The child is made to fail through the tool's test setting.
TEST(StepImport, AReaderThatCrashesOrStopsRefusesTheFile) {
  const std::string bike = kTests + "/data/step/bike-ap214.stp";
  const struct {
    const char* fault;
    std::string how;
  } cases[] = {
      {"crash", "crashed on it (signal " + std::to_string(SIGABRT) + ", " + strsignal(SIGABRT) + ")"},
      {"exit", "stopped on it without an answer (exit status 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Outcome run = RunPlan({bike, "-c", "roots"}, "", {std::string("SORVEL_PLAN_STEP_READER_FAULT=") + c.fault});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sorvel-plan: " + bike + ": the STEP reader " + c.how +
                           ": the file is damaged, or holds what the reader cannot take\n");
  }
}

// A STEP file cut anywhere is refused cleanly: one message, exit status 2, nothing on
// standard output, no crash. Cuts every few bytes, and at every byte near the end,
// where only the closing keywords are missing.
TEST(StepImport, TruncatedFilesAreRefusedCleanly) {
  const std::string text = ReadFile(kTests + "/data/step/bike-ap214.stp");
  // Stops on a text too short for the cut positions computed below, where 24 is subtracted from an
  // unsigned length.
  ASSERT_GT(text.size(), 100u);
  Scratch scratch;
  const std::string file = scratch.File("cut.stp");
  const std::size_t complete = text.rfind(';') + 1;  // past END-ISO-10303-21; only blanks follow
  std::vector<std::size_t> cuts;
  // With complete = 1000 the coarse cuts are 1, 30, 59 and so on up to 958, then come 976 to 999
  // one by one. END-ISO-10303-21; takes 17 characters, so the last 24 bytes cover it and the end
  // of what precedes it. Even the longest cut lacks the final semicolon.
  for (std::size_t cut = 1; cut < complete - 24; cut += 29) cuts.push_back(cut);
  for (std::size_t cut = complete - 24; cut < complete; ++cut) cuts.push_back(cut);
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    WriteFile(file, text.substr(0, cut));
    const Outcome run = RunPlan({file, "-c", "roots"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 can match at the start only, which makes this a prefix test. The
    // wording after the file name is left open, as it may depend on where the cut falls; the
    // newline count then holds it to one line.
    EXPECT_EQ(run.err.rfind("sorvel-plan: " + file + ": ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// What looks like a definition inside a string or a comment defines nothing: the file
// loads, and the product keeps its name.
TEST(StepImport, ANameInAStringOrACommentIsNoDefinition) {
  std::string text = ReadFile(kTests + "/data/step/bike-ap214.stp");
  text = Replaced(text, "'Box','',(#3)", "'Box #50=''#51 =',' /* ',(#3)");
  text = Replaced(text, "ENDSEC;\nEND-ISO", "/* #50=#51= ' */\nENDSEC;\nEND-ISO");
  Scratch scratch;
  const std::string file = scratch.File("names.stp");
  WriteFile(file, text);
  const Outcome run = RunPlan({file});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Box #50='#51 ="), std::string::npos) << run.out;
}

// Two paths that cannot be read as a file, each with its own reason in the message.
TEST(StepImport, ADirectoryOrAMissingFileIsRefusedByName) {
  Scratch scratch;
  const std::string directory = scratch.File("parts.stp");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const Outcome run = RunPlan({directory});
  // Removed straight after the run, before the checks, as the path is needed below for its text
  // alone.
  rmdir(directory.c_str());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sorvel-plan: " + directory + ": cannot read the STEP file: it is a directory\n");

  const std::string missing = scratch.File("missing.stp");
  const Outcome none = RunPlan({missing});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "sorvel-plan: " + missing + ": cannot read the STEP file: No such file or directory\n");
}

// Runs one valid file with and without the option. The reader's own wording is not compared, just
// that there is some, while standard output must be identical in both runs.
TEST(StepImport, TheReadersMessagesGoToStandardErrorOnlyWhenAsked) {
  const std::string bike = kTests + "/data/step/bike-ap214.stp";
  const Outcome quiet = RunPlan({bike, "-c", "roots"});
  const Outcome verbose = RunPlan({bike, "-c", "roots", "--verbose"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(verbose.err, "");
  EXPECT_EQ(verbose.out, quiet.out);
  EXPECT_EQ(quiet.out, "> roots\nCargo bike\n");
}

}  // namespace
