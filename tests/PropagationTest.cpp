// Setting a status and carrying it to the related components: SetDuplicationStatus,
// SetDuplicationStatusOnComponent and PropagateDuplicationStatus. After every call the
// whole status store is compared with the values the algorithm's steps give by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PropagationPeer.h"
#include "StatusTestSupport.h"

namespace sorvel_test {
namespace {

using Peer = SorvelPropagationServicesTestPeer;
using Services = SorvelPropagationServices;
using standin::TypeFlag;

template <class C>
std::string CaseName(const ::testing::TestParamInfo<C>& info) {
  return std::string(info.param.name);
}

// A structure whose objects are found by alias, so that tables can name them.
class PropagationTest : public StatusTest {
 public:
  using SorvelTest::world;
  using StatusTest::Statuses;
  using StatusTest::Store;

  Object* Ref(const std::string& name) { return Named(world.Reference(name)); }
  Object* Inst(Object* of, Object* in, const std::string& name) { return Named(world.Instance(of, in, name)); }
  // A representation "<name>.1" of nature 1 to 4 in `father`; its reference is "<name>".
  Object* Rep(const std::string& name, Object* father, int nature) {
    Object* instance = Named(Representation(name, father, nature));
    Named(instance->reference);
    return instance;
  }
  Object* Folder(const std::string& name, Object* father) {
    Object* reference = nullptr;
    Object* instance = Named(FolderInstance(name, father, reference));
    Named(reference);
    return instance;
  }
  // Makes `top` a root and shows it.
  Object* ShowRoot(Object* top) {
    Object* root = world.Root(top);
    Show({root});
    return root;
  }
  Object* At(const std::string& name) const {
    auto it = named_.find(name);
    if (it == named_.end()) throw std::logic_error("no object named " + name);
    return it->second;
  }
  void Preset(const std::vector<std::pair<const char*, short>>& presets) {
    for (const auto& preset : presets) Store(At(preset.first), preset.second);
  }

