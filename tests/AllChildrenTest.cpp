// Descendants by the navigation tree (GetAllChildren): four parallel lists, folders
// left out but walked through, non-product nodes cut off, and the model-category
// children recorded below a simulation category.
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

// Public, so that the case tables can set the scene up.
class AllChildrenTest : public SorvelTest {
 public:
  using SorvelTest::world;

  // Bike > Front, Rear (Wheel > Spoke.1); Bike > Docs (a folder) > Manual.1;
  // Bike > Study (a simulation category) > Run.1, Papers (a folder).
  AllChildrenTest() : frame(world) {
    // Seven references and eight instances make up the scene. Wheel is instantiated twice, so its
    // single Spoke.1 is reached once below Front and once below Rear.
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    spoke = world.Reference("Spoke");
    folder = world.Reference("Folder");
    manual = world.Reference("Manual");
    category = world.Reference("Category");
    run = world.Reference("Run");
    papersFolder = world.Reference("PapersFolder");
    // The folder type sits on the two references, while line for Study below puts the simulation
    // category type on the instance.
    standin::SetKnowledgeTypes(world, folder, {"OSKFLD_FolderReference"});
    standin::SetKnowledgeTypes(world, papersFolder, {"OSKFLD_FolderReference"});
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    spoke1 = world.Instance(spoke, wheel, "Spoke.1");
    docs = world.Instance(folder, bike, "Docs");
    manual1 = world.Instance(manual, folder, "Manual.1");
    study = world.Instance(category, bike, "Study");
    standin::SetKnowledgeTypes(world, study, {"SIMObjSimulationCategoryInstance"});
    run1 = world.Instance(run, category, "Run.1");
    papers = world.Instance(papersFolder, category, "Papers");
    bikeOcc = world.Root(bike);
  }

  // One index of the four parallel lists, held as names so that whole walks compare with ==. A
  // null entry reads "<null>".
  struct Row {
    std::string reference, instance, father, child;
    bool operator==(const Row& o) const {
      return reference == o.reference && instance == o.instance && father == o.father && child == o.child;
    }
  };
  // Lets gtest print the rows of a failed comparison as text.
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.reference << "," << r.instance << "," << r.father << "," << r.child << "}";
  }

  // Runs the walk `times` times into the same lists, checks the result of each run and that the
  // four lists stay equally long, then turns each index into a Row. The expected result defaults
  // to S_OK, so callers that pass none assert success as well.
  std::vector<Row> All(Object* of, HRESULT expected = S_OK, int times = 1) {
    TOVBaseUnknown_var input = of ? TOVBaseUnknown_var(of) : TOVBaseUnknown_var();
    TOVListPtrTOVIPLMComponent references, instances, fathers;
    TOVListValTOVBaseUnknown_var children;
    for (int t = 0; t < times; ++t)
      EXPECT_EQ(SorvelBrowseServices::GetAllChildren(input, references, instances, fathers, children), expected);
    EXPECT_EQ(references.Size(), instances.Size());
    EXPECT_EQ(references.Size(), fathers.Size());
    EXPECT_EQ(references.Size(), children.Size());
    std::vector<Row> rows;
    // The platform's lists count from 1. The names are copied into the rows here, before the
    // components are released.
    for (int i = 1; i <= references.Size(); ++i)
      rows.push_back({NameOf(references[i]), NameOf(instances[i]), NameOf(fathers[i]), NameOf(children[i])});
    // The three component lists hold raw pointers that must be released by hand; the children are
    // _var handles, which release themselves.
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
    TOVReleaseAll(fathers);
    return rows;
  }

  standin::Frame frame;
  Object *bike, *wheel, *spoke, *folder, *manual, *category, *run, *papersFolder;
  Object *front, *rear, *spoke1, *docs, *manual1, *study, *run1, *papers, *bikeOcc;
};

