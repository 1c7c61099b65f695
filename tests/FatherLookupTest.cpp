// The father component of a component (GetFatherPLMComp) and the occurrences of a
// component's reference (GetNavOccsFromPLMComp).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

using Peer = SorvelPropagationServicesTestPeer;

// Top holds A twice (A.1, A.2); A holds B (B.1) and the representation Shape (Shape.1).
// Loose holds L (L.1) but is never shown: it has no occurrence.
struct Structure {
  // B.1 is one instance of B inside A, and A is placed twice under Top, so that single instance
  // has two occurrences: b1Occ by the path A.1, B.1 and b2Occ by A.2, B.1. Tests that count or
  // order occurrences rest on this sharing.
  explicit Structure(World& w) {
    top = w.Reference("Top");
    a = w.Reference("A");
    b = w.Reference("B");
    shape = w.RepReference("Shape");
    a1 = w.Instance(a, top, "A.1");
    a2 = w.Instance(a, top, "A.2");
    b1 = w.Instance(b, a, "B.1");
    shape1 = w.RepInstance(shape, a, "Shape.1");
    loose = w.Reference("Loose");
    l = w.Reference("L");
    l1 = w.Instance(l, loose, "L.1");
    topOcc = w.Root(top);
    a1Occ = w.OccurrenceAt(topOcc, {a1});
    a2Occ = w.OccurrenceAt(topOcc, {a2});
    b1Occ = w.OccurrenceAt(topOcc, {a1, b1});
    b2Occ = w.OccurrenceAt(topOcc, {a2, b1});
  }
  // Plain pointers to objects made through the World; Structure takes no reference on them and
  // releases none.
  Object *top, *a, *b, *shape, *a1, *a2, *b1, *shape1, *loose, *l, *l1, *topOcc, *a1Occ, *a2Occ, *b1Occ, *b2Occ;
};

// Chooses the object only when the lambda runs, because the case tables are built before any
// fixture, and so any Structure, exists.
#define PICK(field) [](Structure& s) -> Object* { return s.field; }
// The body is a single macro argument: commas inside a call's parentheses are fine, but a bare
// comma, even one within braces alone, would split it.
#define TWEAK(body) [](World& w, Structure& s) { body; }
// The tests call the tweak unconditionally, and an empty std::function would throw, so a case
// without a fault still needs a callable.
#define NO_TWEAK [](World&, Structure&) {}

// ---- GetFatherPLMComp -------------------------------------------------------------------

struct FatherCase {
  const char* name;
  std::function<Object*(Structure&)> component;
  std::function<void(World&, Structure&)> tweak;
  HRESULT result;
  std::function<Object*(Structure&)> father;  // null: the output stays null
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FatherCase& c, std::ostream* os) { *os << c.name; }

// Serves both as an expected father of null and as the null component of the NoComponent cases.
Object* None(Structure&) { return nullptr; }

class GetFatherPLMCompTest : public SorvelTest, public ::testing::WithParamInterface<FatherCase> {
 protected:
  GetFatherPLMCompTest() : s(world) {}
  Structure s;
};

// Applies the case's fault, calls the operation once, then checks result, identity, reference
// count and unlocker use.
TEST_P(GetFatherPLMCompTest, FindsTheFatherComponent) {
  const FatherCase& c = GetParam();
  c.tweak(world, s);
  Object* component = c.component(s);
  // Starts null, so a call that fails without writing its output compares equal to None.
  TOVIPLMComponent* father = nullptr;
  EXPECT_EQ(Peer::GetFatherPLMComp(component, father), c.result);
  Object* expected = c.father(s);
  EXPECT_EQ(ObjectOf(father), expected) << NameOf(father);
  // The checks above are EXPECTs, so a wrong father still reaches this release and does not cause
  // a second failure as a leaked reference.
  if (father) {
    EXPECT_EQ(world.Refs(ObjectOf(father)), 1) << "the father carries one reference";
    father->Release();
  }
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
  EXPECT_EQ(world.MaxUnlockerDepth(), 1) << "the unlocker is held from entry to return, a null component too";
}