 private:
  Object* Named(Object* object) {
    named_[object->DebugName()] = object;
    return object;
  }
  std::map<std::string, Object*> named_;
};

// One call of SetDuplicationStatusOnComponent: the stored values before it, a tweak
// (faults), the call, its result and every stored value afterwards.
struct StatusCase {
  const char* name;
  std::vector<std::pair<const char*, short>> presets;
  std::function<void(PropagationTest&)> tweak;
  const char* target;
  short status;
  HRESULT result;
  StatusMap expected;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

void RunStatusCase(PropagationTest& t, const StatusCase& c) {
  t.Preset(c.presets);
  if (c.tweak) c.tweak(t);
  const RefSnapshot refs(t.world);
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(t.At(c.target), c.status), c.result);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(t.Statuses(), c.expected);
}

// ---- A reference used under two fathers ---------------------------------------------------

// Top holds F1 (F1.1) and F2 (F2.1); C is used in both (C.1 in F1, C.2 in F2); C holds D
// (D.1). Shown under Top.
class TwoFathersTest : public PropagationTest, public ::testing::WithParamInterface<StatusCase> {
 public:
  TwoFathersTest() {
    Object* top = Ref("Top");
    Object* f1 = Ref("F1");
    Object* f2 = Ref("F2");
    Object* c = Ref("C");
    Object* d = Ref("D");
    Inst(f1, top, "F1.1");
    Inst(f2, top, "F2.1");
    Inst(c, f1, "C.1");
    Inst(c, f2, "C.2");
    Inst(d, c, "D.1");
    OpenDesk();
    ShowRoot(top);
  }
};

TEST_P(TwoFathersTest, SetsTheComponentAndEveryRelatedOne) { RunStatusCase(*this, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Propagation, TwoFathersTest,
    ::testing::Values(
        // C.1's father holder F1.1 is duplicated: C.1 keeps Reuse; C.2's is not: 4. The
        // reference ends with the value written last.
        StatusCase{"ReuseUnderADuplicatedFather", {{"F1.1", 1}}, nullptr, "C.1", 2, S_OK,
                   {{"F1.1", 1}, {"C.1", 2}, {"C.2", 4}, {"C", 4}, {"D.1", 4}, {"D", 4}}},
        StatusCase{"ReusedInPlaceAskedUnderADuplicatedFather", {{"F1.1", 1}}, nullptr, "C.1", 4, S_OK,
                   {{"F1.1", 1}, {"C.1", 2}, {"C.2", 4}, {"C", 4}, {"D.1", 4}, {"D", 4}}},
        StatusCase{"ReuseUnderAFatherNotDuplicated", {}, nullptr, "C.1", 2, S_OK,
                   {{"C.1", 4}, {"C.2", 4}, {"C", 4}, {"D.1", 4}, {"D", 4}}},
        // Duplicate climbs every father of every instance to the root; the children
        // (not at 4) are left alone.
        StatusCase{"DuplicateClimbsToTheRoot", {}, nullptr, "C.1", 1, S_OK,
                   {{"C.1", 1}, {"C.2", 1}, {"C", 1}, {"F1.1", 1}, {"F1", 1}, {"F2.1", 1}, {"F2", 1}, {"Top", 1},
                    {"@Top", 1}}},
        StatusCase{"ExcludeGoesToTheInstancesAndDown", {}, nullptr, "C.1", 3, S_OK,
                   {{"C.1", 3}, {"C.2", 3}, {"C", 3}, {"D.1", 3}, {"D", 3}}},
        // A reference with instances is set through them and never read itself.
        StatusCase{"AReferenceIsSetThroughItsInstances", {{"F2.1", 1}},
                   [](PropagationTest& t) { t.world.Fail("GetComponentAttribute", t.At("C"), Fault{E_FAIL, {}}); },
                   "C", 2, S_OK, {{"F2.1", 1}, {"C.1", 4}, {"C.2", 2}, {"C", 2}, {"D.1", 4}, {"D", 4}}},
        // A root has no instance: it is stored like any component, its children become 4.
        StatusCase{"ARootIsStoredLikeAnyComponent", {}, nullptr, "Top", 2, S_OK,
                   {{"Top", 2}, {"F1.1", 4}, {"F1", 4}, {"F2.1", 4}, {"F2", 4}, {"C.1", 4}, {"C.2", 4}, {"C", 4},
                    {"D.1", 4}, {"D", 4}}},
        StatusCase{"AnotherValueIsStoredAndCausesNothing", {}, nullptr, "C.1", 7, S_OK, {{"C.1", 7}, {"C", 7}}},
        StatusCase{"NoStatusIsStoredLikeAnyValue", {}, nullptr, "C.1", 0, S_OK, {{"C.1", 0}, {"C", 0}}},
        StatusCase{"AValueAlreadyHeldStoresNothing", {{"C.1", 2}}, nullptr, "C.1", 2, S_OK, {{"C.1", 2}}},
        StatusCase{"AFailedOwnReadStoresNothing", {},
                   [](PropagationTest& t) {
                     t.world.Fail("GetComponentAttribute", t.At("C.1"), Fault{E_INVALIDARG, {}});
                   },
                   "C.1", 1, E_INVALIDARG, {}},
        // A related component whose step fails (C.2 cannot be read) is passed over; the
        // others, C.2's father included, are still set and nothing is rolled back. The
        // failure is the call's result.
        StatusCase{"ARelatedStepThatFailsIsPassedOver", {},
                   [](PropagationTest& t) { t.world.Fail("GetComponentAttribute", t.At("C.2"), Fault{E_INVALIDARG, {}}); },
                   "C.1", 1, E_INVALIDARG,
                   {{"C.1", 1}, {"C", 1}, {"F1.1", 1}, {"F1", 1}, {"F2.1", 1}, {"F2", 1}, {"Top", 1}, {"@Top", 1}}}),
    CaseName<StatusCase>);

TEST_F(PropagationTest, AReferenceWithInstancesIsWrittenOnlyByThem) {
  Object* top = Ref("Top");
  Object* c = Ref("C");
  Object* c1 = Inst(c, top, "C.1");
  Object* c2 = Inst(c, top, "C.2");
  OpenDesk();
  ShowRoot(top);
  Store(top, 1);
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(c, 2), S_OK);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"C.1", 2}, {"C.2", 2}, {"C", 2}}));
  // Each instance writes itself and then the reference, once.
  std::vector<std::pair<Object*, short>> writes;
  for (const standin::AttributeWrite& w : standin::AttributeWrites(world)) writes.emplace_back(w.component, w.value);
  EXPECT_EQ(writes, (std::vector<std::pair<Object*, short>>{{c1, 2}, {c, 2}, {c2, 2}, {c, 2}}));
}

