/*
 * Builds a described structure in a simulated platform world, measures two reference walks over
 * it, and runs library calls against it as timed benchmarks. A registered benchmark asks for the
 * cached scene, which is rebuilt only when a different size entry comes up. Each iteration then
 * lets the call prepare its own state and bracket the library call with a stopwatch. The scene's
 * recorded baseline status links one iteration to the next: it decides whether the store can be
 * patched back or needs a new session. Checks of references and stored statuses come after the
 * iterations, outside the measured time.
 */
#include "ScaleScene.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"

namespace sorvel_bench {

using standin::Object;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kStatus = "duplicationStatus";

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The cast to unsigned makes a negative failure code print as its eight hex digits; with the
// prefix and the terminator that takes 11 of the 16 characters.
std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
  return text;
}

}  // namespace

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports this figure in kilobytes. It is the high-water mark of the whole process, so it
  // also covers structures built and freed earlier in the run.
  return usage.ru_maxrss / 1024.0;
}

double CurrentRssMB() {
  std::ifstream statm("/proc/self/statm");
  // Both counts are in pages and stay 0 when the file cannot be opened, which makes the result 0.
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0));
}

// Keeps the address of the size entry, not a copy, so the entry must outlive the scene; SceneFor
// compares that address to recognise the scene.
Scene::Scene(const Size& size) : size(&size), frame(world) {
  const double rssBefore = CurrentRssMB();
  const Clock::time_point start = Clock::now();
  description = Describe(size.family, size.size);
  built = Build(world, description);
  // Representation instances show in the navigator under their father's occurrences.
  for (std::size_t i = 0; i < built.instances.size(); ++i) {
    // Build appends one object per described instance, in order, so the same index serves both
    // lists.
    const StructureDescription::Use& use = description.instances[i];
    if (description.references[static_cast<std::size_t>(use.of)].representation)
      for (Object* occurrence : built.references[static_cast<std::size_t>(use.in)]->occurrences)
        frame.AddTreeChild(occurrence, built.instances[i]);
  }
  Object* shown = built.roots.size() == 1 ? built.root : world.ComponentSet("Roots", built.roots);
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", shown));
  for (std::size_t i = 0; i < built.references.size(); ++i)
    components.push_back({built.references[i], description.references[i].standard});
  for (std::size_t i = 0; i < built.instances.size(); ++i)
    components.push_back(
        {built.instances[i], description.references[static_cast<std::size_t>(description.instances[i].of)].standard});
  // The rows and the component set must be complete before OpenSession, which hands the rows to
  // the operation, and before UndoWrites, which looks components up in the set.
  for (const Component& c : components) {
    rows.push_back({c.object, nullptr});
    isComponent_.insert(c.object);
  }
  OpenSession();
  buildSeconds = Seconds(start, Clock::now());
  structureMB = CurrentRssMB() - rssBefore;

  // The two walks in turns, the best of at least five of each and a third of a second
  // of them (the first ones also warm the caches and the clock of the processor).
  const Clock::time_point first = Clock::now();
  // A pair of walks taking 10 ms runs about 30 times and one taking 200 ms runs 5 times; below
  // about 30 microseconds a pair, the cap of 10000 ends the loop first.
  for (int i = 0; i < 5 || (Seconds(first, Clock::now()) < 0.3 && i < 10000); ++i) {
    Clock::time_point t0 = Clock::now();
    visited = Walk();
    const double walk = Seconds(t0, Clock::now());
    // The first round is taken unconditionally because the field starts at 0, which no measured
    // time would undercut.
    if (i == 0 || walk < traversalSeconds) traversalSeconds = walk;
    t0 = Clock::now();
    aliasWalkVisited = AliasWalk();
    const double aliasWalk = Seconds(t0, Clock::now());
    if (i == 0 || aliasWalk < aliasWalkSeconds) aliasWalkSeconds = aliasWalk;
  }
}

// A negative index stands for an instance the description does not have and gives null.
Object* Scene::Instance(int index) const {
  return index < 0 ? nullptr : built.instances[static_cast<std::size_t>(index)];
}

void Scene::ClearStore() {
  TOVPLMDeskSession::Destroy();
  OpenSession();
  world.ClearRecorded();
  // Without a baseline the next StoreAll cannot take its short path and stores the status on the
  // components again.
  baseline_.reset();
}

void Scene::StoreAll(short status) {
  world.ClearRecorded();
  // An empty baseline compares unequal to any status, so UndoWrites runs only when there is a
  // baseline to put back. When it returns false, control falls through to the full reset below.
  if (baseline_ == status && UndoWrites()) return;
  ClearStore();
  for (const Component& c : components) standin::StoreAttribute(world, c.object, kStatus, status);
  baseline_ = status;
  // Remembers how long the write log is after the stores above, so that UndoWrites starts at the
  // first entry added later.
  writesSeen_ = standin::AttributeWrites(world).size();
}

