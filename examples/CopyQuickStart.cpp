// A first use of Sorvel, on the platform stand-in that this repository builds it
// against: a bike whose two wheels share one reference, and a simulation load, shown in
// the client's navigator; a copy desk started on it; the whole structure listed; then
// statuses set, with a change held back by a father and a status the rules refuse.
//
// Every pointer the library hands out carries one reference that the caller releases:
// here every list is a TOVOwnedList and every pointer a handle, so everything is
// released on every path. The program ends by checking that nothing is still held.
#include <cstdio>

#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinFrame.h"
#include "StandinTypes.h"
#include "StandinWorld.h"

namespace {

const char* Outcome(HRESULT result) {
  if (result == S_OK) return "set";
  if (result == sorvel::kStatusHeldBack) return "held back";
  if (result == sorvel::kStatusRefused) return "refused";
  return "failed";
}

// SetDuplicationStatus, with what it answered.
void Set(const char* what, standin::Object* component, short status) {
  TOVUnicodeString message;
  const HRESULT result = SorvelPropagationServices::SetDuplicationStatus(component, status, message);
  std::printf("%-32s %s", what, Outcome(result));
  if (!message.IsEmpty()) std::printf(": %s", message.str().c_str());
  std::printf("\n");
}

}  // namespace

int main() {
  standin::World world;
  standin::Frame frame(world);

  // The structure: references, and instances of them in the references that use them.
  standin::Object* bike = world.Reference("Bike");
  standin::Object* wheel = world.Reference("Wheel");
  standin::Object* load = world.Reference("Braking load");
  standin::Object* front = world.Instance(wheel, bike, "Front wheel");
  world.Instance(wheel, bike, "Rear wheel");
  standin::Object* brakingLoad = world.Instance(load, bike, "Braking load.1");
  standin::SetKnowledgeTypes(world, brakingLoad, {"SIMObjSimulationObjectGeneric"});

  // What the client shows: a navigator window on the bike's root occurrence.
  TOVLumoFrmWindow* structureWindow = frame.NavigatorWindow("Navigator", world.Root(bike));
  frame.MakeCurrent(structureWindow);

  // The copy starts on the copy roots of what the client shows.
  {
    TOVOwnedList<TOVIPLMComponent> roots;
    SorvelBrowseServices::GetCompSorvelRoots(roots);
    const HRESULT started = SorvelBrowseServices::StartPLMDesk(roots, 0);
    std::printf("desk started on %d root(s): 0x%08x\n", roots.Size(), static_cast<unsigned>(started));
  }
  // Starting the desk opens the desk's own root in a window of its own, which becomes
  // the current window. The copy works on the structure it was started from: bring that
  // window back to the front, or the retrieval below lists the desk's folders (nothing
  // to copy) instead of the bike.
  frame.MakeCurrent(structureWindow);

  {
    TOVOwnedList<TOVIPLMComponent> references, instances, fathers;
    const HRESULT retrieved = SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers);
    std::printf("whole structure: %d element(s): 0x%08x\n", references.Size(), static_cast<unsigned>(retrieved));
  }

  // Reuse on a wheel is held back while its father, the bike, is not duplicated (the
  // message names the father once for each occurrence of the wheel's reference, so
  // twice); once the bike is, it goes through. A simulation object may not be reused:
  // the message is the catalog's text.
  Set("reuse the front wheel", front, sorvel::kStatusReuse);
  Set("duplicate the bike", bike, sorvel::kStatusDuplicate);
  Set("reuse the front wheel", front, sorvel::kStatusReuse);
  Set("reuse the braking load", brakingLoad, sorvel::kStatusReuse);

  for (const auto& object : world.Objects())
    if (world.Refs(object.get()) != 0) {
      std::printf("still held: %s\n", object->DebugName().c_str());
      return 1;
    }
  std::printf("every reference released\n");
  return 0;
}