// A propagation reaches S.1 once through each use of A. The first time, G.1's step fails
// (the representation test of its child X.1 fails, for that object only), so G.1's own
// propagation does not run and S.1's stays open: the second visit of S.1 propagates
// again, now through G.1, and duplicates H.1 and X.1. Were S.1's propagation taken as
// done, they would stay unset. The failure is the call's result.
TEST_F(PropagationTest, AChildWhoseStepFailedLeavesThePropagationOpen) {
  Object* top = Ref("Top");
  Object* a = Ref("A");
  Object* s = Ref("S");
  Object* g = Ref("G");
  Object* h = Ref("H");
  Object* x = Ref("X");
  Inst(a, top, "A.1");
  Inst(a, top, "A.2");
  Inst(s, a, "S.1");
  Inst(g, s, "G.1");
  Inst(h, g, "H.1");
  Object* x1 = Inst(x, g, "X.1");
  OpenDesk();
  ShowRoot(top);
  world.Fail("DoesObjectSupportsType", x1, Fault{E_INVALIDARG, {}});
  const RefSnapshot refs(world);
  TOVUnicodeString message;
  EXPECT_EQ(Services::SetDuplicationStatus(top, 1, message), E_INVALIDARG);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"@Top", 1}, {"A.1", 1}, {"A.2", 1}, {"A", 1}, {"S.1", 1}, {"S", 1},
                                   {"G.1", 1}, {"G", 1}, {"H.1", 1}, {"H", 1}, {"X.1", 1}, {"X", 1}}));
}

// ---- Representations of each nature --------------------------------------------------------

// Top holds A (A.1) and B (B.1); P is used in both (P.1 in A, P.2 in B); P holds four
// representations: X1.1 mandatory, X2.1 once-instanciable, X3.1 ordinary, X4.1 private.
class RepresentationsTest : public PropagationTest, public ::testing::WithParamInterface<StatusCase> {
 public:
  RepresentationsTest() {
    Object* top = Ref("Top");
    Object* a = Ref("A");
    Object* b = Ref("B");
    Object* p = Ref("P");
    Inst(a, top, "A.1");
    Inst(b, top, "B.1");
    Inst(p, a, "P.1");
    Inst(p, b, "P.2");
    for (int nature = 1; nature <= 4; ++nature) Rep("X" + std::to_string(nature), p, nature);
    OpenDesk();
    ShowRoot(top);
  }
};

TEST_P(RepresentationsTest, TiedRepresentationsFollowTheirFathers) { RunStatusCase(*this, GetParam()); }

const StatusMap kAllReusedInPlaceBelowP{{"X1.1", 4}, {"X1", 4}, {"X2.1", 4}, {"X2", 4},
                                        {"X3.1", 4}, {"X3", 4}, {"X4.1", 4}, {"X4", 4}};

StatusMap With(StatusMap base, const StatusMap& more) {
  for (const auto& entry : more) base[entry.first] = entry.second;
  return base;
}

INSTANTIATE_TEST_SUITE_P(
    Propagation, RepresentationsTest,
    ::testing::Values(
        // Duplicating a father duplicates its representations of nature 1 and 2 only.
        StatusCase{"DuplicateFather", {}, nullptr, "P.1", 1, S_OK,
                   {{"P.1", 1}, {"P.2", 1}, {"P", 1}, {"A.1", 1}, {"A", 1}, {"B.1", 1}, {"B", 1}, {"Top", 1},
                    {"@Top", 1}, {"X1.1", 1}, {"X1", 1}, {"X2.1", 1}, {"X2", 1}}},
        // Children at 4 become 2 first; the tied ones then go on to 1.
        StatusCase{"DuplicateFatherOfReusedInPlace", {{"X1.1", 4}, {"X2.1", 4}, {"X3.1", 4}, {"X4.1", 4}}, nullptr,
                   "P.1", 1, S_OK,
                   {{"P.1", 1}, {"P.2", 1}, {"P", 1}, {"A.1", 1}, {"A", 1}, {"B.1", 1}, {"B", 1}, {"Top", 1},
                    {"@Top", 1}, {"X1.1", 1}, {"X1", 1}, {"X2.1", 1}, {"X2", 1}, {"X3.1", 2}, {"X4.1", 2}}},
        StatusCase{"ReuseFather", {{"A.1", 1}}, nullptr, "P.1", 2, S_OK,
                   With(kAllReusedInPlaceBelowP, {{"A.1", 1}, {"P.1", 2}, {"P.2", 4}, {"P", 4}})},
        // Excluding a mandatory representation excludes its fathers, and so their other
        // representations; nature 2 does not reach the fathers.
        StatusCase{"ExcludeMandatory", {}, nullptr, "X1.1", 3, S_OK,
                   {{"X1.1", 3}, {"X1", 3}, {"X2.1", 3}, {"X2", 3}, {"X3.1", 3}, {"X3", 3}, {"X4.1", 3}, {"X4", 3},
                    {"P.1", 3}, {"P.2", 3}, {"P", 3}}},
        StatusCase{"ExcludeOnceInstanciable", {}, nullptr, "X2.1", 3, S_OK, {{"X2.1", 3}, {"X2", 3}}},
        // Reuse on nature 1 or 2 reuses the fathers. The representation's own holder (P.1)
        // was not at 1 when its instances were passed over, so it ends at 4.
        StatusCase{"ReuseOnceInstanciable", {{"A.1", 1}, {"B.1", 1}}, nullptr, "X2.1", 2, S_OK,
                   With(kAllReusedInPlaceBelowP, {{"A.1", 1}, {"B.1", 1}, {"P.1", 2}, {"P.2", 2}, {"P", 2}})},
        StatusCase{"ReuseMandatory", {{"A.1", 1}, {"B.1", 1}}, nullptr, "X1.1", 2, S_OK,
                   With(kAllReusedInPlaceBelowP, {{"A.1", 1}, {"B.1", 1}, {"P.1", 2}, {"P.2", 2}, {"P", 2}})},
        StatusCase{"ReuseOrdinary", {{"A.1", 1}, {"B.1", 1}}, nullptr, "X3.1", 2, S_OK,
                   {{"A.1", 1}, {"B.1", 1}, {"X3.1", 4}, {"X3", 4}}},
        // The holder lookup fails: the running result is negative, so the fathers are not
        // passed over; the failure is the call's result.
        StatusCase{"AFailedHolderLookupSkipsTheFathers", {{"A.1", 1}, {"B.1", 1}},
                   [](PropagationTest& t) { t.world.Fail("ListOccurrences", t.At("P"), Fault{E_FAIL, {}}); }, "X1.1",
                   2, E_FAIL, {{"A.1", 1}, {"B.1", 1}, {"X1.1", 4}, {"X1", 4}}}),
    CaseName<StatusCase>);

