// Occurrences of a reference under the roots of the current window.
#include <gtest/gtest.h>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"

namespace sorvel_test {
namespace {

class OccurrencesTest : public SorvelTest {
 protected:
  // Bike holds Wheel twice; Trailer holds Wheel once; Shape is a representation of Wheel.
  OccurrencesTest() : frame(world) {
    bike = world.Reference("Bike");
    trailer = world.Reference("Trailer");
    wheel = world.Reference("Wheel");
    shape = world.RepReference("Shape");
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    spare = world.Instance(wheel, trailer, "Spare");
    shape1 = world.RepInstance(shape, wheel, "Shape.1");
    bikeOcc = world.Root(bike);
    trailerOcc = world.Root(trailer);
  }

  void Show(Object* root) { frame.MakeCurrent(frame.NavigatorWindow("Navigator", root)); }

  std::vector<Object*> Occurrences(Object* of, HRESULT expected, TOVListPtrTOVIPLMNavOccurrence& list) {
    TOVBaseUnknown_var input = of;
    EXPECT_EQ(SorvelBrowseServices::GetOccurencesOfReference(input, list), expected);
    std::vector<Object*> found;
    for (int i = 1; i <= list.Size(); ++i) found.push_back(ObjectOf(list[i]));
    return found;
  }

  Object* Occ(Object* root, std::vector<Object*> path) { return world.OccurrenceAt(root, path); }

  standin::Frame frame;
  Object *bike, *trailer, *wheel, *shape, *front, *rear, *spare, *shape1, *bikeOcc, *trailerOcc;
};

TEST_F(OccurrencesTest, OccurrencesComeRootByRootEachWithItsOwnReference) {
  Show(world.ComponentSet("Both", {trailerOcc, bikeOcc}));
  TOVListPtrTOVIPLMNavOccurrence list;
  EXPECT_EQ(Occurrences(front, S_OK, list),
            (std::vector<Object*>{Occ(trailerOcc, {spare}), Occ(bikeOcc, {front}), Occ(bikeOcc, {rear})}));
  EXPECT_EQ(world.Refs(Occ(bikeOcc, {rear})), 1);
  TOVReleaseAll(list);
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

TEST_F(OccurrencesTest, OnlyTheShownRootsAreSearchedAndCallersEntriesStayFirst) {
  Show(bikeOcc);
  TOVListPtrTOVIPLMNavOccurrence list;
  World::Give(trailerOcc);
  list.Append(trailerOcc);
  EXPECT_EQ(Occurrences(wheel, S_OK, list),
            (std::vector<Object*>{trailerOcc, Occ(bikeOcc, {front}), Occ(bikeOcc, {rear})}));
  TOVReleaseAll(list);
}

TEST_F(OccurrencesTest, NoWindowRootsOrARepresentationGiveNothing) {
  TOVListPtrTOVIPLMNavOccurrence list;
  EXPECT_TRUE(Occurrences(wheel, S_OK, list).empty());  // no window at all
  Show(bikeOcc);
  EXPECT_TRUE(Occurrences(shape1, S_OK, list).empty());  // a representation reference is not asked
}

TEST_F(OccurrencesTest, AFailedListingAddsNothingAndReleasesWhatItGave) {
  Show(world.ComponentSet("Both", {trailerOcc, bikeOcc}));
  // Every listing fails after appending an entry: no root adds anything, each entry is
  // released, and the result is the last listing's.
  world.Fail("ListOccurrences", wheel, Fault{E_FAIL, {Occ(trailerOcc, {spare})}});
  TOVListPtrTOVIPLMNavOccurrence list;
  EXPECT_TRUE(Occurrences(wheel, E_FAIL, list).empty());
  world.ClearFaults();
  EXPECT_EQ(Occurrences(wheel, S_OK, list).size(), 3u);
  TOVReleaseAll(list);
}

TEST_F(OccurrencesTest, AListingThatFailsForOneRootAddsNothingForItAndTheWalkGoesOn) {
  // The listing is keyed by the reference, the same for every root: each counted call
  // of the walk is made to fail in turn instead. Trailer's listing is the one failure
  // after which the walk still makes every call it makes without faults, yet Trailer
  // adds nothing; Bike's occurrences follow and Bike's listing gives the result.
  constexpr HRESULT kListingFailure = TOV_HR(0x80040121u);
  Show(world.ComponentSet("Both", {trailerOcc, bikeOcc}));
  TOVBaseUnknown_var input = wheel;
  auto walk = [&](std::vector<Object*>& found) {
    TOVListPtrTOVIPLMNavOccurrence list;
    const HRESULT result = SorvelBrowseServices::GetOccurencesOfReference(input, list);
    found.clear();
    for (int i = 1; i <= list.Size(); ++i) found.push_back(ObjectOf(list[i]));
    TOVReleaseAll(list);
    return result;
  };
  std::vector<Object*> found;
  const long start = world.CallCount();
  ASSERT_EQ(walk(found), S_OK);
  ASSERT_EQ(found.size(), 3u);
  const long calls = world.CallCount() - start;

  const std::vector<Object*> bikeOnly{Occ(bikeOcc, {front}), Occ(bikeOcc, {rear})};
  int trailerListingFailures = 0;
  for (long k = 1; k <= calls; ++k) {
    world.FailCall(k, kListingFailure);
    const long before = world.CallCount();
    const HRESULT result = walk(found);
    const long made = world.CallCount() - before;
    world.ClearFaults();
    if (made == calls && found == bikeOnly) {
      ++trailerListingFailures;
      EXPECT_EQ(result, S_OK) << "call " << k;
    }
  }
  EXPECT_EQ(trailerListingFailures, 1);
}

TEST_F(OccurrencesTest, ARootWhoseBaseQueryGivesNothingIsSkippedWithTheQuerysResult) {
  constexpr HRESULT kQueryFailure = TOV_HR(0x80040122u);
  Show(bikeOcc);
  for (HRESULT code : {kQueryFailure, S_OK}) {
    SCOPED_TRACE(code == S_OK ? "succeeds without a pointer" : "fails");
    world.Fail("QueryInterface", bikeOcc, Fault{code, {}});
    TOVListPtrTOVIPLMNavOccurrence list;
    EXPECT_TRUE(Occurrences(wheel, code, list).empty());
  }
}

TEST_F(OccurrencesTest, NullInputAndObjectsWithoutReferenceTouchNothing) {
  Show(bikeOcc);
  TOVListPtrTOVIPLMNavOccurrence list;
  TOVBaseUnknown_var none;
  EXPECT_EQ(SorvelBrowseServices::GetOccurencesOfReference(none, list), E_FAIL);
  EXPECT_TRUE(Occurrences(world.Bare("Bare", {IID_TOVIPLMComponent}), E_FAIL, list).empty());
}

}  // namespace
}  // namespace sorvel_test
