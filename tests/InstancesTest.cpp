// Instances of a reference: listed instances, occurrences standing in for a reference
// that nothing instantiates, representation instances, and the failure rows.
#include <gtest/gtest.h>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

class InstancesTest : public SorvelTest {
 protected:
  // Top holds Bolt three times and the representation Shape twice (in Top and in Plate).
  void SetUp() override {
    top = world.Reference("Top");
    bolt = world.Reference("Bolt");
    plate = world.Reference("Plate");
    shape = world.RepReference("Shape");
    for (const char* name : {"Bolt.1", "Bolt.2", "Bolt.3"}) bolts.push_back(world.Instance(bolt, top, name));
    plate1 = world.Instance(plate, top, "Plate.1");
    shapeInTop = world.RepInstance(shape, top, "Shape.1");
    shapeInPlate = world.RepInstance(shape, plate, "Shape.2");
    topOcc = world.Root(top);
  }

  std::vector<Object*> Instances(Object* of, HRESULT expected, TOVListPtrTOVIPLMComponent& list) {
    TOVBaseUnknown_var input = of;
    EXPECT_EQ(SorvelBrowseServices::GetInstancesOfReference(input, list), expected);
    std::vector<Object*> found;
    for (int i = 1; i <= list.Size(); ++i) found.push_back(ObjectOf(list[i]));
    return found;
  }

  Object *top, *bolt, *plate, *shape, *plate1, *shapeInTop, *shapeInPlate, *topOcc;
  std::vector<Object*> bolts;
};

TEST_F(InstancesTest, AnInstanceGivesEveryInstanceOfItsReferenceItselfIncluded) {
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(bolts[1], S_OK, list), bolts);
  EXPECT_EQ(world.Refs(bolts[1]), 1);  // one reference per entry, for the caller
  ReleaseAll(list);
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

TEST_F(InstancesTest, ARootReferenceGivesItsRootOccurrence) {
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(top, S_OK, list), std::vector<Object*>{topOcc});
  ReleaseAll(list);
}

TEST_F(InstancesTest, ARepresentationInstanceGivesEveryInstanceOfItsRepresentation) {
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(shapeInPlate, S_OK, list), (std::vector<Object*>{shapeInTop, shapeInPlate}));
  ReleaseAll(list);
}

TEST_F(InstancesTest, EntriesAreAppendedAfterTheCallersAndNullsAndNonComponentsAreSkipped) {
  world.Answer(bolts[0], IID_TOVIPLMComponent, false);
  world.FailAll("ListInstances", Fault{S_OK, {nullptr, bolts[0], bolts[2]}});
  TOVListPtrTOVIPLMComponent list;
  World::Give(plate);
  list.Append(plate);
  EXPECT_EQ(Instances(bolt, S_OK, list), (std::vector<Object*>{plate, bolts[2]}));
  ReleaseAll(list);
}

TEST_F(InstancesTest, TheResultIsThatOfTheLastQuery) {
  // The last entry's query fails: its failure is the result, earlier entries stay.
  world.Fail("QueryInterface", bolts[2], Fault{E_NOINTERFACE, {}});
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(bolts[0], E_NOINTERFACE, list), (std::vector<Object*>{bolts[0], bolts[1]}));
  ReleaseAll(list);
}

TEST_F(InstancesTest, NullInputAndObjectWithoutReferenceTouchNothing) {
  TOVListPtrTOVIPLMComponent list;
  TOVBaseUnknown_var none;
  EXPECT_EQ(SorvelBrowseServices::GetInstancesOfReference(none, list), E_FAIL);
  Object* bare = world.Bare("Bare", {IID_TOVIPLMComponent});
  EXPECT_TRUE(Instances(bare, E_FAIL, list).empty());
}

}  // namespace
}  // namespace sorvel_test
