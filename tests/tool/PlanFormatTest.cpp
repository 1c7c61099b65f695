// sorvel-plan's machine-readable plans: --format json checked field by field,
// --format dot checked for its shape and its scopes and, where Graphviz is installed,
// accepted by it, and --format html checked for its data against the JSON document and
// for the safety of the names it embeds (tests/browser runs the page itself).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PlanRun.h"

namespace {

using namespace plantest;
using Json = nlohmann::ordered_json;

// Runs with --format json: standard output must be one JSON document and nothing else.
Json RunJson(std::vector<std::string> args, Outcome* seen = nullptr) {
  args.push_back("--format");
  args.push_back("json");
  const Outcome outcome = RunPlan(args);
  if (seen) *seen = outcome;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  Json document = Json::parse(outcome.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << "standard output is not one JSON document:\n" << outcome.out;
  return document.is_discarded() ? Json::object() : document;
}

const Json* ComponentOf(const Json& document, const std::string& id) {
  for (const Json& component : document["plan"]["components"])
    if (component["id"] == id) return &component;
  return nullptr;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

Json Allowed(bool duplicate, bool reuse, bool exclude) {
  return {{"duplicate", duplicate}, {"reuse", reuse}, {"exclude", exclude}};
}

TEST(JsonPlan, ComponentsCarryTheirIdKindReferenceStatusAndWhatMayBeSet) {
  Outcome outcome;
  const Json document = RunJson({"data/rules.json", "-c", "set Top/Left arm duplicate", "-c", "roots"}, &outcome);
  // The commands' echoes and answers go to standard error.
  EXPECT_NE(outcome.err.find("> set Top/Left arm duplicate\nok\n"), std::string::npos) << outcome.err;
  EXPECT_EQ(Keys(document), (std::vector<std::string>{"formatVersion", "commands", "plan", "copy"}));
  EXPECT_EQ(document["formatVersion"], 5);
  const Json& plan = document["plan"];
  EXPECT_EQ(Keys(plan), (std::vector<std::string>{"roots", "components", "elements"}));
  EXPECT_EQ(plan["roots"], Json::array({"top"}));

  const Json* top = ComponentOf(document, "top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Keys(*top), (std::vector<std::string>{"id", "alias", "kind", "reference", "status", "statusName", "allowed"}));
  struct Expected {
    const char* id;
    Json alias;
    std::string kind;
    Json reference;
    int status;
    std::string statusName;
    Json allowed;
  };
  const Expected table[] = {
      {"top", "Top", "reference", nullptr, 1, "duplicate", Allowed(true, true, true)},
      {"arm.l", "Left arm", "instance", "arm", 1, "duplicate", Allowed(true, true, true)},
      {"sketch", "Sketch", "representation reference", nullptr, 1, "duplicate", Allowed(true, true, true)},
      {"sketch.1", "Sketch.1", "representation instance", "sketch", 1, "duplicate", Allowed(true, true, true)},
      {"gauge.1", "Gauge", "instance", "gauge", -1, "unset", Allowed(false, true, true)},
      {"load.1", "Load", "instance", "load", -1, "unset", Allowed(true, false, false)},
      {"box.1", nullptr, "instance", "box", -1, "unset", Allowed(true, false, false)},
  };
  for (const Expected& expected : table) {
    const Json* component = ComponentOf(document, expected.id);
    ASSERT_NE(component, nullptr) << expected.id;
    EXPECT_EQ((*component)["alias"], expected.alias) << expected.id;
    EXPECT_EQ((*component)["kind"], expected.kind) << expected.id;
    EXPECT_EQ((*component)["reference"], expected.reference) << expected.id;
    EXPECT_EQ((*component)["status"], expected.status) << expected.id;
    EXPECT_EQ((*component)["statusName"], expected.statusName) << expected.id;
    EXPECT_EQ((*component)["allowed"], expected.allowed) << expected.id;
  }

  // Every component once, and every reference it names listed too.
  std::vector<std::string> ids;
  for (const Json& component : plan["components"]) ids.push_back(component["id"]);
  for (const Json& component : plan["components"]) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), component["id"].get<std::string>()), 1) << component["id"];
    if (!component["reference"].is_null()) {
      EXPECT_NE(ComponentOf(document, component["reference"]), nullptr);
    }
  }

