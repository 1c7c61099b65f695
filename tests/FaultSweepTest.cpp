// The central promise under failure: for each scenario, every counted platform call in
// turn is made to fail, and the scenario must still release every reference exactly
// once, close every unlocker and performance event, and not crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

// A bike with two wheels sharing a reference, a representation of each kind that
// matters, a folder, a simulation category, shown in a navigator window, with a desk.
struct Scene {
  explicit Scene(World& world) : frame(world) {
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    spoke = world.Reference("Spoke");
    docs = world.Reference("Docs");
    study = world.Reference("Study");
    run = world.Reference("Run");
    skin = world.RepReference("Skin");
    shape = world.RepReference("Shape");
    standin::SetKnowledgeTypes(world, docs, {"OSKFLD_FolderReference"});
    standin::SetKnowledgeTypes(world, study, {"SIMObjSimulationCategoryReference"});
    standin::SetKnowledgeTypes(world, skin, {"PLMCoreRepReference"});
    standin::SetFlag(world, skin, standin::TypeFlag::Mandatory);
    standin::SetFlag(world, shape, standin::TypeFlag::OnceInstanciable);
    front = world.Instance(wheel, bike, "Front");
    world.Instance(wheel, bike, "Rear");
    spoke1 = world.Instance(spoke, wheel, "Spoke.1");
    world.Instance(docs, bike, "Docs.1");
    world.Instance(study, bike, "Study.1");
    world.Instance(run, study, "Run.1");
    skin1 = world.RepInstance(skin, wheel, "Skin.1");
    standin::SetKnowledgeTypes(world, skin1, {"PLMCoreRepInstance"});
    world.RepInstance(shape, spoke, "Shape.1");
    bikeOcc = world.Root(bike);
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", bikeOcc));
    TOVListPtrTOVIPLMComponent attached;
    attached.Append(bike);
    attached.Append(front);
    attached.Append(skin1);
    standin::OpenDesk(world)->AttachData(attached);
    standin::StoreAttribute(world, bike, "isStandard", 1);
  }
  standin::Frame frame;
  Object *bike, *wheel, *spoke, *docs, *study, *run, *skin, *shape, *front, *spoke1, *skin1, *bikeOcc;
};

struct Scenario {
  const char* name;
  std::function<void(Scene&)> run;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"ResolveAndFather",
     [](Scene& s) {
       TOVBaseUnknown_var occurrence = s.bikeOcc->childOccurrences[0]->childOccurrences[0];
       TOVIPLMComponent_var reference, instance, fatherReference, fatherInstance;
       TOVBaseUnknown_var fatherOccurrence;
       SorvelBrowseServices::GetReferenceInstance(occurrence, reference, instance);
       SorvelBrowseServices::GetFather(occurrence, fatherReference, fatherInstance, fatherOccurrence);
     }},
    {"CopyRootsAndChildren",
     [](Scene& s) {
       TOVListPtrTOVIPLMComponent roots, references, instances, fathers;
       SorvelBrowseServices::GetCompSorvelRoots(roots);
       TOVReleaseAll(roots);
       TOVBaseUnknown_var top = s.bikeOcc;
       TOVListValTOVBaseUnknown_var children;
       SorvelBrowseServices::GetAllChildren(top, references, instances, fathers, children);
       TOVReleaseAll(references);
       TOVReleaseAll(instances);
       TOVReleaseAll(fathers);
       TOVBaseUnknown_var wheel = s.wheel;
       TOVListValTOVBaseUnknown_var direct;
       SorvelBrowseServices::GetChildren(wheel, references, instances, direct);
       TOVReleaseAll(references);
       TOVReleaseAll(instances);
     }},
    {"RetrieveAndShade",
     [](Scene&) {
       TOVListPtrTOVIPLMComponent references, instances, fathers;
       SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers);
       TOVReleaseAll(references);
       TOVReleaseAll(instances);
       TOVReleaseAll(fathers);
       TOVListPtrTOVBaseUnknown items, reps;
       SorvelBrowseServices::GetItemsToShade(items, reps);
       TOVReleaseAll(items);
       TOVReleaseAll(reps);
     }},
    {"SetStatuses",
     [](Scene& s) {
       TOVUnicodeString message;
       SorvelPropagationServices::SetDuplicationStatus(s.bike, 1, message);
       SorvelPropagationServices::SetDuplicationStatus(s.front, 2, message);
       SorvelPropagationServices::SetDuplicationStatus(s.skin1, 3, message);
       short d = 0, r = 0, e = 0;
       SorvelPropagationServices::IsAuthorizedToSetStatus(s.spoke1, d, r, e);
     }},
    {"BulkPasses",
     [](Scene&) {
       SorvelPropagationServices::SetDuplicateStatusAfterStdOption(1, 1);
       SorvelPropagationServices::SetReuseStatusAfterSimulate();
     }},
    {"DeskStart",
     [](Scene& s) {
       TOVListPtrTOVIPLMComponent components;
       components.Append(s.bike);
       SorvelBrowseServices::StartPLMDesk(components, 1);
     }},
};

class FaultSweepTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweepTest, EveryFailingCallStillReleasesEverything) {
  long calls = 0;
  {
    World world;
    Scene scene(world);
    const long before = world.CallCount();
    GetParam().run(scene);
    calls = world.CallCount() - before;
    ASSERT_TRUE(NoReferencesHeld(world));
  }
  ASSERT_GT(calls, 0);
  for (long k = 1; k <= calls; ++k) {
    World world;
    Scene scene(world);
    world.FailCall(k);
    GetParam().run(scene);
    ASSERT_TRUE(NoReferencesHeld(world)) << "with call " << k << " of " << calls << " failing";
    ASSERT_EQ(world.UnlockerDepth(), 0) << "with call " << k << " failing";
    ASSERT_EQ(world.OpenPerformanceEvents(), 0) << "with call " << k << " failing";
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultSweepTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
