// The cases whose cost grew with the square of the structure, each on a structure of
// ScaleStructures.h at three sizes, every time as a ratio to the unit of the same
// structure (ScaleScene.h). `scripts/bench-scale --quadratic` runs them and gives each
// call's growth exponent between sizes (log of the time ratio over log of the
// occurrence ratio) beside the unit's own: near 1 is linear, near 2 quadratic.
//
//   1. What `--format json` and `--format html` ask for every component of the plan:
//      IsAuthorizedToSetStatus, one top-level call per component (C: one bolt reference
//      with 10k, 20k, 40k instances).
//   2. A reuse or a reuse in place forwarded to a reference with many instances
//      (BoltPerSub: one bolt in 2,000, 4,000, 8,000 sub-assemblies): after a duplicate
//      of the top, the bolt reused in place; and on a fresh store, the reuse forced on
//      the bolt (SetDuplicationStatusOnComponent).
//   3. A mandatory or once-instanciable representation shared by many parts, under
//      reuse (SharedMandatoryRep, SharedOnceRep: 1,000, 2,000, 4,000 parts): after a
//      duplicate of the top, one part's instance reused.
//   4. The bulk passes, per row, on B at 50k, 100k and 150k occurrences (the same number
//      of levels), with the stand-in as it is built by default (no write observer and no
//      record of causes, which only the tool turns on).
//   5. Many window roots (FlatRoots: 2,500, 5,000, 10,000 root references, a flat
//      export): what `--format json` asks for every component (IsAuthorizedToSetStatus,
//      whose father and kind lookups list the reference's occurrences under every
//      window root), and that listing itself for every reference
//      (GetOccurencesOfReference).
//
// Only registered when the benchmark filter names "Quadratic", so that the default runs
// are as they were.
#include "QuadraticBench.h"

#include <string>
#include <vector>

#include "ScaleScene.h"
#include "SorvelBrowseServices.h"
#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"

