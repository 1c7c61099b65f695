// Whole-structure retrieval (RetrieveWholeStructure): every copy root followed by its
// descendants in three parallel lists, a navigator tree collapsed below its roots loaded
// on demand, the expansion flags (the load-time setting through a child process), the
// expansion results, what an expansion adds to its working list, and the PPR-category
// registration.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StatusTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

extern char** environ;

namespace sorvel_test {
namespace {

constexpr HRESULT kPartialLoad = TOV_HR(0x80868600u);
constexpr HRESULT kPlatformFailure = TOV_HR(0x80040111u);

struct Row {
  std::string reference, instance, father;
  bool operator==(const Row& o) const {
    return reference == o.reference && instance == o.instance && father == o.father;
  }
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.reference << "," << r.instance << "," << r.father << "}";
}

std::vector<Row> Concat(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The three output lists, released when they go (before the fixture's tear-down).
struct Lists {
  TOVListPtrTOVIPLMComponent references, instances, fathers;
  ~Lists() {
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
    TOVReleaseAll(fathers);
  }
  HRESULT Retrieve() { return SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers); }
  std::vector<Row> Rows() const {
    EXPECT_EQ(references.Size(), instances.Size());
    EXPECT_EQ(references.Size(), fathers.Size());
    std::vector<Row> rows;
    for (int i = 1; i <= references.Size(); ++i)
      rows.push_back({NameOf(references[i]), NameOf(instances[i]), NameOf(fathers[i])});
    return rows;
  }
};

// Public, so that the case tables can set the scene up.
class RetrievalTest : public SorvelTest {
 public:
  using SorvelTest::world;

  // Bike > Front, Rear (Wheel > Spoke.1); Bike > Study (a simulation category) > Run.1
  // (Run > Step.1). Car > Seat.1. Boat, alone.
  RetrievalTest() : frame(world) {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    spoke = world.Reference("Spoke");
    category = world.Reference("Category");
    run = world.Reference("Run");
    step = world.Reference("Step");
    car = world.Reference("Car");
    seat = world.Reference("Seat");
    boat = world.Reference("Boat");
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    spoke1 = world.Instance(spoke, wheel, "Spoke.1");
    study = world.Instance(category, bike, "Study");
    standin::SetKnowledgeTypes(world, study, {"SIMObjSimulationCategoryInstance"});
    run1 = world.Instance(run, category, "Run.1");
    step1 = world.Instance(step, run, "Step.1");
    seat1 = world.Instance(seat, car, "Seat.1");
    bikeOcc = world.Root(bike);
    carOcc = world.Root(car);
    boatOcc = world.Root(boat);
    frontOcc = world.OccurrenceAt(bikeOcc, {front});
    run1Occ = world.OccurrenceAt(bikeOcc, {study, run1});
    frame.SetNavDefaultFlags(0x41);
  }

  void Show(Object* root) { frame.MakeCurrent(frame.NavigatorWindow("Navigator", root)); }

  // Every occurrence collapsed (but `except`): nothing below a root is shown until the
  // navigator loads it.
  void Collapse(const std::vector<Object*>& except = {}) {
    for (const auto& object : world.Objects())
      if (object->Kind() == standin::ObjectKind::Occurrence &&
          std::find(except.begin(), except.end(), object.get()) == except.end())
        world.SetExpanded(object.get(), false);
  }

  std::vector<Row> Retrieve(HRESULT expected) {
    Lists lists;
    EXPECT_EQ(lists.Retrieve(), expected);
    return lists.Rows();
  }

  std::vector<std::string> Arguments(const std::string& operation) const {
    std::vector<std::string> arguments;
    for (const auto& call : world.Recorded(operation)) arguments.push_back(call.arguments);
    return arguments;
  }
  // The nodes of each recorded expansion, in call order.
  std::vector<std::string> ExpandedNodes() const {
    std::vector<std::string> nodes;
    for (const std::string& arguments : Arguments("Expand")) nodes.push_back(arguments.substr(arguments.rfind(',') + 1));
    return nodes;
  }

  // The flags an expansion below a simulation category carries in this process.
  static std::string SimulationFlags() {
    return std::getenv("SORVEL_OnlyBasicAttributes") ? "0x1880061" : "0x1880041";
  }

  static std::vector<Row> BikeRows() {
    return {{"Bike", "<null>", "<null>"},   {"Wheel", "Front", "Bike"}, {"Spoke", "Spoke.1", "Wheel"},
            {"Wheel", "Rear", "Bike"},      {"Spoke", "Spoke.1", "Wheel"}, {"Category", "Study", "Bike"},
            {"Run", "Run.1", "Category"},   {"Step", "Step.1", "Run"}};
  }
  static std::vector<Row> CarRows() { return {{"Car", "<null>", "<null>"}, {"Seat", "Seat.1", "Car"}}; }
  static std::vector<Row> BoatRows() { return {{"Boat", "<null>", "<null>"}}; }

  standin::Frame frame;
  Object *bike, *wheel, *spoke, *category, *run, *step, *car, *seat, *boat;
  Object *front, *rear, *spoke1, *study, *run1, *step1, *seat1;
  Object *bikeOcc, *carOcc, *boatOcc, *frontOcc, *run1Occ;
};

// ---- Main paths ----------------------------------------------------------------------------

TEST_F(RetrievalTest, EachCopyRootStandsBeforeItsDescendantsWithNullInstanceAndFather) {
  Show(world.ComponentSet("Set", {carOcc, bikeOcc}));
  EXPECT_EQ(Retrieve(S_OK), Concat({CarRows(), BikeRows()}));
  EXPECT_EQ(Arguments("TOVSysPCSBeginEvent"), std::vector<std::string>{"2,Sorvel,RetrieveWholeStructure"});
  EXPECT_EQ(world.Recorded("TOVSysPCSEndEvent").size(), 1u);
}

TEST_F(RetrievalTest, AppendsAfterTheCallersEntriesAndASecondCallAppendsItAllAgain) {
  Show(carOcc);
  Lists lists;
  World::Give(boat);
  lists.references.Append(boat);
  lists.instances.Append(nullptr);
  lists.fathers.Append(nullptr);
  EXPECT_EQ(lists.Retrieve(), S_OK);
  EXPECT_EQ(lists.Retrieve(), S_OK);
  EXPECT_EQ(lists.Rows(), Concat({BoatRows(), CarRows(), CarRows()}));
}

TEST_F(RetrievalTest, ATreeCollapsedBelowItsRootsIsLoadedBeforeItIsListed) {
  Collapse();
  Show(bikeOcc);
  TOVINavigateObject_var top = bikeOcc;
  ASSERT_EQ(top->GetTreeChildren(), nullptr);  // nothing shown before the retrieval

  EXPECT_EQ(Retrieve(S_OK), BikeRows());
  // The root by the navigation query, every node below by its own preparation, and
  // the child of the simulation category by a navigation query of its own.
  EXPECT_EQ(Arguments("Expand"), (std::vector<std::string>{"-1,0x1880041,Bike", "-1," + SimulationFlags() + ",Run.1"}));
  EXPECT_EQ(Arguments("PrepareNode"), (std::vector<std::string>{"Bike,2", "Front,2", "Spoke.1,2", "Rear,2",
                                                                "Spoke.1,2", "Study,2", "Run.1,2", "Step.1,2"}));
  for (const auto& object : world.Objects()) {
    const bool belowBike = object->Kind() == standin::ObjectKind::Occurrence && object->reference != car &&
                           object->reference != seat && object->reference != boat;
    if (belowBike) {
      EXPECT_TRUE(object->expanded) << object->DebugName();
    }
  }
}

// What each loading contributes: the roots' query loads one level, each preparation the
// node it is called on. A preparation or listing that fails is gone on from, and its
// failure is the retrieval's result once everything is listed.
struct LoadCase {
  const char* name;
  std::function<void(RetrievalTest&)> tweak;
  std::vector<Row> rows;
  HRESULT result = S_OK;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadingTest : public RetrievalTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingTest, OnlyWhatWasLoadedIsListed) {
  Collapse();
  Show(bikeOcc);
  GetParam().tweak(*this);
  EXPECT_EQ(Retrieve(GetParam().result), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, LoadingTest,
    ::testing::Values(
        LoadCase{"NoPreparationLoads", [](RetrievalTest& t) { t.world.FailAll("PrepareNode"); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Category", "Study", "Bike"}},
                 E_FAIL},
        LoadCase{"OneNodeNotPrepared", [](RetrievalTest& t) { t.world.Fail("PrepareNode", t.frontOcc); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Category", "Study", "Bike"},
                  {"Run", "Run.1", "Category"},
                  {"Step", "Step.1", "Run"}},
                 E_FAIL},
        // Below a node whose own object is no component, no child is expanded.
        LoadCase{"RootNodeShowsNoComponent",
                 [](RetrievalTest& t) {
                   t.world.Fail("GetNodeObject", t.bikeOcc, Fault{S_OK, {t.world.Bare("Label", {IID_TOVIAlias})}});
                 },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Category", "Study", "Bike"}}},
        // A child node that shows nothing is not expanded; its brothers are.
        LoadCase{"ChildNodeShowsNothing", [](RetrievalTest& t) { t.world.Fail("GetNodeObject", t.frontOcc, Fault{S_OK, {}}); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Category", "Study", "Bike"},
                  {"Run", "Run.1", "Category"},
                  {"Step", "Step.1", "Run"}}},
        // A failed child listing: the node itself is loaded, its children are not.
        LoadCase{"ChildListingFails",
                 [](RetrievalTest& t) {
                   t.world.Fail("ListChildNodes", t.world.OccurrenceAt(t.bikeOcc, {t.study}), Fault{E_FAIL, {}});
                 },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Wheel", "Rear", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Category", "Study", "Bike"},
                  {"Run", "Run.1", "Category"}},
                 E_FAIL},
        // Also at the root, where the failed listing still gives an entry to release.
        LoadCase{"RootListingFailsGivingAnEntry",
                 [](RetrievalTest& t) { t.world.Fail("ListChildNodes", t.bikeOcc, Fault{E_FAIL, {t.frontOcc}}); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Category", "Study", "Bike"}},
                 E_FAIL},
        // A child node whose object cannot be had is not expanded, and the failure is the
        // result.
        LoadCase{"ChildNodeObjectFails", [](RetrievalTest& t) { t.world.Fail("GetNodeObject", t.frontOcc, Fault{E_INVALIDARG, {}}); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Wheel", "Rear", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Category", "Study", "Bike"},
                  {"Run", "Run.1", "Category"},
                  {"Step", "Step.1", "Run"}},
                 E_INVALIDARG},
        // Without a desk session nothing is done for the simulation category's children.
        LoadCase{"NoDeskSession", [](RetrievalTest& t) { t.world.FailAll("TOVPLMDeskSession::Get"); },
                 {{"Bike", "<null>", "<null>"},
                  {"Wheel", "Front", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Wheel", "Rear", "Bike"},
                  {"Spoke", "Spoke.1", "Wheel"},
                  {"Category", "Study", "Bike"},
                  {"Run", "Run.1", "Category"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---- Flags and what an expansion adds to its list ---------------------------------------

TEST_F(RetrievalTest, NodesTheRootExpansionAddsAreReleasedUnvisitedAndThoseBelowACategoryAreVisited) {
  frame.SetExpandAppendsLoadedNodes(true);
  Collapse();
  Show(bikeOcc);
  EXPECT_EQ(Retrieve(S_OK), BikeRows());
  // Front, Rear and Study, added by the root's expansion, are prepared once, by the walk;
  // Step.1, added by Run.1's, is visited after Run.1 and so prepared twice.
  EXPECT_EQ(Arguments("PrepareNode"), (std::vector<std::string>{"Bike,2", "Front,2", "Spoke.1,2", "Rear,2", "Spoke.1,2",
                                                                "Study,2", "Run.1,2", "Step.1,2", "Step.1,2"}));
}

TEST_F(RetrievalTest, AChildAddedAgainBelowACategoryIsReleasedByItsPlaceInTheList) {
  // The expansion gives the child itself once more, and a null: the added entry carries
  // a reference of its own, the child's base pointer is released once.
  world.Fail("Expand", run1Occ, Fault{S_OK, {run1Occ, nullptr}});
  Show(bikeOcc);
  RefSnapshot snapshot(world);
  EXPECT_EQ(Retrieve(S_OK), BikeRows());
  EXPECT_TRUE(snapshot.Unchanged());
  std::vector<std::string> prepared = Arguments("PrepareNode");
  EXPECT_EQ(std::count(prepared.begin(), prepared.end(), "Run.1,2"), 2);
}

// The load-time setting: a child process started with its environment set.
std::string RunRetrievalProbe(const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0 ||
        entry.rfind("LSAN_OPTIONS=", 0) == 0)
      environment.push_back(entry);
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = SORVEL_RETRIEVAL_PROBE;
  char* argv[] = {program.data(), nullptr};

  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "probe failed: " + output;
  return output;
}

struct SettingCase {
  const char* name;
  std::vector<std::string> environment;
  const char* expected;
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class BasicAttributesAtLoadTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(BasicAttributesAtLoadTest, TheBitIsSetOnlyBelowSimulationCategoriesAndOnlyWhenPresentAtLoad) {
  EXPECT_EQ(RunRetrievalProbe(GetParam().environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, BasicAttributesAtLoadTest,
    ::testing::Values(SettingCase{"Absent", {}, "Expand -1,0x1880003,Bike\nExpand -1,0x1880003,Run.1\nresult 0 rows 3 held 0\n"},
                      SettingCase{"PresentAndEmpty",
                                  {"SORVEL_OnlyBasicAttributes="},
                                  "Expand -1,0x1880003,Bike\nExpand -1,0x1880023,Run.1\nresult 0 rows 3 held 0\n"},
                      SettingCase{"Present",
                                  {"SORVEL_OnlyBasicAttributes=0"},
                                  "Expand -1,0x1880003,Bike\nExpand -1,0x1880023,Run.1\nresult 0 rows 3 held 0\n"}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// ---- Expansion results ------------------------------------------------------------------

struct ResultCase {
  const char* name;
  std::function<void(RetrievalTest&)> tweak;
  HRESULT result;
  std::vector<std::string> expanded;  // nodes of the recorded expansions
  bool walked;                        // the three roots are listed
  bool boatPrepared;                  // the last root was reached
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ExpansionResultTest : public RetrievalTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ExpansionResultTest, APartialLoadIsSuccessAndAnyOtherFailureStopsTheRemainingRoots) {
  const ResultCase& c = GetParam();
  Collapse();
  Show(world.ComponentSet("Set", {carOcc, bikeOcc, boatOcc}));
  c.tweak(*this);
  const std::vector<Row> rows = Retrieve(c.result);
  EXPECT_EQ(rows, c.walked ? Concat({CarRows(), BikeRows(), BoatRows()}) : std::vector<Row>{});
  EXPECT_EQ(ExpandedNodes(), c.expanded);
  std::vector<std::string> prepared = Arguments("PrepareNode");
  EXPECT_EQ(std::count(prepared.begin(), prepared.end(), "Boat,2"), c.boatPrepared ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, ExpansionResultTest,
    ::testing::Values(
        ResultCase{"Success", [](RetrievalTest&) {}, S_OK, {"Car", "Bike", "Run.1", "Boat"}, true, true},
        ResultCase{"PartialLoad", [](RetrievalTest& t) { t.frame.SetExpandResult(kPartialLoad); }, S_OK,
                   {"Car", "Bike", "Run.1", "Boat"}, true, true},
        // The partial load also gives entries, released with the working list.
        ResultCase{"PartialLoadGivingEntries",
                   [](RetrievalTest& t) { t.world.Fail("Expand", t.bikeOcc, Fault{kPartialLoad, {t.frontOcc, nullptr}}); },
                   S_OK, {"Car", "Run.1", "Boat"}, true, true},
        // The failing root's own nodes are still prepared, the roots after it are not.
        ResultCase{"FirstRootFails", [](RetrievalTest& t) { t.frame.SetExpandResult(E_FAIL); }, E_FAIL, {"Car"}, false,
                   false},
        ResultCase{"SecondRootFails",
                   [](RetrievalTest& t) { t.world.Fail("Expand", t.bikeOcc, Fault{kPlatformFailure, {t.frontOcc}}); },
                   kPlatformFailure, {"Car", "Run.1"}, false, false},
        // Below a category a failed expansion stops nothing, and is the result once
        // everything is listed.
        ResultCase{"CategoryChildFails",
                   [](RetrievalTest& t) { t.world.Fail("Expand", t.run1Occ, Fault{kPlatformFailure, {}}); },
                   kPlatformFailure,
                   {"Car", "Bike", "Boat"}, true, true}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// ---- Copy roots ---------------------------------------------------------------------------

struct NoRootCase {
  const char* name;
  std::function<void(RetrievalTest&)> show;
  HRESULT result;
};
void PrintTo(const NoRootCase& c, std::ostream* os) { *os << c.name; }

class NoCopyRootTest : public RetrievalTest, public ::testing::WithParamInterface<NoRootCase> {};

TEST_P(NoCopyRootTest, TheListsStayEmptyAndTheResultIsTheCopyRootStatus) {
  GetParam().show(*this);
  Lists lists;
  EXPECT_EQ(lists.Retrieve(), GetParam().result);
  EXPECT_EQ(lists.references.Size() + lists.instances.Size() + lists.fathers.Size(), 0);
  EXPECT_TRUE(world.Recorded("Expand").empty());
  EXPECT_EQ(world.Recorded("TOVSysPCSEndEvent").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, NoCopyRootTest,
    ::testing::Values(NoRootCase{"NoWindow", [](RetrievalTest&) {}, S_OK},
                      NoRootCase{"EmptyNavigatorTree", [](RetrievalTest& t) { t.Show(nullptr); }, E_FAIL},
                      NoRootCase{"MemberListingFails",
                                 [](RetrievalTest& t) {
                                   Object* set = t.world.ComponentSet("Set", {t.carOcc});
                                   t.world.Fail("ListComponents", set, Fault{kPlatformFailure, {t.carOcc}});
                                   t.Show(set);
                                 },
                                 kPlatformFailure},
                      NoRootCase{"OnlyAFolderRoot",
                                 [](RetrievalTest& t) {
                                   Object* folder = t.world.Reference("Library");
                                   standin::SetKnowledgeTypes(t.world, folder, {"OSKFLD_FolderRootReference"});
                                   t.Show(t.world.Root(folder));
                                 },
                                 S_OK}),
    [](const ::testing::TestParamInfo<NoRootCase>& info) { return std::string(info.param.name); });

TEST_F(RetrievalTest, NullRootsAreSkippedAndOnlyComponentRootsAreExpandedButEveryReferenceIsWalked) {
  // The working area's selection gives a null, Car's occurrence that is no component,
  // Bike, and a node that is no PLM item.
  Object* areaReference = world.Reference("Home_Working_Area");
  standin::SetKnowledgeTypes(world, areaReference, {"OSKFLD_FolderRootReference"});
  Object* area = world.Root(areaReference);
  Object* selection = frame.TreeNode("Selected Objects");
  frame.AddTreeChild(area, selection);
  Object* note = frame.TreeNode("Note");
  world.Fail("ListChildNodes", selection, Fault{S_OK, {nullptr, carOcc, bikeOcc, note}});
  world.Answer(carOcc, IID_TOVIPLMComponent, false);
  Collapse({area});
  Show(area);

  // Car is listed but not loaded: its seat stays unseen.
  EXPECT_EQ(Retrieve(S_OK), Concat({{{"Car", "<null>", "<null>"}}, BikeRows()}));
  EXPECT_EQ(ExpandedNodes(), (std::vector<std::string>{"Bike", "Run.1"}));
  std::vector<std::string> prepared = Arguments("PrepareNode");
  EXPECT_EQ(std::count(prepared.begin(), prepared.end(), "Car,2"), 0);
  EXPECT_EQ(std::count(prepared.begin(), prepared.end(), "Note,2"), 0);
}

TEST_F(RetrievalTest, AFailedWalkBelowOneRootLeavesTheLoopRunningAndTheLastRootGivesTheResult) {
  // Car's last tree child is no product-structure object: its walk fails.
  frame.AddTreeChild(carOcc, frame.TreeNode("Label"));
  {
    SCOPED_TRACE("failing root first");
    Show(world.ComponentSet("Set", {carOcc, boatOcc}));
    EXPECT_EQ(Retrieve(S_OK), Concat({CarRows(), BoatRows()}));
  }
  {
    SCOPED_TRACE("failing root last");
    Show(world.ComponentSet("Set", {boatOcc, carOcc}));
    EXPECT_EQ(Retrieve(E_FAIL), Concat({BoatRows(), CarRows()}));
  }
}

TEST_F(RetrievalTest, ARootReferenceFailingItsComponentQueryAddsNoRowAndTheLoopGoesOn) {
  // The query is made on the reference that was just resolved as a component, so no
  // fault keyed by object reaches it alone: each counted call of the retrieval is made
  // to fail in turn instead, and the query is told by its effects.
  constexpr HRESULT kQueryFailure = TOV_HR(0x80040151u);
  Show(world.ComponentSet("Set", {carOcc, boatOcc}));
  const long start = world.CallCount();
  world.TraceCalls();
  ASSERT_EQ(Retrieve(S_OK), Concat({CarRows(), BoatRows()}));
  const long calls = world.CallCount() - start;
  const std::vector<std::string> names = world.CallTrace();
  world.TraceCalls(false);
  // Car's walk, measured alone: a failure of Car's query skips exactly that walk.
  long carWalk = 0;
  {
    TOVBaseUnknown_var car = carOcc;
    Lists lists;
    TOVListValTOVBaseUnknown_var children;
    const long before = world.CallCount();
    SorvelBrowseServices::GetAllChildren(car, lists.references, lists.instances, lists.fathers, children);
    carWalk = world.CallCount() - before;
  }

  int carQueryFailures = 0, boatQueryFailures = 0;
  for (long k = 1; k <= calls; ++k) {
    world.FailCall(k, kQueryFailure);
    Lists lists;
    const long before = world.CallCount();
    const HRESULT result = lists.Retrieve();
    const long made = world.CallCount() - before;
    world.ClearFaults();
    // Car's query: Car adds no row and is not walked; Boat still is, and gives the result.
    if (made == calls - carWalk && lists.Rows() == BoatRows()) {
      ++carQueryFailures;
      EXPECT_EQ(result, S_OK) << "call " << k;
    }
    // Boat's query, the last root's: no row for Boat, and its failure is the result.
    const bool query = names[static_cast<std::size_t>(k - 1)] == "QueryInterface";
    if (query && result == kQueryFailure && lists.Rows() == CarRows()) ++boatQueryFailures;
    // Boat left out by a failed lookup of its reference: the failure is the result too.
    if (!query && lists.Rows() == CarRows()) {
      EXPECT_EQ(result, kQueryFailure) << "call " << k;
    }
  }
  EXPECT_EQ(carQueryFailures, 1);
  EXPECT_EQ(boatQueryFailures, 1);
}

TEST_F(RetrievalTest, WhenNoCopyRootHasAReferenceTheResultIsWhatTheExpansionLeft) {
  // The working area's selection holds one node that answers the component interface
  // (so it is expanded) but has no reference (so it is not walked).
  Object* areaReference = world.Reference("Home_Working_Area");
  standin::SetKnowledgeTypes(world, areaReference, {"OSKFLD_FolderRootReference"});
  Object* area = world.Root(areaReference);
  Object* selection = frame.TreeNode("Selected Objects");
  frame.AddTreeChild(area, selection);
  Object* loose = frame.TreeNode("Loose");
  world.Answer(loose, IID_TOVIPLMComponent);
  frame.AddTreeChild(selection, loose);
  frame.SetExpandResult(S_FALSE);
  Show(area);
  EXPECT_TRUE(Retrieve(S_FALSE).empty());
  EXPECT_EQ(ExpandedNodes(), std::vector<std::string>{"Loose"});
}

// ---- PPR registration -------------------------------------------------------------------

struct PPRCase {
  const char* name;
  std::function<Object*(RetrievalTest&)> root;
  std::vector<std::string> registered;
};
void PrintTo(const PPRCase& c, std::ostream* os) { *os << c.name; }

class PPRRegistrationTest : public RetrievalTest, public ::testing::WithParamInterface<PPRCase> {};

TEST_P(PPRRegistrationTest, MembersOfAComponentSetNamedPPRAreRegistered) {
  Show(GetParam().root(*this));
  Lists lists;
  lists.Retrieve();
  EXPECT_EQ(Arguments("SetPPRCategoryChild"), GetParam().registered);
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, PPRRegistrationTest,
    ::testing::Values(
        PPRCase{"SetNamedPPR", [](RetrievalTest& t) { return t.world.ComponentSet("PPR", {t.carOcc, t.bikeOcc}); },
                {"Car", "Bike"}},
        // The node's name counts, not its alias.
        PPRCase{"NodeNameIsPPR",
                [](RetrievalTest& t) {
                  Object* set = t.world.ComponentSet("Products", {t.boatOcc});
                  t.frame.SetNodeName(set, "PPR");
                  return set;
                },
                {"Boat"}},
        PPRCase{"NullMemberSkipped",
                [](RetrievalTest& t) {
                  Object* set = t.world.ComponentSet("PPR", {});
                  t.world.Fail("ListComponents", set, Fault{S_OK, {nullptr, t.carOcc}});
                  return set;
                },
                {"Car"}},
        PPRCase{"OtherName", [](RetrievalTest& t) { return t.world.ComponentSet("Products", {t.carOcc}); }, {}},
        PPRCase{"NameNotExactlyPPR",
                [](RetrievalTest& t) {
                  Object* set = t.world.ComponentSet("Products", {t.carOcc});
                  t.frame.SetNodeName(set, "PPR ");
                  return set;
                },
                {}},
        PPRCase{"PPRThatIsNoComponentSet",
                [](RetrievalTest& t) {
                  t.frame.SetNodeName(t.carOcc, "PPR");
                  return t.carOcc;
                },
                {}},
        PPRCase{"NoDeskSession",
                [](RetrievalTest& t) {
                  t.world.FailAll("TOVPLMDeskSession::Get");
                  return t.world.ComponentSet("PPR", {t.carOcc});
                },
                {}}),
    [](const ::testing::TestParamInfo<PPRCase>& info) { return std::string(info.param.name); });

TEST_F(RetrievalTest, RegisteredMembersAreThePPRCategoryChildrenOfTheSession) {
  Show(world.ComponentSet("PPR", {carOcc}));
  EXPECT_EQ(Retrieve(S_OK), CarRows());
  EXPECT_TRUE(standin::IsRecordedPPRCategoryChild(world, carOcc));
  EXPECT_FALSE(standin::IsRecordedPPRCategoryChild(world, car));
}

// ---- Scale ------------------------------------------------------------------------------

TEST_F(RetrievalTest, AStructureOfTenThousandComponentsIsLoadedAndListed) {
  // Top > 100 assemblies, each of 99 parts of their own: 10,000 components below Top.
  Object* top = world.Reference("Top");
  std::vector<Object*> assemblies;
  for (int a = 1; a <= 100; ++a) {
    Object* assembly = world.Reference("Assembly" + std::to_string(a));
    for (int p = 1; p <= 99; ++p)
      world.Instance(world.Reference("Part" + std::to_string(a) + "_" + std::to_string(p)), assembly,
                     "Part" + std::to_string(a) + "_" + std::to_string(p) + ".1");
    world.Instance(assembly, top, "Assembly" + std::to_string(a) + ".1");
  }
  Object* topOcc = world.Root(top);
  Collapse();
  Show(topOcc);

  const std::vector<Row> rows = Retrieve(S_OK);
  ASSERT_EQ(rows.size(), 10001u);
  EXPECT_EQ(rows[0], (Row{"Top", "<null>", "<null>"}));
  EXPECT_EQ(rows[1], (Row{"Assembly1", "Assembly1.1", "Top"}));
  EXPECT_EQ(rows[2], (Row{"Part1_1", "Part1_1.1", "Assembly1"}));
  EXPECT_EQ(rows[10000], (Row{"Part100_99", "Part100_99.1", "Assembly100"}));
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].reference.rfind("Part", 0) == 0) {
      const std::string assembly = rows[i].reference.substr(4, rows[i].reference.find('_') - 4);
      ASSERT_EQ(rows[i].father, "Assembly" + assembly) << i;
    }
  EXPECT_EQ(world.Recorded("PrepareNode").size(), 10001u);
}

// ---- No failure reported as success --------------------------------------------------------

// The scene of the tests above, made once per run of the sweep below.
class RetrievalScene : public RetrievalTest {
 public:
  void TestBody() override {}
};

// Every platform call of a retrieval of the collapsed bike fails in turn (an interface
// query with E_NOINTERFACE, its one failure, which says that the object does not answer;
// any other call with E_FAIL). A run that lists otherwise than the fault-free one must
// answer a failure, unless the failed call answers no result code, or is the simulation
// category's type test (a failed kind test says "not of that kind"); every run must
// release what it took.
TEST(RetrievalSweep, ARetrievalThatListsOtherwiseReportsAFailure) {
  std::vector<Row> clean;
  std::vector<std::string> names;
  {
    RetrievalScene scene;
    scene.Collapse();
    scene.Show(scene.bikeOcc);
    scene.world.TraceCalls();
    Lists lists;
    ASSERT_EQ(lists.Retrieve(), S_OK);
    clean = lists.Rows();
    names = scene.world.CallTrace();
  }
  std::string silent;
  int reported = 0;
  for (std::size_t k = 1; k <= names.size(); ++k) {
    const std::string& operation = names[k - 1];
    RetrievalScene scene;
    scene.Collapse();
    scene.Show(scene.bikeOcc);
    scene.world.FailCall(static_cast<long>(k), operation == "QueryInterface" ? E_NOINTERFACE : E_FAIL);
    HRESULT result = S_OK;
    std::vector<Row> rows;
    {
      Lists lists;
      result = lists.Retrieve();
      rows = lists.Rows();
    }
    EXPECT_TRUE(NoReferencesHeld(scene.world)) << "call " << k << " (" << operation << ") failing";
    if (rows == clean) continue;
    if (FAILED(result)) {
      ++reported;
      continue;
    }
    const bool kindTest = operation == "DoesObjectSupportsType" || operation == "RetrieveKnowledgeType";
    if (operation == "QueryInterface" || kindTest || AnswersNoResult(operation)) continue;
    silent += "\n  call " + std::to_string(k) + " (" + operation + ")";
  }
  EXPECT_GT(reported, 0);
  EXPECT_TRUE(silent.empty()) << "runs that listed otherwise and answered success:" << silent;
}

}  // namespace
}  // namespace sorvel_test
