// What the scale benchmarks (ScaleBench.cpp) and the quadratic cases (QuadraticBench.cpp)
// share: a structure of ScaleStructures.h built in a stand-in world with a desk session,
// the two walks every time is set against, and the running of one measured call.
//
// The unit (counter `traversal_ms`) is the cheapest walk of the structure the platform
// allows: every occurrence of every window root's tree once, in pre-order, through
// ListChildOccurrences into one reused list (each occurrence released once its children
// are listed), no alias read. The second walk (counter `alias_walk_ms`), the unit of
// earlier results, is kept beside it for comparison: the occurrences popped in reverse
// of their layout with a list made per occurrence, then every reference and instance
// asked its alias once. Both are the best of a few runs, measured in turns when the
// structure is built. Each call's counter `ratio` is its mean time over the unit.
//
// A structure is built once per family and size and kept for every call of that size
// (the calls of a size are registered together); the store is reset before each
// measured call, outside the timing (manual time: only the library call is timed). Every
// call is checked once it has run: no reference left handed out, and the statuses it
// should have written are there.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScaleStructures.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinWorld.h"
#include "TOVNavigation.h"

namespace sorvel_bench {

// The selector the standard-option pass is given; its rows are set like selector 1's.
constexpr short kStdSelector = 2;

struct Size {
  Family family;
  const char* tag;
  long size;  // what Describe is asked for
};

double PeakRssMB();
double CurrentRssMB();

// A structure shown expanded in the current navigator window (its root occurrence, or a
// component set of the root occurrences when there are several), with a desk session
// whose operation lists every reference and instance once under selectors 1 and
// kStdSelector, reuses standard parts, and marks each component isStandard 1 or 0.
// Representation instances are tree children of every occurrence of their father.
class Scene {
 public:
  explicit Scene(const Size& size);

  standin::Object* Top() const { return built.references.front(); }
  standin::Object* Leaf() const { return Instance(description.leafInstance); }
  standin::Object* OrdinaryLeaf() const { return Instance(description.ordinaryLeafInstance); }
  standin::Object* SubAssembly() const { return Instance(description.subAssemblyInstance); }

  // A fresh desk session: nothing stored but the operation's settings.
  void ClearStore();
  // Every reference and instance at `status`, nothing else stored. A fresh session the
  // first time; after that only what the library wrote since is put back, so that a
  // call of microseconds does not wait for a store of the whole structure each time.
  void StoreAll(short status);
  short Stored(standin::Object* object);
  // The first object whose reference count is not back at 0, or null.
  const standin::Object* Unreleased() const;

  struct Component {
    standin::Object* object;
    bool standard;
  };

  const Size* const size;  // the entry it was built for
  standin::World world;
  standin::Frame frame;
  StructureDescription description;
  BuiltStructure built;
  std::vector<Component> components;  // references, then instances
  std::vector<standin::OperationRow> rows;
  long visited = 0;           // occurrences the unit's walk saw
  long aliasWalkVisited = 0;  // occurrences the alias walk saw
  double traversalSeconds = 0;  // the unit
  double aliasWalkSeconds = 0;
  double buildSeconds = 0;
  double structureMB = 0;

 private:
  standin::Object* Instance(int index) const;
  bool UndoWrites();
  void OpenSession();
  long Walk();
  long AliasWalk();

  std::optional<short> baseline_;  // the status StoreAll left on every component
  std::size_t writesSeen_ = 0;
  std::unordered_set<const standin::Object*> isComponent_;
  // The unit's walk: the occurrences still to visit (each carrying one reference) and
  // the one list every listing goes into, kept from walk to walk.
  std::vector<TOVIPLMNavOccurrence*> pending_;
  TOVListPtrTOVIPLMNavOccurrence children_;
};

// The one structure alive (the stand-in allows one world), built for `size` unless it
// is already; ReleaseScene frees it (before the library's statics go).
Scene& SceneFor(const Size& size);
void ReleaseScene();

// Times what a call brackets with Start and Stop; a call sets up its state before Start
// and releases what it was handed after Stop.
class Stopwatch {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() { seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  double seconds() const { return seconds_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double seconds_ = 0;
};

// What a measured call does once; returns the library's result. `check` (optional)
// looks at the store after the last iteration and names what is wrong, or gives "".
struct Call {
  const char* name;
  bool cheap;  // quick to run and to undo: many iterations at every size
  std::function<HRESULT(Scene&, Stopwatch&)> run;
  std::function<std::string(Scene&)> check;
};

// SetDuplicationStatus on `component`, timed.
HRESULT SetStatus(Stopwatch& watch, standin::Object* component, short status);
// "" when `object` holds `status`, else what it holds.
std::string Expect(Scene& s, standin::Object* object, short status);
// A bulk pass on the structure at 1, timed; the leaf instance (a standard part) is
// reused after it.
Call BulkPass(const char* name, HRESULT (*pass)());

// Registers `prefix/FAMILY/SIZE/CALL`, run on the structure of `size`. A call that is
// not cheap runs once at a large size (each resets a large store); otherwise the
// library decides the iterations, running each call for at least `minSeconds` in all.
void Register(const std::string& prefix, const Size& size, const Call& call, bool large, double minSeconds = 0.2);

}  // namespace sorvel_bench