// ---- A folder father ---------------------------------------------------------------------------

// Top holds the folder Fold (Fold.1) and B (B.1); A is used in both (A.1 in Fold, A.2 in B).
class FolderFatherTest : public PropagationTest, public ::testing::WithParamInterface<StatusCase> {
 public:
  FolderFatherTest() {
    Object* top = Ref("Top");
    Object* b = Ref("B");
    Object* a = Ref("A");
    Object* fold1 = Folder("Fold", top);
    Inst(b, top, "B.1");
    Inst(a, At("Fold"), "A.1");
    Inst(a, b, "A.2");
    (void)fold1;
    OpenDesk();
    ShowRoot(top);
  }
};

TEST_P(FolderFatherTest, AFolderFatherIsPassedOver) { RunStatusCase(*this, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Propagation, FolderFatherTest,
    ::testing::Values(
        StatusCase{"DuplicateStopsAtTheFolder", {}, nullptr, "A.1", 1, S_OK,
                   {{"A.1", 1}, {"A.2", 1}, {"A", 1}, {"B.1", 1}, {"B", 1}, {"Top", 1}, {"@Top", 1}}},
        // No holder is read under a folder: A.1 keeps the value asked for.
        StatusCase{"ReuseUnderAFolderKeepsTheValueAsked", {}, nullptr, "A.1", 2, S_OK,
                   {{"A.1", 2}, {"A.2", 4}, {"A", 4}}}),
    CaseName<StatusCase>);

// ---- SetDuplicationStatus: the rules, the message, the propagation ---------------------------

// Top holds A (A.1); A holds K (K.1) and the DEC object R (R.1); R holds S (S.1).
class SetDuplicationStatusTest : public PropagationTest {
 public:
  SetDuplicationStatusTest() {
    Object* top = Ref("Top");
    Object* a = Ref("A");
    Object* k = Ref("K");
    Object* r = Ref("R");
    Object* s = Ref("S");
    a1 = Inst(a, top, "A.1");
    Inst(k, a, "K.1");
    Inst(r, a, "R.1");
    Inst(s, r, "S.1");
    standin::SetFlag(world, At("R.1"), TypeFlag::Dec);
    OpenDesk();
    topOcc = ShowRoot(top);
  }
  HRESULT Set(Object* component, short status, std::string& message) {
    TOVUnicodeString text(message);
    const HRESULT result = Services::SetDuplicationStatus(component, status, text);
    message = text.str();
    return result;
  }
  // The values written on one component, in order.
  std::vector<short> WritesOn(Object* component) {
    std::vector<short> values;
    for (const standin::AttributeWrite& w : standin::AttributeWrites(world))
      if (w.component == component) values.push_back(w.value);
    return values;
  }
  Object* a1;
  Object* topOcc;
};

TEST_F(SetDuplicationStatusTest, DuplicateTurnsAReusedInPlaceChildIntoReuseThenDuplicate) {
  Preset({{"Top", 1}, {"K.1", 4}, {"R.1", 4}});
  std::string message = "old";
  EXPECT_EQ(Set(a1, 1, message), S_OK);
  // R.1 is refused Duplicate: it stays at 2 and its subtree is not visited; no message.
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 1}, {"A", 1}, {"K.1", 1}, {"K", 1}, {"R.1", 2}}));
  EXPECT_EQ(WritesOn(At("K.1")), (std::vector<short>{2, 1}));
  EXPECT_EQ(message, "old");
  EXPECT_TRUE(world.Recorded("BuildMessage").empty());
}

