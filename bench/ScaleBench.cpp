// Scale benchmarks: the status calls and the whole-structure walks on the three
// structure families of ScaleStructures.h, each at about 10k, 100k and 500k
// occurrences, every time as a ratio to the cheapest walk of the same structure
// measured in the same process (ScaleScene.h says what the unit and the second walk are).
//
// Names: BM_Scale/FAMILY/SIZE/CALL, e.g. BM_Scale/B/100k/FullDuplicate. Only A/10k and
// B/10k are registered unless the benchmark filter names "Scale" (scripts/bench-scale),
// so that a plain `sorvel_bench` stays short; the quadratic cases (QuadraticBench.cpp)
// only when it names "Quadratic".
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QuadraticBench.h"
#include "ScaleScene.h"
#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"

namespace {

using sorvel::kStatusDuplicate;
using sorvel::kStatusReuse;

using sorvel_bench::Call;
using sorvel_bench::Expect;
using sorvel_bench::Family;
using sorvel_bench::kStdSelector;
using sorvel_bench::Scene;
using sorvel_bench::SetStatus;
using sorvel_bench::Size;
using sorvel_bench::Stopwatch;
using standin::Object;

const Size kSizes[] = {
    {Family::A, "10k", 10000},  {Family::A, "100k", 100000}, {Family::A, "500k", 500000},
    {Family::B, "10k", 10000},  {Family::B, "100k", 100000}, {Family::B, "500k", 500000},
    {Family::C, "20k", 20000},  {Family::C, "100k", 100000},
};

// The sizes a run without "Scale" in its filter has: about a minute on the literal
// library. Family C's smallest is left out: its bolt, one reference of 20,000
// instances, takes longer than that on its own.
bool InShortRun(const Size& size) { return size.family != Family::C && size.size <= 10000; }

// One status change on the structure at 1; the target holds the status after it.
// Undoing a single change costs what the change wrote, so it runs as many times as a
// stable time needs, at every size.
Call SingleChange(const char* name, Object* (Scene::*target)() const, short status) {
  return {name, true,
          [target, status](Scene& s, Stopwatch& w) {
            s.StoreAll(kStatusDuplicate);
            return SetStatus(w, (s.*target)(), status);
          },
          [target, status](Scene& s) { return Expect(s, (s.*target)(), status); }};
}

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"FullDuplicate", false,
       [](Scene& s, Stopwatch& w) {
         s.ClearStore();
         return SetStatus(w, s.Top(), kStatusDuplicate);
       },
       // The state the other calls start from ("every component at 1") is what this
       // call leaves: checked here.
       [](Scene& s) {
         for (const Scene::Component& c : s.components)
           if (std::string wrong = Expect(s, c.object, kStatusDuplicate); !wrong.empty()) return wrong;
         return std::string();
       }},
      SingleChange("LeafDuplicate", &Scene::Leaf, kStatusDuplicate),
      SingleChange("LeafReuse", &Scene::Leaf, kStatusReuse),
      SingleChange("OrdinaryLeafDuplicate", &Scene::OrdinaryLeaf, kStatusDuplicate),
      SingleChange("OrdinaryLeafReuse", &Scene::OrdinaryLeaf, kStatusReuse),
      SingleChange("SubAssemblyReuse", &Scene::SubAssembly, kStatusReuse),
      {"IsAuthorized", true,
       [](Scene& s, Stopwatch& w) {
         short duplicate = 0, reuse = 0, exclude = 0;
         w.Start();
         const HRESULT result = SorvelPropagationServices::IsAuthorizedToSetStatus(s.Leaf(), duplicate, reuse, exclude);
         w.Stop();
         return result;
       },
       nullptr},
      sorvel_bench::BulkPass("StdOptionReuse",
                             [] { return SorvelPropagationServices::SetDuplicateStatusAfterStdOption(kStdSelector, kStatusReuse); }),
      sorvel_bench::BulkPass("AfterSimulate", [] { return SorvelPropagationServices::SetReuseStatusAfterSimulate(); }),
      {"RetrieveWholeStructure", false,
       [](Scene& s, Stopwatch& w) {
         s.world.ClearRecorded();
         TOVOwnedList<TOVIPLMComponent> references, instances, fathers;
         w.Start();
         const HRESULT result = SorvelBrowseServices::RetrieveWholeStructure(references, instances, fathers);
         w.Stop();
         return result;
       },
       nullptr},
      {"GetAllChildren", false,
       [](Scene& s, Stopwatch& w) {
         TOVBaseUnknown_var root = s.built.root->Base();
         TOVOwnedList<TOVIPLMComponent> references, instances, fathers;
         TOVListValTOVBaseUnknown_var children;
         w.Start();
         const HRESULT result = SorvelBrowseServices::GetAllChildren(root, references, instances, fathers, children);
         w.Stop();
         return result;
       },
       nullptr},
      {"GetItemsToShade", false,
       [](Scene&, Stopwatch& w) {
         TOVOwnedList<TOVBaseUnknown> items, repInstances;
         w.Start();
         const HRESULT result = SorvelBrowseServices::GetItemsToShade(items, repInstances);
         w.Stop();
         return result;
       },
       nullptr},
  };
  return calls;
}

void RegisterScaleBenchmarks(bool allSizes) {
  for (const Size& size : kSizes) {
    if (!allSizes && !InShortRun(size)) continue;
    for (const Call& call : Calls()) sorvel_bench::Register("BM_Scale", size, call, size.size > 50000);
  }
}

}  // namespace

// The benchmark program's entry point (in place of benchmark_main): the scale
// benchmarks and the quadratic cases are registered once the command line is read,
// since which are registered depends on the filter.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string filter = benchmark::GetBenchmarkFilter();
  RegisterScaleBenchmarks(filter.find("Scale") != std::string::npos);
  if (filter.find("Quadratic") != std::string::npos) sorvel_bench::RegisterQuadraticBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  // The cached world goes before the library's statics.
  sorvel_bench::ReleaseScene();
  benchmark::Shutdown();
  return 0;
}