  // The set reports what it changed; the root occurrence that roots answered has an
  // id of the stand-in's and is listed as an occurrence of the root reference.
  const Json& set = document["commands"][0];
  EXPECT_EQ(set["command"], "set Top/Left arm duplicate");
  EXPECT_EQ(set["result"], "0x00000000");
  EXPECT_EQ(set["outcome"], "ok");
  EXPECT_FALSE(set.contains("message"));
  // Top is the father of both arms, and both changed before it: the first is the cause
  // of its line, both are kept.
  EXPECT_NE(std::find(set["changes"].begin(), set["changes"].end(),
                      Json({{"component", "top"},
                            {"from", -1},
                            {"to", 1},
                            {"fromName", "unset"},
                            {"toName", "duplicate"},
                            {"cause", {{"component", "arm.l"}, {"relation", "father"}}},
                            {"causes",
                             {{{"component", "arm.r"}, {"relation", "father"}},
                              {{"component", "arm.l"}, {"relation", "father"}}}}})),
            set["changes"].end())
      << set["changes"].dump();
  const Json& roots = document["commands"][1]["answer"];
  ASSERT_EQ(roots.size(), 1u);
  const std::string occurrence = roots[0];
  EXPECT_EQ(occurrence.rfind('#', 0), 0u) << occurrence;
  const Json* listed = ComponentOf(document, occurrence);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ((*listed)["kind"], "occurrence");
  EXPECT_EQ((*listed)["reference"], "top");

  // The elements are the plan's lines: the copy root first, each child after its father.
  const Json& elements = plan["elements"];
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0], Json({{"component", "top"}, {"parent", nullptr}, {"folder", false}}));
  EXPECT_EQ(elements[1], Json({{"component", "arm.l"}, {"parent", 0}, {"folder", false}}));
}

// why-not answers with its verdict: a refusal's rule and fact, a hold-back's fathers
// with their statuses and the commands that free it, an allowed change's trial changes;
// and nothing of the trials is stored.
TEST(JsonPlan, WhyNotAnswersWithItsVerdictAndStoresNothing) {
  const Json document = RunJson({"data/reach.json", "-c", "why-not gauge.1 duplicate", "-c", "why-not bolt.a reuse",
                                 "-c", "why-not frame exclude"});
  EXPECT_EQ(document["formatVersion"], 5);
  const Json& commands = document["commands"];
  ASSERT_EQ(commands.size(), 3u);
  const Json& refused = commands[0]["answer"];
  EXPECT_EQ(refused["verdict"], "refused");
  EXPECT_EQ(refused["result"], "0x80004001");
  EXPECT_EQ(refused["rule"]["key"], "NoDuplicateForDECObj");
  EXPECT_EQ(refused["rule"]["fact"], "its reference Gauge is a DEC object");
  EXPECT_EQ(refused["message"], "\"Gauge.1\" is a DEC object: the copy cannot duplicate it.");
  const Json& held = commands[1]["answer"];
  EXPECT_EQ(held["verdict"], "held back");
  EXPECT_EQ(held["fathers"], Json::array({{{"component", "joint.a1"}, {"status", 2}, {"statusName", "reuse"}},
                                          {{"component", "joint.b1"}, {"status", 2}, {"statusName", "reuse"}}}));
  EXPECT_EQ(held["frees"], Json::array({"set joint.a1 duplicate"}));
  const Json& allowed = commands[2]["answer"];
  EXPECT_EQ(allowed["verdict"], "allowed");
  ASSERT_EQ(allowed["changes"].size(), 12u) << allowed.dump();
  EXPECT_EQ(allowed["changes"][0]["component"], "frame");
  EXPECT_EQ(allowed["changes"][0]["toName"], "exclude");
  EXPECT_EQ(allowed["changes"][0]["cause"], nullptr);
  for (const Json& command : commands) EXPECT_FALSE(command.contains("changes")) << command.dump();
  // The file stored reuse on the joints, and nothing else; it is all still so.
  for (const Json& component : document["plan"]["components"]) {
    const bool joint = component["id"] == "joint.a1" || component["id"] == "joint.b1";
    EXPECT_EQ(component["status"], joint ? 2 : -1) << component["id"];
  }
}

TEST(JsonPlan, RefusalsAndHoldBacksGiveTheirCodeAndMessage) {
  const Json document = RunJson({"data/rules.json", "-c", "set load exclude", "-c", "set Top/Left arm reuse", "-c",
                                 "set lid.1 reuse", "-c", "allowed Top/Gauge"});
  const Json& commands = document["commands"];
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], Json({{"command", "set load exclude"},
                               {"origin", "-c #1"},
                               {"result", "0x80004001"},
                               {"message", "\"Load\" belongs to a simulation and cannot be excluded from the copy."},
                               {"outcome", "refused"}}));
  // The library's message as it gave it: the fathers, each followed by ", ".
  EXPECT_EQ(commands[1]["result"], "0x00000001");
  EXPECT_EQ(commands[1]["message"], "Top, Top, ");
  EXPECT_EQ(commands[1]["outcome"], "held back");
  // A father without an alias holds back without a message.
  EXPECT_EQ(commands[2]["outcome"], "held back");
  EXPECT_FALSE(commands[2].contains("message"));
  EXPECT_EQ(commands[3]["answer"], Allowed(false, true, true));
  // Nothing was stored.
  for (const Json& component : document["plan"]["components"]) EXPECT_EQ(component["status"], -1) << component["id"];
}

