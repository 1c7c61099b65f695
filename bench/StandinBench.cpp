// The stand-in's own costs per call, over every occurrence of a family B structure of
// 100k occurrences, in pre-order: an interface query, add-reference with release, a
// knowledge type test, a pointer lookup and a child listing. Each is timed beside the
// baseline, in the same iteration: a walk over the same objects that reads one field of
// each (what touching the objects costs). The counter `ratio` is the call's time over
// the baseline's, so that runs on different machines and loads compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ScaleStructures.h"
#include "StandinWorld.h"
#include "TOVTypeServices.h"

namespace {

using standin::Object;
using Clock = std::chrono::steady_clock;

struct StandinScene {
  standin::World world;
  std::vector<Object*> occurrences;              // pre-order
  std::vector<TOVIPLMComponent*> components;     // one reference each, released at the end
  std::vector<TOVIPLMNavOccurrence*> navigation;  // one reference each, released at the end
  std::vector<TOVIKtxObject_var> knowledge;
  TOVIType_var instanceType;

  StandinScene() {
    sorvel_bench::Build(world, sorvel_bench::Describe(sorvel_bench::Family::B, 100000));
    for (const auto& object : world.Objects())
      if (object->Kind() == standin::ObjectKind::Occurrence) occurrences.push_back(object.get());
    for (Object* occurrence : occurrences) {
      TOVIPLMComponent_var component = occurrence->Base();
      TOVIPLMNavOccurrence_var nav = occurrence->Base();
      components.push_back(component.Detach());
      navigation.push_back(nav.Detach());
      knowledge.emplace_back(occurrence->Base());
    }
    TOVKtxTypeProtectedServices::RetrieveKnowledgeType("PLMCoreInstance", instanceType);
  }
  ~StandinScene() {
    for (TOVIPLMComponent* c : components) c->Release();
    for (TOVIPLMNavOccurrence* n : navigation) n->Release();
  }
};

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Times `call` over every occurrence, and the baseline walk beside it, per iteration.
void Measure(benchmark::State& state, const std::function<long(StandinScene&, std::size_t)>& call) {
  StandinScene scene;
  const std::size_t count = scene.occurrences.size();
  double callSeconds = 0, baselineSeconds = 0;
  long sink = 0;
  for (auto _ : state) {
    const Clock::time_point base = Clock::now();
    for (std::size_t i = 0; i < count; ++i) sink += scene.occurrences[i]->Id();
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) sink += call(scene, i);
    const Clock::time_point end = Clock::now();
    baselineSeconds += Seconds(base, start);
    callSeconds += Seconds(start, end);
    state.SetIterationTime(Seconds(start, end));
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ratio"] = baselineSeconds > 0 ? callSeconds / baselineSeconds : 0;
  state.counters["ns_per_call"] = callSeconds * 1e9 / (static_cast<double>(count) * state.iterations());
  state.counters["baseline_ns"] = baselineSeconds * 1e9 / (static_cast<double>(count) * state.iterations());
}

void BM_Standin_QueryInterface(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    void* out = nullptr;
    const HRESULT result = s.components[i]->QueryInterface(IID_TOVIPLMNavOccurrence, &out);
    static_cast<TOVIPLMNavOccurrence*>(out)->Release();
    return static_cast<long>(result);
  });
}

void BM_Standin_QueryInterfaceRefused(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    void* out = nullptr;
    return static_cast<long>(s.components[i]->QueryInterface(IID_TOVIPLMNavReference, &out));
  });
}

void BM_Standin_AddRefRelease(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    s.components[i]->AddRef();
    return static_cast<long>(s.components[i]->Release());
  });
}

void BM_Standin_TypeTest(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    unsigned char supports = 0;
    TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(s.knowledge[i], s.instanceType, supports);
    return static_cast<long>(supports);
  });
}

void BM_Standin_RetrieveKnowledgeType(benchmark::State& state) {
  Measure(state, [](StandinScene&, std::size_t) {
    TOVIType_var type;
    return static_cast<long>(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("PLMCoreReference", type));
  });
}

void BM_Standin_ReferenceOfOccurrence(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    TOVIPLMNavReference* reference = nullptr;
    const HRESULT result = s.navigation[i]->GetReferenceOfOccurrence(reference);
    if (reference) reference->Release();
    return static_cast<long>(result);
  });
}

void BM_Standin_ChildOccurrences(benchmark::State& state) {
  Measure(state, [](StandinScene& s, std::size_t i) {
    TOVOwnedList<TOVIPLMNavOccurrence> children;
    s.navigation[i]->ListChildOccurrences(children);
    return static_cast<long>(children.Size());
  });
}

}  // namespace

BENCHMARK(BM_Standin_QueryInterface)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_QueryInterfaceRefused)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_AddRefRelease)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_TypeTest)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_RetrieveKnowledgeType)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_ReferenceOfOccurrence)->UseManualTime()->MinTime(0.2);
BENCHMARK(BM_Standin_ChildOccurrences)->UseManualTime()->MinTime(0.2);