// B.1 leads to its father reference A, whose first occurrence a1Occ stands for A.1, so A.1 is the
// father and A.2 is not considered. A.2 leads to Top, whose occurrence is a root without an
// instance, so the reference Top itself is given. S_OK does not promise a father: L.1 gives S_OK
// and null, so callers must test the pointer. Faults such as {E_FAIL, {s.a2Occ}} hand out an
// object along with the failure, and it must not reach the caller.
INSTANTIATE_TEST_SUITE_P(
    FatherLookup, GetFatherPLMCompTest,
    ::testing::Values(
        FatherCase{"OccurrenceGivesItsFatherOccurrence", PICK(b1Occ), NO_TWEAK, S_OK, PICK(a1Occ)},
        FatherCase{"RootOccurrenceHasNone", PICK(topOcc), NO_TWEAK, S_FALSE, None},
        FatherCase{"FatherOccurrenceFails", PICK(b1Occ),
                   TWEAK(w.Fail("GetFatherOccurrence", s.b1Occ, Fault{E_FAIL, {s.a2Occ}})), E_FAIL, None},
        FatherCase{"FatherOccurrenceIsNoComponent", PICK(b1Occ),
                   TWEAK(w.Answer(s.a1Occ, IID_TOVIPLMComponent, false)), E_NOINTERFACE, None},
        // An instance: the instance behind the first occurrence of its father reference.
        FatherCase{"InstanceGivesTheFirstInstanceOfItsFatherReference", PICK(b1), NO_TWEAK, S_OK, PICK(a1)},
        FatherCase{"InstanceUnderARootGivesTheRootReference", PICK(a2), NO_TWEAK, S_OK, PICK(top)},
        FatherCase{"RepInstanceIsHandledAsAnInstance", PICK(shape1), NO_TWEAK, S_OK, PICK(a1)},
        FatherCase{"FatherReferenceWithoutOccurrence", PICK(l1), NO_TWEAK, S_OK, None},
        FatherCase{"FatherReferenceFails", PICK(b1), TWEAK(w.Fail("GetFatherReference", s.b1, Fault{E_FAIL, {s.top}})),
                   E_FAIL, None},
        FatherCase{"FatherReferenceGivesNothing", PICK(shape1),
                   TWEAK(w.Fail("GetFatherReference", s.shape1, Fault{S_FALSE, {}})), S_FALSE, None},
        FatherCase{"ListingFails", PICK(b1), TWEAK(w.Fail("ListOccurrences", s.a, Fault{E_FAIL, {s.a1Occ}})), E_FAIL,
                   None},
        FatherCase{"FirstListedEntryIsNull", PICK(b1),
                   TWEAK(w.Fail("ListOccurrences", s.a, Fault{S_OK, {nullptr, s.a1Occ}})), S_OK, None},
        FatherCase{"FirstOccurrenceInstanceFails", PICK(b1),
                   TWEAK(w.Fail("GetInstanceOfOccurrence", s.a1Occ, Fault{E_FAIL, {s.a1}})), E_FAIL, None},
        FatherCase{"FirstOccurrenceAnswersZeroWithoutInstance", PICK(b1),
                   TWEAK(w.Fail("GetInstanceOfOccurrence", s.a1Occ, Fault{S_OK, {}})), S_OK, None},
        FatherCase{"RootReferenceFails", PICK(a1),
                   TWEAK(w.Fail("GetReferenceOfOccurrence", s.topOcc, Fault{E_FAIL, {s.top}})), E_FAIL, None},
        // The instance found is released when it is no component.
        FatherCase{"FatherInstanceIsNoComponent", PICK(b1), TWEAK(w.Answer(s.a1, IID_TOVIPLMComponent, false)),
                   E_NOINTERFACE, None},
        FatherCase{"RootReferenceIsNoComponent", PICK(a1), TWEAK(w.Answer(s.top, IID_TOVIPLMComponent, false)),
                   E_NOINTERFACE, None},
        FatherCase{"ReferenceIsItsOwnFather", PICK(a), NO_TWEAK, S_OK, PICK(a)},
        // A representation reference is neither occurrence, instance nor reference.
        FatherCase{"RepReferenceHasNone", PICK(shape), NO_TWEAK, E_NOINTERFACE, None},
        FatherCase{"NoComponent", None, NO_TWEAK, E_FAIL, None}),
    [](const ::testing::TestParamInfo<FatherCase>& info) { return std::string(info.param.name); });

// ---- GetNavOccsFromPLMComp -------------------------------------------------------------------

class GetNavOccsTest : public SorvelTest {
 protected:
  GetNavOccsTest() : s(world) {}

  // Calls the operation into `list` (which may hold entries already) and gives the
  // listed occurrences' father/alias names, then releases every entry.
  std::vector<std::string> Occurrences(Object* component, HRESULT expected, TOVListPtrTOVIPLMNavOccurrence& list) {
    EXPECT_EQ(Peer::GetNavOccsFromPLMComp(component, list), expected);
    std::vector<std::string> names;
    // The list counts from 1, so the last entry is at Size().
    for (int i = 1; i <= list.Size(); ++i) {
      Object* occ = ObjectOf(list[i]);
      // Both occurrences of B.1 share one alias, so the father's name is put in front to tell them
      // apart. A root has no father and shows as "Top"; a null entry shows as "<null>".
      names.push_back(occ && occ->fatherOccurrence ? occ->fatherOccurrence->DebugName() + "/" + occ->DebugName()
                                                   : NameOf(list[i]));
    }
    // The entries still hold their references here; whoever owns the list must release them.
    return names;
  }
  // Owns its list: the names are copied out as strings before the entries are released.
  std::vector<std::string> Occurrences(Object* component, HRESULT expected = S_OK) {
    TOVListPtrTOVIPLMNavOccurrence list;
    std::vector<std::string> names = Occurrences(component, expected, list);
    TOVReleaseAll(list);
    return names;
  }

