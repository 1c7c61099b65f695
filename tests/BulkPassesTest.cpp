// The bulk status passes: SetDuplicateStatusAfterStdOption and SetReuseStatusAfterSimulate,
// and the verbose trace of the second, which depends on the environment at load time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "PropagationPeer.h"
#include "SorvelPropagationServices.h"
#include "StatusTestSupport.h"

namespace sorvel_test {
namespace {

using Services = SorvelPropagationServices;
using standin::OperationRow;
using standin::TypeFlag;

template <class C>
std::string CaseName(const ::testing::TestParamInfo<C>& info) {
  return std::string(info.param.name);
}

// Components A.1 to H.1 lie directly in Top, which is duplicated, so that Reuse keeps
// its value on them. V.1 is a validation check (Reuse refused), W.1 a validation
// context, X.1 a DEC object.
class BulkPassesTest : public StatusTest {
 protected:
  BulkPassesTest() {
    top = world.Reference("Top");
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "V", "W", "X"})
      at[name] = world.Instance(world.Reference(name), top, std::string(name) + ".1");
    standin::SetTypes(world, at["V"], {"DMUValidationCheck"});
    standin::SetTypes(world, at["W"], {"DMUValidationContext"});
    standin::SetFlag(world, at["X"], TypeFlag::Dec);
    Show({world.Root(top)});
    OpenDesk();
    Store(top, 1);
  }
  Object* operator[](const char* name) { return at.at(name); }
  void NotStandard(Object* component) { standin::StoreAttribute(world, component, "isStandard", 0); }
  std::vector<std::string> Listings() {
    std::vector<std::string> selectors;
    for (const standin::RecordedCall& call : world.Recorded("ListOperationComponents"))
      selectors.push_back(call.arguments);
    return selectors;
  }
  // The event the pass opened, and that it was closed.
  void ExpectOneEvent(const char* name) {
    const auto begun = world.Recorded("TOVSysPCSBeginEvent");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].arguments, std::string("3,Sorvel,") + name);
    EXPECT_EQ(world.Recorded("TOVSysPCSEndEvent").size(), 1u);
  }

  Object* top;
  std::map<std::string, Object*> at;
};

// ---- After the standard option ---------------------------------------------------------------

TEST_F(BulkPassesTest, StdOptionSetsEveryStandardRowAndEndsWithTheLastRowsResult) {
  Object* a = (*this)["A"];
  NotStandard((*this)["C"]);
  NotStandard((*this)["E"]);
  // The row of F reads G (the second entry) and sets the status on what the operation
  // gives for G: H.
  standin::SetComponentForStatus(world, (*this)["G"], (*this)["H"]);
  standin::SetComponentForStatus(world, (*this)["B"], nullptr);
  standin::SetOperationRows(world, 7,
                            {{nullptr, nullptr},
                             {a, nullptr},
                             {nullptr, (*this)["D"]},
                             {(*this)["C"], nullptr},
                             {(*this)["D"], (*this)["E"]},
                             {(*this)["F"], (*this)["G"]},
                             {(*this)["B"], nullptr},
                             {(*this)["V"], nullptr},
                             {nullptr, nullptr}});
  const RefSnapshot refs(world);
  EXPECT_EQ(Services::SetDuplicateStatusAfterStdOption(7, 2), E_NOTIMPL);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 2}, {"A", 2}, {"D.1", 2}, {"D", 2}, {"H.1", 2}, {"H", 2}}));
  EXPECT_EQ(Listings(), std::vector<std::string>{"7"});
  ExpectOneEvent("SetDuplicateStatusAfterStdOption");
}

TEST_F(BulkPassesTest, StdOptionGoesOnAfterARefusedRow) {
  standin::SetOperationRows(world, 3, {{(*this)["X"], nullptr}, {(*this)["A"], nullptr}});
  EXPECT_EQ(Services::SetDuplicateStatusAfterStdOption(3, 1), S_OK);
  // X.1 is a DEC object, refused Duplicate; A.1 after it is still handled.
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 1}, {"A", 1}}));
  standin::SetOperationRows(world, 3, {{(*this)["B"], nullptr}, {(*this)["X"], nullptr}});
  EXPECT_EQ(Services::SetDuplicateStatusAfterStdOption(3, 1), E_NOTIMPL);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 1}, {"A", 1}, {"B.1", 1}, {"B", 1}}));
}

// ---- After simulation ---------------------------------------------------------------------------

