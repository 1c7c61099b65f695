// Scale benchmarks: the status calls and the whole-structure walks on the three
// structure families of ScaleStructures.h, each at about 10k, 100k and 500k
// occurrences, every time as a ratio to a bare traversal of the same structure
// measured in the same process.
//
// The unit (counter `traversal_ms`): every occurrence of the window's tree visited once
// through ListChildOccurrences from the root occurrence (each child released), and
// every reference and instance asked its alias once; the best of a few runs, measured
// when the structure is built. Each call's counter `ratio` is its mean time over that.
//
// Names: BM_Scale/FAMILY/SIZE/CALL, e.g. BM_Scale/B/100k/FullDuplicate. A structure is
// built once per family and size and kept for every call of that size (the calls of a
// size are registered together); the store is reset before each measured call, outside
// the timing (manual time: only the library call is timed). Only A/10k and B/10k are
// registered unless the benchmark filter names "Scale" (scripts/bench-scale), so that
// a plain `sorvel_bench` stays short.
//
// Every call is checked once it has run: no reference left handed out, and the
// statuses it should have written are there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScaleStructures.h"
#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinWorld.h"

namespace {

using sorvel::kStatusDuplicate;
using sorvel::kStatusReuse;

using sorvel_bench::Family;
using standin::Object;
using Clock = std::chrono::steady_clock;

// The selector the standard-option pass is given; its rows are set like selector 1's.
constexpr short kStdSelector = 2;
constexpr const char* kStatus = "duplicationStatus";

struct Size {
  Family family;
  const char* tag;
  long occurrences;
};

const Size kSizes[] = {
    {Family::A, "10k", 10000},  {Family::A, "100k", 100000}, {Family::A, "500k", 500000},
    {Family::B, "10k", 10000},  {Family::B, "100k", 100000}, {Family::B, "500k", 500000},
    {Family::C, "20k", 20000},  {Family::C, "100k", 100000},
};

// The sizes a run without "Scale" in its filter has: about a minute on the literal
// library. Family C's smallest is left out: its bolt, one reference of 20,000
// instances, takes longer than that on its own.
bool InShortRun(const Size& size) { return size.family != Family::C && size.occurrences <= 10000; }

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double CurrentRssMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0));
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// A structure shown expanded in the current navigator window, with a desk session whose
// operation lists every reference and instance once under selectors 1 and kStdSelector,
// reuses standard parts, and marks each component isStandard 1 or 0.
class Scene {
 public:
  explicit Scene(const Size& size) : size(&size), frame(world) {
    const double rssBefore = CurrentRssMB();
    const Clock::time_point start = Clock::now();
    description = sorvel_bench::Describe(size.family, size.occurrences);
    built = sorvel_bench::Build(world, description);
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", built.root));
    for (std::size_t i = 0; i < built.references.size(); ++i)
      components.push_back({built.references[i], description.references[i].standard});
    for (std::size_t i = 0; i < built.instances.size(); ++i)
      components.push_back(
          {built.instances[i],
           description.references[static_cast<std::size_t>(description.instances[i].of)].standard});
    for (const Component& c : components) {
      rows.push_back({c.object, nullptr});
      isComponent_.insert(c.object);
    }
    OpenSession();
    buildSeconds = Seconds(start, Clock::now());
    structureMB = CurrentRssMB() - rssBefore;

    // The unit: the best of at least five traversals and a third of a second of them
    // (the first ones also warm the caches and the clock of the processor).
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < 5 || (Seconds(first, Clock::now()) < 0.3 && i < 10000); ++i) {
      const Clock::time_point t0 = Clock::now();
      visited = Traverse();
      const double t = Seconds(t0, Clock::now());
      if (i == 0 || t < traversalSeconds) traversalSeconds = t;
    }
  }

  Object* Top() const { return built.references.front(); }
  Object* Leaf() const { return built.instances[static_cast<std::size_t>(description.leafInstance)]; }
  Object* OrdinaryLeaf() const {
    return built.instances[static_cast<std::size_t>(description.ordinaryLeafInstance)];
  }
  Object* SubAssembly() const { return built.instances[static_cast<std::size_t>(description.subAssemblyInstance)]; }

  // A fresh desk session: nothing stored but the operation's settings.
  void ClearStore() {
    TOVPLMDeskSession::Destroy();
    OpenSession();
    world.ClearRecorded();
    baseline_.reset();
  }
  // Every reference and instance at `status`, nothing else stored. A fresh session the
  // first time; after that only what the library wrote since is put back, so that a
  // call of microseconds does not wait for a store of the whole structure each time.
  void StoreAll(short status) {
    world.ClearRecorded();
    if (baseline_ == status && UndoWrites()) return;
    ClearStore();
    for (const Component& c : components) standin::StoreAttribute(world, c.object, kStatus, status);
    baseline_ = status;
    writesSeen_ = standin::AttributeWrites(world).size();
  }

  short Stored(Object* object) {
    const std::optional<short> value = standin::StoredAttribute(world, object, kStatus);
    return value ? *value : -1;
  }

  // The first object whose reference count is not back at 0, or null.
  const Object* Unreleased() const {
    for (const auto& object : world.Objects())
      if (world.Refs(object.get()) != 0) return object.get();
    return nullptr;
  }

  struct Component {
    Object* object;
    bool standard;
  };

  const Size* const size;  // an entry of kSizes
  standin::World world;
  standin::Frame frame;
  sorvel_bench::StructureDescription description;
  sorvel_bench::BuiltStructure built;
  std::vector<Component> components;  // references, then instances
  std::vector<standin::OperationRow> rows;
  long visited = 0;  // occurrences the traversal saw
  double traversalSeconds = 0;
  double buildSeconds = 0;
  double structureMB = 0;

 private:
  // Puts back the baseline status on everything the library wrote since the last
  // preparation (-1, which reads as nothing stored, on anything that is no component).
  // False when it wrote another attribute: that takes a fresh session.
  bool UndoWrites() {
    const std::vector<standin::AttributeWrite>& writes = standin::AttributeWrites(world);
    for (std::size_t k = writesSeen_; k < writes.size(); ++k)
      if (writes[k].name != kStatus) return false;
    for (std::size_t k = writesSeen_; k < writes.size(); ++k)
      standin::StoreAttribute(world, writes[k].component, kStatus, isComponent_.count(writes[k].component) ? *baseline_ : -1);
    writesSeen_ = writes.size();
    return true;
  }

  std::optional<short> baseline_;  // the status StoreAll left on every component
  std::size_t writesSeen_ = 0;
  std::unordered_set<const Object*> isComponent_;

  void OpenSession() {
    standin::OpenDesk(world);
    standin::SetOperationRows(world, 1, rows);
    standin::SetOperationRows(world, kStdSelector, rows);
    standin::SetOperationAttribute(world, "reuseStandard", 1);
    for (const Component& c : components) standin::StoreAttribute(world, c.object, "isStandard", c.standard ? 1 : 0);
  }

  // Every occurrence once, through the platform's navigation, then every component's
  // alias once. Returns the occurrences visited.
  long Traverse() {
    long count = 0;
    std::vector<TOVIPLMNavOccurrence_var> pending;
    pending.emplace_back(built.root->Base());
    while (!pending.empty()) {
      TOVIPLMNavOccurrence_var occurrence = std::move(pending.back());
      pending.pop_back();
      ++count;
      TOVListPtrTOVIPLMNavOccurrence children;
      occurrence->ListChildOccurrences(children);
      for (int i = 1; i <= children.Size(); ++i) pending.push_back(TOVIPLMNavOccurrence_var::Adopt(children[i]));
    }
    for (const Component& c : components) {
      TOVIAlias_var alias = c.object->Base();
      TOVUnicodeString text = alias->GetAliasText();
      benchmark::DoNotOptimize(text);
    }
    return count;
  }
};

