// The status scope's shortcuts, one small case each: every case is run with the library
// and with the literal steps (tests/oracle) on the same structure, and every answer,
// stored status and effective write must agree. Each case is one in which the shortcut
// goes wrong when its bookkeeping is left out (the skip of what was settled, what forgets
// it, the kept answer of the father check, the propagation that is taken as done), so
// that such a slip fails here, not only in one random seed of the differential test.
// Where a shortcut only saves platform calls, the case counts them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PropagationPeer.h"
#include "SorvelStatus.h"
#include "StandinWorld.h"
#include "TOVDeskSession.h"
#include "StatusTestSupport.h"
#include "differential/CaseBuilder.h"

namespace sorvel_test {
namespace {

using namespace sorvel_diff;

void ExpectAsTheOracle(const Case& c) {
  const std::optional<Mismatch> mismatch = Check(c);
  EXPECT_FALSE(mismatch) << mismatch->what << "\ncase:\n" << StructureFile(c);
}

// ---- Settled entries of the instance loop, and what forgets them under 2 and 4 -----------

// p1 (once-instanciable) is used in r5 and r1, and r5 in r0 and r2: reusing p1 goes up to
// r5's uses and comes back down to p1's. A store under 2 and 4 forgets the entries it
// may unsettle: left settled, p1.1 and r5.1 would not take 4 again.
TEST(StatusShortcuts, AStoreUnderReuseForgetsTheEntriesItUnsettles) {
  CaseBuilder b;
  b.Reference("r0").Reference("r1").Reference("r2").Reference("r5").Representation("p1", 2);
  b.Instance("r5.1", "r5", "r0").Instance("r5.2", "r5", "r2").Instance("p1.1", "p1", "r5").Instance("p1.2", "p1", "r1");
  b.Window(WindowKind::Roots, {"r0"}, false);
  b.Call(Op::Set, b.Of("p1"), sorvel::kStatusReuse);
  ExpectAsTheOracle(b.Get());
}

// r2.2's step ends while a loop had settled it, and r2.2 does not read back the status
// it was given (its holder r0 changed it on the way): the loop must visit it again.
TEST(StatusShortcuts, AnEntryThatDoesNotReadItsStatusBackIsVisitedAgain) {
  CaseBuilder b;
  b.Reference("r0").Reference("r1").Reference("r2").Reference("r3").Representation("p2", 1);
  b.Instance("r1.1", "r1", "r0").Instance("r2.1", "r2", "r0").Instance("r2.2", "r2", "r0");
  b.Instance("r3.1", "r3", "r1").Status("r3.1", 1).Instance("p2.1", "p2", "r3").Instance("p2.2", "p2", "r2");
  b.Window(WindowKind::Root, {"r0"});
  b.Call(Op::Force, b.Of("r2.1"), sorvel::kStatusReuse);
  ExpectAsTheOracle(b.Get());
}

// A skipped entry still watches its holder: when the holder is written later in the
// call, the entry must be visited again (r5.1 under r3, whose holder changes).
TEST(StatusShortcuts, ASkippedEntryStillWatchesItsHolder) {
  CaseBuilder b;
  b.Reference("r0").Reference("r1").Reference("r3").Reference("r4").Reference("r5").Reference("r6").Reference("r8");
  b.Instance("r3.1", "r3", "r1").Instance("r4.1", "r4", "r3").Instance("r5.1", "r5", "r3");
  b.Instance("r5.3", "r5", "r4").Instance("r6.2", "r6", "r5").Instance("r8.1", "r8", "r4");
  b.Window(WindowKind::WorkingArea, {"r0", "r1", "r6"}, false);
  b.Rows(1, {{"r5.1", ""}, {"r3", ""}});
  b.Call(Op::Force, b.Of("r6.2"), sorvel::kStatusDuplicate);
  b.Call(Op::StdOption, Target{}, sorvel::kStatusReuse, 1);
  ExpectAsTheOracle(b.Get());
}

// An entry whose step has run watches its holder too: r4.4's holder r3 is written after
// r4.4 was settled (through the mandatory p0, which goes up to r3).
TEST(StatusShortcuts, AnEntryWhoseStepRanWatchesItsHolder) {
  CaseBuilder b;
  b.Reference("r0").Reference("r2").Reference("r3").Reference("r4").Representation("p0", 1);
  b.Instance("r4.1", "r4", "r2").Instance("r4.2", "r4", "r2").Instance("r4.4", "r4", "r3");
  b.Instance("p0.1", "p0", "r3").Instance("p0.2", "p0", "r4");
  b.Window(WindowKind::ComponentSet, {"r0"}, false);
  b.Call(Op::Set, b.Of("r3"), sorvel::kStatusDuplicate);
  b.Call(Op::Set, b.Of("r4"), sorvel::kStatusReusedInPlace);
  ExpectAsTheOracle(b.Get());
}

// An entry that is its own holder (r0's queries answer as r1.1) is not settled by the
// store its step has just made: a visit now finds another status to give.
TEST(StatusShortcuts, AnEntryThatHoldsItsOwnStatusIsNotSettledByItsStore) {
  CaseBuilder b;
  b.Reference("r0").Reference("r1");
  b.Instance("r1.1", "r1", "r0").Status("r1.1", 1);
  b.Window(WindowKind::LayoutEditor, {"r0", "r1"});
  b.Fault("QueryInterface", b.Of("r0"), S_FALSE, {b.Of("r1.1")});
  b.Call(Op::Set, b.Path({"r1.1"}), sorvel::kStatusReuse);
  ExpectAsTheOracle(b.Get());
}

// ---- The father check's kept answer ---------------------------------------------------------

// One pass asks C.1's father check twice: F.1 is at 1 the first time, and at 2 the second
// (its own row reused it in between). The kept answer must be forgotten when F.1 is
// written: the second time C.1 is held back.
TEST(StatusShortcuts, TheFatherChecksKeptAnswerIsForgottenWhenAFatherIsWritten) {
  CaseBuilder b;
  b.Reference("Top").Reference("F").Reference("C");
  b.Instance("F.1", "F", "Top").Instance("C.1", "C", "F");
  b.Status("Top", 1).Status("F.1", 1);
  b.Window(WindowKind::Root, {"Top"});
  b.Rows(1, {{"C.1", ""}, {"F.1", ""}, {"C.1", ""}});
  b.Call(Op::StdOption, Target{}, sorvel::kStatusReuse, 1);
  ExpectAsTheOracle(b.Get());
}

// ---- What the shortcuts save: platform calls ----------------------------------------------
// Counted with the checking mode off: its dry runs of skipped steps make calls of their own.

// Top uses A three times, A uses B twice, B holds a mandatory representation P.1 and a
// part C.1: 3 x 2 uses of B, each reached again and again by the literal steps.
class SavedCallsTest : public StatusTest {
 protected:
  const ShortcutChecks checks_{false};
  SavedCallsTest() {
    top = world.Reference("Top");
    Object* a = world.Reference("A");
    b = world.Reference("B");
    Object* c = world.Reference("C");
    for (const char* name : {"A.1", "A.2", "A.3"}) world.Instance(a, top, name);
    b1 = world.Instance(b, a, "B.1");
    b2 = world.Instance(b, a, "B.2");
    world.Instance(c, b, "C.1");
    Representation("P", b, 1);
    OpenDesk();
    Show({world.Root(top)});
  }