// Each change carries the write it followed from: null for the command's own target,
// else the component and the relation; `why` answers the chain; a hold-back lists its
// fathers' ids, each once, beside the library's message as it is.
TEST(JsonPlan, ChangesCarryTheirCausesAndHoldBacksTheirFathers) {
  const Json document = RunJson({"data/why.json", "-c", "set bike duplicate", "-c", "set drawing.1 exclude", "-c",
                                 "why crown.1", "-c", "set bike reuse", "-c", "set front reuse"});
  EXPECT_EQ(document["formatVersion"], 5);
  const Json& commands = document["commands"];
  ASSERT_EQ(commands.size(), 5u);

  Json causes = Json::object();
  for (const Json& change : commands[1]["changes"]) causes[change["component"].get<std::string>()] = change["cause"];
  EXPECT_EQ(causes, Json({{"fork.1", {{"component", "drawing.1"}, {"relation", "representation"}}},
                          {"crown.1", {{"component", "fork.1"}, {"relation", "child"}}},
                          {"drawing.1", nullptr}}))
      << commands[1].dump();

  const Json& why = commands[2]["answer"];
  EXPECT_EQ(why["command"], "set drawing.1 exclude");
  std::vector<std::string> chain;
  for (const Json& link : why["chain"]) chain.push_back(link["component"]);
  EXPECT_EQ(chain, (std::vector<std::string>{"drawing.1", "fork.1", "crown.1"}));
  EXPECT_EQ(why["chain"][0]["cause"], nullptr);
  EXPECT_EQ(why["chain"][2]["statusName"], "exclude");
  // The exclusion went up to the fork and over to the crown: outside the drawing.
  ASSERT_TRUE(commands[1].contains("notes")) << commands[1].dump();
  EXPECT_EQ(commands[1]["notes"][0]["kind"], "reach");
  EXPECT_EQ(commands[1]["notes"][0]["components"], Json::array({"fork.1", "crown.1"}));

  // Once the bike is reused, it holds back a change of a wheel: the library names it
  // once per occurrence of the wheel, the fathers list it once.
  const Json& held = commands[4];
  EXPECT_EQ(held["outcome"], "held back");
  EXPECT_EQ(held["message"], "Road bike, Road bike, ");
  EXPECT_EQ(held["fathers"], Json::array({"bike"}));
  EXPECT_FALSE(commands[0].contains("fathers"));
}

// A part used many times: each of its uses' changes has a cause in every earlier change
// of another use, and the document lists eight of them and says there are more, so that
// a bolt used 100,000 times does not make a document of 10^10 causes.
TEST(JsonPlan, AChangeListsAtMostEightCausesAndSaysWhenThereAreMore) {
  Json structure = {{"references", Json::array({{{"id", "top"}, {"alias", "Top"}}, {{"id", "bolt"}, {"alias", "Bolt"}}})},
                    {"instances", Json::array()},
                    {"window", {{"root", "top"}}}};
  for (int i = 1; i <= 12; ++i)
    structure["instances"].push_back({{"id", "bolt." + std::to_string(i)}, {"alias", "Bolt." + std::to_string(i)},
                                      {"of", "bolt"}, {"in", "top"}});
  Scratch scratch;
  const std::string file = scratch.File("bolts.json");
  WriteFile(file, structure.dump());
  const Json document = RunJson({file, "-c", "set top duplicate"});
  const Json& changes = document["commands"][0]["changes"];
  std::size_t most = 0, cut = 0;
  for (const Json& change : changes) {
    ASSERT_TRUE(change.contains("causes")) << change.dump();
    most = std::max(most, change["causes"].size());
    if (change.value("moreCauses", false)) {
      EXPECT_EQ(change["causes"].size(), 8u) << change.dump();
      ++cut;
    }
  }
  EXPECT_EQ(most, 8u) << changes.dump();
  EXPECT_GT(cut, 0u) << changes.dump();
  // A change with few causes lists them all and says nothing more.
  EXPECT_FALSE(changes[0].contains("moreCauses")) << changes[0].dump();
}

TEST(JsonPlan, EachShowHoldsThePlanAtThatPointAndTheRunIsRepeatable) {
  const std::vector<std::string> args = {"-c", "show", "-c", "set Bike/Front wheel duplicate", "-c", "show"};
  Outcome first, second;
  const Json document = RunJson(args, &first);
  RunJson(args, &second);
  EXPECT_EQ(first.out, second.out);
  const Json& commands = document["commands"];
  ASSERT_EQ(commands.size(), 3u);
  auto duplicated = [](const Json& plan) {
    long count = 0;
    for (const Json& component : plan["components"]) count += component["status"] == 1;
    return count;
  };
  EXPECT_EQ(duplicated(commands[0]["plan"]), 0);
  EXPECT_GT(duplicated(commands[2]["plan"]), 0);
  EXPECT_EQ(commands[2]["plan"], document["plan"]);
}

