// Reference and instance resolution on a large assembly: each call costs a handful of
// queries, whatever the size of the structure.
#include <benchmark/benchmark.h>

#include "BenchStructures.h"
#include "SorvelBrowseServices.h"

namespace {

// Asks for the father of one bottom occurrence, the end of the last-child path from the root. The
// assembly is built before the loop, so its cost stays out of the timing.
void BM_GetFatherOfDeepOccurrence(benchmark::State& state) {
  standin::World world;
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 6);
  TOVBaseUnknown_var occurrence = a.deepOccurrence;
  for (auto _ : state) {
    // Declared inside the loop so each iteration starts with fresh handles; their destruction is
    // part of the measured time.
    TOVIPLMComponent_var fatherReference, fatherInstance;
    TOVBaseUnknown_var fatherOccurrence;
    SorvelBrowseServices::GetFather(occurrence, fatherReference, fatherInstance, fatherOccurrence);
    benchmark::DoNotOptimize(fatherReference.get());
  }
}
// With breadth 6, depth 3 gives 6^3 = 216 bottom occurrences and depth 6 gives 6^6 = 46656, so
// growth with size would show between the two.
BENCHMARK(BM_GetFatherOfDeepOccurrence)->Arg(3)->Arg(6);

// Starts from the same kind of bottom occurrence, but resolves its own reference and instance, not
// its father's.
void BM_GetReferenceInstance(benchmark::State& state) {
  standin::World world;
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 6);
  TOVBaseUnknown_var occurrence = a.deepOccurrence;
  for (auto _ : state) {
    TOVIPLMComponent_var reference, instance;
    SorvelBrowseServices::GetReferenceInstance(occurrence, reference, instance);
    benchmark::DoNotOptimize(instance.get());
  }
}
BENCHMARK(BM_GetReferenceInstance)->Arg(3)->Arg(6);

}  // namespace