  // The counted calls of `call`, by operation and object.
  using Counts = std::map<std::pair<std::string, const Object*>, int>;
  Counts Calls(const std::function<void()>& call) {
    world.TraceCalls(false);
    world.TraceCalls();
    call();
    Counts counted;
    for (std::size_t i = 0; i < world.CallTrace().size(); ++i)
      if (world.CallTargets()[i]) ++counted[{world.CallTrace()[i], world.CallTargets()[i]}];
    world.TraceCalls(false);
    return counted;
  }
  // Top and A.1 to A.3 at 1, so that nothing below them is held back.
  void DuplicateTheFathers() {
    Store(top, 1);
    for (const char* name : {"A.1", "A.2", "A.3"})
      for (const auto& object : world.Objects())
        if (object->DebugName() == name && object->Kind() == standin::ObjectKind::Instance) Store(object.get(), 1);
  }
  // One pass of the standard option over rows of selector 1, from an empty store (or
  // from the fathers at 1).
  Counts Pass(const std::vector<Object*>& rows, short status, bool fathersDuplicated = false) {
    TOVPLMDeskSession::Destroy();
    OpenDesk();
    if (fathersDuplicated) DuplicateTheFathers();
    std::vector<standin::OperationRow> listed;
    for (Object* row : rows) listed.push_back({row, nullptr});
    standin::SetOperationRows(world, 1, listed);
    return Calls([status] { SorvelPropagationServices::SetDuplicateStatusAfterStdOption(1, status); });
  }
  // The status reads of each object.
  static std::map<std::string, int> Reads(const Counts& counts) {
    std::map<std::string, int> reads;
    for (const auto& [key, n] : counts)
      if (key.first == "GetComponentAttribute") reads[StatusKey(key.second)] += n;
    return reads;
  }