// The dot picture of a run, and the elements the same run lists in JSON.
struct Picture {
  Outcome dot;
  Json elements;
};

Picture RunDot(const std::vector<std::string>& args) {
  Picture picture;
  std::vector<std::string> dotArgs = args;
  dotArgs.insert(dotArgs.end(), {"--format", "dot"});
  picture.dot = RunPlan(dotArgs);
  picture.elements = RunJson(args)["plan"]["elements"];
  return picture;
}

// Whether Graphviz renders `text` as SVG; the SVG is left in `svg`.
bool Renders(const std::string& text, std::string& svg, std::string& error) {
  Scratch scratch;
  const std::string in = scratch.File("plan.dot"), out = scratch.File("plan.svg"), err = scratch.File("dot.err");
  WriteFile(in, text);
  const int status = std::system(("dot -Tsvg '" + in + "' -o '" + out + "' 2>'" + err + "'").c_str());
  svg = ReadFile(out);
  error = ReadFile(err);
  return status == 0 && !svg.empty();
}

// The nodes (name and label) and edges of a dot picture.
struct Drawing {
  std::map<std::string, std::string> nodes;
  std::set<std::pair<std::string, std::string>> edges;
};

Drawing ReadDrawing(const std::string& dot) {
  Drawing drawing;
  const std::regex node(R"(^  (e[0-9]+) \[label="((?:[^"\\]|\\.)*)\")");
  const std::regex edge("^  (e[0-9]+) -> (e[0-9]+);$");
  std::istringstream in(dot);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, node)) drawing.nodes[m[1]] = m[2];
    else if (std::regex_search(line, m, edge)) drawing.edges.emplace(m[1], m[2]);
  }
  return drawing;
}

bool DotInstalled() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

TEST(DotPlan, HasANodePerComponentFilledByStatusAnEdgePerFatherAndALegend) {
  const Picture picture = RunDot({"data/rules.json", "-c", "set Top/Left arm duplicate"});
  const std::string& dot = picture.dot.out;
  ASSERT_EQ(picture.dot.status, 0) << picture.dot.err;
  EXPECT_EQ(dot.rfind("digraph plan {\n", 0), 0u);
  EXPECT_NE(picture.dot.err.find("> set Top/Left arm duplicate"), std::string::npos);
  ASSERT_GT(picture.elements.size(), 2u);
  // A component's node is named after its first element; rules.json has components in
  // several places.
  std::map<std::string, std::size_t> first;
  std::vector<std::string> node(picture.elements.size());
  for (std::size_t i = 0; i < picture.elements.size(); ++i)
    node[i] = "e" + std::to_string(first.emplace(picture.elements[i]["component"], i).first->second);
  ASSERT_LT(first.size(), picture.elements.size());
  const Drawing drawing = ReadDrawing(dot);
  std::set<std::string> names;
  std::set<std::pair<std::string, std::string>> edges;
  for (std::size_t i = 0; i < picture.elements.size(); ++i) {
    names.insert(node[i]);
    const Json& parent = picture.elements[i]["parent"];
    if (!parent.is_null()) edges.emplace(node[parent.get<std::size_t>()], node[i]);
  }
  std::set<std::string> drawn;
  for (const auto& [name, label] : drawing.nodes) drawn.insert(name);
  EXPECT_EQ(drawn, names);
  EXPECT_EQ(drawing.edges, edges);
  EXPECT_NE(dot.find("  e0 [label=\"Top\\nduplicate\", fillcolor=\"#a6dba0\"];\n"), std::string::npos) << dot;
  EXPECT_NE(dot.find("[label=\"Gauge (Gauge)\\nunset\", fillcolor=\"#ffffff\"];\n"), std::string::npos) << dot;
  for (const char* status : {"duplicate", "reuse", "reused-in-place", "exclude", "none", "unset", "folder"})
    EXPECT_NE(dot.find(std::string("[label=\"") + status + "\""), std::string::npos) << status;

  if (!DotInstalled()) GTEST_SKIP() << "Graphviz's dot is not installed: the picture was not rendered";
  std::string svg, error;
  EXPECT_TRUE(Renders(dot, svg, error)) << error;
  EXPECT_NE(svg.find("Left arm (Arm)"), std::string::npos);
}

TEST(DotPlan, LabelsShowTheAliasExactlyAndCannotEndTheirString) {
  Scratch scratch;
  const std::string file = scratch.File("names.json");
  WriteFile(file, R"({"references": [{"id": "r", "alias": "Say \"hi\" \\"},
                                     {"id": "c", "alias": "Tab\there\n\"];x"}],
                      "instances": [{"id": "c.1", "alias": "Line\nbreak \\n", "of": "c", "in": "r"}],
                      "window": {"root": "r"}})");
  const Outcome outcome = RunPlan({file, "--format", "dot"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("e0 [label=\"Say \\\"hi\\\" \\\\\\nunset\""), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("e1 [label=\"Line\\\\x0abreak \\\\n (Tab\\\\x09here\\\\x0a\\\"];x)\\nunset\""),
            std::string::npos)
      << outcome.out;

  if (!DotInstalled()) GTEST_SKIP() << "Graphviz's dot is not installed: the picture was not rendered";
  std::string svg, error;
  ASSERT_TRUE(Renders(outcome.out, svg, error)) << error;
  EXPECT_NE(svg.find("Say &quot;hi&quot; \\"), std::string::npos) << svg;
}