short Scene::Stored(Object* object) {
  const std::optional<short> value = standin::StoredAttribute(world, object, kStatus);
  return value ? *value : -1;
}

const Object* Scene::Unreleased() const {
  for (const auto& object : world.Objects())
    if (world.Refs(object.get()) != 0) return object.get();
  return nullptr;
}

// Puts back the baseline status on everything the library wrote since the last
// preparation (-1, which reads as nothing stored, on anything that is no component).
// False when it wrote another attribute: that takes a fresh session.
bool Scene::UndoWrites() {
  const std::vector<standin::AttributeWrite>& writes = standin::AttributeWrites(world);
  // The whole range is checked before anything is changed, so a false return leaves the store as
  // it was.
  for (std::size_t k = writesSeen_; k < writes.size(); ++k)
    if (writes[k].name != kStatus) return false;
  // With a baseline of 1, a component the library set to 3 goes back to 1, while an object outside
  // the component set gets -1. A component written twice is simply put back twice.
  for (std::size_t k = writesSeen_; k < writes.size(); ++k)
    standin::StoreAttribute(world, writes[k].component, kStatus, isComponent_.count(writes[k].component) ? *baseline_ : -1);
  writesSeen_ = writes.size();
  return true;
}

// Needs rows and components filled in. ClearStore calls it again after destroying the session, so
// whatever a measured call relies on in the operation has to be set here.
void Scene::OpenSession() {
  standin::OpenDesk(world);
  standin::SetOperationRows(world, 1, rows);
  standin::SetOperationRows(world, kStdSelector, rows);
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  for (const Component& c : components) standin::StoreAttribute(world, c.object, "isStandard", c.standard ? 1 : 0);
}

// The unit: every occurrence once, in pre-order (the order the platform lays them out),
// each listing into the one reused list, each occurrence released once listed. Returns
// the occurrences visited.
long Scene::Walk() {
  long count = 0;
  for (Object* root : built.roots) {
    TOVIPLMNavOccurrence_var first = root->Base();
    // Detach passes the handle's reference to the stack, so the handle does not release it and the
    // loop below must.
    pending_.push_back(first.Detach());
    while (!pending_.empty()) {
      TOVIPLMNavOccurrence* occurrence = pending_.back();
      pending_.pop_back();
      if (!occurrence) continue;
      ++count;
      occurrence->ListChildOccurrences(children_);
      occurrence->Release();
      // The list counts from 1 and the stack pops from its end: children a, b, c are pushed as c,
      // b, a, so a is visited next, with its whole subtree before b.
      for (int i = children_.Size(); i >= 1; --i) pending_.push_back(children_[i]);
      // The references now belong to the stack entries, so the list is emptied without releasing
      // them here.
      children_.RemoveAll();
    }
  }
  return count;
}

// The former unit: the occurrences popped in reverse of their layout, a list made per
// occurrence, then every component's alias once. Returns the occurrences visited.
long Scene::AliasWalk() {
  long count = 0;
  std::vector<TOVIPLMNavOccurrence_var> pending;
  for (Object* root : built.roots) pending.emplace_back(root->Base());
  while (!pending.empty()) {
    TOVIPLMNavOccurrence_var occurrence = std::move(pending.back());
    pending.pop_back();
    ++count;
    TOVListPtrTOVIPLMNavOccurrence children;
    occurrence->ListChildOccurrences(children);
    // Adopt takes over the reference the list carried, and the handle releases it when it goes out
    // of scope. Pushing forwards makes the last child come out first.
    for (int i = 1; i <= children.Size(); ++i) pending.push_back(TOVIPLMNavOccurrence_var::Adopt(children[i]));
  }
  for (const Component& c : components) {
    TOVIAlias_var alias = c.object->Base();
    TOVUnicodeString text = alias->GetAliasText();
    // Keeps the compiler from dropping the alias text as unused.
    benchmark::DoNotOptimize(text);
  }
  return count;
}

