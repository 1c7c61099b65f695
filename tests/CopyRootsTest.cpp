// Copy roots: what the client shows (navigator root, component-set members, the layout
// editor's roots and the PLM items below them), refined by dropping folder roots and
// replacing the working area by its selected objects.
#include <gtest/gtest.h>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

class CopyRootsTest : public SorvelTest {
 protected:
  CopyRootsTest() : frame(world) {}

  void SetUp() override {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    bikeOcc = world.Root(bike);
    car = world.Reference("Car");
    carOcc = world.Root(car);
  }

  void ShowInNavigator(Object* root) { frame.MakeCurrent(frame.NavigatorWindow("Navigator", root)); }

  // The copy roots as aliases, checking that GetCompSorvelRoots agrees with them.
  std::vector<Object*> Roots(HRESULT expected) {
    TOVListValTOVBaseUnknown_var roots;
    EXPECT_EQ(SorvelBrowseServices::GetSorvelRoots(roots), expected);
    std::vector<Object*> found;
    for (int i = 1; i <= roots.Size(); ++i) found.push_back(ObjectOf(roots[i]));
    return found;
  }
  std::vector<Object*> CompRoots(HRESULT expected) {
    TOVListPtrTOVIPLMComponent roots;
    EXPECT_EQ(SorvelBrowseServices::GetCompSorvelRoots(roots), expected);
    std::vector<Object*> found;
    for (int i = 1; i <= roots.Size(); ++i) found.push_back(ObjectOf(roots[i]));
    ReleaseAll(roots);
    return found;
  }

  // A folder root reference shown as a root occurrence; with `marker`, a working area.
  Object* FolderRoot(const std::string& alias) {
    Object* folder = world.Reference(alias);
    standin::SetKnowledgeTypes(world, folder, {"OSKFLD_FolderRootReference"});
    return world.Root(folder);
  }

  standin::Frame frame;
  Object *bike, *wheel, *front, *rear, *bikeOcc, *car, *carOcc;
};

TEST_F(CopyRootsTest, TheNavigatorRootIsTheCopyRoot) {
  ShowInNavigator(bikeOcc);
  EXPECT_EQ(Roots(S_OK), std::vector<Object*>{bikeOcc});
  EXPECT_EQ(CompRoots(S_OK), std::vector<Object*>{bike});
}

TEST_F(CopyRootsTest, AComponentSetRootGivesItsMembersUnlessItIsASimulationObject) {
  Object* set = world.ComponentSet("Set", {carOcc, bikeOcc});
  ShowInNavigator(set);
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{carOcc, bikeOcc}));
  standin::SetUserTypes(world, set, {"SIMObjSimulationObjectGeneric"});
  world.Answer(set, IID_TOVIPLMNavReference);  // a simulation object with a reference of its own
  EXPECT_EQ(Roots(S_OK), std::vector<Object*>{set});
}

TEST_F(CopyRootsTest, AFailingMemberListingIsTheResultWithNothingAppended) {
  Object* set = world.ComponentSet("Set", {carOcc, bikeOcc});
  world.Fail("ListComponents", set, Fault{E_FAIL, {carOcc}});
  ShowInNavigator(set);
  EXPECT_TRUE(Roots(E_FAIL).empty());
  EXPECT_TRUE(CompRoots(E_FAIL).empty());
}

TEST_F(CopyRootsTest, AnEmptyNavigatorTreeFailsAndNoWindowAtAllGivesNothing) {
  ShowInNavigator(nullptr);
  EXPECT_TRUE(Roots(E_FAIL).empty());
  EXPECT_TRUE(CompRoots(E_FAIL).empty());
  frame.MakeCurrent(nullptr);
  EXPECT_TRUE(Roots(S_OK).empty());
  EXPECT_TRUE(CompRoots(S_OK).empty());
}