// One structure at a time: the stand-in allows one world, and a 500k one is worth
// keeping for every call of its size.
std::unique_ptr<Scene>& CachedScene() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

Scene& SceneFor(const Size& size) {
  std::unique_ptr<Scene>& scene = CachedScene();
  if (!scene || scene->size != &size) {
    scene.reset();
    scene = std::make_unique<Scene>(size);
  }
  return *scene;
}

// Times what a call brackets with Start and Stop; a call sets up its state before Start
// and releases what it was handed after Stop.
class Stopwatch {
 public:
  void Start() { start_ = Clock::now(); }
  void Stop() { seconds_ = Seconds(start_, Clock::now()); }
  double seconds() const { return seconds_; }

 private:
  Clock::time_point start_;
  double seconds_ = 0;
};

std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
  return text;
}

// What a measured call does once; returns the library's result. `check` (optional)
// looks at the store after the last iteration and names what is wrong, or gives "".
struct Call {
  const char* name;
  bool cheap;  // quick to run and to undo: many iterations at every size
  std::function<HRESULT(Scene&, Stopwatch&)> run;
  std::function<std::string(Scene&)> check;
};

HRESULT SetStatus(Stopwatch& watch, Object* component, short status) {
  TOVUnicodeString message;
  watch.Start();
  const HRESULT result = SorvelPropagationServices::SetDuplicationStatus(component, status, message);
  watch.Stop();
  return result;
}