TEST_F(BulkPassesTest, SimulateReusesStandardRowsWhenTheOptionIsOn) {
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  NotStandard((*this)["B"]);
  NotStandard((*this)["D"]);
  standin::SetOperationRows(world, 1,
                            {{(*this)["A"], nullptr},
                             {(*this)["B"], nullptr},
                             // isStandard is read on the second entry; the status goes
                             // on the first, whichever was read.
                             {(*this)["C"], (*this)["D"]},
                             {(*this)["D"], (*this)["E"]},
                             // A null first entry skips the row.
                             {nullptr, (*this)["F"]},
                             {(*this)["V"], nullptr},
                             {nullptr, nullptr}});
  const RefSnapshot refs(world);
  EXPECT_EQ(Services::SetReuseStatusAfterSimulate(), E_NOTIMPL);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 2}, {"A", 2}, {"D.1", 2}, {"D", 2}}));
  EXPECT_EQ(Listings(), std::vector<std::string>{"1"});
  ExpectOneEvent("SetReuseStatusAfterSimulate");
}

// With the option off, validation objects of the listed types and DEC objects are still
// reused; the rules still apply to them.
struct ForcedCase {
  const char* name;
  std::vector<std::string> userTypes;
  std::vector<std::string> knowledgeTypes;
  bool dec;
  HRESULT result;
  bool reused;
};
void PrintTo(const ForcedCase& c, std::ostream* os) { *os << c.name; }

class ForcedReuseTest : public BulkPassesTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedReuseTest, ValidationAndDecObjectsAreReusedWhateverTheOption) {
  const ForcedCase& c = GetParam();
  Object* component = (*this)["A"];
  standin::SetUserTypes(world, component, c.userTypes);
  standin::SetKnowledgeTypes(world, component, c.knowledgeTypes);
  if (c.dec) standin::SetFlag(world, component, TypeFlag::Dec);
  standin::SetOperationAttribute(world, "reuseStandard", 0);
  standin::SetOperationRows(world, 1, {{component, nullptr}});
  EXPECT_EQ(Services::SetReuseStatusAfterSimulate(), c.result);
  const StatusMap reused{{"Top", 1}, {"A.1", 2}, {"A", 2}};
  const StatusMap untouched{{"Top", 1}};
  EXPECT_EQ(Statuses(), c.reused ? reused : untouched);
}

INSTANTIATE_TEST_SUITE_P(
    BulkPasses, ForcedReuseTest,
    ::testing::Values(ForcedCase{"Standard", {}, {}, false, S_OK, false},
                      ForcedCase{"Context", {"DMUValidationContext"}, {"DMUValidationContext"}, false, S_OK, true},
                      ForcedCase{"Participants", {"DMUValidationParticipants"}, {"DMUValidationParticipants"}, false,
                                 S_OK, true},
                      ForcedCase{"Validated", {"DMUValidationValidated"}, {"DMUValidationValidated"}, false, S_OK,
                                 true},
                      // The user type forces the row; the kind rules, which read knowledge
                      // types, refuse Reuse only when the component is of that kind too.
                      ForcedCase{"CheckByUserType", {"DMUValidationCheck"}, {}, false, S_OK, true},
                      ForcedCase{"Check", {"DMUValidationCheck"}, {"DMUValidationCheck"}, false, E_NOTIMPL, false},
                      ForcedCase{"ExposedPresentationByUserType", {"DMUValidationExposedPresentation"}, {}, false,
                                 S_OK, true},
                      ForcedCase{"ExposedPresentation", {"DMUValidationExposedPresentation"},
                                 {"DMUValidationExposedPresentation"}, false, E_NOTIMPL, false},
                      ForcedCase{"Dec", {}, {}, true, S_OK, true},
                      // Not among the forced types.
                      ForcedCase{"ValidationOfKindValidation", {"DMUValidationValidation"}, {}, false, S_OK, false},
                      ForcedCase{"ContextByKnowledgeTypeOnly", {}, {"DMUValidationContext"}, false, S_OK, false}),
    CaseName<ForcedCase>);

// ---- What a row leaves as the result ----------------------------------------------------------

// One pass over rows of selector 1 (the standard option with status 2, or the pass after
// simulation): every "isStandard" read replaces the running result, failed or not, and a
// failed read leaves the preset, so the row counts as standard; a row whose status
// component is null leaves the result as its read left it. A failed read that a row went
// on after is the pass's result, whatever follows it.
struct RowResultCase {
  const char* name;
  bool simulate;
  short reuseStandard;
  std::vector<std::pair<const char*, const char*>> rows;        // entry names, null for none
  std::vector<std::pair<const char*, HRESULT>> readFaults;      // every attribute read of the entry
  std::vector<std::pair<const char*, const char*>> forStatus;   // status component, null for none
  HRESULT result;
  StatusMap expected;
};
void PrintTo(const RowResultCase& c, std::ostream* os) { *os << c.name; }

class RowResultTest : public BulkPassesTest, public ::testing::WithParamInterface<RowResultCase> {
 protected:
  Object* Entry(const char* name) { return name ? (*this)[name] : nullptr; }
};

