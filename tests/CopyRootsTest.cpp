// Copy roots: what the client shows (navigator root, component-set members, the layout
// editor's roots and the PLM items below them), refined by dropping folder roots and
// replacing the working area by its selected objects.
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

// Public, so that the case table can set the scene up.
class CopyRootsTest : public SorvelTest {
 public:
  using SorvelTest::world;
  // The frame is built on the inherited world, which exists by then because base classes are
  // constructed before members. SetUp adds the products; each test then chooses what is shown and
  // reads it back through Roots and CompRoots.
  CopyRootsTest() : frame(world) {}

  void SetUp() override {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    // Two instances of the same wheel, so that a test can show two different occurrences that lead
    // to one reference.
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    bikeOcc = world.Root(bike);
    car = world.Reference("Car");
    carOcc = world.Root(car);
  }

  // A null root still gives a current window, one with an empty tree. That differs from
  // MakeCurrent(nullptr), where there is no window, and the two have different results.
  void ShowInNavigator(Object* root) { frame.MakeCurrent(frame.NavigatorWindow("Navigator", root)); }

  // The copy roots as aliases, checking that GetCompSorvelRoots agrees with them.
  std::vector<Object*> Roots(HRESULT expected) {
    // Only GetSorvelRoots is called here; CompRoots makes its own call. The status check is not
    // fatal, so the entries are returned even when the status is not the expected one.
    TOVListValTOVBaseUnknown_var roots;
    EXPECT_EQ(SorvelBrowseServices::GetSorvelRoots(roots), expected);
    std::vector<Object*> found;
    // The list counts from 1 to Size(). A null entry is kept as a null pointer, which one of the
    // walk cases relies on.
    for (int i = 1; i <= roots.Size(); ++i) found.push_back(ObjectOf(roots[i]));
    return found;
  }
  std::vector<Object*> CompRoots(HRESULT expected) {
    TOVListPtrTOVIPLMComponent roots;
    EXPECT_EQ(SorvelBrowseServices::GetCompSorvelRoots(roots), expected);
    std::vector<Object*> found;
    for (int i = 1; i <= roots.Size(); ++i) found.push_back(ObjectOf(roots[i]));
    // This list holds plain pointers, so its entries are released by hand, after they have been
    // read. The list in Roots holds _var values and needs no such step.
    TOVReleaseAll(roots);
    return found;
  }

  // A folder root reference shown as a root occurrence; with `marker`, a working area.
  Object* FolderRoot(const std::string& alias) {
    // The type is set on the reference, while the occurrence is what is returned and shown. The
    // alias decides the treatment: "Projects" is dropped, "Home_Working_Area" is replaced by what
    // is selected in it.
    Object* folder = world.Reference(alias);
    standin::SetKnowledgeTypes(world, folder, {"OSKFLD_FolderRootReference"});
    return world.Root(folder);
  }

  // A working area whose "Selected Objects" node holds Bike.
  struct Area {
    Object* root;
    Object* selection;
  };
  // Reading the selection takes two listings, first the children of root and then those of
  // selection. Both nodes are returned so that a case can make either listing fail.
  Area WorkingArea() {
    Area area{FolderRoot("Home_Working_Area"), frame.TreeNode("Selected Objects")};
    frame.AddTreeChild(area.root, area.selection);
    frame.AddTreeChild(area.selection, bikeOcc);
    return area;
  }

  // A folder reference that is no folder root, shown as a root occurrence (made once).
  Object* DrawerOcc() {
    // The show, roots and compRoots functions of a case each ask for this object and results are
    // compared by pointer, so they must all get the same one.
    if (!drawerOcc) {
      Object* drawer = world.Reference("Drawer");
      standin::SetKnowledgeTypes(world, drawer, {"OSKFLD_FolderReference"});
      drawerOcc = world.Root(drawer);
    }
    return drawerOcc;
  }

  standin::Frame frame;
  // These have no value until SetUp has run, so they cannot be used while the case table is being
  // built.
  Object *bike, *wheel, *front, *rear, *bikeOcc, *car, *carOcc;
  Object* drawerOcc = nullptr;
};

TEST_F(CopyRootsTest, TheNavigatorRootIsTheCopyRoot) {
  ShowInNavigator(bikeOcc);
  EXPECT_EQ(Roots(S_OK), std::vector<Object*>{bikeOcc});
  // GetSorvelRoots gives the occurrence that is shown, GetCompSorvelRoots the reference behind it.
  EXPECT_EQ(CompRoots(S_OK), std::vector<Object*>{bike});
}

