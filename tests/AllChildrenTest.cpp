// Descendants by the navigation tree (GetAllChildren): four parallel lists, folders
// left out but walked through, non-product nodes cut off, and the model-category
// children recorded below a simulation category.
#include <gtest/gtest.h>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

class AllChildrenTest : public SorvelTest {
 protected:
  // Bike > Front, Rear (Wheel > Spoke.1); Bike > Docs (a folder) > Manual.1;
  // Bike > Study (a simulation category) > Run.1, Papers (a folder).
  AllChildrenTest() : frame(world) {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    spoke = world.Reference("Spoke");
    folder = world.Reference("Folder");
    manual = world.Reference("Manual");
    category = world.Reference("Category");
    run = world.Reference("Run");
    papersFolder = world.Reference("PapersFolder");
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

  struct Row {
    std::string reference, instance, father, child;
    bool operator==(const Row& o) const {
      return reference == o.reference && instance == o.instance && father == o.father && child == o.child;
    }
  };
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.reference << "," << r.instance << "," << r.father << "," << r.child << "}";
  }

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
    for (int i = 1; i <= references.Size(); ++i)
      rows.push_back({NameOf(references[i]), NameOf(instances[i]), NameOf(fathers[i]), NameOf(children[i])});
    ReleaseAll(references);
    ReleaseAll(instances);
    ReleaseAll(fathers);
    return rows;
  }

  standin::Frame frame;
  Object *bike, *wheel, *spoke, *folder, *manual, *category, *run, *papersFolder;
  Object *front, *rear, *spoke1, *docs, *manual1, *study, *run1, *papers, *bikeOcc;
};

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

TEST_F(AllChildrenTest, BelowASimulationCategoryEveryChildWithAReferenceIsRecorded) {
  All(bikeOcc);
  EXPECT_TRUE(standin::IsRecordedModelCategoryChild(world, run));
  EXPECT_TRUE(standin::IsRecordedModelCategoryChild(world, papersFolder));  // folders included
  EXPECT_FALSE(standin::IsRecordedModelCategoryChild(world, wheel));
  EXPECT_FALSE(standin::IsRecordedModelCategoryChild(world, category));
}

TEST_F(AllChildrenTest, WithoutADeskSessionNothingIsRecorded) {
  world.FailAll("TOVPLMDeskSession::Get");
  EXPECT_EQ(All(bikeOcc).size(), 7u);
  world.ClearFaults();
  EXPECT_FALSE(standin::HasDesk(world));
}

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
  world.SetExpanded(bikeOcc, false);
  EXPECT_TRUE(All(bikeOcc).empty());
  world.SetExpanded(bikeOcc, true);
  EXPECT_EQ(All(bikeOcc, S_OK, 2).size(), 14u);
}

}  // namespace
}  // namespace sorvel_test