namespace sorvel_bench {

namespace {

using sorvel::kStatusDuplicate;
using sorvel::kStatusReuse;
using sorvel::kStatusReusedInPlace;
using standin::Object;

// The reference of the structure's leaf instance (the bolt).
Object* LeafReference(Scene& s) {
  return s.built.references[static_cast<std::size_t>(
      s.description.instances[static_cast<std::size_t>(s.description.leafInstance)].of)];
}

// IsAuthorizedToSetStatus for every reference and instance, as the tool's documents ask
// it, each through a component handle of its own. Every component of these structures
// is a plain product or representation component, which no kind rule refuses: any other
// answer fails the call.
Call AllowedEveryComponent() {
  return {"AllowedEveryComponent", false,
          [](Scene& s, Stopwatch& w) {
            HRESULT result = S_OK;
            long refused = 0;
            w.Start();
            for (const Scene::Component& c : s.components) {
              TOVIPLMComponent_var component = c.object->Base();
              short duplicate = 0, reuse = 0, exclude = 0;
              const HRESULT answer =
                  SorvelPropagationServices::IsAuthorizedToSetStatus(component, duplicate, reuse, exclude);
              if (FAILED(answer)) result = answer;
              if (!duplicate || !reuse || !exclude) ++refused;
            }
            w.Stop();
            return refused ? E_FAIL : result;
          },
          nullptr};
}

// GetOccurencesOfReference for every reference: one occurrence each on FlatRoots.
Call OccurrencesEveryReference() {
  return {"OccurrencesEveryReference", false,
          [](Scene& s, Stopwatch& w) {
            HRESULT result = S_OK;
            long wrong = 0;
            w.Start();
            for (Object* reference : s.built.references) {
              TOVBaseUnknown_var object = reference->Base();
              TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
              const HRESULT listed = SorvelBrowseServices::GetOccurencesOfReference(object, occurrences);
              if (FAILED(listed)) result = listed;
              if (occurrences.Size() != static_cast<int>(reference->occurrences.size())) ++wrong;
            }
            w.Stop();
            return wrong ? E_FAIL : result;
          },
          nullptr};
}

// "" when every instance that `pick` chooses holds `status`, else the first that does not.
std::string EveryInstance(Scene& s, bool (*pick)(Scene&, const StructureDescription::Use&), short status) {
  for (std::size_t i = 0; i < s.built.instances.size(); ++i)
    if (pick(s, s.description.instances[i]))
      if (std::string wrong = Expect(s, s.built.instances[i], status); !wrong.empty()) return wrong;
  return "";
}
bool OfTheBolt(Scene& s, const StructureDescription::Use& use) {
  return use.of == s.description.instances[static_cast<std::size_t>(s.description.leafInstance)].of;
}
bool UnderTheTop(Scene&, const StructureDescription::Use& use) { return use.in == 0; }

// After `set top duplicate` (untimed), `status` set on `target` through the rules; then
// every instance that `pick` chooses holds `expected`.
Call AfterTopDuplicate(const char* name, Object* (*target)(Scene&), short status,
                       bool (*pick)(Scene&, const StructureDescription::Use&), short expected) {
  return {name, false,
          [target, status](Scene& s, Stopwatch& w) {
            s.ClearStore();
            TOVUnicodeString message;
            const HRESULT duplicated = SorvelPropagationServices::SetDuplicationStatus(s.Top(), kStatusDuplicate, message);
            if (FAILED(duplicated)) return duplicated;
            const HRESULT result = SetStatus(w, target(s), status);
            // A hold-back (1) is a success code: here it would measure nothing.
            return result == S_OK ? result : E_FAIL;
          },
          [pick, expected](Scene& s) { return EveryInstance(s, pick, expected); }};
}

// On a fresh store, `status` forced on the bolt reference (the rules bypassed); every
// bolt's holder (its sub-assembly) holds nothing, so each bolt takes reuse in place.
Call ForcedOnFreshStore(const char* name, short status) {
  return {name, false,
          [status](Scene& s, Stopwatch& w) {
            s.ClearStore();
            Object* bolt = LeafReference(s);
            w.Start();
            const HRESULT result = SorvelPropagationServices::SetDuplicationStatusOnComponent(bolt, status);
            w.Stop();
            return result;
          },
          [](Scene& s) { return EveryInstance(s, OfTheBolt, kStatusReusedInPlace); }};
}

struct Case {
  std::vector<Size> sizes;
  std::vector<Call> calls;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {{{Family::C, "10k", 10000}, {Family::C, "20k", 20000}, {Family::C, "40k", 40000}}, {AllowedEveryComponent()}},
      {{{Family::BoltPerSub, "2000", 2000}, {Family::BoltPerSub, "4000", 4000}, {Family::BoltPerSub, "8000", 8000}},
       // Every bolt's holder is at 1 after the duplicate: each bolt takes reuse.
       {AfterTopDuplicate("BoltReusedInPlace", LeafReference, kStatusReusedInPlace, OfTheBolt, kStatusReuse),
        ForcedOnFreshStore("BoltForcedReuse", kStatusReuse)}},
      {{{Family::SharedMandatoryRep, "1000", 1000},
        {Family::SharedMandatoryRep, "2000", 2000},
        {Family::SharedMandatoryRep, "4000", 4000}},
       // The shared representation follows its father: every part goes to reuse with it.
       {AfterTopDuplicate(
           "PartReuse", [](Scene& s) { return s.SubAssembly(); }, kStatusReuse, UnderTheTop, kStatusReuse)}},
      {{{Family::SharedOnceRep, "1000", 1000}, {Family::SharedOnceRep, "2000", 2000}, {Family::SharedOnceRep, "4000", 4000}},
       {AfterTopDuplicate(
           "PartReuse", [](Scene& s) { return s.SubAssembly(); }, kStatusReuse, UnderTheTop, kStatusReuse)}},
      // Five levels each (B asked for 200k has 149,717 occurrences, the most five levels give).
      {{{Family::B, "50k", 50000}, {Family::B, "100k", 100000}, {Family::B, "150k", 200000}},
       {BulkPass("StdOptionReuse",
                 [] { return SorvelPropagationServices::SetDuplicateStatusAfterStdOption(kStdSelector, kStatusReuse); }),
        BulkPass("AfterSimulate", [] { return SorvelPropagationServices::SetReuseStatusAfterSimulate(); })}},
      {{{Family::FlatRoots, "2500", 2500}, {Family::FlatRoots, "5000", 5000}, {Family::FlatRoots, "10000", 10000}},
       {AllowedEveryComponent(), OccurrencesEveryReference()}},
  };
  return cases;
}

}  // namespace

// Half a second of each call at least: the smaller sizes run a few times, the larger once.
void RegisterQuadraticBenchmarks() {
  for (const Case& c : Cases())
    for (const Size& size : c.sizes)
      for (const Call& call : c.calls) Register("BM_Quadratic", size, call, false, 0.5);
}

}  // namespace sorvel_bench
