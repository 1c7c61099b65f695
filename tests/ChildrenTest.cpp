// Children by the product-structure navigation (GetChildren).
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

// Public, so that the case table can set the scene up.
class ChildrenTest : public SorvelTest {
 public:
  using SorvelTest::world;

  // Top holds Arm twice; Arm holds Pin and the representation Skin; the extra entity
  // Note is listed under Arm with kind 1.
  void SetUp() override {
    // Because Top holds Arm twice, Pin.1 has two occurrences, one below Arm.1 and one below Arm.2.
    // The tests rely on this to tell which occurrence a listing was made from.
    top = world.Reference("Top");
    arm = world.Reference("Arm");
    pin = world.Reference("Pin");
    skin = world.RepReference("Skin");
    arm1 = world.Instance(arm, top, "Arm.1");
    arm2 = world.Instance(arm, top, "Arm.2");
    pin1 = world.Instance(pin, arm, "Pin.1");
    skin1 = world.RepInstance(skin, arm, "Skin.1");
    note = world.Reference("Note");
    // Note is linked without an instance, so its row shows "<null>" in the instance list.
    world.AddChildEntity(arm, 1, note);
    topOcc = world.Root(top);
  }

  // Names of the three parallel output lists: the same index in each describes the same child.
  struct Listed {
    std::vector<std::string> references, instances, children;
  };

  // Calls GetChildren, checks the result code and that the three lists have equal length, then
  // copies the names out. The names are taken before the release below, so the returned value
  // holds no platform objects. The TOV lists count from 1, hence the loop bounds.
  Listed Children(Object* of, HRESULT expected = S_OK) {
    TOVBaseUnknown_var input = of;
    TOVListPtrTOVIPLMComponent references, instances;
    TOVListValTOVBaseUnknown_var children;
    EXPECT_EQ(SorvelBrowseServices::GetChildren(input, references, instances, children), expected);
    EXPECT_EQ(references.Size(), instances.Size());
    EXPECT_EQ(references.Size(), children.Size());
    Listed listed;
    for (int i = 1; i <= references.Size(); ++i) {
      listed.references.push_back(NameOf(references[i]));
      listed.instances.push_back(NameOf(instances[i]));
      listed.children.push_back(NameOf(children[i]));
    }
    // The two pointer lists are released by hand. The children list holds _var smart pointers,
    // which release their objects when the list goes.
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
    return listed;
  }

  // These are null-free only after SetUp, so case tables reach them through functions and not by
  // value.
  Object *top, *arm, *pin, *skin, *arm1, *arm2, *pin1, *skin1, *note, *topOcc;
};