TEST_F(SetDuplicationStatusTest, DuplicateAlreadyHeldStillRunsThePropagation) {
  Preset({{"Top", 1}, {"A.1", 1}, {"K.1", 4}, {"R.1", 4}});
  std::string message;
  EXPECT_EQ(Set(a1, 1, message), S_OK);
  EXPECT_TRUE(WritesOn(a1).empty());
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 1}, {"K.1", 1}, {"K", 1}, {"R.1", 4}}));
}

TEST_F(SetDuplicationStatusTest, ARefusalReplacesTheMessageWithTheCatalogText) {
  std::string message = "old";
  EXPECT_EQ(Set(At("R.1"), 1, message), E_NOTIMPL);
  EXPECT_EQ(message, "\"R.1\" is a DEC object: the copy cannot duplicate it.");
  ASSERT_EQ(world.Recorded("BuildMessage").size(), 1u);
  EXPECT_EQ(world.Recorded("BuildMessage")[0].arguments, "TOVImmersiveSorvelDlg,NoDuplicateForDECObj,R.1");
  EXPECT_TRUE(Statuses().empty());

  // Without an alias there is nothing to name: the message is left as it was.
  world.RemoveAlias(At("R.1"));
  message = "old";
  EXPECT_EQ(Set(At("R.1"), 1, message), E_NOTIMPL);
  EXPECT_EQ(message, "old");
  EXPECT_TRUE(Statuses().empty());
}

TEST_F(SetDuplicationStatusTest, AFatherNotDuplicatedHoldsTheChangeBack) {
  Preset({{"Top", 2}});
  std::string message = "Fathers: ";
  EXPECT_EQ(Set(a1, 2, message), S_FALSE);
  EXPECT_EQ(message, "Fathers: Top, ");
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 2}}));
}

// The father check cannot be applied: A's occurrence listing fails after giving A.1's
// occurrence. Its failure reaches the caller for every status but Duplicate, with the
// message as it was and nothing stored, although Top is duplicated.
TEST_F(SetDuplicationStatusTest, AFatherCheckThatFailsIsReturnedAndStoresNothing) {
  Preset({{"Top", 1}});
  world.Fail("ListOccurrences", At("A"), Fault{E_INVALIDARG, {world.OccurrenceAt(topOcc, {a1})}});
  for (short status : {0, 2, 3, 4}) {
    std::string message = "old";
    const RefSnapshot refs(world);
    EXPECT_EQ(Set(a1, status, message), E_INVALIDARG) << status;
    EXPECT_TRUE(refs.Unchanged()) << status;
    EXPECT_EQ(message, "old") << status;
    EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}})) << status;
  }
  EXPECT_TRUE(standin::AttributeWrites(world).empty());
  EXPECT_TRUE(world.Recorded("BuildMessage").empty());
}

TEST_F(SetDuplicationStatusTest, ResultsOfTheSteps) {
  std::string message;
  TOVUnicodeString text;
  EXPECT_EQ(Services::SetDuplicationStatus(nullptr, 1, text), E_FAIL);

  // The representation test fails: its result, nothing stored.
  world.FailByName("RetrieveKnowledgeType", "PLMCoreReference", Fault{E_INVALIDARG, {}});
  EXPECT_EQ(Set(a1, 1, message), E_INVALIDARG);
  EXPECT_TRUE(Statuses().empty());
  world.ClearFaults();

  // The component step fails: its result, nothing propagated.
  world.Fail("GetComponentAttribute", a1, Fault{E_INVALIDARG, {}});
  EXPECT_EQ(Set(a1, 1, message), E_INVALIDARG);
  EXPECT_TRUE(Statuses().empty());
  world.ClearFaults();

  // Status 0 passes the rules and is stored; the propagation refuses it.
  Store(At("Top"), 1);
  EXPECT_EQ(Set(a1, 0, message), E_FAIL);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 0}, {"A", 0}}));

  // Reuse: the propagation answers 0 without looking.
  EXPECT_EQ(Set(a1, 2, message), S_OK);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 2}, {"A", 2}, {"K.1", 4}, {"K", 4}, {"R.1", 4},
                                   {"R", 4}, {"S.1", 4}, {"S", 4}}));
  EXPECT_TRUE(message.empty());
}

