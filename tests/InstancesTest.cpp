// Instances of a reference: listed instances, occurrences standing in for a reference
// that nothing instantiates, representation instances, and the failure rows.
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

// Public, so that the case table can set the scene up.
class InstancesTest : public SorvelTest {
 public:
  using SorvelTest::world;

  // Top holds Bolt three times and the representation Shape twice (in Top and in Plate).
  void SetUp() override {
    top = world.Reference("Top");
    bolt = world.Reference("Bolt");
    plate = world.Reference("Plate");
    shape = world.RepReference("Shape");
    // The order of creation matters: tests compare the listed instances with this vector entry by
    // entry.
    for (const char* name : {"Bolt.1", "Bolt.2", "Bolt.3"}) bolts.push_back(world.Instance(bolt, top, name));
    plate1 = world.Instance(plate, top, "Plate.1");
    // The instance in Top is made before the one in Plate, and the representation test expects
    // them in that order.
    shapeInTop = world.RepInstance(shape, top, "Shape.1");
    shapeInPlate = world.RepInstance(shape, plate, "Shape.2");
    topOcc = world.Root(top);
  }

  // The list belongs to the caller, who must release its entries after looking at them. It is not
  // cleared here, so entries that were already in it come first in the returned vector. The input
  // handle's reference is gone on return, so counts checked afterwards show only what the list
  // holds.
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
  TOVReleaseAll(list);
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

// Nothing instantiates Top, so there is no instance to list and its occurrence stands in for it.
TEST_F(InstancesTest, ARootReferenceGivesItsRootOccurrence) {
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(top, S_OK, list), std::vector<Object*>{topOcc});
  TOVReleaseAll(list);
}

TEST_F(InstancesTest, ARepresentationInstanceGivesEveryInstanceOfItsRepresentation) {
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(shapeInPlate, S_OK, list), (std::vector<Object*>{shapeInTop, shapeInPlate}));
  TOVReleaseAll(list);
}

TEST_F(InstancesTest, EntriesAreAppendedAfterTheCallersAndNullsAndNonComponentsAreSkipped) {
  // This bolt is made to refuse the component interface, so that a listing which contains it has
  // an entry to skip.
  world.Answer(bolts[0], IID_TOVIPLMComponent, false);
  // A fault with S_OK is no failure but a replaced answer. Of the three entries the null and the
  // refusing bolt are dropped and bolts[2] is kept; as its query comes last and succeeds, the
  // result is S_OK.
  world.FailAll("ListInstances", Fault{S_OK, {nullptr, bolts[0], bolts[2]}});
  TOVListPtrTOVIPLMComponent list;
  // The list's final release covers the caller's entry too, so it needs a reference of its own.
  World::Give(plate);
  list.Append(plate);
  EXPECT_EQ(Instances(bolt, S_OK, list), (std::vector<Object*>{plate, bolts[2]}));
  TOVReleaseAll(list);
}

TEST_F(InstancesTest, TheResultIsThatOfTheLastQuery) {
  // The last entry's query fails: its failure is the result, earlier entries stay.
  world.Fail("QueryInterface", bolts[2], Fault{E_NOINTERFACE, {}});
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(bolts[0], E_NOINTERFACE, list), (std::vector<Object*>{bolts[0], bolts[1]}));
  TOVReleaseAll(list);
}

// The two other listing paths, fed through faults: the occurrences that stand in for a
// reference that nothing instantiates, and the instances of a representation.
struct ListingCase {
  const char* name;
  // The table is built before any fixture exists, so a case holds functions that pick their
  // objects from the fixture at run time instead of holding the pointers themselves.
  std::function<Object*(InstancesTest&)> input;
  // Runs before the listing and sets up the faults that lead it into the wanted path.
  std::function<void(InstancesTest&)> tweak;
  std::function<std::vector<Object*>(InstancesTest&)> expected;
  // The code of the last interface query made, whatever the earlier entries answered.
  HRESULT result;
};
// GoogleTest finds this by its name and uses it to show the case by name instead of as raw bytes.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// InstancesTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ListingPathTest : public InstancesTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingPathTest, NullsAndNonComponentsAreSkippedAndTheLastQueryIsTheResult) {
  GetParam().tweak(*this);
  TOVListPtrTOVIPLMComponent list;
  EXPECT_EQ(Instances(GetParam().input(*this), GetParam().result, list), GetParam().expected(*this));
  TOVReleaseAll(list);
}

