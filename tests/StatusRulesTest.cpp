// The status rules: the kind rules of the query (IsAuthorizedToSetStatus) and of the
// check (_IsAuthorizedToSetStatus), the two settings they read on every call, and the
// father rule (_CheckFatherSorvelStatus, _IsStatusModificationAllowed).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "StatusTestSupport.h"

namespace sorvel_test {
namespace {

using Peer = SorvelPropagationServicesTestPeer;
using standin::TypeFlag;

template <class C>
std::string CaseName(const ::testing::TestParamInfo<C>& info) {
  return std::string(info.param.name);
}

constexpr const char* kForbidExclusion = "SORVEL_Varnek_forbidExclusion";
constexpr const char* kExcludeDocument = "SORVEL_ExcludeDocument";
constexpr const char* kUntouched = "untouched";

// ---- Kind rules ---------------------------------------------------------------------------

// Top holds A once (A.1); the component asked about is A.1, shown under Top.
struct KindStructure {
  explicit KindStructure(World& w) {
    top = w.Reference("Top");
    a = w.Reference("A");
    a1 = w.Instance(a, top, "A.1");
    topOcc = w.Root(top);
  }
  Object *top, *a, *a1, *topOcc;
};

// What the rules answer for one kind: the refusal key of the check for Duplicate,
// Reuse and Exclude ("" when it passes), and the allowances of the query.
struct KindCase {
  const char* name;
  std::function<void(World&, KindStructure&)> setup;
  const char* keys[3];
  short allowed[3];
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

#define KIND(body) [](World & w, KindStructure & s) { (void)w; (void)s; body; }

// Asks the check about every status and the query once, and compares with the case.
void ExpectKindRules(Object* component, const char* const keys[3], const short allowed[3]) {
  for (short status : {-1, 0, 1, 2, 3, 4}) {
    const char* key = status >= 1 && status <= 3 ? keys[status - 1] : "";
    TOVString refusalKey(kUntouched);
    const HRESULT result = Peer::_IsAuthorizedToSetStatus(component, status, refusalKey);
    if (*key) {
      EXPECT_EQ(result, E_FAIL) << "status " << status;
      EXPECT_EQ(refusalKey.str(), key) << "status " << status;
    } else {
      EXPECT_EQ(result, S_OK) << "status " << status;
      EXPECT_EQ(refusalKey.str(), kUntouched) << "status " << status;
    }
  }
  short duplicate = 7, reuse = 7, exclude = 7;
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatus(component, duplicate, reuse, exclude), S_OK);
  EXPECT_EQ(duplicate, allowed[0]);
  EXPECT_EQ(reuse, allowed[1]);
  EXPECT_EQ(exclude, allowed[2]);
}

class KindRulesTest : public StatusTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  KindRulesTest() : s(world) {}
  KindStructure s;
};

TEST_P(KindRulesTest, EachKindRefusesItsStatusesWithItsKey) {
  const KindCase& c = GetParam();
  ScopedEnv forbid(kForbidExclusion, nullptr);
  ScopedEnv document(kExcludeDocument, nullptr);
  OpenDesk();
  Show({s.topOcc});
  c.setup(world, s);
  ExpectKindRules(s.a1, c.keys, c.allowed);
}

constexpr const char* kSimModel = "NoExclusionAllowedForSimuObj";
constexpr const char* kSimObject = "NoExclusionOrReusedAllowedForSimuObj";
constexpr const char* kValContext = "NoDuplicationOrExcludeAllowedForValObj";
constexpr const char* kValReview = "NoReuseAllowedForValObj";
constexpr const char* kValConcern = "NoExclusionOrReusedAllowedForValObj";
constexpr const char* kDec = "NoDuplicateForDECObj";

INSTANTIATE_TEST_SUITE_P(
    StatusRules, KindRulesTest,
    ::testing::Values(
        KindCase{"Plain", KIND(), {"", "", ""}, {1, 1, 1}},
        // A model child is a simulation object of the kind "ModelChild" and a validation
        // object of the kind "Model", which no validation rule concerns.
        KindCase{"ModelChild", KIND(standin::RecordModelCategoryChild(w, s.a1)), {"", "", kSimModel}, {1, 1, 0}},
        KindCase{"ModelChildOfASimulationType",
                 KIND(standin::RecordModelCategoryChild(w, s.a1);
                      standin::SetKnowledgeTypes(w, s.a1, {"SIMObjSimulationObjectGeneric"})),
                 {"", "", kSimModel}, {1, 1, 0}},
        KindCase{"SimulationObject", KIND(standin::SetKnowledgeTypes(w, s.a1, {"SIMObjSimulationRepReference"})),
                 {"", kSimObject, kSimObject}, {1, 0, 0}},
        KindCase{"ValidationContext", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationContext"})),
                 {kValContext, "", kValContext}, {0, 1, 0}},
        KindCase{"ValidationValidated", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationValidated"})),
                 {kValContext, "", kValContext}, {0, 1, 0}},
        KindCase{"ValidationParticipants", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationParticipants"})),
                 {kValContext, "", kValContext}, {0, 1, 0}},
        KindCase{"ValidationReview", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationReviewRepInstance"})),
                 {"", kValReview, ""}, {1, 0, 1}},
        KindCase{"ValidationConcern", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationExposedPresentation"})),
                 {"", kValConcern, kValConcern}, {1, 0, 0}},
        KindCase{"ValidationCheck", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationCheck"})),
                 {"", kValConcern, kValConcern}, {1, 0, 0}},
        KindCase{"ValidationOfKindValidation", KIND(standin::SetKnowledgeTypes(w, s.a1, {"DMUValidationValidation"})),
                 {"", "", ""}, {1, 1, 1}},
        // The simulation rule comes first; the validation rule still refuses Duplicate.
        KindCase{"SimulationAndContext",
                 KIND(standin::SetKnowledgeTypes(w, s.a1, {"SIMObjSimulationObjectGeneric", "DMUValidationContext"})),
                 {kValContext, kSimObject, kSimObject}, {0, 0, 0}},
        KindCase{"DecObject", KIND(standin::SetFlag(w, s.a1, TypeFlag::Dec)), {kDec, "", ""}, {0, 1, 1}},
        // Reached through the reference of the component's first shown occurrence.
        KindCase{"ReferenceIsDec", KIND(standin::SetFlag(w, s.a, TypeFlag::Dec)), {kDec, "", ""}, {0, 1, 1}},
        // Not shown: the reference is not reached, so its DEC flag refuses nothing.
        KindCase{"ReferenceIsDecButNotShown",
                 KIND(standin::SetFlag(w, s.a, TypeFlag::Dec); standin::Frame(w).MakeCurrent(nullptr)),
                 {"", "", ""}, {1, 1, 1}},
        // The document rule exists in the query only.
        KindCase{"Document", KIND(standin::SetTypes(w, s.a1, {"DOCUMENTS"})), {"", "", ""}, {1, 1, 0}},
        KindCase{"DmtDocument", KIND(standin::SetUserTypes(w, s.a1, {"PLMDMTDocument"})), {"", "", ""}, {1, 1, 0}},
        KindCase{"RequirementSpecification",
                 KIND(standin::SetUserTypes(w, s.a1, {"PLMDMTDocument", "Requirement Specification"})), {"", "", ""},
                 {1, 1, 1}},
        // Without the setting, the PPR category is not asked about.
        KindCase{"PPRChildWithoutTheSetting", KIND(standin::RecordPPRCategoryChild(w, s.a1)), {"", "", ""},
                 {1, 1, 1}}),
    CaseName<KindCase>);

TEST_F(StatusTest, KindRulesOfNoComponent) {
  TOVString key(kUntouched);
  EXPECT_EQ(Peer::_IsAuthorizedToSetStatus(nullptr, 1, key), E_FAIL);
  EXPECT_EQ(key.str(), kUntouched);
  short duplicate = 7, reuse = 7, exclude = 7;
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatus(nullptr, duplicate, reuse, exclude), S_OK);
  EXPECT_EQ(duplicate + reuse * 10 + exclude * 100, 111);
}

