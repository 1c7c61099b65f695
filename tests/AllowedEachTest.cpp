// The allowed statuses of many components in one call: every entry answers what the
// single query answers for it, with faults on what the components share, and every
// reference is released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SorvelPropagationServices.h"
#include "StandinTypes.h"
#include "StatusTestSupport.h"

namespace sorvel_test {
namespace {

// Builds a small product tree and checks that the status query for many components agrees, entry
// by entry, with the query for one. SetUp fills the world once per test, and Components then turns
// every object in it into a list entry. The first test runs that list through both queries under
// each fault and environment setting, comparing outputs, results and reference counts. The second
// covers the edges of the call: an empty list and a null output array.
class AllowedEachTest : public StatusTest {
 protected:
  void SetUp() override {
    top = world.Reference("Top");
    bolt = world.Reference("Bolt");
    Object* dec = world.Reference("DecPart");
    standin::SetFlag(world, dec, standin::TypeFlag::Dec);
    Object* simulation = world.Reference("Sim");
    standin::SetKnowledgeTypes(world, simulation, {"SIMObjSimulationObjectGeneric"});
    Object* document = world.Reference("Doc");
    standin::SetUserTypes(world, document, {"DOCUMENTS"});
    // Three assemblies with four bolts each give twelve instances, "Bolt.0.0" to "Bolt.2.3", of
    // the one Bolt reference, so a single fault on that reference bears on all of them.
    for (int a = 0; a < 3; ++a) {
      Object* assembly = world.Reference("Asm" + std::to_string(a));
      world.Instance(assembly, top, "Asm" + std::to_string(a) + ".1");
      for (int b = 0; b < 4; ++b) world.Instance(bolt, assembly, "Bolt." + std::to_string(a) + "." + std::to_string(b));
      world.Instance(dec, assembly, "DecPart." + std::to_string(a));
    }
    world.Instance(simulation, top, "Sim.1");
    Object* review = world.Instance(document, top, "Doc.1");
    // The knowledge type goes on the instance, while the DOCUMENTS user type was set on its
    // reference.
    standin::SetKnowledgeTypes(world, review, {"DMUValidationReviewInstance"});
    rootOccurrence = world.Root(top);
    OpenDesk();
    Show({top});
  }

  // Every object of the world as a component (null where it answers no component), and
  // a null entry.
  std::vector<TOVIPLMComponent_var> Components() {
    std::vector<TOVIPLMComponent_var> components;
    for (const auto& object : world.Objects()) components.emplace_back(object->Base());
    components.emplace_back();
    return components;
  }

  Object* top = nullptr;
  Object* bolt = nullptr;
  // Handed out as the partial result when the listing of bolt gives something before it fails.
  Object* rootOccurrence = nullptr;
};

TEST_F(AllowedEachTest, EveryEntryAnswersAsTheSingleQuery) {
  enum class Fault { None, ListingFails, ListingGivesSomeThenFails, ReferenceBehindFails, DecTestFails };
  const std::pair<Fault, const char*> cases[] = {
      {Fault::None, "no fault"},
      {Fault::ListingFails, "the shared reference's listing fails"},
      {Fault::ListingGivesSomeThenFails, "the shared reference's listing gives some, then fails"},
      {Fault::ReferenceBehindFails, "the reference behind every occurrence fails"},
      {Fault::DecTestFails, "the DEC test fails"},
  };
  auto apply = [this](Fault fault) {
    // Faults from the previous round are dropped first, so each case runs with its own fault
    // alone.
    world.ClearFaults();
    switch (fault) {
      case Fault::None: break;
      case Fault::ListingFails: world.Fail("ListOccurrences", bolt, standin::Fault{E_FAIL, {}}); break;
      case Fault::ListingGivesSomeThenFails:
        world.Fail("ListOccurrences", bolt, standin::Fault{static_cast<HRESULT>(0x80070005), {rootOccurrence}});
        break;
      case Fault::ReferenceBehindFails: world.FailAll("GetReferenceOfOccurrence", standin::Fault{E_FAIL, {}}); break;
      case Fault::DecTestFails: world.FailAll("IsZOLDEC"); break;
    }
  };
  for (const auto& [fault, name] : cases) {
    // The cast gives both entries the type const char*; a bare nullptr beside a string literal
    // would leave the list's type undeducible.
    for (const char* excludeDocument : {static_cast<const char*>(nullptr), "1"}) {
      SCOPED_TRACE(std::string(name) + (excludeDocument ? ", SORVEL_ExcludeDocument set" : ""));
      apply(fault);
      ScopedEnv env("SORVEL_ExcludeDocument", excludeDocument);
      const std::vector<TOVIPLMComponent_var> components = Components();
      // Taken after the components hold their references, so these belong to the baseline and only
      // what the queries leave behind shows as a change.
      RefSnapshot snapshot(world);
      TOVListPtrTOVIPLMComponent list;
      for (const TOVIPLMComponent_var& component : components) list.Append(component.get());
      const std::size_t n = components.size();
      // The single query below starts from the same presets, so an output that only one of the two
      // queries writes shows up as a mismatch.
      std::vector<short> duplicate(n, -7), reuse(n, -7), exclude(n, -7);
      std::vector<HRESULT> results(n, 12345);
      EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(list, duplicate.data(), reuse.data(),
                                                                        exclude.data(), results.data()),
                S_OK);
      int refused = 0, failed = 0;
      for (std::size_t i = 0; i < n; ++i) {
        short d = -7, r = -7, e = -7;
        const HRESULT alone = SorvelPropagationServices::IsAuthorizedToSetStatus(components[i], d, r, e);
        EXPECT_EQ(results[i], alone) << "entry " << i;
        EXPECT_EQ(duplicate[i], d) << "entry " << i;
        EXPECT_EQ(reuse[i], r) << "entry " << i;
        EXPECT_EQ(exclude[i], e) << "entry " << i;
        // Counts cleared allowances, not entries: d = 0, r = 1, e = 0 adds 2, and an untouched -7
        // adds nothing.
        refused += (d == 0) + (r == 0) + (e == 0);
        failed += FAILED(alone);
      }
      // The structure reaches the rules: some allowance is cleared, and where the
      // listing fails, some answer says so.
      EXPECT_GT(refused, 0);
      if (fault == Fault::ListingFails || fault == Fault::ListingGivesSomeThenFails) {
        EXPECT_GT(failed, 0);
      }
      EXPECT_TRUE(snapshot.Unchanged());
    }
  }
}

TEST_F(AllowedEachTest, AnEmptyListAnswersNothingAndAMissingArrayIsRefused) {
  TOVListPtrTOVIPLMComponent none;
  short d = -7, r = -7, e = -7;
  HRESULT result = 12345;
  // The arrays have room for one entry, so a stray write would change the presets checked next.
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(none, &d, &r, &e, &result), S_OK);
  EXPECT_EQ(d, -7);
  EXPECT_EQ(result, 12345);
  TOVIPLMComponent_var component = top->Base();
  TOVListPtrTOVIPLMComponent one;
  one.Append(component.get());
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(one, &d, nullptr, &e, &result), E_INVALIDARG);
  // The refusal comes before any output: even the valid duplicate array keeps its preset.
  EXPECT_EQ(d, -7);
}

}  // namespace
}  // namespace sorvel_test
