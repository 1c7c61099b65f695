// Items to shade (GetItemsToShade): the occurrences below the window roots in walk
// order, each followed by the representation instances and references under its
// reference; every representation instance beside them; one reference per entry.
#include <gtest/gtest.h>

#include <functional>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

// TOV lists count from 1, so the loop runs from 1 through Size(). Nulls and duplicates keep their
// place, which lets a test compare order and repetition exactly.
std::vector<Object*> ObjectsOf(const TOVListPtrTOVBaseUnknown& list) {
  std::vector<Object*> objects;
  for (int i = 1; i <= list.Size(); ++i) objects.push_back(ObjectOf(list[i]));
  return objects;
}

// Plain pointers for comparing by identity. They hold no references, so they stay usable for
// comparison after Collect has released the lists.
struct Shaded {
  std::vector<Object*> items, repInstances;
};

// Public, so that the case tables can set the scene up.
class ShadeTest : public SorvelTest {
 public:
  using SorvelTest::world;

  // Bike > Front, Rear (Wheel, drawn by WheelShape.1); Bike drawn by BikeShape.1 and by
  // Drawing.1, whose representation can be instantiated only once. Car, undrawn.
  ShadeTest() : frame(world) {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    car = world.Reference("Car");
    wheelShape = world.RepReference("WheelShape");
    bikeShape = world.RepReference("BikeShape");
    drawing = world.RepReference("Drawing");
    // The flag goes on the representation reference, not on Drawing.1, yet it decides whether
    // Drawing.1 appears among the items.
    standin::SetFlag(world, drawing, standin::TypeFlag::OnceInstanciable);
    // Front is created before Rear, and BikeItems expects their occurrences in that order.
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    wheelShape1 = world.RepInstance(wheelShape, wheel, "WheelShape.1");
    bikeShape1 = world.RepInstance(bikeShape, bike, "BikeShape.1");
    drawing1 = world.RepInstance(drawing, bike, "Drawing.1");
    bikeOcc = world.Root(bike);
    frontOcc = world.OccurrenceAt(bikeOcc, {front});
    rearOcc = world.OccurrenceAt(bikeOcc, {rear});
    carOcc = world.Root(car);
  }

  // GetItemsToShade takes no window argument and works from the current one, so Show has to run
  // before Collect.
  void Show(Object* root) { frame.MakeCurrent(frame.NavigatorWindow("Navigator", root)); }

  // Copies the object pointers out first and only then releases the lists, one reference per
  // entry. The check is an EXPECT because gtest's fatal ASSERT macros cannot be used in a function
  // that returns a value.
  Shaded Collect() {
    TOVListPtrTOVBaseUnknown items, repInstances;
    EXPECT_EQ(SorvelBrowseServices::GetItemsToShade(items, repInstances), S_OK);
    Shaded shaded{ObjectsOf(items), ObjectsOf(repInstances)};
    TOVReleaseAll(items);
    TOVReleaseAll(repInstances);
    return shaded;
  }

  // Child occurrences come before the parent's own representations: bikeOcc, then frontOcc and
  // rearOcc each with WheelShape.1 and WheelShape, and only then BikeShape.1, BikeShape and
  // Drawing. Wheel's pair appears twice because Wheel occurs twice.
  std::vector<Object*> BikeItems() const {
    return {bikeOcc, frontOcc, wheelShape1, wheelShape, rearOcc, wheelShape1, wheelShape, bikeShape1, bikeShape, drawing};
  }
  // Same walk order as the items. WheelShape.1 is entered once per wheel occurrence, without
  // removing duplicates, and Drawing.1 is kept here although the items omit it.
  std::vector<Object*> BikeRepInstances() const { return {wheelShape1, wheelShape1, bikeShape1, drawing1}; }

  standin::Frame frame;
  Object *bike, *wheel, *car, *wheelShape, *bikeShape, *drawing, *front, *rear;
  Object *wheelShape1, *bikeShape1, *drawing1, *bikeOcc, *frontOcc, *rearOcc, *carOcc;
};