// The query returns the result of the reference lookup; the allowances are complete
// whatever it is, and a failed lookup refuses nothing.
TEST_F(StatusTest, QueryReturnsTheReferenceLookupAndAFailedLookupRefusesNothing) {
  KindStructure s(world);
  OpenDesk();
  Show({s.topOcc});
  standin::SetFlag(world, s.a, TypeFlag::Dec);
  Object* a1Occ = world.OccurrenceAt(s.topOcc, {s.a1});

  world.Fail("GetReferenceOfOccurrence", a1Occ, Fault{E_INVALIDARG, {}});
  short duplicate = 7, reuse = 7, exclude = 7;
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatus(s.a1, duplicate, reuse, exclude), E_INVALIDARG);
  EXPECT_EQ(duplicate + reuse * 10 + exclude * 100, 111);
  TOVString key;
  EXPECT_EQ(Peer::_IsAuthorizedToSetStatus(s.a1, 1, key), S_OK);

  // A listing that fails after giving the occurrence: nothing is read from it, and the
  // occurrence it gave is released.
  world.ClearFaults();
  world.Fail("ListOccurrences", s.a, Fault{E_FAIL, {a1Occ}});
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatus(s.a1, duplicate, reuse, exclude), E_FAIL);
  EXPECT_EQ(duplicate, 1);
  EXPECT_EQ(Peer::_IsAuthorizedToSetStatus(s.a1, 1, key), S_OK);

  // A component without a reference: the listing's failure.
  Object* bare = world.Bare("Bare", {IID_TOVIPLMComponent});
  EXPECT_EQ(SorvelPropagationServices::IsAuthorizedToSetStatus(bare, duplicate, reuse, exclude), E_FAIL);
  EXPECT_EQ(duplicate + reuse * 10 + exclude * 100, 111);
}