namespace {

std::unique_ptr<Scene>& CachedScene() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

// With SORVEL_BENCH_CALLS set: one more run of `call`, untimed, with the platform calls
// traced, and its calls per occurrence by operation on standard error, most first.
void PrintCallsByOperation(const Size& size, Scene& scene, const Call& call) {
  Stopwatch watch;
  scene.world.TraceCalls(true);
  // The result and the stopwatch are ignored; this run only fills the trace.
  call.run(scene, watch);
  std::map<std::string, long> byOperation;
  for (const std::string& operation : scene.world.CallTrace()) ++byOperation[operation];
  scene.world.TraceCalls(false);
  scene.world.ClearRecorded();
  std::vector<std::pair<long, std::string>> sorted;
  for (const auto& [operation, count] : byOperation) sorted.emplace_back(count, operation);
  // Sorting through reverse iterators puts the highest count first, and equal counts in reverse
  // order of name.
  std::sort(sorted.rbegin(), sorted.rend());
  const double occurrences = static_cast<double>(scene.description.occurrences);
  std::fprintf(stderr, "%s/%s/%s: platform calls per occurrence by operation\n", FamilyName(size.family), size.tag,
               call.name);
  for (const auto& [count, operation] : sorted)
    std::fprintf(stderr, "  %8.3f  %s\n", static_cast<double>(count) / occurrences, operation.c_str());
}

// Runs `call` as often as the benchmark library asks on the structure of `size`, then
// checks what it left.
void RunCall(benchmark::State& state, const Size& size, const Call& call) {
  Scene& scene = SceneFor(size);
  // Both walks must agree with the count computed from the description, otherwise the unit would
  // not stand for the structure and the ratio would mean nothing.
  for (long seen : {scene.visited, scene.aliasWalkVisited})
    if (seen != scene.description.occurrences) {
      state.SkipWithError(("a walk saw " + std::to_string(seen) + " occurrences, the structure has " +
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
    // The difference spans the whole of run, including what it does outside Start and Stop,
    // whereas the time below covers only the bracketed part.
    calls += scene.world.CallCount() - before;
    // A failure does not stop the loop; the last failing code is kept and reported after the
    // counters are set.
    if (FAILED(result)) failed = result;
    state.SetIterationTime(watch.seconds());
    total += watch.seconds();
  }
  scene.world.ClearRecorded();
  // This extra run comes before the checks below, so with the variable set they look at the store
  // it left.
  if (std::getenv("SORVEL_BENCH_CALLS")) PrintCallsByOperation(size, scene, call);

  state.counters["occurrences"] = static_cast<double>(scene.description.occurrences);
  state.counters["components"] = static_cast<double>(scene.components.size());
  state.counters["traversal_ms"] = scene.traversalSeconds * 1e3;
  state.counters["alias_walk_ms"] = scene.aliasWalkSeconds * 1e3;
  // Mean time per iteration over the unit: 60 ms in 3 iterations against a walk of 4 ms gives 5.
  state.counters["ratio"] = total / static_cast<double>(state.iterations()) / scene.traversalSeconds;
  // Platform calls per occurrence of the structure (the unit makes about one).
  state.counters["calls_per_occurrence"] = static_cast<double>(calls) / static_cast<double>(state.iterations()) /
                                           static_cast<double>(scene.description.occurrences);
  state.counters["build_s"] = scene.buildSeconds;
  state.counters["structure_MB"] = scene.structureMB;
  state.counters["peak_MB"] = PeakRssMB();

  // Only the first problem found is reported: a failed call, then an unreleased reference, then a
  // wrong store.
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

}  // namespace

Scene& SceneFor(const Size& size) {
  std::unique_ptr<Scene>& scene = CachedScene();
  if (!scene || scene->size != &size) {
    // The old scene must go first; make_unique would otherwise construct the new world while the
    // old one is still alive.
    scene.reset();
    scene = std::make_unique<Scene>(size);
  }
  return *scene;
}

void ReleaseScene() { CachedScene().reset(); }

HRESULT SetStatus(Stopwatch& watch, Object* component, short status) {
  // Declared outside the timed stretch, so neither creating nor destroying the message counts.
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

// Every iteration starts from the duplicate status, set before the clock starts. The check looks
// at the leaf instance alone, as a sample of what the pass wrote.
Call BulkPass(const char* name, HRESULT (*pass)()) {
  return {name, false,
          [pass](Scene& s, Stopwatch& w) {
            s.StoreAll(sorvel::kStatusDuplicate);
            w.Start();
            const HRESULT result = pass();
            w.Stop();
            return result;
          },
          [](Scene& s) { return Expect(s, s.Leaf(), sorvel::kStatusReuse); }};
}

void Register(const std::string& prefix, const Size& size, const Call& call, bool large, double minSeconds) {
  const std::string name = prefix + "/" + FamilyName(size.family) + "/" + size.tag + "/" + call.name;
  // The lambda holds references to the size and the call and runs only when the benchmarks do, so
  // both must live until then; the name is needed only here.
  benchmark::internal::Benchmark* b =
      benchmark::RegisterBenchmark(name.c_str(), [&size, &call](benchmark::State& state) { RunCall(state, size, call); })
          ->UseManualTime()
          ->Unit(call.cheap ? benchmark::kMicrosecond : benchmark::kMillisecond);
  // A cheap call keeps the minimum time even at a large size.
  if (large && !call.cheap) b->Iterations(1);
  else b->MinTime(minSeconds);
}

}  // namespace sorvel_bench
