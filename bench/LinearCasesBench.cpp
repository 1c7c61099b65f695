// Three status cases that once grew with the square of their size, each at three sizes,
// each timed against a minimal walk of the same structure in the same process (pre-order
// through ListChildOccurrences, one reused list, no alias): the counter `ratio` is the
// call's time over the walk's, and it holds flat when the call grows as the walk does;
// `calls_per_component` counts the platform calls the call made per component.
//
//   AllowedEach: the allowed statuses of every reference and instance in one call
//     (IsAuthorizedToSetStatusOfEach), on one bolt used 10 times in each sub-assembly;
//     AllowedOneByOne asks IsAuthorizedToSetStatus for each, for comparison (quadratic);
//   ReusedInPlaceBolt: after the top is duplicated, reuse in place set on the bolt's
//     reference, which forwards to every instance (each flips from 4 to 2);
//   SharedMandatoryRep: after the top is duplicated, reuse set on one part whose
//     mandatory representation is shared by every part (the father pass under reuse).
//
// Run: sorvel_bench --benchmark_filter=LinearCases
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"
#include "StandinWorld.h"

namespace {

using Clock = std::chrono::steady_clock;
using standin::Object;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// A top with `assemblies` sub-assemblies; each uses the bolt `boltsEach` times and, when
// `withRepresentation`, one part of its own whose representation instance is of one
// mandatory representation shared by every part.
class Scene {
 public:
  Scene(int assemblies, int boltsEach, bool withRepresentation) : frame(world) {
    top = world.Reference("Top");
    bolt = world.Reference("Bolt");
    components = {top, bolt};
    Object* representation = nullptr;
    if (withRepresentation) {
      representation = world.RepReference("Rep");
      standin::SetKnowledgeTypes(world, representation, {"PLMCoreRepReference"});
      standin::SetFlag(world, representation, standin::TypeFlag::Mandatory);
      components.push_back(representation);
    }
    for (int a = 0; a < assemblies; ++a) {
      const std::string name = "Asm" + std::to_string(a);
      Object* assembly = world.Reference(name);
      components.push_back(assembly);
      components.push_back(world.Instance(assembly, top, name + ".1"));
      for (int b = 0; b < boltsEach; ++b)
        components.push_back(world.Instance(bolt, assembly, "Bolt." + std::to_string(a) + "." + std::to_string(b)));
      if (withRepresentation) {
        Object* part = world.Reference("Part" + std::to_string(a));
        components.push_back(part);
        Object* partInstance = world.Instance(part, assembly, "Part" + std::to_string(a) + ".1");
        components.push_back(partInstance);
        parts.push_back(partInstance);
        Object* repInstance = world.RepInstance(representation, part, "Rep." + std::to_string(a));
        standin::SetKnowledgeTypes(world, repInstance, {"PLMCoreRepInstance"});
        components.push_back(repInstance);
      }
    }
    root = world.Root(top);
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", root));
    standin::OpenDesk(world);
  }

  // Every component at `status`, as a full duplicate of the top leaves it.
  void StoreAll(short status) {
    for (Object* c : components) standin::StoreAttribute(world, c, "duplicationStatus", status);
  }

  // The minimal walk, in seconds: the best of five.
  double Walk() {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const Clock::time_point start = Clock::now();
      TOVIPLMNavOccurrence_var first = root->Base();
      std::vector<TOVIPLMNavOccurrence*> stack;
      first->AddRef();
      stack.push_back(first.get());
      TOVListPtrTOVIPLMNavOccurrence children;
      std::size_t visited = 0;
      while (!stack.empty()) {
        TOVIPLMNavOccurrence* at = stack.back();
        stack.pop_back();
        ++visited;
        children.RemoveAll();
        at->ListChildOccurrences(children);
        for (int i = children.Size(); i >= 1; --i)
          if (children[i]) stack.push_back(children[i]);
        at->Release();
      }
      benchmark::DoNotOptimize(visited);
      best = std::min(best, Seconds(start, Clock::now()));
    }
    return best;
  }