TEST_F(CopyRootsTest, LayoutEditorRootsThatAreNoPLMItemsGiveTheNearestItemsBelow) {
  // Group > (Sub > Bike occurrence), Empty (no PLM item at all), then Car directly.
  Object* group = frame.TreeNode("Group");
  Object* sub = frame.TreeNode("Sub");
  Object* empty = frame.TreeNode("Empty");
  frame.AddTreeChild(group, sub);
  frame.AddTreeChild(sub, bikeOcc);
  frame.AddTreeChild(group, empty);
  TOVFrmEditor* editor = frame.Editor("Editor", nullptr, {group, carOcc});
  frame.MakeCurrent(frame.LayoutWindow("Layout", editor));
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{bikeOcc, carOcc}));
}

TEST_F(CopyRootsTest, ALayoutEditorWithoutRootsFallsBackToItsOwnMembers) {
  Object* document = world.ComponentSet("Document", {carOcc});
  TOVFrmEditor* editor = frame.Editor("Editor", document, {frame.TreeNode("Nothing below")});
  frame.MakeCurrent(frame.LayoutWindow("Layout", editor));
  EXPECT_EQ(Roots(S_OK), std::vector<Object*>{carOcc});
}

TEST_F(CopyRootsTest, FolderRootsAreDroppedAndFolderReferencesKept) {
  Object* plainFolder = FolderRoot("Projects");
  Object* folderRef = world.Reference("Drawer");
  standin::SetKnowledgeTypes(world, folderRef, {"OSKFLD_FolderReference"});
  Object* folderRefOcc = world.Root(folderRef);
  Object* notPLM = frame.TreeNode("Loose node");
  ShowInNavigator(world.ComponentSet("Set", {plainFolder, folderRefOcc, notPLM, bikeOcc}));
  world.Answer(notPLM, IID_TOVIPLMComponent);  // listed as a member, yet no PLM item
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{folderRefOcc, bikeOcc}));
}

TEST_F(CopyRootsTest, TheWorkingAreaGivesTheNodesUnderItsFirstSelectedObjectsNode) {
  for (bool withAlias : {true, false}) {
    SCOPED_TRACE(withAlias ? "alias holding the marker" : "no alias");
    Object* area = FolderRoot("Home_Working_Area_1");
    if (!withAlias) world.RemoveAlias(area->reference);
    Object* other = frame.TreeNode("Recent");
    Object* selected = frame.TreeNode("Selected Objects");
    Object* second = frame.TreeNode("Selected Objects");
    frame.AddTreeChild(area, other);
    frame.AddTreeChild(area, selected);
    frame.AddTreeChild(area, second);
    frame.AddTreeChild(selected, carOcc);
    frame.AddTreeChild(selected, bikeOcc);
    frame.AddTreeChild(second, bikeOcc);
    ShowInNavigator(area);
    EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{carOcc, bikeOcc}));
    EXPECT_EQ(CompRoots(S_OK), (std::vector<Object*>{car, bike}));
  }
}

TEST_F(CopyRootsTest, AWorkingAreaWithoutSelectionNodeGivesNothing) {
  Object* area = FolderRoot("_Working_Area");
  frame.AddTreeChild(area, frame.TreeNode("Recent"));
  ShowInNavigator(area);
  EXPECT_TRUE(Roots(S_OK).empty());
}

TEST_F(CopyRootsTest, RootsSharingAReferenceGiveItTwiceAndCallersEntriesStayFirst) {
  Object* front = world.OccurrenceAt(bikeOcc, {this->front});
  Object* rear = world.OccurrenceAt(bikeOcc, {this->rear});
  ShowInNavigator(world.ComponentSet("Wheels", {front, rear}));
  TOVListPtrTOVIPLMComponent roots;
  World::Give(car);
  roots.Append(car);
  EXPECT_EQ(SorvelBrowseServices::GetCompSorvelRoots(roots), S_OK);
  ASSERT_EQ(roots.Size(), 3);
  EXPECT_EQ(ObjectOf(roots[1]), car);
  EXPECT_EQ(ObjectOf(roots[2]), wheel);
  EXPECT_EQ(ObjectOf(roots[3]), wheel);
  ReleaseAll(roots);
}

}  // namespace
}  // namespace sorvel_test