Drawing RunDrawing(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "dot"});
  const Outcome outcome = RunPlan(args);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("subgraph cluster_legend"), std::string::npos) << outcome.out;
  return ReadDrawing(outcome.out);
}

// A cart whose two wheels are one sub-assembly with a rim, and a seat.
const char* const kSharedWheel = R"({"references": [{"id": "cart", "alias": "Cart"}, {"id": "wheel", "alias": "Wheel"},
                                                    {"id": "rim", "alias": "Rim"}, {"id": "seat", "alias": "Seat"}],
  "instances": [{"id": "wheel.1", "alias": "Front", "of": "wheel", "in": "cart"},
                {"id": "wheel.2", "alias": "Rear", "of": "wheel", "in": "cart"},
                {"id": "rim.1", "alias": "Rim.1", "of": "rim", "in": "wheel"},
                {"id": "seat.1", "alias": "Seat.1", "of": "seat", "in": "cart"}],
  "window": {"root": "cart"}})";

TEST(DotPlan, AComponentInSeveralPlacesIsDrawnOnceWithItsNumberOfPlaces) {
  Scratch scratch;
  const std::string file = scratch.File("cart.json");
  WriteFile(file, kSharedWheel);
  // The plan's lines: Cart, Front, Rim.1, Rear, Rim.1, Seat.1.
  const Json elements = RunJson({file})["plan"]["elements"];
  ASSERT_EQ(elements.size(), 6u);
  ASSERT_EQ(elements[2]["component"], "rim.1");
  ASSERT_EQ(elements[4]["component"], "rim.1");
  const Drawing drawing = RunDrawing({file});
  const std::map<std::string, std::string> nodes = {{"e0", "Cart\\nunset"},
                                                    {"e1", "Front (Wheel)\\nunset"},
                                                    {"e2", "Rim.1 (Rim) \xc3\x97" "2\\nunset"},
                                                    {"e3", "Rear (Wheel)\\nunset"},
                                                    {"e5", "Seat.1 (Seat)\\nunset"}};
  EXPECT_EQ(drawing.nodes, nodes);
  const std::set<std::pair<std::string, std::string>> edges = {
      {"e0", "e1"}, {"e1", "e2"}, {"e0", "e3"}, {"e3", "e2"}, {"e0", "e5"}};
  EXPECT_EQ(drawing.edges, edges);
}

TEST(DotPlan, DepthDrawsTheLevelsBelowTheCopyRootsUpToIt) {
  Scratch scratch;
  const std::string file = scratch.File("cart.json");
  WriteFile(file, kSharedWheel);
  const std::pair<const char*, std::set<std::string>> table[] = {
      {"0", {"e0"}}, {"1", {"e0", "e1", "e3", "e5"}}, {"2", {"e0", "e1", "e2", "e3", "e5"}}, {"9", {"e0", "e1", "e2", "e3", "e5"}}};
  for (const auto& [depth, expected] : table) {
    const Drawing drawing = RunDrawing({file, "--depth", depth});
    std::set<std::string> names;
    for (const auto& [name, label] : drawing.nodes) names.insert(name);
    EXPECT_EQ(names, expected) << "--depth " << depth;
    for (const auto& [from, to] : drawing.edges)
      EXPECT_TRUE(names.count(from) && names.count(to)) << "--depth " << depth << ": " << from << " -> " << to;
  }
}