TEST_F(ShadeTest, OccurrencesInWalkOrderEachFollowedByItsRepresentations) {
  Show(bikeOcc);
  Shaded shaded = Collect();
  // The once-instanciable Drawing.1 stands among the representation instances only; its
  // representation reference is still an item to shade.
  EXPECT_EQ(shaded.items, BikeItems());
  EXPECT_EQ(shaded.repInstances, BikeRepInstances());
  EXPECT_EQ(world.NavigationWithoutUnlocker(), 0);
  // Bike's walk is the first level and the walk of Front or Rear the second. The two wheels are
  // siblings, so their walks follow each other and the depth does not reach 3.
  EXPECT_EQ(world.MaxUnlockerDepth(), 2);  // each nested walk holds its own unlocker
}

TEST_F(ShadeTest, AppendsAfterTheCallersEntriesWithOneReferencePerEntry) {
  Show(bikeOcc);
  TOVListPtrTOVBaseUnknown items, repInstances;
  // The list entry for Car needs a reference of its own, because TOVReleaseAll below releases the
  // caller's entries together with the appended ones.
  World::Give(car);
  items.Append(car->Base());
  // A null already in the list must stay where it is, and the new entries must go after it.
  items.Append(nullptr);
  EXPECT_EQ(SorvelBrowseServices::GetItemsToShade(items, repInstances), S_OK);
  std::vector<Object*> expected{car, nullptr};
  const std::vector<Object*> bikeItems = BikeItems();
  expected.insert(expected.end(), bikeItems.begin(), bikeItems.end());
  EXPECT_EQ(ObjectsOf(items), expected);
  EXPECT_EQ(ObjectsOf(repInstances), BikeRepInstances());
  // WheelShape.1 stands twice in each list, so it holds four references.
  EXPECT_EQ(world.Refs(wheelShape1), 4);
  // WheelShape is entered in the items only, once per wheel, hence 2. Drawing.1 is in the
  // representation instances only, hence 1. The counts must be read before the lists are released.
  EXPECT_EQ(world.Refs(wheelShape), 2);
  EXPECT_EQ(world.Refs(drawing1), 1);
  EXPECT_EQ(world.Refs(bikeOcc), 1);
  TOVReleaseAll(items);
  TOVReleaseAll(repInstances);
}

// ---- What the window shows -----------------------------------------------------------

struct RootCase {
  // Also becomes the gtest case name, so it must be unique and contain only letters, digits or
  // underscores.
  const char* name;
  // Sets the current window through the fixture's public members, since a lambda in the table is
  // not a member of the fixture.
  std::function<void(ShadeTest&)> show;
  bool car, bike;  // whose trees are walked, Car first
};
// gtest finds this overload by argument type and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class ShadeRootTest : public ShadeTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(ShadeRootTest, EveryWindowRootThatIsAnOccurrenceIsWalked) {
  GetParam().show(*this);
  std::vector<Object*> items, repInstances;
  // Car has no children and no representations, so its whole tree is the single entry carOcc.
  if (GetParam().car) items.push_back(carOcc);
  if (GetParam().bike) {
    // This assignment discards the carOcc pushed above, so the next line puts it back at the front
    // when both trees are walked.
    items = BikeItems();
    if (GetParam().car) items.insert(items.begin(), carOcc);
    repInstances = BikeRepInstances();
  }
  Shaded shaded = Collect();
  EXPECT_EQ(shaded.items, items);
  EXPECT_EQ(shaded.repInstances, repInstances);
}

