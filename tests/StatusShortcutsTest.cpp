// The status scope's shortcuts, one small case each: every case is run with the library
// and with the literal steps (tests/oracle) on the same structure, and every answer,
// stored status and effective write must agree. Each case is one in which the shortcut
// goes wrong when its bookkeeping is left out (the skip of what was settled, what forgets
// it, the kept answer of the father check, the propagation that is taken as done), so
// that such a slip fails here, not only in one random seed of the differential test.
// Where a shortcut only saves platform calls, the case counts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SorvelStatus.h"
#include "StandinWorld.h"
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

}  // namespace
}  // namespace sorvel_test
