// No failure reported as success: a scenario of status changes on the bicycle of the
// bundled sample is run once without faults, then once for every platform call it
// makes, with that one call failing. Every run whose statuses end otherwise than the
// fault-free run's must have reported a failure from some call of the scenario (a
// negative result other than a refusal), and every run must release what it was given.
// It runs against the library and against its literal transcription, the oracle of the
// differential test, which carry the same failures.
//
// One class of difference is silent on purpose: the kind rules read a failed type test
// as "not of that kind", so a failed kind test forbids nothing (docs/library.md). The
// sweep accepts it only where it can be told apart: the failed call is one of the kind
// rules' own tests, and the run differs from the fault-free one only by statuses that a
// refusal kept out before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "SorvelStatus.h"
#include "StandinWorld.h"
#include "differential/StatusCase.h"

namespace sorvel_test {
namespace {

using namespace sorvel_diff;
using standin::World;

// The bicycle of `sorvel-plan --print-sample`: a wheel used twice, representations of
// each nature, documents in a folder, a simulation category, validation objects, a DEC
// object and standard parts.
struct Sample {
  Case c;
  std::map<std::string, int> at;

  int Add(Component k) {
    const int index = static_cast<int>(c.components.size());
    at[k.id] = index;
    c.components.push_back(std::move(k));
    return index;
  }
  int Reference(const std::string& id, const std::string& alias, std::vector<std::string> types = {}) {
    Component k;
    k.id = id;
    k.alias = alias;
    k.types = std::move(types);
    return Add(std::move(k));
  }
  int Instance(const std::string& id, const std::string& alias, const std::string& of, const std::string& in,
               std::vector<std::string> types = {}) {
    Component k;
    k.id = id;
    k.alias = alias;
    k.isInstance = true;
    k.of = at.at(of);
    k.in = at.at(in);
    k.types = std::move(types);
    k.isStandard = 0;
    return Add(std::move(k));
  }
  Component& operator[](const std::string& id) { return c.components[static_cast<std::size_t>(at.at(id))]; }
  Target Of(const std::string& id) { return Target{Target::Component, at.at(id), {}}; }
  // The occurrence below the window's root through these instances.
  Target Path(const std::vector<std::string>& instances) {
    Target t{Target::Occurrence, -1, {0}};
    for (const std::string& id : instances) t.path.push_back(at.at(id));
    return t;
  }
};

Case SampleScenario() {
  Sample s;
  s.Reference("bike", "Bike");
  s.Reference("frame", "Frame");
  s.Reference("frame-geometry", "Frame geometry");
  s["frame-geometry"].representation = true;
  s["frame-geometry"].mandatory = true;
  s.Reference("bolt", "M6 bolt");
  s.Reference("wheel", "Wheel");
  s.Reference("wheel-drawing", "Wheel drawing");
  s["wheel-drawing"].representation = true;
  s["wheel-drawing"].onceInstantiable = true;
  s.Reference("rim", "Rim");
  s.Reference("rim-mesh", "Rim mesh");
  s["rim-mesh"].representation = true;
  s.Reference("tyre", "Tyre");
  s.Reference("tyre-notes", "Tyre notes", {"LPPrivateRepReference"});
  s["tyre-notes"].representation = true;
  s.Reference("paint", "Paint spec");
  s["paint"].dec = true;
  s.Reference("documents", "Documents");
  s["documents"].folder = FolderKind::Reference;
  s.Reference("manual", "Assembly manual", {"DOCUMENTS"});
  s.Reference("requirements", "Requirements", {"PLMDMTDocument", "Requirement Specification"});
  s.Reference("analysis", "Stress analysis", {"SIMObjSimulationCategoryReference"});
  s.Reference("load-case", "Load case", {"SIMObjSimulationObjectGeneric"});
  s.Reference("fe-model", "FE model", {"SIMObjSimulationRepReference"});
  s["fe-model"].representation = true;
  s.Reference("review", "Design review", {"DMUValidationReviewInstance"});
  s.Reference("check", "Clearance check", {"DMUValidationCheck"});
  s.Reference("context", "Review context", {"DMUValidationContext"});

  s.Instance("frame.1", "Frame", "frame", "bike");
  s.Instance("front", "Front wheel", "wheel", "bike");
  s.Instance("rear", "Rear wheel", "wheel", "bike");
  s.Instance("paint.1", "Paint spec", "paint", "bike");
  s["paint.1"].dec = true;
  s.Instance("documents.1", "Documents", "documents", "bike");
  s["documents.1"].folder = FolderKind::Instance;
  s.Instance("analysis.1", "Stress analysis", "analysis", "bike", {"SIMObjSimulationCategoryInstance"});
  s.Instance("review.1", "Design review", "review", "bike", {"DMUValidationReviewInstance"});
  s.Instance("check.1", "Clearance check", "check", "bike", {"DMUValidationCheck"});
  s.Instance("context.1", "Review context", "context", "bike", {"DMUValidationContext"});
  s.Instance("geometry.1", "Frame geometry.1", "frame-geometry", "frame");
  s.Instance("bolt.1", "M6 bolt.1", "bolt", "frame");
  s["bolt.1"].isStandard = 1;
  s.Instance("bolt.2", "M6 bolt.2", "bolt", "frame");
  s["bolt.2"].isStandard = 1;
  s.Instance("rim.1", "Rim", "rim", "wheel");
  s.Instance("tyre.1", "Tyre", "tyre", "wheel");
  s["tyre.1"].isStandard = 1;
  s.Instance("drawing.1", "Wheel drawing.1", "wheel-drawing", "wheel");
  s.Instance("mesh.1", "Rim mesh.1", "rim-mesh", "rim");
  s.Instance("notes.1", "Tyre notes.1", "tyre-notes", "tyre", {"LPPrivateRepReference"});
  s.Instance("manual.1", "Assembly manual", "manual", "documents", {"DOCUMENTS"});
  s.Instance("requirements.1", "Requirements", "requirements", "documents",
             {"PLMDMTDocument", "Requirement Specification"});
  s.Instance("load-case.1", "Load case", "load-case", "analysis", {"SIMObjSimulationObjectGeneric"});
  s.Instance("fe-model.1", "FE model.1", "fe-model", "analysis");

  Case& c = s.c;
  c.window.kind = WindowKind::Root;
  c.window.references = {s.at.at("bike")};
  c.window.expanded = true;
  c.reuseStandard = 1;
  // The operation lists every component, as sorvel-plan's default rows do.
  for (std::size_t i = 0; i < c.components.size(); ++i)
    c.rows[1].push_back(Row{Target{Target::Component, static_cast<int>(i), {}}, Target{}});

  auto set = [&c](Target target, short status) {
    Call call;
    call.op = Op::Set;
    call.target = std::move(target);
    call.status = status;
    c.calls.push_back(call);
  };
  set(s.Of("bike"), sorvel::kStatusDuplicate);
  set(s.Of("front"), sorvel::kStatusReuse);
  set(s.Path({"rear", "rim.1"}), sorvel::kStatusExclude);  // held back by the reused wheels
  set(s.Path({"rear", "rim.1"}), sorvel::kStatusDuplicate);
  set(s.Of("load-case.1"), sorvel::kStatusExclude);  // refused: a simulation object
  Call afterSimulate;
  afterSimulate.op = Op::AfterSimulate;
  c.calls.push_back(afterSimulate);
  return c;
}

// The kind rules' own tests: a failure of one of these is read as "not of that kind".
bool IsKindTest(const std::string& operation) {
  static const char* const kKindTests[] = {"DoesObjectSupportsType", "RetrieveKnowledgeType", "IsA", "IsZOLDEC",
                                           "IsModelCategoryChild", "IsPPRCategoryChild"};
  for (const char* name : kKindTests)
    if (operation == name) return true;
  return false;
}

bool ReportsFailure(HRESULT result) { return FAILED(result) && result != sorvel::kStatusRefused; }

struct Run1 {
  Trace trace;
  std::string failedOperation;     // the operation of the call that was made to fail
  long calls = 0;                  // counted platform calls the scenario made
  std::vector<std::string> names;  // the operation of each of them
};

// The scenario with its k-th platform call failing with `code` (k 0: no fault).
Run1 RunWithFault(const Case& c, const Implementation& implementation, long k, HRESULT code = E_FAIL) {
  Run1 run;
  long start = 0;
  const std::size_t last = c.calls.size() - 1;
  auto note = [&](std::size_t call) {
    World* world = World::Current();
    if (call == 0) {
      start = world->CallCount();
      world->TraceCalls();
      if (k > 0) world->FailCall(k, code);
    }
    if (call == last) {
      run.calls = world->CallCount() - start;
      run.names = world->CallTrace();
      if (k > 0 && k <= static_cast<long>(world->CallTrace().size()))
        run.failedOperation = world->CallTrace()[static_cast<std::size_t>(k - 1)];
    }
  };
  // A last call that asks nothing of the platform marks the end of the scenario.
  Case marked = c;
  Call end;
  end.op = Op::UnsetEnv;
  marked.calls.push_back(end);
  run.trace = Run(marked, implementation, [&](std::size_t call) { note(call); });
  run.trace.observations.pop_back();
  return run;
}

// The statuses of `faulted` that differ from `clean`'s, as text.
std::string Difference(const Trace& clean, const Trace& faulted) {
  const std::map<int, short>& a = clean.observations.back().store;
  const std::map<int, short>& b = faulted.observations.back().store;
  std::string out;
  for (const auto& [id, value] : a) {
    auto it = b.find(id);
    if (it == b.end()) out += " " + clean.names.at(id) + " " + std::to_string(value) + "->unset";
    else if (it->second != value) out += " " + clean.names.at(id) + " " + std::to_string(value) + "->" + std::to_string(it->second);
  }
  for (const auto& [id, value] : b)
    if (!a.count(id)) out += " " + faulted.names.at(id) + " unset->" + std::to_string(value);
  return out;
}

// A kind test that failed and so forbade nothing: the failed call is one of the kind
// rules' own tests, and every call answered as in the fault-free run, but for refusals
// that went through (a refused child of a propagation is not seen in its answer).
bool FailedKindTestForbidsNothing(const Trace& clean, const Run1& run) {
  if (!IsKindTest(run.failedOperation)) return false;
  for (std::size_t i = 0; i < clean.observations.size(); ++i) {
    const HRESULT before = clean.observations[i].result, now = run.trace.observations[i].result;
    if (now != before && before != sorvel::kStatusRefused) return false;
  }
  return true;
}

void Sweep(const Implementation& implementation) {
  const ShortcutChecks checks(false);  // numbered faults
  const Case c = SampleScenario();
  const Run1 clean = RunWithFault(c, implementation, 0);
  for (std::size_t i = 0; i < clean.trace.observations.size(); ++i) {
    const Observation& o = clean.trace.observations[i];
    ASSERT_TRUE(o.accounting.empty()) << "fault-free call " << i + 1 << ": " << o.accounting;
    ASSERT_FALSE(ReportsFailure(o.result)) << "fault-free call " << i + 1 << " answered " << std::hex << o.result;
  }
  ASSERT_GT(clean.calls, 100) << "the scenario makes too few platform calls to be a sweep";

  int differing = 0, accepted = 0;
  std::vector<std::string> silent;
  const char* only = std::getenv("SORVEL_SWEEP_CALL");
  for (long k = 1; k <= clean.calls + 50; ++k) {
    if (only && std::atol(only) != k) continue;
    // An interface query has one way to fail: E_NOINTERFACE, "the object does not
    // answer that interface", which is an answer about the structure, not a failure.
    const bool query = k <= clean.calls && clean.names[static_cast<std::size_t>(k - 1)] == "QueryInterface";
    if (query) continue;
    const Run1 run = RunWithFault(c, implementation, k);
    if (k > run.calls) break;  // the fault was never reached
    for (std::size_t i = 0; i < run.trace.observations.size(); ++i)
      EXPECT_TRUE(run.trace.observations[i].accounting.empty())
          << "call " << k << " (" << run.failedOperation << ") failing, scenario call " << i + 1 << ": "
          << run.trace.observations[i].accounting;
    if (run.trace.observations.back().store == clean.trace.observations.back().store) continue;
    ++differing;
    bool reported = false;
    for (const Observation& o : run.trace.observations) reported = reported || ReportsFailure(o.result);
    if (reported) continue;
    if (FailedKindTestForbidsNothing(clean.trace, run)) {
      ++accepted;
      continue;
    }
    std::ostringstream out;
    out << "call " << k << " (" << run.failedOperation << "):" << Difference(clean.trace, run.trace) << " results";
    for (const Observation& o : run.trace.observations) out << " " << std::hex << o.result << std::dec;
    silent.push_back(out.str());
  }
  std::string listed;
  for (const std::string& s : silent) listed += "\n  " + s;
  EXPECT_TRUE(silent.empty()) << silent.size() << " of " << differing
                              << " runs whose statuses differ from the fault-free run reported no failure ("
                              << implementation.name << ", " << clean.calls << " platform calls):" << listed;
  EXPECT_GT(differing, 0) << "no single fault changed the outcome: the sweep shows nothing";
  std::printf("%s: %ld calls, %d runs differ, %d of them a failed kind test\n", implementation.name, clean.calls,
              differing, accepted);
}

TEST(SilentFailureSweep, EveryRunThatEndsOtherwiseReportsAFailureInTheLibrary) { Sweep(Library()); }
TEST(SilentFailureSweep, EveryRunThatEndsOtherwiseReportsAFailureInTheOracle) { Sweep(Oracle()); }

}  // namespace
}  // namespace sorvel_test