  standin::World world;
  standin::Frame frame;
  Object* top = nullptr;
  Object* bolt = nullptr;
  Object* root = nullptr;
  std::vector<Object*> components;
  std::vector<Object*> parts;
};

void Report(benchmark::State& state, Scene& scene, double callSeconds, int calls, long platformCalls) {
  state.counters["calls_per_component"] = static_cast<double>(platformCalls) / calls / scene.components.size();
  const double walk = scene.Walk();
  const double call = callSeconds / calls;
  state.counters["walk_ms"] = walk * 1e3;
  state.counters["call_ms"] = call * 1e3;
  state.counters["ratio"] = call / walk;
  state.counters["components"] = static_cast<double>(scene.components.size());
}

// Times `call` in every iteration, after `prepare` (not timed), with the platform calls it
// makes, and reports them; `call` answers whether it did what the case is for.
template <class Prepare, class Call>
void Measure(benchmark::State& state, Scene& scene, Prepare prepare, Call call) {
  double seconds = 0;
  int calls = 0;
  long platformCalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const long before = scene.world.CallCount();
    const Clock::time_point start = Clock::now();
    const bool done = call();
    seconds += Seconds(start, Clock::now());
    platformCalls += scene.world.CallCount() - before;
    ++calls;
    if (!done) state.SkipWithError("the change was not made");
  }
  Report(state, scene, seconds, calls, platformCalls);
}

void AllowedEach(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 10, false);
  TOVListPtrTOVIPLMComponent list;
  std::vector<TOVIPLMComponent_var> held;
  for (Object* c : scene.components) {
    held.emplace_back(c->Base());
    list.Append(held.back().get());
  }
  const std::size_t n = held.size();
  std::vector<short> duplicate(n), reuse(n), exclude(n);
  std::vector<HRESULT> results(n);
  Measure(state, scene, [] {}, [&] {
    SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(list, duplicate.data(), reuse.data(), exclude.data(),
                                                             results.data());
    return true;
  });
}

// The same answers asked one component at a time, as a caller without the list call
// does: every call lists the bolt's occurrences again (the case the list call is for).
void AllowedOneByOne(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 10, false);
  std::vector<TOVIPLMComponent_var> held;
  for (Object* c : scene.components) held.emplace_back(c->Base());
  Measure(state, scene, [] {}, [&] {
    for (const TOVIPLMComponent_var& component : held) {
      short duplicate = 0, reuse = 0, exclude = 0;
      benchmark::DoNotOptimize(
          SorvelPropagationServices::IsAuthorizedToSetStatus(component, duplicate, reuse, exclude));
    }
    return true;
  });
}

void ReusedInPlaceBolt(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 1, false);
  TOVIPLMComponent_var bolt(scene.bolt->Base());
  Measure(state, scene, [&] { scene.StoreAll(sorvel::kStatusDuplicate); }, [&] {
    TOVUnicodeString message;
    return SorvelPropagationServices::SetDuplicationStatus(bolt, sorvel::kStatusReusedInPlace, message) == S_OK;
  });
}

void SharedMandatoryRep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 1, true);
  TOVIPLMComponent_var part(scene.parts.front()->Base());
  Measure(state, scene, [&] { scene.StoreAll(sorvel::kStatusDuplicate); }, [&] {
    TOVUnicodeString message;
    return SorvelPropagationServices::SetDuplicationStatus(part, sorvel::kStatusReuse, message) == S_OK;
  });
}

BENCHMARK(AllowedEach)->Name("LinearCases/AllowedEach")->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AllowedOneByOne)->Name("LinearCases/AllowedOneByOne")->Arg(250)->Arg(500)->Arg(1000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReusedInPlaceBolt)->Name("LinearCases/ReusedInPlaceBolt")->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SharedMandatoryRep)->Name("LinearCases/SharedMandatoryRep")->Arg(1000)->Arg(2000)->Arg(4000)
    ->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