// ---- The two settings read on every call ----------------------------------------------

struct SettingCase {
  const char* name;
  const char* forbidExclusion;  // null: not defined
  const char* excludeDocument;  // null: not defined
  std::vector<std::string> knowledgeTypes;
  std::vector<std::string> userTypes;
  bool pprChild;
  const char* keys[3];
  short allowed[3];
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class SettingsTest : public StatusTest, public ::testing::WithParamInterface<SettingCase> {
 protected:
  SettingsTest() : s(world) {}
  KindStructure s;
};

TEST_P(SettingsTest, OnlyThePresenceOfASettingCounts) {
  const SettingCase& c = GetParam();
  ScopedEnv forbid(kForbidExclusion, c.forbidExclusion);
  ScopedEnv document(kExcludeDocument, c.excludeDocument);
  OpenDesk();
  Show({s.topOcc});
  standin::SetKnowledgeTypes(world, s.a1, c.knowledgeTypes);
  standin::SetUserTypes(world, s.a1, c.userTypes);
  if (c.pprChild) standin::RecordPPRCategoryChild(world, s.a1);
  ExpectKindRules(s.a1, c.keys, c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    StatusRules, SettingsTest,
    ::testing::Values(
        SettingCase{"ForbidExclusionUndefined", nullptr, nullptr, {}, {}, true, {"", "", ""}, {1, 1, 1}},
        SettingCase{"ForbidExclusionEmpty", "", nullptr, {}, {}, true, {"", "", kSimModel}, {1, 1, 0}},
        SettingCase{"ForbidExclusionZero", "0", nullptr, {}, {}, true, {"", "", kSimModel}, {1, 1, 0}},
        SettingCase{"ForbidExclusionNotAPPRChild", "1", nullptr, {}, {}, false, {"", "", ""}, {1, 1, 1}},
        // The PPR rule comes before the simulation rule and names Exclude its own way.
        SettingCase{"ForbidExclusionOnASimulationObject", "1", nullptr, {"SIMObjSimulationObjectGeneric"}, {}, true,
                    {"", kSimObject, kSimModel}, {1, 0, 0}},
        SettingCase{"SimulationObjectWithoutTheSetting", nullptr, nullptr, {"SIMObjSimulationObjectGeneric"}, {},
                    true, {"", kSimObject, kSimObject}, {1, 0, 0}},
        SettingCase{"DocumentExcludeUndefined", nullptr, nullptr, {}, {"DOCUMENTS"}, false, {"", "", ""}, {1, 1, 0}},
        SettingCase{"DocumentExcludeEmpty", nullptr, "", {}, {"DOCUMENTS"}, false, {"", "", ""}, {1, 1, 1}},
        SettingCase{"DocumentExcludeZero", nullptr, "0", {}, {"PLMDMTDocument"}, false, {"", "", ""}, {1, 1, 1}},
        // The setting lifts only the document rule.
        SettingCase{"DocumentExcludeDefinedOnAContext", nullptr, "1", {"DMUValidationContext"}, {"DOCUMENTS"}, false,
                    {kValContext, "", kValContext}, {0, 1, 0}}),
    CaseName<SettingCase>);

TEST_F(StatusTest, SettingsAreReadAgainOnEveryCall) {
  KindStructure s(world);
  OpenDesk();
  Show({s.topOcc});
  standin::RecordPPRCategoryChild(world, s.a1);
  standin::SetUserTypes(world, s.a1, {"DOCUMENTS"});
  ScopedEnv forbid(kForbidExclusion, nullptr);
  ScopedEnv document(kExcludeDocument, nullptr);
  const char* const passes[3] = {"", "", ""};
  const char* const refused[3] = {"", "", kSimModel};
  const short documentRule[3] = {1, 1, 0};
  const short allAllowed[3] = {1, 1, 1};

  ExpectKindRules(s.a1, passes, documentRule);
  forbid.Set("yes");
  ExpectKindRules(s.a1, refused, documentRule);
  document.Set("yes");
  ExpectKindRules(s.a1, refused, documentRule);
  forbid.Set(nullptr);
  ExpectKindRules(s.a1, passes, allAllowed);
  document.Set(nullptr);
  ExpectKindRules(s.a1, passes, documentRule);
}

// Without a desk session the PPR category counts as "no".
TEST_F(StatusTest, ForbidExclusionWithoutADeskSessionRefusesNothing) {
  KindStructure s(world);
  Show({s.topOcc});
  ScopedEnv forbid(kForbidExclusion, "1");
  ScopedEnv document(kExcludeDocument, nullptr);
  const char* const passes[3] = {"", "", ""};
  const short allAllowed[3] = {1, 1, 1};
  ExpectKindRules(s.a1, passes, allAllowed);
}

// ---- Father rule ---------------------------------------------------------------------------

// Top holds F1 (F1.1) and F2 (F2.1); C is used in both (C.1 in F1, C.2 in F2); Twin is
// used twice in T (K.1 and K.2 are instances of K in T, T.1 in Top); D.1 lies directly
// in Top.
struct FatherStructure {
  explicit FatherStructure(World& w) {
    top = w.Reference("Top");
    f1 = w.Reference("F1");
    f2 = w.Reference("F2");
    c = w.Reference("C");
    t = w.Reference("T");
    k = w.Reference("K");
    d = w.Reference("D");
    f11 = w.Instance(f1, top, "F1.1");
    f21 = w.Instance(f2, top, "F2.1");
    c1 = w.Instance(c, f1, "C.1");
    c2 = w.Instance(c, f2, "C.2");
    t1 = w.Instance(t, top, "T.1");
    k1 = w.Instance(k, t, "K.1");
    k2 = w.Instance(k, t, "K.2");
    d1 = w.Instance(d, top, "D.1");
    topOcc = w.Root(top);
    f11Occ = w.OccurrenceAt(topOcc, {f11});
    f21Occ = w.OccurrenceAt(topOcc, {f21});
    c1Occ = w.OccurrenceAt(topOcc, {f11, c1});
    c2Occ = w.OccurrenceAt(topOcc, {f21, c2});
  }
  Object *top, *f1, *f2, *c, *t, *k, *d, *f11, *f21, *c1, *c2, *t1, *k1, *k2, *d1;
  Object *topOcc, *f11Occ, *f21Occ, *c1Occ, *c2Occ;
};

constexpr short kUnset = -99;  // nothing stored

// The father rule for C.1, whose fathers are F1.1 and F2.1: the value stored on each
// father instance (kUnset: nothing), the result and the message after the caller's text.
struct FatherStatusCase {
  const char* name;
  short f11;
  short f21;
  HRESULT result;
  const char* message;
};
void PrintTo(const FatherStatusCase& c, std::ostream* os) { *os << c.name; }

class FatherRuleTest : public StatusTest {
 protected:
  FatherRuleTest() : s(world) {
    OpenDesk();
    Show({s.topOcc});
  }
  void StoreUnlessUnset(Object* component, short value) {
    if (value != kUnset) Store(component, value);
  }
  // The father check of `component` with "before: " in the message; gives the message.
  std::string Check(Object* component, HRESULT expected) {
    TOVUnicodeString message("before: ");
    EXPECT_EQ(Peer::_CheckFatherSorvelStatus(component, message), expected);
    return message.str();
  }
  FatherStructure s;
};

class FatherStatusTest : public FatherRuleTest, public ::testing::WithParamInterface<FatherStatusCase> {};

TEST_P(FatherStatusTest, EveryFatherNotAtDuplicateBlocksAndIsNamed) {
  const FatherStatusCase& c = GetParam();
  StoreUnlessUnset(s.f11, c.f11);
  StoreUnlessUnset(s.f21, c.f21);
  const StatusMap before = Statuses();
  EXPECT_EQ(Check(s.c1, c.result), c.message);
  // The change request sees the same; Duplicate passes whatever the fathers hold.
  for (short status : {-1, 0, 2, 3, 4}) {
    TOVUnicodeString message("before: ");
    EXPECT_EQ(Peer::_IsStatusModificationAllowed(s.c1, status, 0, message), c.result) << status;
    EXPECT_EQ(message.str(), c.message) << status;
  }
  TOVUnicodeString message("before: ");
  EXPECT_EQ(Peer::_IsStatusModificationAllowed(s.c1, 1, 0, message), S_OK);
  EXPECT_EQ(message.str(), "before: ");
  EXPECT_EQ(Statuses(), before) << "the rule stores nothing";
}

INSTANTIATE_TEST_SUITE_P(
    StatusRules, FatherStatusTest,
    ::testing::Values(FatherStatusCase{"BothDuplicated", 1, 1, S_OK, "before: "},
                      FatherStatusCase{"FatherUnset", kUnset, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"FatherNotSet", -1, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"FatherAtZero", 0, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"FatherReused", 2, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"FatherExcluded", 3, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"FatherReusedInPlace", 4, 1, S_FALSE, "before: F1.1, "},
                      FatherStatusCase{"SecondFatherReused", 1, 2, S_FALSE, "before: F2.1, "},
                      FatherStatusCase{"BothBlockInOccurrenceOrder", 2, kUnset, S_FALSE, "before: F1.1, F2.1, "}),
    CaseName<FatherStatusCase>);

TEST_F(FatherRuleTest, TheFatherIsTheFatherOccurrencesInstanceOrARootsReference) {
  // The reference F1 at Duplicate does not count: F1.1 stands for the father.
  Store(s.f1, 1);
  Store(s.f21, 1);
  EXPECT_EQ(Check(s.c1, S_FALSE), "before: F1.1, ");
  // Under a root occurrence the father is the root's reference.
  EXPECT_EQ(Check(s.d1, S_FALSE), "before: Top, ");
  Store(s.top, 1);
  EXPECT_EQ(Check(s.d1, S_OK), "before: ");
  // A component whose only occurrence is a root occurrence has no father to test.
  EXPECT_EQ(Check(s.top, S_OK), "before: ");
}

TEST_F(FatherRuleTest, AFatherReachedThroughTwoOccurrencesIsNamedTwice) {
  Store(s.t1, 2);
  EXPECT_EQ(Check(s.k1, S_FALSE), "before: T.1, T.1, ");
}

TEST_F(FatherRuleTest, AFatherWithoutAliasBlocksWithoutAName) {
  world.RemoveAlias(s.f11);
  Store(s.f11, 2);
  Store(s.f21, 2);
  EXPECT_EQ(Check(s.c1, S_FALSE), "before: F2.1, ");
}

// Fathers that cannot be reached, or whose status cannot be read, never block.
struct ReachCase {
  const char* name;
  std::function<void(World&, FatherStructure&)> tweak;
  HRESULT result;
  const char* message;
};
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

#define REACH(body) [](World & w, FatherStructure & s) { (void)w; (void)s; body; }

class FatherReachTest : public FatherRuleTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(FatherReachTest, UnreachableFathersPassOn) {
  const ReachCase& c = GetParam();
  Store(s.f11, 2);
  Store(s.f21, 2);
  c.tweak(world, s);
  EXPECT_EQ(Check(s.c1, c.result), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    StatusRules, FatherReachTest,
    ::testing::Values(
        ReachCase{"FatherOccurrenceFails", REACH(w.Fail("GetFatherOccurrence", s.c1Occ, Fault{E_FAIL, {s.f11Occ}})),
                  S_FALSE, "before: F2.1, "},
        ReachCase{"FatherOccurrenceGivesNothing", REACH(w.Fail("GetFatherOccurrence", s.c1Occ, Fault{S_OK, {}})),
                  S_FALSE, "before: F2.1, "},
        ReachCase{"FatherInstanceFails", REACH(w.Fail("GetInstanceOfOccurrence", s.f11Occ, Fault{E_FAIL, {s.f11}})),
                  S_FALSE, "before: F2.1, "},
        // Exactly S_FALSE without an instance: the father occurrence's reference stands in.
        ReachCase{"FatherInstanceSFalseReadsTheReference",
                  REACH(w.Fail("GetInstanceOfOccurrence", s.f11Occ, Fault{S_FALSE, {}});
                        standin::StoreAttribute(w, s.f1, "duplicationStatus", 1)),
                  S_FALSE, "before: F2.1, "},
        ReachCase{"FatherInstanceSFalseAndReferenceFails",
                  REACH(w.Fail("GetInstanceOfOccurrence", s.f11Occ, Fault{S_FALSE, {}});
                        w.Fail("GetReferenceOfOccurrence", s.f11Occ, Fault{E_FAIL, {}})),
                  S_FALSE, "before: F2.1, "},
        // Succeeding with no instance other than by S_FALSE reaches no father.
        ReachCase{"FatherInstanceGivesNothing", REACH(w.Fail("GetInstanceOfOccurrence", s.f11Occ, Fault{S_OK, {}})),
                  S_FALSE, "before: F2.1, "},
        ReachCase{"FatherIsNoComponent", REACH(w.Answer(s.f11, IID_TOVIPLMComponent, false)), S_FALSE,
                  "before: F2.1, "},
        ReachCase{"NoCurrentOperation", REACH(standin::SetCurrentOperationAbsent(w)), S_OK, "before: "},
        ReachCase{"OperationRequestFails", REACH(w.Fail("GetCurrentPLMOperation", nullptr, Fault{E_FAIL, {}})), S_OK,
                  "before: "},
        ReachCase{"NoDeskSession", REACH(TOVPLMDeskSession::Destroy()), S_OK, "before: "},
        // A read that fails leaves the preset 0, which blocks; the check answers the
        // failure, and names the father as before.
        ReachCase{"StatusReadFails", REACH(w.Fail("GetComponentAttribute", s.f21, Fault{E_INVALIDARG, {}});
                                           standin::StoreAttribute(w, s.f11, "duplicationStatus", 1)),
                  E_INVALIDARG, "before: F2.1, "},
        // Not shown: no occurrence, nothing to test.
        ReachCase{"NotShown", REACH(standin::Frame(w).MakeCurrent(nullptr)), S_OK, "before: "}),
    CaseName<ReachCase>);

TEST_F(FatherRuleTest, AListingThatFailsIsReturnedAndWhatItGaveIsReleased) {
  // F2.1 at Reuse would block: the failed listing is returned before any father is read.
  Store(s.f21, 2);
  world.Fail("ListOccurrences", s.c, Fault{E_INVALIDARG, {s.c1Occ, nullptr}});
  EXPECT_EQ(Check(s.c1, E_INVALIDARG), "before: ");
  // The change request gives the same failure for every status but Duplicate, which
  // lists nothing.
  for (short status : {-1, 0, 2, 3, 4}) {
    TOVUnicodeString message("before: ");
    EXPECT_EQ(Peer::_IsStatusModificationAllowed(s.c1, status, 0, message), E_INVALIDARG) << status;
    EXPECT_EQ(message.str(), "before: ") << status;
  }
  {
    TOVUnicodeString message("before: ");
    const long calls = world.CallCount();
    EXPECT_EQ(Peer::_IsStatusModificationAllowed(s.c1, 1, 0, message), S_OK);
    EXPECT_EQ(world.CallCount(), calls);
  }
  EXPECT_EQ(Statuses(), (StatusMap{{"F2.1", 2}}));
  EXPECT_EQ(Check(nullptr, E_FAIL), "before: ");
  EXPECT_EQ(Check(world.Bare("Bare", {IID_TOVIPLMComponent}), E_FAIL), "before: ");
  TOVUnicodeString message;
  EXPECT_EQ(Peer::_IsStatusModificationAllowed(nullptr, 2, 0, message), E_FAIL);
  EXPECT_EQ(Peer::_IsStatusModificationAllowed(nullptr, 1, 0, message), S_OK);
}

// ---- Father rule for representations ------------------------------------------------------

// Top holds A (A.1), A holds P (P.1), P holds the representation X.1. The father of X.1
// is P.1, whose father A.1 is at Reuse; X.1 itself has no occurrence, so its own
// fathers never block.
struct RepresentationCase {
  const char* name;
  int nature;
  short status;
  unsigned char isRepresentation;
  short a1;  // the father's father
  HRESULT result;
  const char* message;
};
void PrintTo(const RepresentationCase& c, std::ostream* os) { *os << c.name; }

class RepresentationFatherTest : public StatusTest, public ::testing::WithParamInterface<RepresentationCase> {};

TEST_P(RepresentationFatherTest, ARepresentationThatFollowsItsFatherIsTestedOnTheFathersOfItsFather) {
  const RepresentationCase& c = GetParam();
  Object* top = world.Reference("Top");
  Object* a = world.Reference("A");
  Object* p = world.Reference("P");
  Object* a1 = world.Instance(a, top, "A.1");
  Object* p1 = world.Instance(p, a, "P.1");
  Object* x1 = Representation("X", p, c.nature);
  Object* topOcc = world.Root(top);
  OpenDesk();
  Show({topOcc});
  Store(a1, c.a1);
  Store(p1, 2);

  TOVUnicodeString message("before: ");
  EXPECT_EQ(Peer::_IsStatusModificationAllowed(x1, c.status, c.isRepresentation, message), c.result);
  EXPECT_EQ(message.str(), c.message);
  const auto natureEvents = world.Recorded("TOVSysPCSBeginEvent");
  EXPECT_EQ(natureEvents.size(), c.isRepresentation && c.status != 1 ? 1u : 0u) << "the nature is asked once";
}

INSTANTIATE_TEST_SUITE_P(
    StatusRules, RepresentationFatherTest,
    ::testing::Values(
        RepresentationCase{"MandatoryReuse", 1, 2, 1, 2, S_FALSE, "before: A.1, "},
        RepresentationCase{"MandatoryExclude", 1, 3, 1, 2, S_FALSE, "before: A.1, "},
        RepresentationCase{"MandatoryReusedInPlace", 1, 4, 1, 2, S_FALSE, "before: A.1, "},
        RepresentationCase{"MandatoryNoStatus", 1, 0, 1, 2, S_FALSE, "before: A.1, "},
        RepresentationCase{"MandatoryFathersFatherDuplicated", 1, 3, 1, 1, S_OK, "before: "},
        RepresentationCase{"MandatoryDuplicate", 1, 1, 1, 2, S_OK, "before: "},
        RepresentationCase{"OnceInstanciableReuse", 2, 2, 1, 2, S_FALSE, "before: A.1, "},
        RepresentationCase{"OnceInstanciableExcludeOwnFathers", 2, 3, 1, 2, S_OK, "before: "},
        RepresentationCase{"OrdinaryOwnFathers", 3, 2, 1, 2, S_OK, "before: "},
        RepresentationCase{"PrivateOwnFathers", 4, 3, 1, 2, S_OK, "before: "},
        // The caller's flag decides whether the nature is asked at all.
        RepresentationCase{"MandatoryNotFlagged", 1, 2, 0, 2, S_OK, "before: "}),
    CaseName<RepresentationCase>);

// A product instance M.1 typed as a mandatory representation, in F (F.1 in Top): its
// father is F.1, whose father is Top; its own father is F.1.
class RepresentationFallbackTest : public StatusTest {
 public:
  RepresentationFallbackTest() {
    top = world.Reference("Top");
    f = world.Reference("F");
    m = world.Reference("M");
    f1 = world.Instance(f, top, "F.1");
    m1 = world.Instance(m, f, "M.1");
    world.Answer(m, IID_TOVIPLMNavRepReference);
    standin::SetFlag(world, m, TypeFlag::Mandatory);
    standin::SetKnowledgeTypes(world, m1, {"PLMCoreRepInstance"});
    topOcc = world.Root(top);
    OpenDesk();
    Show({topOcc});
    Store(top, 1);
    Store(f1, 2);
  }
  std::string Allowed(HRESULT expected) {
    TOVUnicodeString message("before: ");
    EXPECT_EQ(Peer::_IsStatusModificationAllowed(m1, 3, 1, message), expected);
    return message.str();
  }
  Object *top, *f, *m, *f1, *m1, *topOcc;
};

TEST_F(RepresentationFallbackTest, TheFathersOfTheFatherDecideWhenTheFatherIsReached) {
  EXPECT_EQ(Allowed(S_OK), "before: ");
}

// Every way of not reaching the father, or of failing the father rule for it, sends the
// rule on to the representation's own fathers rather than passing untested.
struct FallbackCase {
  const char* name;
  const char* operation;
  Object* RepresentationFallbackTest::*object;
  HRESULT code;
};

class RepresentationFallbackCaseTest : public RepresentationFallbackTest,
                                       public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(RepresentationFallbackCaseTest, FallsBackToTheOwnFathers) {
  const FallbackCase& c = GetParam();
  world.Fail(c.operation, this->*c.object, Fault{c.code, {}});
  EXPECT_EQ(Allowed(S_FALSE), "before: F.1, ");
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, RepresentationFallbackCaseTest,
    ::testing::Values(
        // The father lookup succeeds without a father: its reference lists no occurrence.
        FallbackCase{"NoFatherReached", "ListOccurrences", &RepresentationFallbackTest::f, S_OK},
        FallbackCase{"AFatherRuleThatFailsForTheFather", "GetReferenceOfInstance", &RepresentationFallbackTest::f1,
                     E_FAIL},
        FallbackCase{"AFatherLookupThatFails", "GetFatherReference", &RepresentationFallbackTest::m1, E_FAIL}),
    CaseName<FallbackCase>);

// The father rule fails for the father and the own fathers' listing fails too: the
// change request gives the own listing's failure, and SetDuplicationStatus hands it to
// its caller unchanged and stores nothing.
TEST_F(RepresentationFallbackTest, AFailedOwnListingAfterTheFallbackIsReturned) {
  world.Fail("GetReferenceOfInstance", f1, Fault{E_FAIL, {}});
  world.Fail("ListOccurrences", m, Fault{E_INVALIDARG, {world.OccurrenceAt(topOcc, {f1, m1})}});
  EXPECT_EQ(Allowed(E_INVALIDARG), "before: ");
  TOVUnicodeString message("before: ");
  EXPECT_EQ(SorvelPropagationServices::SetDuplicationStatus(m1, 3, message), E_INVALIDARG);
  EXPECT_EQ(message.str(), "before: ");
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"F.1", 2}}));
  EXPECT_TRUE(standin::AttributeWrites(world).empty());
}

}  // namespace
}  // namespace sorvel_test