  Object *top, *b, *b1, *b2;
};

// Each structure lookup is made once per call, and a listing that depends only on a
// reference once per reference: a second row on another use of B asks the platform
// nothing about the structure again but about that use itself.
TEST_F(SavedCallsTest, ARowOnAnotherUseOfTheSameReferenceKeepsEveryLookup) {
  const Counts one = Pass({b1}, sorvel::kStatusExclude, true);
  const Counts two = Pass({b1, b2}, sorvel::kStatusExclude, true);
  EXPECT_EQ(Statuses().at("B.2"), sorvel::kStatusExclude);
  static const char* const kLookups[] = {
      "ListInstances", "ListRepInstances", "ListOccurrences", "ListChildEntities", "ListChildOccurrences",
      "GetReferenceOfOccurrence", "GetInstanceOfOccurrence", "GetFatherOccurrence", "GetFatherReference",
      "GetReferenceOfInstance", "IsModelCategoryChild", "DoesObjectSupportsType", "IsMandatory"};
  for (const char* lookup : kLookups)
    for (const auto& [key, n] : two) {
      if (key.first != lookup || key.second == b2) continue;
      auto before = one.find(key);
      EXPECT_EQ(n, before == one.end() ? 0 : before->second) << lookup << " on " << StatusKey(key.second);
    }
  // And within one call each kind test is asked once per object (the model category by
  // the simulation and the validation test), and each reference's instances listed once,
  // also in a full duplicate, which asks the kind rules of every child it goes through.
  const Counts full = Pass({top}, sorvel::kStatusDuplicate);
  EXPECT_EQ(Statuses().at("C.1"), sorvel::kStatusDuplicate);
  for (const Counts* counts : {&one, &full})
    for (const auto& [key, n] : *counts) {
      if (key.first == "IsModelCategoryChild") {
        EXPECT_LE(n, 2) << StatusKey(key.second);
      }
      if (key.first == "ListInstances") {
        EXPECT_EQ(n, 1) << StatusKey(key.second);
      }
    }
}

// The father check reads each distinct father once, and keeps its answer until one of
// those fathers is written. B.1 is used below the two uses of X, through one A.1: its
// fathers are A.1 twice (one read), and a second row on B.1 reads no father again.
TEST(StatusShortcutsCalls, TheFatherCheckReadsEachFatherOnceAndKeepsItsAnswer) {
  const ShortcutChecks checks(false);
  World world;
  standin::Frame frame(world);
  Object* top = world.Reference("Top");
  Object* x = world.Reference("X");
  Object* a = world.Reference("A");
  Object* b = world.Reference("B");
  world.Instance(x, top, "X.1");
  world.Instance(x, top, "X.2");
  Object* a1 = world.Instance(a, x, "A.1");
  Object* b1 = world.Instance(b, a, "B.1");
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", world.Root(top)));
  standin::OpenDesk(world);
  standin::SetOperationRows(world, 1, {{b1, nullptr}, {b1, nullptr}});
  world.TraceCalls();
  EXPECT_EQ(SorvelPropagationServices::SetDuplicateStatusAfterStdOption(1, sorvel::kStatusReuse), S_FALSE);
  int fatherReads = 0;
  for (std::size_t i = 0; i < world.CallTrace().size(); ++i)
    if (world.CallTrace()[i] == "GetComponentAttribute" && world.CallTargets()[i] == a1) ++fatherReads;
  EXPECT_EQ(fatherReads, 1);
  EXPECT_TRUE(StoredStatuses(world).empty());
  world.TraceCalls(false);
  EXPECT_TRUE(NoReferencesHeld(world));
}

// Under 3, a step that has run is not run again where its result is not used, so each
// component's status is read once: by its own step, or by the father check (A.1 to A.3,
// at 1); the instance, father and children passes of an exclusion read nothing else.
TEST_F(SavedCallsTest, UnderExcludeEveryStatusIsReadOnce) {
  DuplicateTheFathers();
  TOVUnicodeString message;
  const std::map<std::string, int> reads = Reads(Calls([&] {
    EXPECT_EQ(SorvelPropagationServices::SetDuplicationStatus(b1, sorvel::kStatusExclude, message), S_OK);
  }));
  const StatusMap excluded{{"Top", 1}, {"A.1", 1}, {"A.2", 1}, {"A.3", 1}, {"B.1", 3}, {"B.2", 3}, {"B", 3},
                           {"C.1", 3},  {"C", 3},   {"P.1", 3},   {"P", 3}};
  EXPECT_EQ(Statuses(), excluded);
  EXPECT_EQ(reads.size(), 7u);  // A.1 to A.3, B.1, B.2, C.1, P.1
  for (const auto& [name, n] : reads) EXPECT_EQ(n, 1) << name;
}

// A second duplicate of the same component in one pass runs its step and its
// propagation again (their results are used), but the propagations below, whose
// children all went through, are not run again: only Top and its children are read.
TEST_F(SavedCallsTest, ASecondDuplicateInOnePassDoesNotPropagateBelowAgain) {
  const std::map<std::string, int> once = Reads(Pass({top}, sorvel::kStatusDuplicate));
  const std::map<std::string, int> twice = Reads(Pass({top, top}, sorvel::kStatusDuplicate));
  for (const auto& [name, n] : twice) {
    const int before = once.count(name) ? once.at(name) : 0;
    const bool topOrChild = name == "Top" || name.rfind("A.", 0) == 0;
    if (topOrChild) EXPECT_GT(n, before) << name;
    else EXPECT_EQ(n, before) << name;
  }
}

}  // namespace
}  // namespace sorvel_test