TEST_F(SetDuplicationStatusTest, WithoutADeskSessionOrAnOperationNothingIsStored) {
  std::string message;
  // No current operation: the component step answers the request's success, and so
  // does the propagation; nothing is stored anywhere.
  standin::SetCurrentOperationAbsent(world);
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(a1, 2), S_OK);
  EXPECT_EQ(Set(a1, 1, message), S_OK);
  EXPECT_EQ(Set(a1, 2, message), S_OK);
  EXPECT_TRUE(Statuses().empty());
  EXPECT_TRUE(standin::AttributeWrites(world).empty());

  // The request fails, with or without giving the operation: its failure, from the
  // component step. The father rule cannot read Top at Reuse, so it holds nothing back.
  standin::SetCurrentOperationAbsent(world, false);
  Store(At("Top"), 2);
  for (const Fault& fault : {Fault{E_INVALIDARG, {}}, Fault{E_INVALIDARG, {standin::DeskOperation(world)}}}) {
    world.Fail("GetCurrentPLMOperation", nullptr, fault);
    const RefSnapshot refs(world);
    EXPECT_EQ(Services::SetDuplicationStatusOnComponent(a1, 2), E_INVALIDARG);
    for (short status : {1, 2}) EXPECT_EQ(Set(a1, status, message), E_INVALIDARG) << status;
    EXPECT_TRUE(refs.Unchanged());
    world.ClearFaults();
    EXPECT_EQ(Statuses(), (StatusMap{{"Top", 2}}));
    EXPECT_TRUE(message.empty());
  }
  EXPECT_TRUE(standin::AttributeWrites(world).empty());

  // No desk session: 0x80004005 from the component step.
  TOVPLMDeskSession::Destroy();
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(a1, 2), E_FAIL);
  EXPECT_EQ(Set(a1, 2, message), E_FAIL);
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(nullptr, 2), E_FAIL);
}

TEST_F(SetDuplicationStatusTest, PropagateCarriesDuplicateDownPastRefusedChildren) {
  EXPECT_EQ(Peer::PropagateDuplicationStatus(nullptr, 1), E_FAIL);
  EXPECT_EQ(Peer::PropagateDuplicationStatus(a1, 0), E_FAIL);
  for (short status : {-1, 2, 3, 4, 7}) EXPECT_EQ(Peer::PropagateDuplicationStatus(a1, status), S_OK) << status;
  EXPECT_TRUE(Statuses().empty());

  EXPECT_EQ(Peer::PropagateDuplicationStatus(At("Top"), 1), S_OK);
  // A.1 and K.1 are set; R.1 is refused and S.1 below it not visited.
  EXPECT_EQ(Statuses(), (StatusMap{{"A.1", 1}, {"A", 1}, {"K.1", 1}, {"K", 1}, {"Top", 1}, {"@Top", 1}}));
}

// The propagation's children listing fails: A.1 answers no interface query, so
// GetChildren gets a null handle. Its failure is returned and no child is touched; the
// same call without the fault carries Duplicate down to K.1.
TEST_F(SetDuplicationStatusTest, PropagateReturnsAFailedChildrenListingAndTouchesNoChild) {
  Preset({{"Top", 1}, {"K.1", 4}});
  world.Fail("QueryInterface", a1, Fault{E_INVALIDARG, {}});
  EXPECT_EQ(Peer::PropagateDuplicationStatus(a1, 1), E_FAIL);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"K.1", 4}}));
  EXPECT_TRUE(standin::AttributeWrites(world).empty());

  world.ClearFaults();
  EXPECT_EQ(Peer::PropagateDuplicationStatus(a1, 1), S_OK);
  EXPECT_EQ(Statuses(), (StatusMap{{"Top", 1}, {"A.1", 1}, {"A", 1}, {"K.1", 1}, {"K", 1}}));
}

// ---- The looping structure ------------------------------------------------------------------