// Every option that takes a value takes it after '=' as well, with the same outcome.
TEST(Options, EveryOptionWithAValueTakesItAfterAnEqualsSign) {
  const std::vector<std::vector<std::string>> table = {
      {"--format", "json"},
      {"--format", "dot", "--depth", "1"},
      {"--format", "dot", "--depth", "40000"},
      {"--changes", "all"},
  };
  for (const std::vector<std::string>& options : table) {
    std::vector<std::string> apart = {"data/rules.json", "-c", "set Top duplicate"}, joined = apart;
    apart.insert(apart.end(), options.begin(), options.end());
    for (std::size_t i = 0; i < options.size(); i += 2) joined.push_back(options[i] + "=" + options[i + 1]);
    const Outcome one = RunPlan(apart), other = RunPlan(joined);
    EXPECT_EQ(one.status, 0) << joined.back() << one.err;
    EXPECT_EQ(other.status, one.status) << joined.back() << other.err;
    EXPECT_EQ(other.out, one.out) << joined.back();
    EXPECT_EQ(other.err, one.err) << joined.back();
  }
  const Outcome exported = RunPlan({"--export-structure=data/rules.json"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, RunPlan({"--export-structure", "data/rules.json"}).out);
  EXPECT_NE(exported.out.find("\"references\""), std::string::npos) << exported.out;
}

// A depth is a number of levels, however large; beyond an int it is out of range.
TEST(Options, ALargeDepthIsANumberOfLevelsAndBeyondAnIntOutOfRange) {
  const Drawing all = RunDrawing({"data/rules.json"});
  for (const char* depth : {"40000", "2147483647", "00000000000000000000007"}) {
    const Drawing drawing = RunDrawing({"data/rules.json", "--depth", depth});
    EXPECT_EQ(drawing.nodes, all.nodes) << depth;
  }
  for (const char* depth : {"2147483648", "99999999999999999999"}) {
    const Outcome run = RunPlan({"data/rules.json", "--format", "dot", std::string("--depth=") + depth});
    EXPECT_EQ(run.status, 2) << depth;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("sorvel-plan: --depth \"") + depth +
                           "\" is out of range (0 to 2147483647)\nTry 'sorvel-plan --help'.\n");
  }
}

TEST(DotPlan, ChangedOnlyDrawsTheElementsTheCommandsChangedAndThePathsToThem) {
  struct Case {
    std::vector<std::string> args;
    bool drawsSome;
  };
  const Case cases[] = {
      {{"data/rules.json", "-c", "set Top/Left arm duplicate"}, true},
      {{"data/bulk.json", "-c", "set Top/Bracket duplicate"}, true},
      {{"data/rules.json", "-c", "set load exclude"}, false},  // refused: nothing changed
  };
  for (const Case& c : cases) {
    const Json document = RunJson(c.args);
    const Json& elements = document["plan"]["elements"];
    std::set<std::string> changed;
    for (const Json& command : document["commands"])
      if (command.contains("changes"))
        for (const Json& change : command["changes"]) changed.insert(change["component"]);
    // Expected: every element of a changed component and its fathers, each drawn as its
    // component's node, named after the component's first element.
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < elements.size(); ++i) first.emplace(elements[i]["component"], i);
    std::set<std::string> expected;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (!changed.count(elements[i]["component"])) continue;
      for (Json at = static_cast<int>(i); !at.is_null(); at = elements[at.get<std::size_t>()]["parent"])
        expected.insert("e" + std::to_string(first[elements[at.get<std::size_t>()]["component"]]));
    }
    std::vector<std::string> args = c.args;
    args.push_back("--changed-only");
    const Drawing drawing = RunDrawing(args);
    std::set<std::string> names;
    for (const auto& [name, label] : drawing.nodes) names.insert(name);
    EXPECT_EQ(names, expected) << c.args.back();
    EXPECT_EQ(!names.empty(), c.drawsSome) << c.args.back();
    if (c.drawsSome) {
      EXPECT_LT(names.size(), elements.size()) << c.args.back();
    }
  }
}

// The JSON data of an HTML page, and the markup around it.
struct Page {
  Json data;
  std::string text;  // the data as written
  std::string markup;
};

Page RunPage(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "html"});
  const Outcome outcome = RunPlan(args);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  Page page;
  const std::string open = "<script type=\"application/json\" id=\"plan-data\">";
  const std::size_t start = outcome.out.find(open);
  const std::size_t end = outcome.out.find("</script>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no data block in the page:\n" << outcome.out;
    return page;
  }
  EXPECT_EQ(outcome.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  page.text = outcome.out.substr(start + open.size(), end - start - open.size());
  page.data = Json::parse(page.text, nullptr, false);
  EXPECT_FALSE(page.data.is_discarded()) << page.text;
  page.markup = outcome.out.substr(0, start + open.size()) + outcome.out.substr(end);
  return page;
}

