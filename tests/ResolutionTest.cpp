// Reference and instance resolution: GetReference, GetInstance, GetReferenceInstance
// and GetFather on every kind of object, with their failure rows.
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

// Top holds A (A.1); A holds B (B.1) and the representation Shape (Shape.1).
struct Plain {
  // Builds from the top down: Instance takes the reference, then its father, so the references
  // must exist first, and OccurrenceAt takes the path of instances from the root, so the instances
  // come before the occurrences. For b1Occ the path is A.1, then B.1.
  explicit Plain(World& w) {
    top = w.Reference("Top");
    a = w.Reference("A");
    b = w.Reference("B");
    shape = w.RepReference("Shape");
    a1 = w.Instance(a, top, "A.1");
    b1 = w.Instance(b, a, "B.1");
    shape1 = w.RepInstance(shape, a, "Shape.1");
    topOcc = w.Root(top);
    a1Occ = w.OccurrenceAt(topOcc, {a1});
    b1Occ = w.OccurrenceAt(topOcc, {a1, b1});
    // Answers the component interface but no navigation interface, so it stands for an object that
    // can be passed in but not navigated from.
    bare = w.Bare("Bare", {IID_TOVIPLMComponent});
    // Belongs to no structure, so no lookup can yield it by itself. The tests preset outputs with
    // it, and finding it afterwards shows that the output was not written.
    sentinel = w.Reference("Sentinel");
  }
  // Plain holds bare pointers and releases none of them; handles made from them in the tests do
  // their own counting.
  Object *top, *a, *b, *shape, *a1, *b1, *shape1, *topOcc, *a1Occ, *b1Occ, *bare, *sentinel;
};

// One case: the object, an optional tweak of the world, and the expected outputs
// (null expected output: the sentinel preset is kept).
struct Case {
  // Becomes the last part of the test's name, so it must be unique within its table and hold
  // nothing but letters, digits and underscores.
  const char* name;
  // A function rather than a pointer, because the table is built before any fixture exists. It is
  // applied to the Plain of the running test.
  std::function<Object*(Plain&)> object;
  // Called without a check, so a row that changes nothing must pass NO_TWEAK; an empty
  // std::function would throw.
  std::function<void(World&, Plain&)> tweak;
  // Compared exactly, so S_OK and S_FALSE count as different although both are success codes.
  HRESULT result;
  // In GetFather rows this is the father reference.
  std::function<Object*(Plain&)> first;   // GetReference: reference; GetInstance: instance
  std::function<Object*(Plain&)> second;  // GetFather: father instance
  std::function<Object*(Plain&)> third;   // GetFather: father occurrence
};

// Serves in two roles: as the object it asks for a null input handle, as an expected output it
// says that nothing was found.
Object* Null(Plain&) { return nullptr; }
// Found by GoogleTest through the argument's type, so a failing row is printed by its name instead
// of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
// Captures nothing and reads the field when called, so each test picks from its own Plain.
#define PICK(field) [](Plain& p) -> Object* { return p.field; }
#define NO_TWEAK [](World&, Plain&) {}

class ResolutionTest : public SorvelTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The world comes from the SorvelTest base, which is constructed before the members, so it is
  // ready when plain is built in it.
  ResolutionTest() : plain(world) {}
  // Call this after the row's tweak, so that the handle is made on the object as the tweak left
  // it.
  TOVBaseUnknown_var Input() {
    Object* object = GetParam().object(plain);
    return object ? TOVBaseUnknown_var(object) : TOVBaseUnknown_var();
  }
  Plain plain;
};

// ---- GetReference ---------------------------------------------------------------------

class GetReferenceTest : public ResolutionTest {};

// Checks result and output together, since a failing call must also leave the caller's handle
// alone. For the NullHandle row this means E_FAIL with the sentinel still in place.
TEST_P(GetReferenceTest, ResolvesTheReference) {
  const Case& c = GetParam();
  c.tweak(world, plain);
  {
    TOVBaseUnknown_var input = Input();
    TOVIPLMComponent_var reference = plain.sentinel;
    EXPECT_EQ(SorvelBrowseServices::GetReference(input, reference), c.result);
    Object* expected = c.first(plain);
    // A null expectation turns into the sentinel here, so this table cannot express an output that
    // was set to null.
    EXPECT_EQ(ObjectOf(reference), expected ? expected : plain.sentinel) << NameOf(reference);
  }
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
  // A null input must be turned away before any unlocker is taken, hence depth 0. Any other input,
  // even one that ends in E_FAIL, takes one and does not nest a second.
  EXPECT_EQ(world.MaxUnlockerDepth(), GetParam().object(plain) ? 1 : 0);
}