std::string Expect(Scene& s, Object* object, short status) {
  const short stored = s.Stored(object);
  if (stored == status) return "";
  return object->DebugName() + " holds " + std::to_string(stored) + ", not " + std::to_string(status);
}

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

// A bulk pass on the structure at 1: the leaf instance (a standard part) is reused after it.
Call BulkPass(const char* name, HRESULT (*pass)()) {
  return {name, false,
          [pass](Scene& s, Stopwatch& w) {
            s.StoreAll(kStatusDuplicate);
            w.Start();
            const HRESULT result = pass();
            w.Stop();
            return result;
          },
          [](Scene& s) { return Expect(s, s.Leaf(), kStatusReuse); }};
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
      BulkPass("StdOptionReuse", [] { return SorvelPropagationServices::SetDuplicateStatusAfterStdOption(kStdSelector, kStatusReuse); }),
      BulkPass("AfterSimulate", [] { return SorvelPropagationServices::SetReuseStatusAfterSimulate(); }),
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

void RunCall(benchmark::State& state, const Size& size, const Call& call) {
  Scene& scene = SceneFor(size);
  if (scene.visited != scene.description.occurrences) {
    state.SkipWithError(("the traversal saw " + std::to_string(scene.visited) + " occurrences, the structure has " +
                         std::to_string(scene.description.occurrences))
                            .c_str());
    return;
  }
  double total = 0;
  long calls = 0;
  HRESULT failed = S_OK;
  for (auto _ : state) {
    Stopwatch watch;
    const long before = scene.world.CallCount();
    const HRESULT result = call.run(scene, watch);
    calls += scene.world.CallCount() - before;
    if (FAILED(result)) failed = result;
    state.SetIterationTime(watch.seconds());
    total += watch.seconds();
  }
  scene.world.ClearRecorded();

  state.counters["occurrences"] = static_cast<double>(scene.description.occurrences);
  state.counters["components"] = static_cast<double>(scene.components.size());
  state.counters["traversal_ms"] = scene.traversalSeconds * 1e3;
  state.counters["ratio"] = total / static_cast<double>(state.iterations()) / scene.traversalSeconds;
  // Platform calls per occurrence of the structure (the traversal makes about one).
  state.counters["calls_per_occurrence"] = static_cast<double>(calls) / static_cast<double>(state.iterations()) /
                                           static_cast<double>(scene.description.occurrences);
  state.counters["build_s"] = scene.buildSeconds;
  state.counters["structure_MB"] = scene.structureMB;
  state.counters["peak_MB"] = PeakRssMB();

  if (FAILED(failed)) {
    state.SkipWithError(("the call failed with " + Hex(failed)).c_str());
  } else if (const Object* leaked = scene.Unreleased()) {
    state.SkipWithError(("a reference to " + leaked->DebugName() + " was not released (count " +
                         std::to_string(scene.world.Refs(leaked)) + ")")
                            .c_str());
  } else if (call.check) {
    const std::string wrong = call.check(scene);
    if (!wrong.empty()) state.SkipWithError(("unexpected store after the call: " + wrong).c_str());
  }
}

void RegisterScaleBenchmarks(bool allSizes) {
  for (const Size& size : kSizes) {
    if (!allSizes && !InShortRun(size)) continue;
    const bool large = size.occurrences > 50000;
    for (const Call& call : Calls()) {
      const std::string name =
          std::string("BM_Scale/") + sorvel_bench::FamilyName(size.family) + "/" + size.tag + "/" + call.name;
      benchmark::internal::Benchmark* b =
          benchmark::RegisterBenchmark(name.c_str(), [&size, &call](benchmark::State& state) { RunCall(state, size, call); })
              ->UseManualTime()
              ->Unit(call.cheap ? benchmark::kMicrosecond : benchmark::kMillisecond);
      // The library decides the iterations (a call of seconds runs once), except for the
      // heavy calls at the large sizes: one iteration, since each resets a large store.
      if (large && !call.cheap) b->Iterations(1);
      else b->MinTime(0.2);
    }
  }
}

}  // namespace

// The benchmark program's entry point (in place of benchmark_main): the scale
// benchmarks are registered once the command line is read, since which sizes are
// registered depends on the filter.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterScaleBenchmarks(benchmark::GetBenchmarkFilter().find("Scale") != std::string::npos);
  benchmark::RunSpecifiedBenchmarks();
  // The cached world goes before the library's statics.
  CachedScene().reset();
  benchmark::Shutdown();
  return 0;
}