TEST(HtmlPlan, HoldsTheElementsAndComponentsOfTheJsonDocument) {
  // bulk.json stores statuses that the plan starts with, and the command changes some.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"data/rules.json", "-c", "set Top/Left arm duplicate"},
        std::vector<std::string>{"data/bulk.json", "-c", "set Top/Bracket duplicate"}}) {
    const Json document = RunJson(args);
    const Page page = RunPage(args);
    const Json& elements = document["plan"]["elements"];
    const Json& shown = page.data["elements"];
    const Json& columns = page.data["components"];
    ASSERT_EQ(shown["component"].size(), elements.size()) << args[0];
    std::map<std::string, int> from;  // the status each changed component had at the start
    for (const Json& command : document["commands"])
      for (const Json& change : command.value("changes", Json::array())) from.emplace(change["component"], change["from"]);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const std::size_t c = shown["component"][i];
      const std::string id = columns["id"][c];
      EXPECT_EQ(id, elements[i]["component"]) << i;
      EXPECT_EQ(shown["parent"][i], elements[i]["parent"].is_null() ? Json(-1) : elements[i]["parent"]) << i;
      EXPECT_EQ(shown["folder"][i], elements[i]["folder"] ? 1 : 0) << i;
      const Json* component = ComponentOf(document, id);
      ASSERT_NE(component, nullptr) << id;
      EXPECT_EQ(columns["alias"][c], (*component)["alias"]) << id;
      EXPECT_EQ(columns["kind"][c], (*component)["kind"]) << id;
      EXPECT_EQ(columns["status"][c], (*component)["status"]) << id;
      EXPECT_EQ(columns["start"][c], from.count(id) ? Json(from[id]) : (*component)["status"]) << id;
      const Json& reference = columns["reference"][c];
      EXPECT_EQ(reference.is_null() ? Json(nullptr) : reference[0], (*component)["reference"]) << id;
      const Json& allowed = (*component)["allowed"];
      const int bits = allowed.is_null() ? -1
                                         : (allowed["duplicate"] ? 1 : 0) | (allowed["reuse"] ? 2 : 0) |
                                               (allowed["exclude"] ? 4 : 0);
      EXPECT_EQ(columns["allowed"][c], bits) << id;
      // A changed component's last change gives its status; its causes come before it.
      const int change = columns["change"][c];
      if (from.count(id)) ASSERT_GE(change, 0) << id;
      if (change >= 0) {
        const Json& changes = page.data["changes"];
        EXPECT_EQ(changes["value"][static_cast<std::size_t>(change)], columns["status"][c]) << id;
        EXPECT_EQ(changes["component"][static_cast<std::size_t>(change)], c) << id;
        for (int at = change; at >= 0; at = changes["cause"][static_cast<std::size_t>(at)])
          ASSERT_LT(changes["cause"][static_cast<std::size_t>(at)].get<int>(), at) << id;
      }
    }
    EXPECT_FALSE(from.empty()) << args[0];
    // Each component once.
    const Json& ids = columns["id"];
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  }
  // The statuses: the six known ones, each with its word and its fill.
  const Page page = RunPage({"data/rules.json"});
  ASSERT_EQ(page.data["statuses"].size(), 6u);
  EXPECT_EQ(page.data["statuses"][0], Json({{"fill", "#a6dba0"}, {"value", 1}, {"word", "duplicate"}}));
}

TEST(HtmlPlan, NamesFromTheFileStayInsideTheirDataAndThePageAsksForNothing) {
  const Page page = RunPage({"data/markup-names.json"});
  const Json& columns = page.data["components"];
  EXPECT_EQ(columns["alias"], Json::array({"</script><script>window.ran = 1</script><!--",
                                           "<img src=x onerror=\"window.ran = 2\">"}));
  EXPECT_EQ(columns["id"], Json::array({"r<1>", "c.1"}));
  EXPECT_EQ(columns["reference"][1], Json::array({"c&1", "&amp; <b>bold</b>"}));
  // Written with '<', '>' and '&' escaped, the data can neither end its block nor
  // open a comment.
  EXPECT_EQ(page.text.find_first_of("<>&"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("\\u003c/script\\u003e"), std::string::npos) << page.text;
  // The data blocks are the page's only way in for the file's text (the plan's, and a
  // desk's packed structure and commands): the markup around them holds none of it,
  // ends as many scripts as it opens (two, and a desk's four), and names no address or
  // resource.
  for (const char* text : {"window.ran", "<img", "<b>", "<!--", "://", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.markup.find(text), std::string::npos) << text;
  auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = page.markup.find(text); at != std::string::npos; at = page.markup.find(text, at + 1)) ++found;
    return found;
  };
  const bool desk = page.markup.find("id=\"sorvel-desk-module\"") != std::string::npos;
  EXPECT_EQ(count("</script>"), desk ? 6u : 2u);
  EXPECT_EQ(count("<script"), count("</script>"));
  EXPECT_NE(page.markup.find("default-src 'none'"), std::string::npos);
}