// The second and third expectations are not read by this test and stay Null. The first row runs as
// Resolution/GetReferenceTest.ResolvesTheReference/Instance.
INSTANTIATE_TEST_SUITE_P(
    Resolution, GetReferenceTest,
    ::testing::Values(
        Case{"Instance", PICK(a1), NO_TWEAK, S_OK, PICK(a), Null, Null},
        Case{"RepInstance", PICK(shape1), NO_TWEAK, S_OK, PICK(shape), Null, Null},
        Case{"Occurrence", PICK(b1Occ), NO_TWEAK, S_OK, PICK(b), Null, Null},
        Case{"RootOccurrence", PICK(topOcc), NO_TWEAK, S_OK, PICK(top), Null, Null},
        Case{"ReferenceIsItself", PICK(a), NO_TWEAK, S_OK, PICK(a), Null, Null},
        Case{"RepReferenceIsItself", PICK(shape), NO_TWEAK, S_OK, PICK(shape), Null, Null},
        Case{"NoNavigationInterface", PICK(bare), NO_TWEAK, E_FAIL, Null, Null, Null},
        Case{"NullHandle", Null, NO_TWEAK, E_FAIL, Null, Null, Null},
        Case{"InstanceWithoutReference", PICK(a1),
             [](World& w, Plain& p) { w.Fail("GetReferenceOfInstance", p.a1, Fault{E_FAIL, {}}); }, E_FAIL, Null,
             Null, Null},
        // The pointer that comes back is used even when the call says it failed.
        Case{"FailureThatStillGivesAPointer", PICK(a1),
             [](World& w, Plain& p) { w.Fail("GetReferenceOfInstance", p.a1, Fault{E_FAIL, {p.b}}); }, S_OK, PICK(b),
             Null, Null},
        // An instance that is also a representation reference keeps its own handle
        // when its reference cannot be had.
        Case{"InstanceThatIsAlsoARepReference", PICK(a1),
             [](World& w, Plain& p) {
               w.Answer(p.a1, IID_TOVIPLMNavRepReference);
               // The fault gives no pointer back. With this fault alone the result is E_FAIL, as
               // in the InstanceWithoutReference row; the extra interface set above turns it into
               // S_OK with A.1 itself.
               w.Fail("GetReferenceOfInstance", p.a1, Fault{E_FAIL, {}});
             },
             S_OK, PICK(a1), Null, Null}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A reference that is no component yields a null output, and success (the table reads
// a null expectation as "kept", so this one stands alone).
TEST_F(SorvelTest, GetReferenceGivesANullOutputForAReferenceThatIsNoComponent) {
  // A plain TEST_F has no case parameter, so the scene is built here instead of coming from
  // ResolutionTest.
  Plain p(world);
  // A is still found as the reference of A.1, but it no longer answers the interface that the
  // output handle needs.
  world.Answer(p.a, IID_TOVIPLMComponent, false);
  TOVBaseUnknown_var input = p.a1;
  TOVIPLMComponent_var reference = p.sentinel;
  EXPECT_EQ(SorvelBrowseServices::GetReference(input, reference), S_OK);
  // Also shows that the sentinel was overwritten, unlike in the E_FAIL rows above, where it is
  // kept.
  EXPECT_FALSE(reference);
}

// ---- GetInstance ----------------------------------------------------------------------

class GetInstanceTest : public ResolutionTest {};

// Success does not tell whether an instance was found: a root occurrence gives S_OK and a
// reference gives S_FALSE, both with the output untouched. A caller has to preset the handle and
// look at it afterwards.
TEST_P(GetInstanceTest, ResolvesTheInstance) {
  const Case& c = GetParam();
  c.tweak(world, plain);
  {
    TOVBaseUnknown_var input = Input();
    TOVIPLMComponent_var instance = plain.sentinel;
    EXPECT_EQ(SorvelBrowseServices::GetInstance(input, instance), c.result);
    Object* expected = c.first(plain);
    EXPECT_EQ(ObjectOf(instance), expected ? expected : plain.sentinel) << NameOf(instance);
  }
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Resolution, GetInstanceTest,
    ::testing::Values(
        Case{"InstanceIsItself", PICK(a1), NO_TWEAK, S_OK, PICK(a1), Null, Null},
        Case{"RepInstanceIsItself", PICK(shape1), NO_TWEAK, S_OK, PICK(shape1), Null, Null},
        Case{"Occurrence", PICK(b1Occ), NO_TWEAK, S_OK, PICK(b1), Null, Null},
        Case{"RootOccurrenceKeepsOutput", PICK(topOcc), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"ReferenceGivesSFalse", PICK(a), NO_TWEAK, S_FALSE, Null, Null, Null},
        Case{"RepReferenceGivesSFalse", PICK(shape), NO_TWEAK, S_FALSE, Null, Null, Null},
        Case{"NoNavigationInterface", PICK(bare), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"NullHandle", Null, NO_TWEAK, E_FAIL, Null, Null, Null},
        Case{"OccurrenceWhoseInstanceFails", PICK(b1Occ),
             [](World& w, Plain& p) { w.Fail("GetInstanceOfOccurrence", p.b1Occ, Fault{E_FAIL, {}}); }, S_OK, Null,
             Null, Null},
        // A representation instance prevails over the instance of an occurrence.
        Case{"OccurrenceThatIsAlsoARepInstance", PICK(b1Occ),
             [](World& w, Plain& p) { w.Answer(p.b1Occ, IID_TOVIPLMNavRepInstance); }, S_OK, PICK(b1Occ), Null,
             Null}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- GetReferenceInstance ---------------------------------------------------------------

TEST_F(SorvelTest, GetReferenceInstanceGivesBothOrStopsAtTheReference) {
  // The four blocks share this scene, and the changes made to bare in the third stay in force for
  // the fourth, which uses a null handle and so does not meet them.
  Plain p(world);
  {
    TOVBaseUnknown_var input = p.shape1;
    TOVIPLMComponent_var reference, instance;
    EXPECT_EQ(SorvelBrowseServices::GetReferenceInstance(input, reference, instance), S_OK);
    EXPECT_EQ(ObjectOf(reference), p.shape);
    EXPECT_EQ(ObjectOf(instance), p.shape1);
  }
  {
    TOVBaseUnknown_var input = p.a;
    TOVIPLMComponent_var reference, instance = p.sentinel;
    // A is its own reference, so the first half succeeds; the S_FALSE is the answer GetInstance
    // gives for a reference.
    EXPECT_EQ(SorvelBrowseServices::GetReferenceInstance(input, reference, instance), S_FALSE);
    EXPECT_EQ(ObjectOf(reference), p.a);
    EXPECT_EQ(ObjectOf(instance), p.sentinel);
  }
  {
    // The reference cannot be found: its failure, and the instance is not tried.
    TOVBaseUnknown_var input = p.bare;
    TOVIPLMComponent_var reference = p.sentinel, instance = p.sentinel;
    // As a representation instance, bare would be its own instance if that lookup ran. The
    // sentinel still in the instance output therefore proves that the failed reference lookup
    // ended the call.
    world.Answer(p.bare, IID_TOVIPLMNavRepInstance);
    world.Fail("GetReferenceOfInstance", p.bare, Fault{E_FAIL, {}});
    EXPECT_EQ(SorvelBrowseServices::GetReferenceInstance(input, reference, instance), E_FAIL);
    EXPECT_EQ(ObjectOf(reference), p.sentinel);
    EXPECT_EQ(ObjectOf(instance), p.sentinel);
  }
  {
    TOVBaseUnknown_var none;
    TOVIPLMComponent_var reference = p.sentinel, instance = p.sentinel;
    EXPECT_EQ(SorvelBrowseServices::GetReferenceInstance(none, reference, instance), E_FAIL);
    EXPECT_EQ(ObjectOf(reference), p.sentinel);
    EXPECT_EQ(ObjectOf(instance), p.sentinel);
  }
}

// ---- GetFather ------------------------------------------------------------------------

class GetFatherTest : public ResolutionTest {};

// Follows the same steps as the tests above, with three outputs checked at once, so a row also
// pins down which of them stay empty.
TEST_P(GetFatherTest, FindsTheFather) {
  const Case& c = GetParam();
  c.tweak(world, plain);
  {
    TOVBaseUnknown_var input = Input();
    // Taken before the call, since it decides below whether an empty output should read as null or
    // as the sentinel.
    const bool nullInput = !input;
    TOVIPLMComponent_var fatherReference = plain.sentinel, fatherInstance = plain.sentinel;
    TOVBaseUnknown_var fatherOccurrence = plain.sentinel;
    EXPECT_EQ(SorvelBrowseServices::GetFather(input, fatherReference, fatherInstance, fatherOccurrence), c.result);
    // Outputs are reset first, so "nothing" reads as null, except for a null input,
    // which touches nothing.
    Object* kept = nullInput ? plain.sentinel : nullptr;
    // These three are looked up in the scene after the call, and a null among them is replaced by
    // kept in the comparisons below.
    Object* reference = c.first(plain);
    Object* instance = c.second(plain);
    Object* occurrence = c.third(plain);
    EXPECT_EQ(ObjectOf(fatherReference), reference ? reference : kept) << NameOf(fatherReference);
    EXPECT_EQ(ObjectOf(fatherInstance), instance ? instance : kept) << NameOf(fatherInstance);
    EXPECT_EQ(ObjectOf(fatherOccurrence), occurrence ? occurrence : kept) << NameOf(fatherOccurrence);
  }
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
}

// An instance knows its aggregating reference but no place in a tree, so B.1 gives A alone. Its
// occurrence at A.1, B.1 gives A, A.1 and the occurrence of A.1. One level up, the father is the
// root, which has no instance, so that output is null although the result is S_OK.
INSTANTIATE_TEST_SUITE_P(
    Resolution, GetFatherTest,
    ::testing::Values(
        Case{"InstanceGivesOnlyTheAggregatingReference", PICK(b1), NO_TWEAK, S_OK, PICK(a), Null, Null},
        Case{"RepInstanceGivesOnlyTheAggregatingReference", PICK(shape1), NO_TWEAK, S_OK, PICK(a), Null, Null},
        Case{"OccurrenceTwoLevelsDown", PICK(b1Occ), NO_TWEAK, S_OK, PICK(a), PICK(a1), PICK(a1Occ)},
        Case{"OccurrenceUnderTheRoot", PICK(a1Occ), NO_TWEAK, S_OK, PICK(top), Null, PICK(topOcc)},
        Case{"RootOccurrence", PICK(topOcc), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"Reference", PICK(a), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"RepReference", PICK(shape), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"NoNavigationInterface", PICK(bare), NO_TWEAK, S_OK, Null, Null, Null},
        Case{"BothReferenceAndRepReference", PICK(a),
             [](World& w, Plain& p) { w.Answer(p.a, IID_TOVIPLMNavRepReference); }, E_FAIL, Null, Null, Null},
        Case{"NullHandle", Null, NO_TWEAK, E_FAIL, Null, Null, Null},
        // The father occurrence's reference cannot be found: failure, with the father
        // occurrence set and the father reference and instance null.
        Case{"FatherOccurrenceWithoutReference", PICK(b1Occ),
             [](World& w, Plain& p) { w.Fail("GetReferenceOfOccurrence", p.a1Occ, Fault{E_FAIL, {}}); }, E_FAIL,
             Null, Null, PICK(a1Occ)},
        // The failed lookup gives no father, and is the answer.
        Case{"InstanceWhoseFatherFails", PICK(b1),
             [](World& w, Plain& p) { w.Fail("GetFatherReference", p.b1, Fault{E_INVALIDARG, {}}); }, E_INVALIDARG,
             Null, Null, Null},
        Case{"OccurrenceWhoseFatherFails", PICK(b1Occ),
             [](World& w, Plain& p) { w.Fail("GetFatherOccurrence", p.b1Occ, Fault{E_INVALIDARG, {}}); }, E_INVALIDARG,
             Null, Null, Null}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(SorvelTest, GetFatherAcceptsOneHandleAsInputAndFatherOccurrence) {
  Plain p(world);
  TOVBaseUnknown_var handle = p.b1Occ;
  TOVIPLMComponent_var fatherReference, fatherInstance;
  // The handle is both input and last output. As the outputs are reset first, GetFather must get
  // hold of the input before that reset, or it would lose the object it is asked about.
  EXPECT_EQ(SorvelBrowseServices::GetFather(handle, fatherReference, fatherInstance, handle), S_OK);
  // The handle has moved one level up, from the occurrence of B.1 to that of A.1, so a caller can
  // climb a tree with a single handle.
  EXPECT_EQ(ObjectOf(handle), p.a1Occ);
  EXPECT_EQ(ObjectOf(fatherReference), p.a);
  EXPECT_EQ(ObjectOf(fatherInstance), p.a1);
}

}  // namespace
}  // namespace sorvel_test