TEST_F(CopyRootsTest, AComponentSetRootGivesItsMembersUnlessItIsASimulationObject) {
  Object* set = world.ComponentSet("Set", {carOcc, bikeOcc});
  ShowInNavigator(set);
  // The members come in the order of the set, Car before Bike, not in the order in which they were
  // made.
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{carOcc, bikeOcc}));
  // The same set, still shown, now stands for itself: with this type its members are no longer
  // listed.
  standin::SetUserTypes(world, set, {"SIMObjSimulationObjectGeneric"});
  world.Answer(set, IID_TOVIPLMNavReference);  // a simulation object with a reference of its own
  EXPECT_EQ(Roots(S_OK), std::vector<Object*>{set});
}

TEST_F(CopyRootsTest, AFailingMemberListingIsTheResultWithNothingAppended) {
  Object* set = world.ComponentSet("Set", {carOcc, bikeOcc});
  // The listing fails and yet hands over Car. Both lists must stay empty, so what a failed member
  // listing gives is not used.
  world.Fail("ListComponents", set, Fault{E_FAIL, {carOcc}});
  ShowInNavigator(set);
  EXPECT_TRUE(Roots(E_FAIL).empty());
  EXPECT_TRUE(CompRoots(E_FAIL).empty());
}

TEST_F(CopyRootsTest, AnEmptyNavigatorTreeFailsAndNoWindowAtAllGivesNothing) {
  ShowInNavigator(nullptr);
  EXPECT_TRUE(Roots(E_FAIL).empty());
  EXPECT_TRUE(CompRoots(E_FAIL).empty());
  // Without a current window the answer is an empty list with S_OK, whereas the empty tree above
  // is a failure.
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
  // The editor gets no document of its own, so the result can come only from the two roots. Group
  // leads down through Sub to Bike, Empty adds nothing, and Car is taken as it is.
  TOVFrmEditor* editor = frame.Editor("Editor", nullptr, {group, carOcc});
  frame.MakeCurrent(frame.LayoutWindow("Layout", editor));
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{bikeOcc, carOcc}));
}

TEST_F(CopyRootsTest, ALayoutEditorWithoutRootsFallsBackToItsOwnMembers) {
  Object* document = world.ComponentSet("Document", {carOcc});
  // The one root has no PLM item at or below it, so the walk finds nothing and the members of the
  // document are used instead.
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
  // Of the four members, Projects goes as a folder root and the loose node as no PLM item. Drawer
  // and Bike stay, in their order.
  ShowInNavigator(world.ComponentSet("Set", {plainFolder, folderRefOcc, notPLM, bikeOcc}));
  world.Answer(notPLM, IID_TOVIPLMComponent);  // listed as a member, yet no PLM item
  EXPECT_EQ(Roots(S_OK), (std::vector<Object*>{folderRefOcc, bikeOcc}));
}