  Structure s;
};

TEST_F(GetNavOccsTest, ListsTheOccurrencesOfTheReferenceOfAnInstanceOrAReference) {
  const std::vector<std::string> ofB{"A.1/B.1", "A.2/B.1"};
  EXPECT_EQ(Occurrences(s.b1), ofB);
  EXPECT_EQ(Occurrences(s.b), ofB);
  EXPECT_EQ(Occurrences(s.top), std::vector<std::string>{"Top"});
  EXPECT_TRUE(Occurrences(s.l1).empty());
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
  // Four calls in a row still peak at depth 1, so no call leaves its unlocker open for the next.
  EXPECT_EQ(world.MaxUnlockerDepth(), 1);
}

// The seeded null plus two entries from each of two calls makes five, in call order.
TEST_F(GetNavOccsTest, AppendsWithOneReferenceEachAndNeverClears) {
  TOVListPtrTOVIPLMNavOccurrence list;
  list.Append(nullptr);
  Occurrences(s.b1, S_OK, list);
  const std::vector<std::string> twice = Occurrences(s.b, S_OK, list);
  EXPECT_EQ(twice, (std::vector<std::string>{"<null>", "A.1/B.1", "A.2/B.1", "A.1/B.1", "A.2/B.1"}));
  // b1Occ was listed once by each call, and each listing adds its own reference.
  EXPECT_EQ(world.Refs(s.b1Occ), 2);
  TOVReleaseAll(list);
}

TEST_F(GetNavOccsTest, SkipsNullEntriesOfASuccessfulListing) {
  // S_FALSE is a success code, so the listing is still used: the null is dropped, b2Occ is kept,
  // and S_FALSE is passed on as the result.
  world.Fail("ListOccurrences", s.b, Fault{S_FALSE, {nullptr, s.b2Occ}});
  EXPECT_EQ(Occurrences(s.b1, S_FALSE), std::vector<std::string>{"A.2/B.1"});
}

// Has no expected output, since each case must end with an empty list.
struct NavOccsFailureCase {
  const char* name;
  std::function<Object*(Structure&)> component;
  std::function<void(World&, Structure&)> tweak;
  HRESULT result;
};
void PrintTo(const NavOccsFailureCase& c, std::ostream* os) { *os << c.name; }

class GetNavOccsFailureTest : public SorvelTest, public ::testing::WithParamInterface<NavOccsFailureCase> {
 protected:
  GetNavOccsFailureTest() : s(world) {}
  Structure s;
};

TEST_P(GetNavOccsFailureTest, LeavesTheListUntouched) {
  const NavOccsFailureCase& c = GetParam();
  c.tweak(world, s);
  TOVListPtrTOVIPLMNavOccurrence list;
  EXPECT_EQ(Peer::GetNavOccsFromPLMComp(c.component(s), list), c.result);
  // In ListingFails the platform hands out b1Occ and a null together with E_FAIL, so a size of 0
  // shows that nothing from a failed listing is appended.
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(world.MaxUnlockerDepth(), 1) << "the unlocker is held from entry to return";
}

// Unlike GetFatherPLMComp, this operation refuses occurrences and representation instances with
// E_NOINTERFACE. S_FALSE from the reference lookup comes back unchanged with an empty list, so a
// success code alone does not mean there are entries.
INSTANTIATE_TEST_SUITE_P(
    FatherLookup, GetNavOccsFailureTest,
    ::testing::Values(
        NavOccsFailureCase{"ListingFails", PICK(b1),
                           TWEAK(w.Fail("ListOccurrences", s.b, Fault{E_FAIL, {s.b1Occ, nullptr}})), E_FAIL},
        NavOccsFailureCase{"InstanceWithoutReference", PICK(b1),
                           TWEAK(w.Fail("GetReferenceOfInstance", s.b1, Fault{E_FAIL, {s.a}})), E_FAIL},
        NavOccsFailureCase{"InstanceReferenceGivesNothing", PICK(b1),
                           TWEAK(w.Fail("GetReferenceOfInstance", s.b1, Fault{S_FALSE, {}})), S_FALSE},
        NavOccsFailureCase{"OccurrenceIsNeitherInstanceNorReference", PICK(b1Occ), NO_TWEAK, E_NOINTERFACE},
        NavOccsFailureCase{"RepInstanceIsNeitherInstanceNorReference", PICK(shape1), NO_TWEAK, E_NOINTERFACE},
        NavOccsFailureCase{"NoComponent", None, NO_TWEAK, E_FAIL}),
    [](const ::testing::TestParamInfo<NavOccsFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
