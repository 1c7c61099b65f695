// Runs one whole-structure retrieval of Bike > Study (a simulation category) > Run.1 and
// prints the expansions it asked the navigator for, one line each ("Expand
// mode,flags,node"), then its result, the rows it listed and the number of objects still
// holding references once the lists are released. The test that starts this program
// sets its environment first, so the flags show what the library read at load.
#include <cstdio>

#include "SorvelBrowseServices.h"
#include "StandinFrame.h"
#include "StandinTypes.h"
#include "StandinWorld.h"

namespace {

}  // namespace

int main() {
  standin::World world;
  standin::Frame frame(world);
  standin::Object* bike = world.Reference("Bike");
  standin::Object* category = world.Reference("Category");
  standin::Object* run = world.Reference("Run");
  standin::Object* study = world.Instance(category, bike, "Study");
  standin::SetKnowledgeTypes(world, study, {"SIMObjSimulationCategoryInstance"});
  world.Instance(run, category, "Run.1");
  standin::Object* bikeOcc = world.Root(bike);
  frame.SetNavDefaultFlags(0x3);
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", bikeOcc));

  HRESULT result;
  int rows;
  {
    TOVListPtrTOVIPLMComponent references, instances, fathers;
    result = SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers);
    rows = references.Size();
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
    TOVReleaseAll(fathers);
  }
  for (const standin::RecordedCall& call : world.Recorded("Expand")) std::printf("Expand %s\n", call.arguments.c_str());
  int held = 0;
  for (const auto& object : world.Objects())
    if (object->ExternalRefs() != 0) ++held;
  std::printf("result %d rows %d held %d\n", static_cast<int>(result), rows, held);
  return 0;
}