INSTANTIATE_TEST_SUITE_P(
    Shade, ShadeRootTest,
    ::testing::Values(
        RootCase{"NavigatorRoot", [](ShadeTest& t) { t.Show(t.bikeOcc); }, false, true},
        RootCase{"ComponentSetMembers", [](ShadeTest& t) { t.Show(t.world.ComponentSet("Set", {t.carOcc, t.bikeOcc})); },
                 true, true},
        // Without a navigator window, the layout window's editor roots.
        RootCase{"LayoutEditorRoots",
                 [](ShadeTest& t) {
                   t.frame.MakeCurrent(t.frame.LayoutWindow("Layout", t.frame.Editor("Doc", nullptr, {t.carOcc})));
                 },
                 true, false},
        RootCase{"RootThatIsNoOccurrence", [](ShadeTest& t) { t.Show(t.bike); }, false, false},
        RootCase{"NodeThatIsNoOccurrence",
                 [](ShadeTest& t) {
                   // The bike occurrence hangs below a node that is no occurrence. Both lists are
                   // expected empty, so the walk does not look for occurrences beneath such a
                   // node.
                   Object* node = t.frame.TreeNode("Group");
                   t.frame.AddTreeChild(node, t.bikeOcc);
                   t.Show(node);
                 },
                 false, false},
        RootCase{"EmptyTree", [](ShadeTest& t) { t.Show(nullptr); }, false, false},
        RootCase{"NoWindow", [](ShadeTest&) {}, false, false}),
    [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

// ---- One representation instance, every way it can answer -----------------------------

// Top, drawn by Shape.1 of Shape.
struct RepFixture {
  // Part has no representation, so partOcc adds only itself. In the plain case the items are
  // topOcc, partOcc, Shape.1, Shape.
  explicit RepFixture(World& w) {
    top = w.Reference("Top");
    part = w.Reference("Part");
    shape = w.RepReference("Shape");
    shape1 = w.RepInstance(shape, top, "Shape.1");
    part1 = w.Instance(part, top, "Part.1");
    topOcc = w.Root(top);
    partOcc = w.OccurrenceAt(topOcc, {part1});
  }
  Object *top, *part, *shape, *shape1, *part1, *topOcc, *partOcc;
};

struct RepCase {
  const char* name;
  // Runs before the window is shown and the items are collected, so the changed answers are in
  // force for the whole walk.
  std::function<void(World&, RepFixture&)> tweak;
  // The expected lists are functions because the objects exist only once each test has built its
  // own fixture, and some are created by the tweak.
  std::function<std::vector<Object*>(RepFixture&)> items;
  std::function<std::vector<Object*>(RepFixture&)> repInstances;
};
void PrintTo(const RepCase& c, std::ostream* os) { *os << c.name; }

class ShadeRepTest : public SorvelTest, public ::testing::WithParamInterface<RepCase> {
 protected:
  ShadeRepTest() : frame(world), fixture(world) {}
  standin::Frame frame;
  RepFixture fixture;
};

TEST_P(ShadeRepTest, TheRepresentationInstanceAndItsReference) {
  GetParam().tweak(world, fixture);
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", fixture.topOcc));
  TOVListPtrTOVBaseUnknown items, repInstances;
  // S_OK is expected in every case, including those where a tweak makes a call fail: a failure
  // shortens the lists but does not fail the whole call.
  EXPECT_EQ(SorvelBrowseServices::GetItemsToShade(items, repInstances), S_OK);
  EXPECT_EQ(ObjectsOf(items), GetParam().items(fixture));
  EXPECT_EQ(ObjectsOf(repInstances), GetParam().repInstances(fixture));
  TOVReleaseAll(items);
  TOVReleaseAll(repInstances);
}

// The arguments may name the lambda's parameter f. With no arguments the vector is empty and f
// would be unused, which the cast to void keeps from raising a warning.
#define OBJECTS(...) [](RepFixture& f) { (void)f; return std::vector<Object*>{__VA_ARGS__}; }
#define NO_TWEAK [](World&, RepFixture&) {}

// The two lists are filled independently: Shape.1 can be missing from the items and still be a
// representation instance, as in OnceInstanciable. It leaves both lists when it answers no
// interface at all.
INSTANTIATE_TEST_SUITE_P(
    Shade, ShadeRepTest,
    ::testing::Values(
        RepCase{"Plain", NO_TWEAK, OBJECTS(f.topOcc, f.partOcc, f.shape1, f.shape), OBJECTS(f.shape1)},
        RepCase{"OnceInstanciable",
                [](World& w, RepFixture& f) { standin::SetFlag(w, f.shape, standin::TypeFlag::OnceInstanciable); },
                OBJECTS(f.topOcc, f.partOcc, f.shape), OBJECTS(f.shape1)},
        // A failed test leaves the flag at 0: the instance is shaded.
        RepCase{"OnceInstanciableTestFails",
                [](World& w, RepFixture& f) {
                  // With the flag alone Shape.1 would drop out of the items, as in the case
                  // before. Setting it here shows that the failing test, not a missing flag, keeps
                  // Shape.1 in.
                  standin::SetFlag(w, f.shape, standin::TypeFlag::OnceInstanciable);
                  w.Fail("IsOnceInstanciable", f.shape1, Fault{E_FAIL, {}});
                },
                OBJECTS(f.topOcc, f.partOcc, f.shape1, f.shape), OBJECTS(f.shape1)},
        RepCase{"RepInstanceIsNoComponent",
                [](World& w, RepFixture& f) { w.Answer(f.shape1, IID_TOVIPLMComponent, false); },
                OBJECTS(f.topOcc, f.partOcc, f.shape), OBJECTS(f.shape1)},
        RepCase{"RepReferenceUnreachable",
                [](World& w, RepFixture& f) { w.Fail("GetReferenceOfInstance", f.shape1, Fault{E_FAIL, {}}); },
                OBJECTS(f.topOcc, f.partOcc, f.shape1), OBJECTS(f.shape1)},
        RepCase{"RepInstanceAnswersNothing",
                [](World& w, RepFixture& f) { w.Fail("QueryInterface", f.shape1, Fault{E_NOINTERFACE, {}}); },
                OBJECTS(f.topOcc, f.partOcc), OBJECTS()},
        // Null entries and entities that are no representation instances are skipped.
        RepCase{"OtherEntitiesSkipped",
                [](World& w, RepFixture& f) {
                  // The fault returns S_OK with a substituted list. Part.1 is passed over here,
                  // yet partOcc still appears because child occurrences are listed by a separate
                  // call.
                  w.Fail("ListChildEntities", f.top, Fault{S_OK, {nullptr, f.part1, f.shape1}});
                },
                OBJECTS(f.topOcc, f.partOcc, f.shape1, f.shape), OBJECTS(f.shape1)},
        // A representation reference shared by two instances is shaded twice.
        RepCase{"SharedRepReference",
                [](World& w, RepFixture& f) { w.RepInstance(f.shape, f.top, "Shape.2"); },
                [](RepFixture& f) {
                  // Shape.2 is created by the tweak and has no fixture member, so it is looked up
                  // as the newest instance of Shape.
                  Object* shape2 = f.shape->InstancesOf().back();
                  return std::vector<Object*>{f.topOcc, f.partOcc, f.shape1, f.shape, shape2, f.shape};
                },
                [](RepFixture& f) { return std::vector<Object*>{f.shape1, f.shape->InstancesOf().back()}; }},
        // An occurrence without a reference contributes itself and its children only.
        RepCase{"OccurrenceWithoutReference",
                [](World& w, RepFixture& f) { w.Fail("GetReferenceOfOccurrence", f.topOcc, Fault{E_FAIL, {}}); },
                OBJECTS(f.topOcc, f.partOcc), OBJECTS()},
        RepCase{"NoChildOccurrences",
                [](World& w, RepFixture& f) { w.Fail("ListChildOccurrences", f.topOcc, Fault{E_FAIL, {}}); },
                OBJECTS(f.topOcc, f.shape1, f.shape), OBJECTS(f.shape1)}),
    [](const ::testing::TestParamInfo<RepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