TEST_P(RowResultTest, TheLastReadOrStatusChangeIsTheResult) {
  const RowResultCase& c = GetParam();
  standin::SetOperationAttribute(world, "reuseStandard", c.reuseStandard);
  std::vector<OperationRow> rows;
  for (const auto& row : c.rows) rows.push_back({Entry(row.first), Entry(row.second)});
  standin::SetOperationRows(world, 1, rows);
  for (const auto& fault : c.readFaults) world.Fail("GetComponentAttribute", Entry(fault.first), Fault{fault.second, {}});
  for (const auto& map : c.forStatus) standin::SetComponentForStatus(world, Entry(map.first), Entry(map.second));
  const RefSnapshot refs(world);
  EXPECT_EQ(c.simulate ? Services::SetReuseStatusAfterSimulate() : Services::SetDuplicateStatusAfterStdOption(1, 2),
            c.result);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(Statuses(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BulkPasses, RowResultTest,
    ::testing::Values(
        // B.1 is reused; A's read then fails and A has nothing to set.
        RowResultCase{"StdOptionReadFailsOnTheLastRow", false, 0, {{"B", nullptr}, {"A", nullptr}},
                      {{"A", E_INVALIDARG}}, {{"A", nullptr}}, E_INVALIDARG, {{"Top", 1}, {"B.1", 2}, {"B", 2}}},
        // The refusal of V.1 is replaced by C's read, which nothing replaces after it.
        RowResultCase{"StdOptionNothingToSetKeepsTheReadsResult", false, 0, {{"V", nullptr}, {"C", nullptr}},
                      {{"C", S_FALSE}}, {{"C", nullptr}}, S_FALSE, {{"Top", 1}}},
        // E's read fails: E counts as standard, H is set, and the failure is the result.
        RowResultCase{"StdOptionFailedReadStillSetsTheRow", false, 0, {{"D", "E"}}, {{"E", E_INVALIDARG}},
                      {{"E", "H"}}, E_INVALIDARG, {{"Top", 1}, {"H.1", 2}, {"H", 2}}},
        // With the option off, A is not reused: its failed read is the result.
        RowResultCase{"SimulateReadFailsOnARowNotReused", true, 0, {{"W", nullptr}, {"A", nullptr}},
                      {{"A", E_INVALIDARG}}, {}, E_INVALIDARG, {{"Top", 1}, {"W.1", 2}, {"W", 2}}},
        RowResultCase{"SimulateNothingToSetKeepsTheReadsResult", true, 1, {{"V", nullptr}, {"C", nullptr}},
                      {{"C", S_FALSE}}, {{"C", nullptr}}, S_FALSE, {{"Top", 1}}},
        // The read is made on B; B counts as standard, A is reused, and the failure is
        // the result.
        RowResultCase{"SimulateFailedReadStillSetsTheRow", true, 1, {{"A", "B"}}, {{"B", E_INVALIDARG}}, {},
                      E_INVALIDARG, {{"Top", 1}, {"A.1", 2}, {"A", 2}}}),
    CaseName<RowResultCase>);

// ---- Results of both passes ----------------------------------------------------------------------

struct PassCase {
  const char* name;
  bool simulate;  // else the standard option, selector 1, status 2
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassResultsTest : public BulkPassesTest, public ::testing::WithParamInterface<PassCase> {
 protected:
  HRESULT Run() {
    return GetParam().simulate ? Services::SetReuseStatusAfterSimulate()
                               : Services::SetDuplicateStatusAfterStdOption(1, 2);
  }
  const char* EventName() {
    return GetParam().simulate ? "SetReuseStatusAfterSimulate" : "SetDuplicateStatusAfterStdOption";
  }
};

TEST_P(PassResultsTest, AnEmptyListingGivesTheListingsResult) {
  standin::SetOperationRows(world, 1, {});
  EXPECT_EQ(Run(), S_OK);
  world.Fail("ListOperationComponents", standin::DeskOperation(world), Fault{S_FALSE, {}});
  EXPECT_EQ(Run(), S_FALSE);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}}));
}

TEST_P(PassResultsTest, WithoutADeskSessionOrAnOperationNothingIsSet) {
  standin::SetOperationRows(world, 1, {{(*this)["A"], nullptr}});
  standin::SetCurrentOperationAbsent(world);
  EXPECT_EQ(Run(), S_OK);
  standin::SetCurrentOperationAbsent(world, false);
  world.Fail("GetCurrentPLMOperation", nullptr, Fault{E_INVALIDARG, {standin::DeskOperation(world)}});
  EXPECT_EQ(Run(), E_INVALIDARG);
  world.ClearFaults();
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}}));
  EXPECT_TRUE(Listings().empty());

  TOVPLMDeskSession::Destroy();
  world.ClearRecorded();
  EXPECT_EQ(Run(), E_FAIL);
  ExpectOneEvent(EventName());
}