INSTANTIATE_TEST_SUITE_P(
    Instances, ListingPathTest,
    ::testing::Values(
        // An occurrence with an instance gives the instance, a root occurrence itself.
        ListingCase{"OccurrencesGiveTheirInstanceOrThemselves", [](InstancesTest& t) { return t.bolt; },
                    [](InstancesTest& t) {
                      // An empty but successful listing makes Bolt look like a reference that
                      // nothing instantiates, which sends the call on to the occurrences.
                      t.world.FailAll("ListInstances", Fault{S_OK, {}});
                      // The null is skipped, the occurrence of Bolt.2 gives that instance, and the
                      // root occurrence, having no instance, gives itself.
                      t.world.Fail("ListOccurrences", t.bolt,
                                   Fault{S_OK, {nullptr, t.world.OccurrenceAt(t.topOcc, {t.bolts[1]}), t.topOcc}});
                    },
                    [](InstancesTest& t) { return std::vector<Object*>{t.bolts[1], t.topOcc}; }, S_OK},
        ListingCase{"AnOccurrencesInstanceThatIsNoComponentLast", [](InstancesTest& t) { return t.bolt; },
                    [](InstancesTest& t) {
                      t.world.FailAll("ListInstances", Fault{S_OK, {}});
                      // The occurrences are the real ones here, in the order Bolt.1, Bolt.2,
                      // Bolt.3. The last one's instance refuses the interface, so two entries
                      // remain and the refusal is the result.
                      t.world.Answer(t.bolts[2], IID_TOVIPLMComponent, false);
                    },
                    [](InstancesTest& t) { return std::vector<Object*>{t.bolts[0], t.bolts[1]}; }, E_NOINTERFACE},
        ListingCase{"RepresentationInstancesWithANullAndANonComponent",
                    [](InstancesTest& t) { return t.shapeInPlate; },
                    [](InstancesTest& t) {
                      t.world.Answer(t.shapeInTop, IID_TOVIPLMComponent, false);
                      // The refusal of the first entry is overwritten by the success of the
                      // second. The null at the end makes no query, so the result stays S_OK.
                      t.world.Fail("ListRepInstances", t.shape, Fault{S_OK, {t.shapeInTop, t.shapeInPlate, nullptr}});
                    },
                    [](InstancesTest& t) { return std::vector<Object*>{t.shapeInPlate}; }, S_OK},
        ListingCase{"RepresentationInstanceThatIsNoComponentLast", [](InstancesTest& t) { return t.shapeInPlate; },
                    [](InstancesTest& t) {
                      t.world.Answer(t.shapeInTop, IID_TOVIPLMComponent, false);
                      // The same two instances in the opposite order: the refusal now comes last
                      // and becomes the result, while the entry found before it stays in the list.
                      t.world.Fail("ListRepInstances", t.shape, Fault{S_OK, {t.shapeInPlate, t.shapeInTop}});
                    },
                    [](InstancesTest& t) { return std::vector<Object*>{t.shapeInPlate}; }, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST_F(InstancesTest, NullInputAndObjectWithoutReferenceTouchNothing) {
  TOVListPtrTOVIPLMComponent list;
  TOVBaseUnknown_var none;
  EXPECT_EQ(SorvelBrowseServices::GetInstancesOfReference(none, list), E_FAIL);
  // This object answers the component interface but has no reference behind it, so it gets past
  // the null check and fails one step later. Both calls leave the list empty, so there is nothing
  // to release.
  Object* bare = world.Bare("Bare", {IID_TOVIPLMComponent});
  EXPECT_TRUE(Instances(bare, E_FAIL, list).empty());
}

}  // namespace
}  // namespace sorvel_test
