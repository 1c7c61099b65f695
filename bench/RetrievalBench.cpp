// Whole-structure retrieval on a large assembly shown in a navigator window: every path
// of the occurrence tree is listed, so the cost grows with occurrences, not references.
// Measured on a tree already loaded, and on one collapsed below its root, which the
// retrieval loads node by node.
#include <benchmark/benchmark.h>

#include "BenchStructures.h"
#include "SorvelBrowseServices.h"
#include "StandinFrame.h"

namespace {

void Collapse(standin::World& world) {
  for (const auto& object : world.Objects())
    if (object->Kind() == standin::ObjectKind::Occurrence) world.SetExpanded(object.get(), false);
}

void RetrieveWholeStructure(benchmark::State& state, bool collapsed) {
  standin::World world;
  standin::Frame frame(world);
  sorvel_bench::Assembly a = sorvel_bench::BuildAssembly(world, static_cast<int>(state.range(0)), 6);
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", a.root));
  long listed = 0;
  for (auto _ : state) {
    if (collapsed) {
      state.PauseTiming();
      Collapse(world);
      state.ResumeTiming();
    }
    TOVListPtrTOVIPLMComponent references, instances, fathers;
    SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers);
    listed = references.Size();
    TOVReleaseAll(references);
    TOVReleaseAll(instances);
    TOVReleaseAll(fathers);
    world.ClearRecorded();
  }
  state.counters["listed"] = static_cast<double>(listed);
  state.SetItemsProcessed(state.iterations() * listed);
}

void BM_RetrieveWholeStructureLoaded(benchmark::State& state) { RetrieveWholeStructure(state, false); }
BENCHMARK(BM_RetrieveWholeStructureLoaded)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_RetrieveWholeStructureCollapsed(benchmark::State& state) { RetrieveWholeStructure(state, true); }
BENCHMARK(BM_RetrieveWholeStructureCollapsed)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
