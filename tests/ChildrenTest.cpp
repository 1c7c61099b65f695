// Children by the product-structure navigation (GetChildren).
#include <gtest/gtest.h>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

class ChildrenTest : public SorvelTest {
 protected:
  // Top holds Arm twice; Arm holds Pin and the representation Skin; the extra entity
  // Note is listed under Arm with kind 1.
  void SetUp() override {
    top = world.Reference("Top");
    arm = world.Reference("Arm");
    pin = world.Reference("Pin");
    skin = world.RepReference("Skin");
    arm1 = world.Instance(arm, top, "Arm.1");
    arm2 = world.Instance(arm, top, "Arm.2");
    pin1 = world.Instance(pin, arm, "Pin.1");
    skin1 = world.RepInstance(skin, arm, "Skin.1");
    note = world.Reference("Note");
    world.AddChildEntity(arm, 1, note);
    topOcc = world.Root(top);
  }

  struct Listed {
    std::vector<std::string> references, instances, children;
  };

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
    ReleaseAll(references);
    ReleaseAll(instances);
    return listed;
  }

  Object *top, *arm, *pin, *skin, *arm1, *arm2, *pin1, *skin1, *note, *topOcc;
};

TEST_F(ChildrenTest, AReferenceListsEntitiesByKindThenTheChildOccurrencesOfItsFirstOccurrence) {
  Listed listed = Children(arm);
  // Kind 3 (representations), kind 1 (fixture entity), then Pin under Arm.1's occurrence.
  EXPECT_EQ(listed.references, (std::vector<std::string>{"Skin", "Note", "Pin"}));
  EXPECT_EQ(listed.instances, (std::vector<std::string>{"Skin.1", "<null>", "Pin.1"}));
  EXPECT_EQ(listed.children, (std::vector<std::string>{"Skin.1", "Note", "Pin.1"}));
  Object* pinOcc = world.OccurrenceAt(topOcc, {arm1, pin1});
  TOVBaseUnknown_var input = arm;
  TOVListPtrTOVIPLMComponent references, instances;
  TOVListValTOVBaseUnknown_var children;
  SorvelBrowseServices::GetChildren(input, references, instances, children);
  EXPECT_EQ(ObjectOf(children[3]), pinOcc);  // the child occurrence itself, not the instance
  ReleaseAll(references);
  ReleaseAll(instances);
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

TEST_F(ChildrenTest, AnInstanceListsWhatItsReferenceLists) {
  Listed ofInstance = Children(arm2);
  Listed ofReference = Children(arm);
  EXPECT_EQ(ofInstance.references, ofReference.references);
  EXPECT_EQ(ofInstance.instances, ofReference.instances);
}

TEST_F(ChildrenTest, AnOccurrenceListsItsChildOccurrences) {
  Object* arm2Occ = world.OccurrenceAt(topOcc, {arm2});
  Listed listed = Children(arm2Occ);
  EXPECT_EQ(listed.references, std::vector<std::string>{"Pin"});
  EXPECT_EQ(listed.instances, std::vector<std::string>{"Pin.1"});
}

TEST_F(ChildrenTest, ListsStayAlignedWhenAnInstanceOrAReferenceIsMissing) {
  // Pin.1's occurrence gives no instance: a null entry keeps the lists aligned. A child
  // whose reference cannot be found is left out.
  Object* pinOcc = world.OccurrenceAt(topOcc, {arm1, pin1});
  world.Fail("GetInstanceOfOccurrence", pinOcc, Fault{E_FAIL, {}});
  world.Fail("GetReferenceOfInstance", skin1, Fault{E_FAIL, {}});
  Listed listed = Children(arm);
  EXPECT_EQ(listed.references, (std::vector<std::string>{"Note", "Pin"}));
  EXPECT_EQ(listed.instances, (std::vector<std::string>{"<null>", "<null>"}));
}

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