TEST_F(CopyRootsTest, TheWorkingAreaGivesTheNodesUnderItsFirstSelectedObjectsNode) {
  for (bool withAlias : {true, false}) {
    SCOPED_TRACE(withAlias ? "alias holding the marker" : "no alias");
    Object* area = FolderRoot("Home_Working_Area_1");
    // RemoveAlias is given the reference, as FolderRoot returns the occurrence. The area must
    // still be recognised with its alias gone.
    if (!withAlias) world.RemoveAlias(area->reference);
    Object* other = frame.TreeNode("Recent");
    Object* selected = frame.TreeNode("Selected Objects");
    // A second node of the same name, holding Bike again. If it were read as well, Bike would
    // stand twice in the result.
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
  // The area is dropped even though there is nothing to put in its place, and that is no failure.
  frame.AddTreeChild(area, frame.TreeNode("Recent"));
  ShowInNavigator(area);
  EXPECT_TRUE(Roots(S_OK).empty());
}

TEST_F(CopyRootsTest, RootsSharingAReferenceGiveItTwiceAndCallersEntriesStayFirst) {
  // The local names hide the fixture's members, so this-> is needed to reach the instances from
  // which the occurrences are made.
  Object* front = world.OccurrenceAt(bikeOcc, {this->front});
  Object* rear = world.OccurrenceAt(bikeOcc, {this->rear});
  ShowInNavigator(world.ComponentSet("Wheels", {front, rear}));
  TOVListPtrTOVIPLMComponent roots;
  // TOVReleaseAll at the end releases the caller's entry along with the added ones, so Car is
  // given a reference for the list first.
  World::Give(car);
  roots.Append(car);
  EXPECT_EQ(SorvelBrowseServices::GetCompSorvelRoots(roots), S_OK);
  // One entry of the caller plus one for each wheel occurrence: the shared reference is not merged
  // into one.
  ASSERT_EQ(roots.Size(), 3);
  EXPECT_EQ(ObjectOf(roots[1]), car);
  EXPECT_EQ(ObjectOf(roots[2]), wheel);
  EXPECT_EQ(ObjectOf(roots[3]), wheel);
  TOVReleaseAll(roots);
}

TEST_F(CopyRootsTest, GetSorvelRootsAppendsAfterTheCallersEntriesWhichDoNotStopTheFallback) {
  Object* document = world.ComponentSet("Document", {carOcc});
  TOVFrmEditor* editor = frame.Editor("Editor", document, {frame.TreeNode("Nothing below")});
  frame.MakeCurrent(frame.LayoutWindow("Layout", editor));
  TOVListValTOVBaseUnknown_var roots;
  // The list is not empty before the call. Deciding on the fallback by the size of the list would
  // see this entry and leave Car out.
  roots.Append(TOVBaseUnknown_var(bikeOcc));
  EXPECT_EQ(SorvelBrowseServices::GetSorvelRoots(roots), S_OK);
  ASSERT_EQ(roots.Size(), 2);
  EXPECT_EQ(ObjectOf(roots[1]), bikeOcc);
  EXPECT_EQ(ObjectOf(roots[2]), carOcc);
}

// The walk over the window roots goes on past a failure; the status is that of the last
// call made for the last root with a reference, and GetCompSorvelRoots appends nothing
// when it is negative.
struct WalkCase {
  const char* name;
  std::function<void(CopyRootsTest&)> show;
  // The expected lists are functions because the objects they name are made in SetUp, long after
  // the table has been built.
  std::function<std::vector<Object*>(CopyRootsTest&)> roots;
  std::function<std::vector<Object*>(CopyRootsTest&)> compRoots;
  HRESULT result;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CopyRootsWalkTest : public CopyRootsTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(CopyRootsWalkTest, GivesTheRootsAndTheLastStatus) {
  const WalkCase& c = GetParam();
  // The scene is set once and read twice, each reading walking the roots again, so the faults a
  // case sets have to hold for both.
  c.show(*this);
  EXPECT_EQ(Roots(c.result), c.roots(*this));
  EXPECT_EQ(CompRoots(c.result), c.compRoots(*this));
}

// The top bit makes the status negative, and the value differs from E_FAIL, so the test shows that
// this very status is passed on.
constexpr HRESULT kWalkFailure = TOV_HR(0x80040141u);

// Every non-folder reference fails its folder test; a folder reference passes.
void FailFolderTests(CopyRootsTest& t) {
  t.world.FailByName("DoesObjectSupportsType", "OSKFLD_FolderInstance", Fault{kWalkFailure, {}});
}
// The order of members is the order of the walk, so the last one listed decides the status.
void ShowSet(CopyRootsTest& t, const std::vector<Object*>& members) {
  t.ShowInNavigator(t.world.ComponentSet("Set", members));
}
std::vector<Object*> Nothing(CopyRootsTest&) { return {}; }

INSTANTIATE_TEST_SUITE_P(
    CopyRoots, CopyRootsWalkTest,
    ::testing::Values(
        WalkCase{"FolderTestFailsOnTheLastRoot",
                 [](CopyRootsTest& t) {
                   // Car fails, Drawer passes, Bike fails. A failed folder test does not drop a
                   // root, so the three stay in the first list; the last status is negative, so
                   // the second list is empty.
                   FailFolderTests(t);
                   ShowSet(t, {t.carOcc, t.DrawerOcc(), t.bikeOcc});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc, t.DrawerOcc(), t.bikeOcc}; },
                 Nothing, kWalkFailure},
        WalkCase{"FolderTestFailsBeforeARootThatPasses",
                 [](CopyRootsTest& t) {
                   // The same members with Drawer last: its success replaces the two earlier
                   // failures, and the three references are given.
                   FailFolderTests(t);
                   ShowSet(t, {t.carOcc, t.bikeOcc, t.DrawerOcc()});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc, t.bikeOcc, t.DrawerOcc()}; },
                 [](CopyRootsTest& t) {
                   // The fixture has no member for the Drawer reference, so it is reached through
                   // the occurrence.
                   return std::vector<Object*>{t.car, t.bike, t.DrawerOcc()->reference};
                 },
                 S_OK},
        WalkCase{"WorkingAreaListingFails",
                 [](CopyRootsTest& t) {
                   // The area comes last and its children cannot be listed. It adds nothing
                   // itself, but its failure keeps even Car out of the component list.
                   CopyRootsTest::Area area = t.WorkingArea();
                   t.world.Fail("ListChildNodes", area.root, Fault{kWalkFailure, {}});
                   ShowSet(t, {t.carOcc, area.root});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc}; }, Nothing, kWalkFailure},
        WalkCase{"WorkingAreaListingFailsBeforeARootThatPasses",
                 [](CopyRootsTest& t) {
                   // With the area first, Car's success comes after the failure and hides it; only
                   // the missing selection is left to see.
                   CopyRootsTest::Area area = t.WorkingArea();
                   t.world.Fail("ListChildNodes", area.root, Fault{kWalkFailure, {}});
                   ShowSet(t, {area.root, t.carOcc});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc}; },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.car}; }, S_OK},
        // The selection's listing fails and still gives a node: it is appended.
        WalkCase{"SelectionListingFailsGivingANode",
                 [](CopyRootsTest& t) {
                   CopyRootsTest::Area area = t.WorkingArea();
                   // Unlike the member listing of a component set, this one is used although it
                   // fails: Bike joins the first list, and the negative status empties the second.
                   t.world.Fail("ListChildNodes", area.selection, Fault{kWalkFailure, {t.bikeOcc}});
                   ShowSet(t, {t.carOcc, area.root});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc, t.bikeOcc}; }, Nothing, kWalkFailure},
        WalkCase{"WorkingAreaThatIsNoNavigatorNode",
                 [](CopyRootsTest& t) {
                   CopyRootsTest::Area area = t.WorkingArea();
                   // An area that does not answer for this interface is left out without a
                   // failure, so the status stays S_OK and Car is given in both lists.
                   t.world.Answer(area.root, IID_TOVIImmOccurrenceNavigate, false);
                   ShowSet(t, {t.carOcc, area.root});
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.carOcc}; },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.car}; }, S_OK},
        WalkCase{"NullChildNodeBeforeTheSelectionIsSkipped",
                 [](CopyRootsTest& t) {
                   CopyRootsTest::Area area = t.WorkingArea();
                   // A Fault with S_OK is no failure; it sets exactly what the listing returns,
                   // here a null child ahead of the selection node.
                   t.world.Fail("ListChildNodes", area.root, Fault{S_OK, {nullptr, area.selection}});
                   t.ShowInNavigator(area.root);
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.bikeOcc}; },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.bike}; }, S_OK},
        // Selected entries are copy roots as they come; GetCompSorvelRoots skips a null one
        // and one whose reference is no component.
        WalkCase{"SelectionWithANullAndARootWhoseReferenceIsNoComponent",
                 [](CopyRootsTest& t) {
                   CopyRootsTest::Area area = t.WorkingArea();
                   t.world.Fail("ListChildNodes", area.selection, Fault{S_OK, {nullptr, t.carOcc, t.bikeOcc}});
                   // Set on the reference, not on carOcc. Car therefore stays in the first list
                   // and is missing only from the second.
                   t.world.Answer(t.car, IID_TOVIPLMComponent, false);
                   t.ShowInNavigator(area.root);
                 },
                 [](CopyRootsTest& t) { return std::vector<Object*>{nullptr, t.carOcc, t.bikeOcc}; },
                 [](CopyRootsTest& t) { return std::vector<Object*>{t.bike}; }, S_OK},
        // Layout path: the editor's own members are listed, and that listing fails.
        WalkCase{"EditorMemberListingFails",
                 [](CopyRootsTest& t) {
                   Object* document = t.world.ComponentSet("Document", {t.carOcc});
                   // The fallback listing hands over Car along with its failure, and neither list
                   // takes it.
                   t.world.Fail("ListComponents", document, Fault{kWalkFailure, {t.carOcc}});
                   TOVFrmEditor* editor = t.frame.Editor("Editor", document, {t.frame.TreeNode("Nothing below")});
                   t.frame.MakeCurrent(t.frame.LayoutWindow("Layout", editor));
                 },
                 Nothing, Nothing, kWalkFailure}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