// Window roots FD (a folder root, first) and R; FD holds H, R holds G1 (an instance of
// G), G holds E; H and E are instances of P (E made first); P holds the mandatory
// representation X. Reuse on G1 after duplicating R hands 2 and 4 between E and X: X's
// holder is H (behind the folder father), E's is G1. The re-entry guard ends it.
TEST_F(PropagationTest, TheLoopingStructureEndsWithEveryValueAStatus) {
  Object* fd = Ref("FD");
  standin::SetKnowledgeTypes(world, fd, {"OSKFLD_FolderRootReference"});
  Object* r = Ref("R");
  Object* g = Ref("G");
  Object* p = Ref("P");
  Object* e = Inst(p, g, "E");
  Object* h = Inst(p, fd, "H");
  Object* g1 = Inst(g, r, "G1");
  Object* x = Rep("X", p, 1);
  (void)e;
  (void)h;
  (void)x;
  OpenDesk();
  Show({world.Root(fd), world.Root(r)});

  TOVUnicodeString message;
  EXPECT_EQ(Services::SetDuplicationStatus(r, 1, message), S_OK);
  EXPECT_EQ(Statuses(), (StatusMap{{"R", 1}, {"@R", 1}, {"G1", 1}, {"G", 1}, {"E", 1}, {"H", 1}, {"P", 1},
                                   {"X.1", 1}, {"X", 1}}));

  const RefSnapshot refs(world);
  EXPECT_EQ(Services::SetDuplicationStatus(g1, 2, message), S_OK);
  EXPECT_TRUE(refs.Unchanged());
  EXPECT_EQ(Statuses(), (StatusMap{{"R", 1}, {"@R", 1}, {"G1", 2}, {"G", 2}, {"E", 2}, {"H", 2}, {"P", 2},
                                   {"X.1", 2}, {"X", 2}}));
  EXPECT_TRUE(message.str().empty());
}

// ---- A deep and wide structure ----------------------------------------------------------------

// 300 levels, each level reference L<d> holding the next one (L<d+1>.1), five standard
// parts taken from 50 shared part references, a mandatory representation (L<d>.s) of a
// representation reference shared by ten levels, and, every tenth level, a shared
// fastener that holds a bolt and a nut: about 2500 components, most of them instances
// of shared references. The recursion has no visited set: this shows that it ends, and
// that the sanitizer build's stack holds it.
class DeepStructureTest : public PropagationTest {
 public:
  static constexpr int kLevels = 300;
  static constexpr int kPartsPerLevel = 5;
  static constexpr int kPartReferences = 50;

  DeepStructureTest() {
    for (int d = 0; d <= kLevels; ++d) levels.push_back(Ref(d == 0 ? "Top" : "L" + std::to_string(d)));
    for (int j = 0; j < kPartReferences; ++j) partReferences.push_back(Ref("Part" + std::to_string(j)));
    fastener = Ref("Fastener");
    bolt = Ref("Bolt");
    nut = Ref("Nut");
    bolt1 = Inst(bolt, fastener, "Bolt.1");
    nut1 = Inst(nut, fastener, "Nut.1");
    for (int d = 0; d <= kLevels; d += 10) {
      Object* shape = world.RepReference("Shape" + std::to_string(d / 10));
      standin::SetKnowledgeTypes(world, shape, {"PLMCoreRepReference"});
      standin::SetFlag(world, shape, TypeFlag::Mandatory);
      shapes.push_back(shape);
    }
    // Deepest first: a reference is given all its instances before a level above it
    // instantiates it.
    for (int d = kLevels; d >= 0; --d) {
      const std::string level = d == 0 ? "Top" : "L" + std::to_string(d);
      if (d < kLevels) chain.push_back(Inst(levels[d + 1], levels[d], "L" + std::to_string(d + 1) + ".1"));
      for (int i = 0; i < kPartsPerLevel; ++i)
        parts.push_back(
            Inst(partReferences[(d * kPartsPerLevel + i) % kPartReferences], levels[d], level + ".p" + std::to_string(i)));
      if (d % 10 == 0) fasteners.push_back(Inst(fastener, levels[d], level + ".f"));
      Object* rep = world.RepInstance(shapes[static_cast<std::size_t>(d / 10)], levels[d], level + ".s");
      standin::SetKnowledgeTypes(world, rep, {"PLMCoreRepInstance"});
      reps.push_back(rep);
    }
    OpenDesk();
    ShowRoot(levels[0]);
  }

  // Every object of the structure at one value, then the exceptions.
  StatusMap Everything(short value) {
    StatusMap map;
    for (auto* group : {&levels, &chain, &partReferences, &parts, &fasteners, &reps, &shapes})
      for (Object* o : *group) map[o->DebugName()] = value;
    for (Object* o : {fastener, bolt, nut, bolt1, nut1}) map[o->DebugName()] = value;
    return map;
  }