// The order is depth first, a node before its descendants: Front, its spoke, Rear, its spoke, and
// so on, seven rows in all. Docs and Papers give no row, yet Manual.1 still names Folder as its
// father, because the father is the direct parent's reference even when that parent is left out.
TEST_F(AllChildrenTest, EveryDescendantInWalkOrderWithItsFatherReference) {
  const std::vector<Row> expected{
      {"Wheel", "Front", "Bike", "Front"},      {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
      {"Wheel", "Rear", "Bike", "Rear"},        {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
      {"Manual", "Manual.1", "Folder", "Manual.1"},  // the folder itself is left out
      {"Category", "Study", "Bike", "Study"},   {"Run", "Run.1", "Category", "Run.1"},
  };
  EXPECT_EQ(All(bikeOcc), expected);
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

// What gets recorded is the child's reference, not its instance. Papers is missing from the four
// lists but its reference is recorded; Wheel and Category are not, since their parent Bike is no
// simulation category.
TEST_F(AllChildrenTest, BelowASimulationCategoryEveryChildWithAReferenceIsRecorded) {
  All(bikeOcc);
  EXPECT_TRUE(standin::IsRecordedModelCategoryChild(world, run));
  EXPECT_TRUE(standin::IsRecordedModelCategoryChild(world, papersFolder));  // folders included
  EXPECT_FALSE(standin::IsRecordedModelCategoryChild(world, wheel));
  EXPECT_FALSE(standin::IsRecordedModelCategoryChild(world, category));
}

// Losing the session costs only the recording: the walk still answers S_OK with its seven rows.
TEST_F(AllChildrenTest, WithoutADeskSessionNothingIsRecorded) {
  world.FailAll("TOVPLMDeskSession::Get");
  EXPECT_EQ(All(bikeOcc).size(), 7u);
  // Faults are cleared first, so that the check below does not merely see the injected failure.
  world.ClearFaults();
  EXPECT_FALSE(standin::HasDesk(world));
}

// Bolt is a proper product object, but it hangs below Group, a bare tree node, so the walk never
// reaches it. The count of seven shows that Front's own spoke and the later siblings are
// untouched, and the result stays S_OK because Study is still the last child.
TEST_F(AllChildrenTest, NodesThatAreNoProductObjectsAreCutOffWithTheirSubtree) {
  Object* group = frame.TreeNode("Group");
  frame.AddTreeChild(bikeOcc->childOccurrences[0], group);  // under Front
  Object* bolt = world.Reference("Bolt");
  frame.AddTreeChild(group, world.Root(bolt));
  std::vector<Row> rows = All(bikeOcc);
  for (const Row& row : rows) EXPECT_NE(row.reference, "Bolt");
  EXPECT_EQ(rows.size(), 7u);
}

TEST_F(AllChildrenTest, AChildWhoseReferenceIsNoComponentIsSkippedWithItsDescendants) {
  // Front and Rear share this reference, so one switch removes both of them and the spoke below
  // each: 7 - 4 = 3 rows remain.
  world.Answer(wheel, IID_TOVIPLMComponent, false);
  const std::vector<Row> expected{
      {"Manual", "Manual.1", "Folder", "Manual.1"},
      {"Category", "Study", "Bike", "Study"},
      {"Run", "Run.1", "Category", "Run.1"},
  };
  EXPECT_EQ(All(bikeOcc), expected);
}

TEST_F(AllChildrenTest, CollapsedNodesNullAndLeavesGiveNothingAndTwoCallsAppendTwice) {
  EXPECT_TRUE(All(nullptr).empty());
  EXPECT_TRUE(All(world.OccurrenceAt(bikeOcc, {front, spoke1})).empty());
  // The children still exist in the product structure; collapsing the root alone empties the
  // answer, and that is still S_OK.
  world.SetExpanded(bikeOcc, false);
  EXPECT_TRUE(All(bikeOcc).empty());
  world.SetExpanded(bikeOcc, true);
  // The lists are not cleared between calls, hence 7 + 7 = 14.
  EXPECT_EQ(All(bikeOcc, S_OK, 2).size(), 14u);
}

// ---- The result: the status of the last child handled, or a lookup that failed -------------

struct StatusCase {
  // Also the suffix of the generated test name, so gtest needs it unique within the suite and made
  // of letters, digits and underscores only.
  const char* name;
  // Changes the scene just before the walk. The table is built before any fixture exists, so a
  // case can reach the scene's objects only through this argument.
  std::function<void(AllChildrenTest&)> tweak;
  HRESULT result;
  std::vector<AllChildrenTest::Row> rows;
};
// Without it gtest would describe a failing case by the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class LastChildStatusTest : public AllChildrenTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(LastChildStatusTest, IsTheResultAndDeeperAnswersAreNotReported) {
  GetParam().tweak(*this);
  EXPECT_EQ(All(bikeOcc, GetParam().result), GetParam().rows);
}

// Differs from E_FAIL, so the case using it proves that the folder test's own code comes through.
constexpr HRESULT kFolderTestFailure = TOV_HR(0x80040131u);

// The walk of the fixture's structure, as the first test lists it.
std::vector<AllChildrenTest::Row> WholeWalk() {
  return {{"Wheel", "Front", "Bike", "Front"},   {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
          {"Wheel", "Rear", "Bike", "Rear"},     {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
          {"Manual", "Manual.1", "Folder", "Manual.1"}, {"Category", "Study", "Bike", "Study"},
          {"Run", "Run.1", "Category", "Run.1"}};
}

INSTANTIATE_TEST_SUITE_P(
    AllChildren, LastChildStatusTest,
    ::testing::Values(
        // The last child is no product-structure object: its reference lookup's failure.
        StatusCase{"LastChildHasNoReference",
                   [](AllChildrenTest& t) { t.frame.AddTreeChild(t.bikeOcc, t.frame.TreeNode("Label")); }, E_FAIL,
                   WholeWalk()},
        // Only the reference is missing (it is no component): GetInstance's answer, 1 for
        // a reference.
        StatusCase{"LastChildsReferenceIsNoComponent",
                   [](AllChildrenTest& t) {
                     Object* loose = t.world.Reference("Loose");
                     t.world.Answer(loose, IID_TOVIPLMComponent, false);
                     t.frame.AddTreeChild(t.bikeOcc, loose);
                   },
                   S_FALSE, WholeWalk()},
        // A null handle after it leaves the status as the last child left it.
        StatusCase{"NullAfterTheLastChild",
                   [](AllChildrenTest& t) {
                     t.world.Fail("GetTreeChildren", t.bikeOcc,
                                  Fault{S_OK, {t.bikeOcc->childOccurrences[0], t.frame.TreeNode("Label"), nullptr}});
                   },
                   E_FAIL,
                   {{"Wheel", "Front", "Bike", "Front"}, {"Spoke", "Spoke.1", "Wheel", "Spoke.1"}}},
        // The same failure one level down, as the last child of Study (itself the last
        // child), is not reported.
        StatusCase{"FailureBelowTheLastChild",
                   [](AllChildrenTest& t) {
                     t.frame.AddTreeChild(t.world.OccurrenceAt(t.bikeOcc, {t.study}), t.frame.TreeNode("Label"));
                   },
                   S_OK, WholeWalk()},
        // A folder is not listed: its folder test gives the status.
        StatusCase{"LastChildIsAFolderWhoseTestFails",
                   [](AllChildrenTest& t) {
                     Object* archive = t.world.Reference("Archive");
                     standin::SetKnowledgeTypes(t.world, archive, {"OSKFLD_FolderRootReference"});
                     t.frame.AddTreeChild(t.bikeOcc, t.world.Root(archive));
                     t.world.FailByName("DoesObjectSupportsType", "OSKFLD_FolderInstance", Fault{kFolderTestFailure, {}});
                   },
                   kFolderTestFailure, WholeWalk()},
        // A listed child: the father's resolution comes last; when it fails the father
        // entry is null.
        StatusCase{"FatherReferenceCannotBeFound",
                   [](AllChildrenTest& t) { t.world.Fail("GetReferenceOfOccurrence", t.bikeOcc, Fault{E_FAIL, {}}); },
                   E_FAIL,
                   {{"Wheel", "Front", "<null>", "Front"},
                    {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
                    {"Wheel", "Rear", "<null>", "Rear"},
                    {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
                    {"Manual", "Manual.1", "Folder", "Manual.1"},
                    {"Category", "Study", "<null>", "Study"},
                    {"Run", "Run.1", "Category", "Run.1"}}},
        // A lookup that fails, at any depth, is reported: the spoke under the front wheel
        // is skipped as one without a reference, and its failed lookup is the result.
        StatusCase{"AReferenceLookupFailsBelow",
                   [](AllChildrenTest& t) {
                     t.world.Fail("GetReferenceOfOccurrence", t.world.OccurrenceAt(t.bikeOcc, {t.front, t.spoke1}),
                                  Fault{E_INVALIDARG, {}});
                   },
                   E_INVALIDARG,
                   {{"Wheel", "Front", "Bike", "Front"},
                    {"Wheel", "Rear", "Bike", "Rear"},
                    {"Spoke", "Spoke.1", "Wheel", "Spoke.1"},
                    {"Manual", "Manual.1", "Folder", "Manual.1"},
                    {"Category", "Study", "Bike", "Study"},
                    {"Run", "Run.1", "Category", "Run.1"}}}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// ---- The simulation-category test ----------------------------------------------------------

struct CategoryCase {
  const char* name;
  // Given to the parent's reference in every case, even when the name is that of the instance
  // type.
  const char* type;     // the knowledge type of the parent
  const char* unknown;  // a type name the knowledge layer fails to find, or null
  bool recorded;
};
void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }

class SimulationCategoryTest : public AllChildrenTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(SimulationCategoryTest, EitherKnownTypeMakesTheParentACategory) {
  const CategoryCase& c = GetParam();
  Object* campaign = world.Reference("Campaign");
  standin::SetKnowledgeTypes(world, campaign, {c.type});
  Object* trial = world.Reference("Trial");
  world.Instance(trial, campaign, "Trial.1");
  Object* campaignOcc = world.Root(campaign);
  // Opened beforehand, so the cases expecting no record are checked against a desk that exists.
  standin::OpenDesk(world);
  if (c.unknown) world.FailByName("RetrieveKnowledgeType", c.unknown, Fault{E_FAIL, {}});
  // The row and S_OK are the same in every case; a type that cannot be found affects only the
  // recording.
  EXPECT_EQ(All(campaignOcc), (std::vector<Row>{{"Trial", "Trial.1", "Campaign", "Trial.1"}}));
  EXPECT_EQ(standin::IsRecordedModelCategoryChild(world, trial), c.recorded);
}

// A parent whose only category type cannot be looked up counts as no category. In the last case
// the lookup of the other type fails, and the type the parent does have still decides.
INSTANTIATE_TEST_SUITE_P(
    AllChildren, SimulationCategoryTest,
    ::testing::Values(
        CategoryCase{"ByTheReferenceType", "SIMObjSimulationCategoryReference", nullptr, true},
        CategoryCase{"ByTheInstanceType", "SIMObjSimulationCategoryInstance", nullptr, true},
        CategoryCase{"ReferenceTypeUnknown", "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryReference",
                     false},
        CategoryCase{"InstanceTypeUnknown", "SIMObjSimulationCategoryInstance", "SIMObjSimulationCategoryInstance",
                     false},
        CategoryCase{"TheOtherTypeUnknown", "SIMObjSimulationCategoryInstance", "SIMObjSimulationCategoryReference",
                     true}),
    [](const ::testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
