// Browsing on a large shared-part assembly shown in a navigator window: listing the
// instances and occurrences of a reference costs in proportion to the answer.
#include <benchmark/benchmark.h>

#include "BenchStructures.h"
#include "SorvelBrowseServices.h"
#include "StandinFrame.h"

namespace {

// Occurrences of the reference one level below the top (breadth of them), in an
// assembly whose size grows with the argument: the cost stays flat.
void BM_GetOccurencesOfReference(benchmark::State& state) {
  standin::World world;
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 5);
  standin::Frame frame(world);
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", a.root));
  TOVBaseUnknown_var reference = a.levels[1];
  for (auto _ : state) {
    TOVListPtrTOVIPLMNavOccurrence occurrences;
    SorvelBrowseServices::GetOccurencesOfReference(reference, occurrences);
    benchmark::DoNotOptimize(occurrences.Size());
    TOVReleaseAll(occurrences);
  }
}
BENCHMARK(BM_GetOccurencesOfReference)->Arg(2)->Arg(4)->Arg(6);

void BM_GetInstancesOfReference(benchmark::State& state) {
  standin::World world;
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 5);
  TOVBaseUnknown_var instance = a.leafInstances.front();
  for (auto _ : state) {
    TOVListPtrTOVIPLMComponent instances;
    SorvelBrowseServices::GetInstancesOfReference(instance, instances);
    benchmark::DoNotOptimize(instances.Size());
    TOVReleaseAll(instances);
  }
}
BENCHMARK(BM_GetInstancesOfReference)->Arg(2)->Arg(4)->Arg(6);

void BM_GetChildrenOfSharedReference(benchmark::State& state) {
  standin::World world;
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 5);
  TOVBaseUnknown_var reference = a.levels[1];
  for (auto _ : state) {
    TOVListPtrTOVIPLMComponent references, instances;
    TOVListValTOVBaseUnknown_var children;
    SorvelBrowseServices::GetChildren(reference, references, instances, children);
    benchmark::DoNotOptimize(children.Size());
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
  }
}
BENCHMARK(BM_GetChildrenOfSharedReference)->Arg(2)->Arg(4)->Arg(6);

}  // namespace