TEST_F(ChildrenTest, AReferenceListsEntitiesByKindThenTheChildOccurrencesOfItsFirstOccurrence) {
  // Added in the reverse of the listing order, so that the kind decides the order.
  world.AddChildEntity(arm, 0, world.Reference("Spec"));
  world.AddChildEntity(arm, 2, world.Reference("Sketch"));
  Listed listed = Children(arm);
  // Kinds 3 (representations), 2, 0 and 1 (fixture entities), then Pin under Arm.1's
  // occurrence.
  EXPECT_EQ(listed.references, (std::vector<std::string>{"Skin", "Sketch", "Spec", "Note", "Pin"}));
  // Only the representation and the product child have an instance; the three entities between
  // them give null entries, which keep the rows aligned.
  EXPECT_EQ(listed.instances, (std::vector<std::string>{"Skin.1", "<null>", "<null>", "<null>", "Pin.1"}));
  // The child is the entity itself where there is no instance, so those rows repeat the
  // reference's name.
  EXPECT_EQ(listed.children, (std::vector<std::string>{"Skin.1", "Sketch", "Spec", "Note", "Pin.1"}));
  // An occurrence and its instance both read as "Pin.1" by name, so the object's identity is
  // compared as well. The path goes through Arm.1, the first occurrence of Arm.
  Object* pinOcc = world.OccurrenceAt(topOcc, {arm1, pin1});
  TOVBaseUnknown_var input = arm;
  TOVListPtrTOVIPLMComponent references, instances;
  TOVListValTOVBaseUnknown_var children;
  SorvelBrowseServices::GetChildren(input, references, instances, children);
  EXPECT_EQ(ObjectOf(children[5]), pinOcc);  // the child occurrence itself, not the instance
  TOVReleaseAll(references);
  TOVReleaseAll(instances);
  // Read at the end, so it covers both GetChildren calls of this test.
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

// Asking Arm.2 gives the same references and instances as asking Arm. The children are not
// compared here.
TEST_F(ChildrenTest, AnInstanceListsWhatItsReferenceLists) {
  Listed ofInstance = Children(arm2);
  Listed ofReference = Children(arm);
  EXPECT_EQ(ofInstance.references, ofReference.references);
  EXPECT_EQ(ofInstance.instances, ofReference.instances);
}

// Skin and Note are missing from the result: an occurrence lists only its child occurrences,
// without the entities its reference would add.
TEST_F(ChildrenTest, AnOccurrenceListsItsChildOccurrences) {
  Object* arm2Occ = world.OccurrenceAt(topOcc, {arm2});
  Listed listed = Children(arm2Occ);
  EXPECT_EQ(listed.references, std::vector<std::string>{"Pin"});
  EXPECT_EQ(listed.instances, std::vector<std::string>{"Pin.1"});
}

TEST_F(ChildrenTest, ListsStayAlignedWhenAnInstanceOrAReferenceIsMissing) {
  // Pin.1's occurrence gives no instance: a null entry keeps the lists aligned. A child
  // whose reference cannot be found is left out. The listing answers the first failure
  // it went on after.
  Object* pinOcc = world.OccurrenceAt(topOcc, {arm1, pin1});
  world.Fail("GetInstanceOfOccurrence", pinOcc, Fault{E_FAIL, {}});
  world.Fail("GetReferenceOfInstance", skin1, Fault{E_INVALIDARG, {}});
  Listed listed = Children(arm, E_INVALIDARG);
  EXPECT_EQ(listed.references, (std::vector<std::string>{"Note", "Pin"}));
  EXPECT_EQ(listed.instances, (std::vector<std::string>{"<null>", "<null>"}));
}

// Whatever the navigation gives, a failed listing contributes what it handed over, and
// nothing else; the result is the first failure the listing went on after, else 0.
struct NavigationCase {
  const char* name;
  std::function<Object*(ChildrenTest&)> object;
  std::function<void(ChildrenTest&)> tweak;
  std::vector<std::string> references;
  HRESULT result = E_FAIL;
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it, it
// would dump the bytes of the struct.
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class FailingNavigationTest : public ChildrenTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(FailingNavigationTest, AnswersTheFailureAndWhatTheListingsHandedOver) {
  GetParam().tweak(*this);
  EXPECT_EQ(Children(GetParam().object(*this), GetParam().result).references, GetParam().references);
}

INSTANTIATE_TEST_SUITE_P(
    Children, FailingNavigationTest,
    ::testing::Values(
        NavigationCase{"EntityListingFails", [](ChildrenTest& t) { return t.arm; },
                       [](ChildrenTest& t) { t.world.Fail("ListChildEntities", t.arm, Fault{E_FAIL, {}}); },
                       {"Pin"}},
        NavigationCase{"OccurrenceListingFails", [](ChildrenTest& t) { return t.arm; },
                       [](ChildrenTest& t) { t.world.Fail("ListOccurrences", t.arm, Fault{E_FAIL, {}}); },
                       {"Skin", "Note"}},
        // Only the first occurrence is asked; when it is null, no other is.
        NavigationCase{"FirstOccurrenceIsNull", [](ChildrenTest& t) { return t.arm; },
                       [](ChildrenTest& t) {
                         t.world.Fail("ListOccurrences", t.arm,
                                      Fault{S_OK, {nullptr, t.world.OccurrenceAt(t.topOcc, {t.arm2})}});
                       },
                       {"Skin", "Note"},
                       S_OK},
        NavigationCase{"ChildOccurrenceListingFails", [](ChildrenTest& t) { return t.arm; },
                       [](ChildrenTest& t) {
                         t.world.Fail("ListChildOccurrences", t.world.OccurrenceAt(t.topOcc, {t.arm1}),
                                      Fault{E_FAIL, {}});
                       },
                       {"Skin", "Note"}},
        NavigationCase{"ChildOccurrenceListingFailsGivingAnEntry", [](ChildrenTest& t) { return t.arm; },
                       [](ChildrenTest& t) {
                         t.world.Fail("ListChildOccurrences", t.world.OccurrenceAt(t.topOcc, {t.arm1}),
                                      Fault{E_FAIL, {t.world.OccurrenceAt(t.topOcc, {t.arm1, t.pin1})}});
                       },
                       {"Skin", "Note", "Pin"}},
        NavigationCase{"OccurrenceWhoseChildListingFails",
                       [](ChildrenTest& t) { return t.world.OccurrenceAt(t.topOcc, {t.arm2}); },
                       [](ChildrenTest& t) {
                         t.world.Fail("ListChildOccurrences", t.world.OccurrenceAt(t.topOcc, {t.arm2}),
                                      Fault{E_FAIL, {}});
                       },
                       {}},
        // An instance whose reference cannot be had has nothing to list from, and the
        // listing does not begin.
        NavigationCase{"InstanceWithoutReference", [](ChildrenTest& t) { return t.arm2; },
                       [](ChildrenTest& t) { t.world.Fail("GetReferenceOfInstance", t.arm2, Fault{E_FAIL, {}}); },
                       {},
                       S_OK}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

// Three different ways to have nothing: Lonely has neither entities nor occurrences, Bare answers
// only the component interface, and the last input is null. Only the null input is an error.
TEST_F(ChildrenTest, NothingToListGivesSuccessAndNullInputFails) {
  Object* lonely = world.Reference("Lonely");
  EXPECT_TRUE(Children(lonely).references.empty());
  EXPECT_TRUE(Children(world.Bare("Bare", {IID_TOVIPLMComponent})).references.empty());
  TOVBaseUnknown_var none;
  TOVListPtrTOVIPLMComponent references, instances;
  TOVListValTOVBaseUnknown_var children;
  EXPECT_EQ(SorvelBrowseServices::GetChildren(none, references, instances, children), E_FAIL);
}

}  // namespace
}  // namespace sorvel_test
