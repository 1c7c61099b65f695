// Runs the post-simulation reuse pass twice on a small desk, after changing the
// environment as its arguments say ("set NAME VALUE", "unset NAME"): a change made after
// the library was loaded must not show. The library writes its own trace line to
// standard output; after each pass this program prints the pass's result and the calls
// it made that leave a record, and at the end the stored statuses and whether every
// reference was given back.
//
// The desk lists two rows: A.1, a standard component, then C.1, a validation check that
// the rules refuse to reuse. Without the trace the pass returns the refusal of its last
// row; with it, the result of the listing made after the trace.
#include <cstdio>
#include <optional>
#include <string>

#include "ProbeArguments.h"
#include "SorvelPropagationServices.h"
#include "StandinDesk.h"
#include "StandinTypes.h"
#include "StandinWorld.h"

namespace {

std::string Status(standin::World& world, standin::Object* component) {
  const std::optional<short> value = standin::StoredAttribute(world, component, "duplicationStatus");
  return value ? std::to_string(*value) : "unset";
}

}  // namespace

int main(int argc, char** argv) {
  ChangeEnvironmentAsArgumentsSay(argc, argv);

  standin::World world;
  standin::Object* top = world.Reference("Top");
  standin::Object* a1 = world.Instance(world.Reference("A"), top, "A.1");
  standin::Object* c1 = world.Instance(world.Reference("C"), top, "C.1");
  standin::SetTypes(world, c1, {"DMUValidationCheck"});
  world.Root(top);
  standin::OpenDesk(world);
  standin::StoreAttribute(world, top, "duplicationStatus", 1);
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  standin::SetOperationRows(world, 1, {{a1, nullptr}, {c1, nullptr}});

  for (int pass = 1; pass <= 2; ++pass) {
    world.ClearRecorded();
    const HRESULT result = SorvelPropagationServices::SetReuseStatusAfterSimulate();
    std::string calls;
    for (const standin::RecordedCall& call : world.Recorded()) {
      if (call.operation == "ListOperationComponents") calls += (calls.empty() ? "" : ",") + ("List" + call.arguments);
      if (call.operation == "BuildMessage") calls += (calls.empty() ? "" : ",") + std::string("Message");
    }
    std::printf("result=0x%08x calls=%s\n", static_cast<unsigned>(result), calls.c_str());
  }

  int held = 0;
  for (const auto& object : world.Objects()) held += object->ExternalRefs();
  std::printf("A.1=%s C.1=%s held=%d events=%d\n", Status(world, a1).c_str(), Status(world, c1).c_str(), held,
              world.OpenPerformanceEvents());
  return 0;
}
