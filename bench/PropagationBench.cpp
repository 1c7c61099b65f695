// Status changes on a large shared-part assembly shown in a navigator window. The
// propagation has no visited set: its cost grows with the paths of the expanded tree,
// and each step lists the instances and occurrences of the references it meets, so
// these measure how a change scales with the assembly (the argument is its depth; each
// level reference is used five times in the one above).
#include <benchmark/benchmark.h>

#include "BenchStructures.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "StandinFrame.h"

namespace {

constexpr int kBreadth = 5;

// An assembly in the current navigator window, with a desk whose store can be emptied
// between iterations.
struct Scene {
  explicit Scene(int depth) : assembly(sorvel_bench::BuildAssembly(world, depth, kBreadth)) {
    standin::Frame frame(world);
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", assembly.root));
    standin::OpenDesk(world);
  }
  // Every status written goes back to -1, which every read takes as nothing stored.
  void Reset() {
    for (const auto& object : world.Objects())
      if (standin::StoredAttribute(world, object.get(), "duplicationStatus"))
        standin::StoreAttribute(world, object.get(), "duplicationStatus", -1);
  }
  void Store(standin::Object* component, short value) {
    standin::StoreAttribute(world, component, "duplicationStatus", value);
  }

  standin::World world;
  sorvel_bench::Assembly assembly;
};

// Reuse on one use of the reference below the top, the top duplicated: the five uses of
// that reference keep 2, and every component below them becomes 4.
void BM_SetReuseBelowTheTop(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  standin::Object* instance = scene.assembly.root->childOccurrences.front()->instance;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Reset();
    scene.Store(scene.assembly.top, 1);
    state.ResumeTiming();
    TOVUnicodeString message;
    benchmark::DoNotOptimize(SorvelPropagationServices::SetDuplicationStatus(instance, sorvel::kStatusReuse, message));
  }
}
BENCHMARK(BM_SetReuseBelowTheTop)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// Duplicate on one use of the deepest reference: its fathers, up to the top, become 1.
void BM_SetDuplicateAtTheBottom(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  standin::Object* instance = scene.assembly.leafInstances.front();
  for (auto _ : state) {
    state.PauseTiming();
    scene.Reset();
    state.ResumeTiming();
    TOVUnicodeString message;
    benchmark::DoNotOptimize(SorvelPropagationServices::SetDuplicationStatus(instance, sorvel::kStatusDuplicate, message));
  }
}
BENCHMARK(BM_SetDuplicateAtTheBottom)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// Duplicate on the top: the propagation asks the rules about, and sets, every path of
// the expanded tree.
void BM_SetDuplicateOnTheTop(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    scene.Reset();
    state.ResumeTiming();
    TOVUnicodeString message;
    benchmark::DoNotOptimize(SorvelPropagationServices::SetDuplicationStatus(scene.assembly.top, sorvel::kStatusDuplicate, message));
  }
}
BENCHMARK(BM_SetDuplicateOnTheTop)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