  std::vector<Object*> levels, chain, partReferences, parts, fasteners, reps, shapes;
  Object *fastener, *bolt, *nut, *bolt1, *nut1;
};

TEST_F(DeepStructureTest, TheRecursionEndsOnADeepSharedStructure) {
  ASSERT_GT(world.Objects().size(), 4000u) << "components and their occurrences";

  // Reuse at the top: everything below becomes 4.
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(levels[0], 2), S_OK);
  StatusMap expected = Everything(4);
  expected["Top"] = 2;
  EXPECT_EQ(Statuses(), expected);

  // Duplicate at the bottom: every level up to the root becomes 1; each level turns
  // its children at 4 into 2, and its mandatory representation, with every other
  // instance of the same representation reference, into 1.
  EXPECT_EQ(Services::SetDuplicationStatusOnComponent(chain.front(), 1), S_OK);
  for (auto* group : {&levels, &chain, &reps, &shapes})
    for (Object* o : *group) expected[o->DebugName()] = 1;
  for (auto* group : {&parts, &fasteners})
    for (Object* o : *group) expected[o->DebugName()] = 2;
  expected["@Top"] = 1;
  EXPECT_EQ(Statuses(), expected);

  // Duplicate the whole structure through the guarded entry point: the propagation
  // visits every path and leaves everything at 1.
  TOVUnicodeString message;
  const RefSnapshot refs(world);
  EXPECT_EQ(Services::SetDuplicationStatus(levels[0], 1, message), S_OK);
  EXPECT_TRUE(refs.Unchanged());
  expected = Everything(1);
  expected["@Top"] = 1;
  EXPECT_EQ(Statuses(), expected);
}

// ---- Every failure path releases what it took ------------------------------------------------

// Runs `call` once with each of its platform calls failing in turn: whatever fails, every
// reference is released, the unlockers and events are closed, and every value written is
// one of `allowed`. Between runs every stored status is put back to -1, which every read
// takes as it takes nothing stored, and the presets are stored again.
void SweepFailures(PropagationTest& t, const std::function<void()>& preset, const std::function<void()>& call,
                   std::vector<short> allowed) {
  const ShortcutChecks checks(false);  // numbered faults
  allowed.push_back(-1);
  auto fresh = [&] {
    for (const auto& object : t.world.Objects())
      if (standin::StoredAttribute(t.world, object.get(), "duplicationStatus")) t.Store(object.get(), -1);
    preset();
  };
  fresh();
  const long before = t.world.CallCount();
  call();
  const long calls = t.world.CallCount() - before;
  ASSERT_GT(calls, 50);
  for (long k = 1; k <= calls; ++k) {
    fresh();
    t.world.FailCall(k);
    call();
    t.world.ClearFaults();
    ASSERT_TRUE(NoReferencesHeld(t.world)) << "call " << k << " failing";
    ASSERT_EQ(t.world.UnlockerDepth(), 0) << "call " << k << " failing";
    ASSERT_EQ(t.world.OpenPerformanceEvents(), 0) << "call " << k << " failing";
    for (const auto& entry : t.Statuses())
      ASSERT_NE(std::find(allowed.begin(), allowed.end(), entry.second), allowed.end())
          << entry.first << " at " << entry.second << ", call " << k << " failing";
  }
}

// Top holds A (A.1) and P (P.2); A holds P (P.1); P holds the mandatory X1.1 and the
// ordinary X3.1.
class FailureSweepTest : public PropagationTest {
 public:
  FailureSweepTest() {
    Object* top = Ref("Top");
    Object* a = Ref("A");
    Object* p = Ref("P");
    Inst(a, top, "A.1");
    Inst(p, a, "P.1");
    Inst(p, top, "P.2");
    Rep("X1", p, 1);
    Rep("X3", p, 3);
    OpenDesk();
    ShowRoot(top);
  }
};

TEST_F(FailureSweepTest, EveryFailurePathReleasesWhatItTook) {
  auto preset = [this] { Preset({{"Top", 1}, {"A.1", 1}, {"X3.1", 4}}); };
  for (const short status : {1, 2}) {
    SCOPED_TRACE(status);
    SweepFailures(
        *this, preset,
        [this, status] {
          TOVUnicodeString message;
          Services::SetDuplicationStatus(At(status == 1 ? "P.1" : "X1.1"), status, message);
        },
        {1, 2, 4});
  }
}

}  // namespace
}  // namespace sorvel_test