TEST(HtmlPlan, ADeskPageCarriesItsModuleAndAStaticPageSaysWhyInOneLine) {
  Scratch scratch;
  const std::string module = scratch.File("module.js"), closing = scratch.File("closing.js");
  WriteFile(module, "var SorvelDeskModule = function () {};");
  WriteFile(closing, "var SorvelDeskModule = '</SCRIPT>';");
  const std::vector<std::string> args = {"data/rules.json", "-c", "set top duplicate", "-c", "show", "--format", "html"};

  const Outcome desk = RunPlan(args, "", {"SORVEL_DESK_MODULE=" + module});
  ASSERT_EQ(desk.status, 0) << desk.err;
  EXPECT_EQ(desk.err.find("note:"), std::string::npos) << desk.err;
  EXPECT_NE(desk.out.find("<script id=\"sorvel-desk-module\">\nvar SorvelDeskModule = function () {};\n</script>"),
            std::string::npos);
  EXPECT_NE(desk.out.find("content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline' "
                          "'wasm-unsafe-eval'\""),
            std::string::npos);
  EXPECT_NE(desk.out.find("id=\"sorvel-desk-commands\">[\"set top duplicate\",\"show\"]</script>"), std::string::npos);
  // The desk comes before the plan's data and the page's script, which can use it.
  EXPECT_LT(desk.out.find("id=\"sorvel-desk-wrapper\""), desk.out.find("id=\"plan-data\""));

  struct Static {
    std::string module;
    const char* why;
  };
  for (const Static& c : {Static{scratch.File("missing.js"), "cannot be read"},
                          Static{closing, "cannot stand in a script element"}}) {
    const Outcome page = RunPlan(args, "", {"SORVEL_DESK_MODULE=" + c.module});
    ASSERT_EQ(page.status, 0) << page.err;
    // (standard error holds the commands' answers first)
    const std::string note = "\nsorvel-plan: note: the page is static (no desk): ";
    const std::size_t at = page.err.find(note);
    ASSERT_NE(at, std::string::npos) << page.err;
    EXPECT_EQ(page.err.find('\n', at + 1), page.err.size() - 1) << "one line, the last";
    EXPECT_NE(page.err.find(c.why), std::string::npos) << page.err;
    EXPECT_EQ(page.out.find("sorvel-desk"), std::string::npos);
    EXPECT_EQ(page.out.find("wasm-unsafe-eval"), std::string::npos);
  }
}

// ---- Control characters in every output -------------------------------------------------------

// An alias with C0 controls, DEL, the first and last C1 controls, and the first
// character after them (a no-break space, which is printable).
const std::string kControlAlias = "A\x01\x1f\x7f\xc2\x80\xc2\x9f\xc2\xa0Z";
const char* const kControlFile = R"({"references": [{"id": "r", "alias": "R"},
                                                   {"id": "c", "alias": "A\u0001\u001f\u007f\u0080\u009f\u00a0Z"}],
  "instances": [{"id": "c.1", "alias": "A\u0001\u001f\u007f\u0080\u009f\u00a0Z", "of": "c", "in": "r"}],
  "window": {"root": "r"}})";

// Whether `text` holds a control character as a raw byte: C0 (but the line ends and
// indentation of a document), DEL, or C1 in UTF-8.
bool HoldsRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

TEST(ControlCharacters, TextShowsEachAsItsBytesEscaped) {
  Scratch scratch;
  const std::string file = scratch.File("controls.json");
  WriteFile(file, kControlFile);
  const Outcome run = RunPlan({file, "-c", "children r"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string shown = "A\\x01\\x1f\\x7f\\xc2\\x80\\xc2\\x9f\xc2\xa0Z";
  EXPECT_EQ(run.out, "> children r\n" + shown + " (" + shown + ")\n");
  EXPECT_FALSE(HoldsRawControl(run.out)) << run.out;
}

TEST(ControlCharacters, JsonKeepsTheTextExactAndWritesNoneRaw) {
  Scratch scratch;
  const std::string file = scratch.File("controls.json");
  WriteFile(file, kControlFile);
  Outcome run;
  const Json document = RunJson({file, "-c", "children r"}, &run);
  const Json* instance = ComponentOf(document, "c.1");
  ASSERT_NE(instance, nullptr) << run.out;
  EXPECT_EQ((*instance)["alias"], kControlAlias);
  EXPECT_FALSE(HoldsRawControl(run.out)) << run.out;
  EXPECT_NE(run.out.find(R"("A\u0001\u001f\u007f\u0080\u009f)"), std::string::npos) << run.out;

  // The structure file written back is JSON too, with the same text.
  const Outcome exported = RunPlan({"--export-structure", file});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_FALSE(HoldsRawControl(exported.out)) << exported.out;
  const Json structure = Json::parse(exported.out, nullptr, false);
  ASSERT_FALSE(structure.is_discarded()) << exported.out;
  EXPECT_EQ(structure["references"][1]["alias"], kControlAlias);
}

TEST(ControlCharacters, ThePageShowsEachEscapedAsTheOtherFormatsDo) {
  Scratch scratch;
  const std::string file = scratch.File("controls.json");
  WriteFile(file, kControlFile);
  const Page page = RunPage({file});
  const std::string shown = "A\\x01\\x1f\\x7f\\xc2\\x80\\xc2\\x9f\xc2\xa0Z";
  EXPECT_EQ(page.data["components"]["alias"], Json::array({"R", shown})) << page.text;
  EXPECT_EQ(page.data["components"]["reference"][1], Json::array({"c", shown})) << page.text;
  EXPECT_FALSE(HoldsRawControl(page.text)) << page.text;
  EXPECT_FALSE(HoldsRawControl(page.markup));
}

}  // namespace