// A listing that fails after giving rows: the rows are still handled (and released), and
// the listing's failure is the result.
TEST_P(PassResultsTest, AListingThatFailsStillHandsItsRowsOver) {
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  world.Fail("ListOperationComponents", standin::DeskOperation(world), Fault{E_FAIL, {(*this)["A"], nullptr}});
  EXPECT_EQ(Run(), E_FAIL);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 2}, {"A", 2}}));
}

// The operation's option read decides nothing about the result when it succeeds; after
// simulation, where the option decides which rows are reused, its failure is the result.
TEST_P(PassResultsTest, TheOptionReadDoesNotDecideTheResult) {
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  world.FailByName("GetOperationAttribute", "reuseStandard", Fault{E_INVALIDARG, {}});
  standin::SetOperationRows(world, 1, {{(*this)["W"], nullptr}});
  EXPECT_EQ(Run(), GetParam().simulate ? E_INVALIDARG : S_OK);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"W.1", 2}, {"W", 2}}));
}

// Whatever platform call fails, each pass releases every row, its operation and what
// the status changes took, and closes its event.
TEST_P(PassResultsTest, EveryFailurePathReleasesWhatItTook) {
  const ShortcutChecks checks(false);  // numbered faults
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  standin::SetOperationRows(world, 1, {{(*this)["A"], (*this)["B"]}, {nullptr, nullptr}, {(*this)["W"], nullptr},
                                       {(*this)["V"], nullptr}});
  // Between runs every status written is put back to -1, read as nothing stored.
  auto fresh = [this] {
    for (const auto& object : world.Objects())
      if (standin::StoredAttribute(world, object.get(), "duplicationStatus")) Store(object.get(), -1);
    Store(top, 1);
  };
  fresh();
  const long before = world.CallCount();
  Run();
  const long calls = world.CallCount() - before;
  ASSERT_GT(calls, 50);
  for (long k = 1; k <= calls; ++k) {
    fresh();
    world.FailCall(k);
    Run();
    world.ClearFaults();
    ASSERT_TRUE(NoReferencesHeld(world)) << "call " << k << " failing";
    ASSERT_EQ(world.OpenPerformanceEvents(), 0) << "call " << k << " failing";
    ASSERT_EQ(world.UnlockerDepth(), 0) << "call " << k << " failing";
  }
}

INSTANTIATE_TEST_SUITE_P(BulkPasses, PassResultsTest,
                         ::testing::Values(PassCase{"StdOption", false}, PassCase{"Simulate", true}),
                         CaseName<PassCase>);

// ---- The verbose trace ------------------------------------------------------------------------

constexpr const char* kTrace = "SORVEL_Verbose SorvelPropagationServices::SetReuseStatusAfterSimulate after applying reuse\n";

struct VerboseCase {
  const char* name;
  std::vector<std::string> atLoad;
  std::vector<std::string> afterLoad;
  bool traced;
};
void PrintTo(const VerboseCase& c, std::ostream* os) { *os << c.name; }

class VerboseTraceTest : public ::testing::TestWithParam<VerboseCase> {};

// The probe runs the pass twice over A.1 (reused) and C.1 (refused, the last row).
TEST_P(VerboseTraceTest, TheTraceFollowsTheSettingAtLoadOnly) {
  const VerboseCase& c = GetParam();
  std::vector<std::string> env = SanitizerEnvironment();
  env.insert(env.end(), c.atLoad.begin(), c.atLoad.end());
  const std::string traced = std::string(kTrace) + "result=0x00000000 calls=List1,Message,List10\n";
  const std::string silent = "result=0x80004001 calls=List1,Message\n";
  const std::string pass = c.traced ? traced : silent;
  EXPECT_EQ(RunChild(SORVEL_VERBOSE_PROBE, env, c.afterLoad), pass + pass + "A.1=2 C.1=unset held=0 events=0\n");
}

INSTANTIATE_TEST_SUITE_P(
    BulkPasses, VerboseTraceTest,
    ::testing::Values(VerboseCase{"NotDefined", {}, {}, false},
                      VerboseCase{"DefinedAtLoad", {"SORVEL_Verbose=1"}, {}, true},
                      VerboseCase{"DefinedEmptyAtLoad", {"SORVEL_Verbose="}, {}, true},
                      VerboseCase{"DefinedAtLoadThenRemoved", {"SORVEL_Verbose=1"}, {"unset", "SORVEL_Verbose"}, true},
                      VerboseCase{"DefinedOnlyAfterLoad", {}, {"set", "SORVEL_Verbose", "1"}, false}),
    CaseName<VerboseCase>);

}  // namespace
}  // namespace sorvel_test
