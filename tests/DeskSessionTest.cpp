// The stand-in's desk session, current operation and type services, where Sorvel relies
// on them: the session's life, the operation's store and listing, the category records,
// the desk root, and the type model.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinTypes.h"
#include "TOVDeskSession.h"
#include "TOVTypeServices.h"

namespace sorvel_test {
namespace {

using standin::OperationRow;

std::vector<std::string> Names(const TOVListPtrTOVIPLMComponent& list) {
  std::vector<std::string> names;
  for (int i = 1; i <= list.Size(); ++i) names.push_back(NameOf(list[i]));
  return names;
}

class DeskSessionTest : public SorvelTest {
 protected:
  // Top holds A (A.1); A holds the representation Shape (Shape.1).
  void SetUp() override {
    top = world.Reference("Top");
    a = world.Reference("A");
    shape = world.RepReference("Shape");
    a1 = world.Instance(a, top, "A.1");
    shape1 = world.RepInstance(shape, a, "Shape.1");
    topOcc = world.Root(top);
    a1Occ = world.OccurrenceAt(topOcc, {a1});
  }

  TOVIPLMOperation_var Operation(TOVPLMDeskSession* desk) {
    TOVIPLMOperation_var operation;
    EXPECT_EQ(desk->GetCurrentPLMOperation(operation.Out()), S_OK);
    return operation;
  }

  Object *top, *a, *shape, *a1, *shape1, *topOcc, *a1Occ;
};

// ---- Session life ---------------------------------------------------------------------

TEST_F(DeskSessionTest, GetCreatesOnlyWithOneAndDestroyEndsEverything) {
  EXPECT_EQ(TOVPLMDeskSession::Get(0), nullptr);
  EXPECT_EQ(TOVPLMDeskSession::Destroy(), S_FALSE);

  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(TOVPLMDeskSession::Get(0), desk);
  EXPECT_EQ(TOVPLMDeskSession::Get(1), desk);
  EXPECT_TRUE(NoReferencesHeld(world)) << "Get hands out no reference";

  Object* oldRoot = standin::DeskRoot(world);
  {
    TOVIPLMOperation_var operation = Operation(desk);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->SetComponentAttribute(a1, "duplicationStatus", 2), S_OK);
    EXPECT_EQ(desk->SetModelCategoryChild(a1), S_OK);
    EXPECT_EQ(desk->SetPPRCategoryChild(a), S_OK);

    EXPECT_EQ(TOVPLMDeskSession::Destroy(), S_OK);
    EXPECT_EQ(TOVPLMDeskSession::Get(0), nullptr);
    // What was kept across Destroy answers nothing any more.
    short value = -1;
    EXPECT_EQ(operation->GetComponentAttribute(a1, "duplicationStatus", value), E_FAIL);
    EXPECT_EQ(value, -1);
    TOVListPtrTOVIPLMComponent none;
    EXPECT_EQ(desk->AttachData(none), E_FAIL);
  }

  TOVPLMDeskSession* fresh = TOVPLMDeskSession::Get(1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(standin::DeskRoot(world), oldRoot);
  TOVIPLMOperation_var operation = Operation(fresh);
  short value = -1;
  EXPECT_EQ(operation->GetComponentAttribute(a1, "duplicationStatus", value), S_OK);
  EXPECT_EQ(value, -1) << "the attributes went with the old session";
  unsigned char model = 0, ppr = 0;
  fresh->IsModelCategoryChild(a1, model);
  fresh->IsPPRCategoryChild(a, ppr);
  EXPECT_EQ(model, 0);
  EXPECT_EQ(ppr, 0);
  EXPECT_EQ(world.Recorded("TOVPLMDeskSession::Destroy").size(), 2u);
}

TEST_F(DeskSessionTest, FaultedGetCreatesNothing) {
  world.FailAll("TOVPLMDeskSession::Get");
  EXPECT_EQ(TOVPLMDeskSession::Get(1), nullptr);
  world.ClearFaults();
  EXPECT_FALSE(standin::HasDesk(world));
}

// ---- The operation's store --------------------------------------------------------------

TEST_F(DeskSessionTest, AttributesKeepThePresetUntilStoredAndArePerObject) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVIPLMOperation_var operation = Operation(desk);
  ASSERT_TRUE(operation);
  EXPECT_EQ(world.Refs(standin::DeskOperation(world)), 1);

  short value = -1;
  EXPECT_EQ(operation->GetComponentAttribute(a1, "duplicationStatus", value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(operation->SetComponentAttribute(a1, "duplicationStatus", 4), S_OK);
  EXPECT_EQ(operation->GetComponentAttribute(a1, "duplicationStatus", value), S_OK);
  EXPECT_EQ(value, 4);
  // Another name, and another object (the occurrence of A.1), have nothing stored.
  short standard = -1, ofOccurrence = -1;
  operation->GetComponentAttribute(a1, "isStandard", standard);
  operation->GetComponentAttribute(a1Occ, "duplicationStatus", ofOccurrence);
  EXPECT_EQ(standard, -1);
  EXPECT_EQ(ofOccurrence, -1);
  EXPECT_EQ(operation->GetComponentAttribute(nullptr, "duplicationStatus", value), E_FAIL);

  EXPECT_EQ(standin::StoredAttribute(world, a1, "duplicationStatus"), std::optional<short>(4));
  ASSERT_EQ(standin::AttributeWrites(world).size(), 1u);
  EXPECT_EQ(standin::AttributeWrites(world)[0].component, a1);

  short reuse = 0;
  EXPECT_EQ(operation->GetOperationAttribute("reuseStandard", reuse), S_OK);
  EXPECT_EQ(reuse, 0);
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  EXPECT_EQ(operation->GetOperationAttribute("reuseStandard", reuse), S_OK);
  EXPECT_EQ(reuse, 1);
}

TEST_F(DeskSessionTest, CurrentOperationCanBeAbsentOrFail) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  standin::SetCurrentOperationAbsent(world);
  TOVIPLMOperation_var operation;
  EXPECT_EQ(desk->GetCurrentPLMOperation(operation.Out()), S_OK);
  EXPECT_FALSE(operation);
  standin::SetCurrentOperationAbsent(world, false);
  world.FailAll("GetCurrentPLMOperation", Fault{TOV_HR(0x80040001u), {}});
  EXPECT_EQ(desk->GetCurrentPLMOperation(operation.Out()), TOV_HR(0x80040001u));
  EXPECT_FALSE(operation);
}

// ---- The operation's listing --------------------------------------------------------------

TEST_F(DeskSessionTest, SelectorsOneAndTenListTheAttachedComponentsOthersListWhatAFixtureSet) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVListPtrTOVIPLMComponent attach;
  attach.Append(a1);
  attach.Append(nullptr);
  attach.Append(shape);
  EXPECT_EQ(desk->AttachData(attach), S_OK);
  ASSERT_EQ(world.Recorded("AttachData").size(), 1u);
  EXPECT_EQ(world.Recorded("AttachData")[0].arguments, "A.1,Shape");
  TOVIPLMOperation_var operation = Operation(desk);

  for (short selector : {1, 10}) {
    TOVListPtrTOVIPLMComponent first, second;
    EXPECT_EQ(operation->ListOperationComponents(first, second, selector), S_OK);
    EXPECT_EQ(Names(first), (std::vector<std::string>{"A.1", "Shape"})) << selector;
    EXPECT_EQ(Names(second), (std::vector<std::string>{"<null>", "<null>"})) << selector;
    EXPECT_EQ(world.Refs(a1), 1);
    TOVReleaseAll(first);
    TOVReleaseAll(second);
  }
  {
    TOVListPtrTOVIPLMComponent first, second;
    EXPECT_EQ(operation->ListOperationComponents(first, second, 3), S_OK);
    EXPECT_EQ(first.Size() + second.Size(), 0);
  }
  // Fixture rows are the selector's whole answer, nulls included.
  standin::SetOperationRows(world, 3, {OperationRow{a1, a}, OperationRow{nullptr, a}, OperationRow{shape1, nullptr}});
  TOVListPtrTOVIPLMComponent first, second;
  EXPECT_EQ(operation->ListOperationComponents(first, second, 3), S_OK);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"A.1", "<null>", "Shape.1"}));
  EXPECT_EQ(Names(second), (std::vector<std::string>{"A", "A", "<null>"}));
  EXPECT_EQ(world.Refs(a), 2);
  TOVReleaseAll(first);
  TOVReleaseAll(second);

  std::vector<std::string> selectors;
  for (const auto& call : world.Recorded("ListOperationComponents")) selectors.push_back(call.arguments);
  EXPECT_EQ(selectors, (std::vector<std::string>{"1", "10", "3", "3"}));
}

// The observers report who was written, with what, the value before and when, and the
// rows' status components; they work nothing out. A removed observer hears nothing more,
// and a forgotten attribute reads as never stored.
TEST_F(DeskSessionTest, ObserversReportWritesAndStatusComponentsAsTheyHappen) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVIPLMOperation_var operation = Operation(desk);
  RefSnapshot snapshot(world);
  struct Seen {
    Object* component;
    std::string name;
    short value;
    std::optional<short> before;
    std::size_t index;
  };
  std::vector<Seen> seen;
  std::vector<std::pair<Object*, Object*>> rows;
  int heard = 0;
  const int first = standin::AddWriteObserver(world, [&](const standin::ObservedWrite& write) {
    seen.push_back({write.component, world.NameOf(write.name), write.value, write.before, write.index});
  });
  const int second = standin::AddWriteObserver(world, [&](const standin::ObservedWrite&) { ++heard; });
  const int rowKey = standin::AddStatusComponentObserver(world, [&](Object* listed, Object* given) {
    rows.emplace_back(listed, given);
  });
  operation->SetComponentAttribute(a1, "duplicationStatus", 1);
  operation->SetComponentAttribute(a1, "duplicationStatus", 1);
  operation->SetComponentAttribute(a1, "isStandard", 0);
  operation->SetComponentAttribute(a, "duplicationStatus", 3);
  standin::SetComponentForStatus(world, shape, nullptr);
  EXPECT_EQ(ObjectOf(operation->GetComponentForStatus(a1)), a1);
  EXPECT_EQ(operation->GetComponentForStatus(shape), nullptr);
  standin::RemoveWriteObserver(world, second);
  operation->SetComponentAttribute(a, "duplicationStatus", 2);

  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(heard, 4) << "removed before the last write";
  const std::size_t base = seen[0].index;
  EXPECT_EQ(seen[0].component, a1);
  EXPECT_EQ(seen[0].name, "duplicationStatus");
  EXPECT_EQ(seen[0].before, std::nullopt);
  EXPECT_EQ(seen[1].before, std::optional<short>(1)) << "the same value again is reported, with its value before";
  EXPECT_EQ(seen[2].name, "isStandard");
  EXPECT_EQ(seen[3].component, a);
  EXPECT_EQ(seen[4].before, std::optional<short>(3));
  EXPECT_EQ(seen[4].value, 2);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].index, base + i) << "when: the write's place";
  ASSERT_EQ(standin::AttributeWrites(world).size(), base + seen.size());
  EXPECT_EQ(rows, (std::vector<std::pair<Object*, Object*>>{{a1, a1}, {shape, nullptr}}));

  standin::RemoveWriteObserver(world, first);
  standin::RemoveStatusComponentObserver(world, rowKey);
  standin::ForgetAttribute(world, a, "duplicationStatus");
  standin::ForgetAttribute(world, a1, "isStandard");
  EXPECT_EQ(standin::StoredAttribute(world, a, "duplicationStatus"), std::nullopt);
  EXPECT_EQ(standin::StoredAttribute(world, a1, "isStandard"), std::nullopt);
  EXPECT_EQ(standin::StoredAttribute(world, a1, "duplicationStatus"), std::optional<short>(1));
  short preset = -7;
  EXPECT_EQ(operation->GetComponentAttribute(a, "duplicationStatus", preset), S_OK);
  EXPECT_EQ(preset, -7) << "a forgotten value leaves the preset, as one never stored";
  operation->SetComponentAttribute(a1, "duplicationStatus", 2);
  EXPECT_EQ(seen.size(), 5u) << "removed observers hear nothing";
  EXPECT_TRUE(snapshot.Unchanged());
}

TEST_F(DeskSessionTest, DefaultRowsAnswerEverySelectorWithoutRowsOfItsOwnUntilTheSessionEnds) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVListPtrTOVIPLMComponent attach;
  attach.Append(a1);
  EXPECT_EQ(desk->AttachData(attach), S_OK);
  standin::SetDefaultOperationRows(world, {OperationRow{a, nullptr}, OperationRow{shape1, nullptr}});
  standin::SetOperationRows(world, 7, {OperationRow{nullptr, a1}});
  RefSnapshot snapshot(world);
  auto listed = [&](TOVPLMDeskSession* session, short selector) {
    TOVIPLMOperation_var operation = Operation(session);
    TOVListPtrTOVIPLMComponent first, second;
    EXPECT_EQ(operation->ListOperationComponents(first, second, selector), S_OK);
    std::vector<std::string> names = Names(first);
    for (const std::string& name : Names(second)) names.push_back(name);
    TOVReleaseAll(first);
    TOVReleaseAll(second);
    return names;
  };
  for (short selector : {1, 10, 3, -5})
    EXPECT_EQ(listed(desk, selector), (std::vector<std::string>{"A", "Shape.1", "<null>", "<null>"})) << selector;
  EXPECT_EQ(listed(desk, 7), (std::vector<std::string>{"<null>", "A.1"}));
  EXPECT_TRUE(snapshot.Unchanged());

  // A new session starts without them.
  TOVPLMDeskSession::Destroy();
  TOVPLMDeskSession* next = TOVPLMDeskSession::Get(1);
  EXPECT_TRUE(listed(next, 1).empty());
  EXPECT_TRUE(listed(next, 3).empty());
}

TEST_F(DeskSessionTest, ComponentForStatusIsTheEntryBorrowedUnlessMapped) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVIPLMOperation_var operation = Operation(desk);
  RefSnapshot snapshot(world);
  EXPECT_EQ(ObjectOf(operation->GetComponentForStatus(a1)), a1);
  standin::SetComponentForStatus(world, a, a1);
  standin::SetComponentForStatus(world, shape, nullptr);
  EXPECT_EQ(ObjectOf(operation->GetComponentForStatus(a)), a1);
  EXPECT_EQ(operation->GetComponentForStatus(shape), nullptr);
  EXPECT_TRUE(snapshot.Unchanged()) << "the answer is borrowed";
}

TEST_F(DeskSessionTest, FaultedListingKeepsTheListsParallel) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVIPLMOperation_var operation = Operation(desk);
  world.Fail("ListOperationComponents", standin::DeskOperation(world), Fault{E_FAIL, {a1, nullptr}});
  TOVListPtrTOVIPLMComponent first, second;
  EXPECT_EQ(operation->ListOperationComponents(first, second, 1), E_FAIL);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"A.1", "<null>"}));
  EXPECT_EQ(Names(second), (std::vector<std::string>{"<null>", "<null>"}));
  TOVReleaseAll(first);
  TOVReleaseAll(second);
}

// ---- Category records -----------------------------------------------------------------------

struct CategoryCase {
  const char* name;
  HRESULT (TOVPLMDeskSession::*set)(TOVIPLMComponent*);
  HRESULT (TOVPLMDeskSession::*is)(TOVIPLMComponent*, unsigned char&);
  HRESULT (TOVPLMDeskSession::*other)(TOVIPLMComponent*, unsigned char&);
  const char* recorded;
};
void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }

class CategoryTest : public DeskSessionTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryTest, RecordsByIdentityAndKeepsThePresetOtherwise) {
  const CategoryCase& c = GetParam();
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  EXPECT_EQ((desk->*c.set)(a1), S_OK);
  ASSERT_EQ(world.Recorded(c.recorded).size(), 1u);
  EXPECT_EQ(world.Recorded(c.recorded)[0].arguments, "A.1");

  unsigned char recorded = 0, ofOccurrence = 7, inOtherCategory = 7;
  EXPECT_EQ((desk->*c.is)(a1, recorded), S_OK);
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ((desk->*c.is)(a1Occ, ofOccurrence), S_OK);
  EXPECT_EQ(ofOccurrence, 7) << "an occurrence is not its instance here";
  EXPECT_EQ((desk->*c.other)(a1, inOtherCategory), S_OK);
  EXPECT_EQ(inOtherCategory, 7);

  world.Fail(c.name, a1, Fault{E_FAIL, {}});
  unsigned char faulted = 7;
  EXPECT_EQ((desk->*c.is)(a1, faulted), E_FAIL);
  EXPECT_EQ(faulted, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Desk, CategoryTest,
    ::testing::Values(CategoryCase{"IsModelCategoryChild", &TOVPLMDeskSession::SetModelCategoryChild,
                                   &TOVPLMDeskSession::IsModelCategoryChild, &TOVPLMDeskSession::IsPPRCategoryChild,
                                   "SetModelCategoryChild"},
                      CategoryCase{"IsPPRCategoryChild", &TOVPLMDeskSession::SetPPRCategoryChild,
                                   &TOVPLMDeskSession::IsPPRCategoryChild, &TOVPLMDeskSession::IsModelCategoryChild,
                                   "SetPPRCategoryChild"}),
    [](const ::testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

// ---- The desk root -----------------------------------------------------------------------------

TEST_F(DeskSessionTest, DeskRootIsAFolderRootWithTheResultFolderBelowIt) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  TOVIPLMComponent_var root;
  EXPECT_EQ(desk->GetPLMDeskRoot(root.Out()), S_OK);
  ASSERT_EQ(ObjectOf(root), standin::DeskRoot(world));
  EXPECT_EQ(world.Refs(standin::DeskRoot(world)), 1);

  unsigned char isFolder = 0, isFolderRoot = 0;
  EXPECT_EQ(SorvelBrowseServices::IsFolder(root, isFolder, isFolderRoot), S_OK);
  EXPECT_EQ(isFolder, 1);
  EXPECT_EQ(isFolderRoot, 1);
  EXPECT_EQ(SorvelBrowseServices::IsWorkingArea(root), S_FALSE);

  Object* rootOcc = standin::DeskRootOccurrence(world);
  ASSERT_EQ(rootOcc->childOccurrences.size(), 1u);
  Object* results = rootOcc->childOccurrences[0];
  EXPECT_EQ(results->instance, standin::DeskResultFolder(world));
  TOVIAlias_var alias = results;
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->GetAliasText(), TOVUnicodeString("Results"));
  isFolder = 0;
  isFolderRoot = 0;
  EXPECT_EQ(SorvelBrowseServices::IsFolder(results, isFolder, isFolderRoot), S_OK);
  EXPECT_EQ(isFolder, 1);
  EXPECT_EQ(isFolderRoot, 0);
}

// ---- Type services -------------------------------------------------------------------------------

TEST_F(DeskSessionTest, EveryTypeNameSorvelUsesIsKnownAndAnUnknownNameFails) {
  // Written out independently of the stand-in's own list.
  const char* const used[] = {
      "OSKFLD_FolderRootReference", "OSKFLD_FolderReference", "OSKFLD_FolderInstance",
      "PLMCoreReference", "PLMCoreInstance", "PLMCoreRepReference", "PLMCoreRepInstance", "LPPrivateRepReference",
      "DOCUMENTS", "PLMDMTDocument", "Requirement Specification",
      "SIMObjSimulationRepReference", "SIMObjSimulationV5RepInstanceGeneric", "SIMObjSimulationObjectGeneric",
      "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryInstance",
      "DMUValidationContext", "DMUValidationExposedPresentation", "DMUValidationValidation",
      "DMUValidationReviewInstance", "DMUValidationReviewRepInstance", "DMUValidationCheck",
      "DMUValidationParticipants", "DMUValidationValidated"};
  for (const char* name : used) {
    TOVIType_var type, again;
    EXPECT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType(name, type), S_OK) << name;
    ASSERT_TRUE(type) << name;
    EXPECT_EQ(type->GetTypeName(), TOVString(name));
    TOVKtxTypeProtectedServices::RetrieveKnowledgeType(name, again);
    EXPECT_EQ(ObjectOf(type), ObjectOf(again)) << name;
  }
  TOVIType_var type = standin::KnowledgeType(world, "DOCUMENTS");
  EXPECT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("SIMObjSimulationObjectGenerics", type), E_FAIL);
  EXPECT_FALSE(type);
  EXPECT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType(nullptr, type), E_FAIL);
  EXPECT_THROW(standin::SetTypes(world, a, {"DOCUMENT"}), std::logic_error);
  standin::DeclareKnowledgeType(world, "Extra");
  EXPECT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("Extra", type), S_OK);
}

unsigned char Supports(Object* object, const char* typeName, unsigned char preset = 0) {
  TOVIType_var type;
  TOVKtxTypeProtectedServices::RetrieveKnowledgeType(typeName, type);
  unsigned char supports = preset;
  TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(TOVIKtxObject_var(object), type, supports);
  return supports;
}

TEST_F(DeskSessionTest, OccurrencesAnswerTypeTestsAsTheirInstanceOrRootReference) {
  standin::SetTypes(world, a1, {"DOCUMENTS"});
  standin::SetTypes(world, top, {"PLMDMTDocument"});
  standin::SetTypes(world, a, {"PLMCoreReference"});
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(a1Occ, "DOCUMENTS"), 1);
  EXPECT_EQ(Supports(a1Occ, "DOCUMENTS"), 1);
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(topOcc, "PLMDMTDocument"), 1);
  // Not as its reference.
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(a1Occ, "PLMCoreReference"), 0);
  EXPECT_EQ(Supports(a1Occ, "PLMCoreReference", 5), 5) << "a negative test leaves the preset";
  EXPECT_THROW(standin::SetTypes(world, a1Occ, {"DOCUMENTS"}), std::logic_error);

  standin::SetFlag(world, a1, standin::TypeFlag::Dec);
  standin::SetFlag(world, a1, standin::TypeFlag::EntityRelation);
  EXPECT_EQ(TOVPLMUserTypeServices::IsZOLDEC(a1Occ), 1);
  EXPECT_EQ(TOVPLMLifeERObjectServices::IsItEntiteRelation(a1Occ), 1);
  EXPECT_EQ(TOVPLMUserTypeServices::IsZOLDEC(a), 0);
}

TEST_F(DeskSessionTest, UserTypesAndKnowledgeTypesAreSeparate) {
  standin::SetUserTypes(world, a, {"DMUValidationCheck"});
  standin::SetKnowledgeTypes(world, top, {"DMUValidationCheck"});
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(a, "DMUValidationCheck"), 1);
  EXPECT_EQ(Supports(a, "DMUValidationCheck"), 0);
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(top, "DMUValidationCheck"), 0);
  EXPECT_EQ(Supports(top, "DMUValidationCheck"), 1);
}

TEST_F(DeskSessionTest, RepresentationCharacteristicsAreAnsweredByTheRepresentationReference) {
  standin::SetFlag(world, shape, standin::TypeFlag::Mandatory);
  EXPECT_THROW(standin::SetFlag(world, shape1, standin::TypeFlag::OnceInstanciable), std::logic_error);
  EXPECT_THROW(standin::SetFlag(world, a, standin::TypeFlag::Mandatory), std::logic_error);

  TOVIPLMComponent* asked = shape;
  unsigned char mandatory = 0, once = 7;
  EXPECT_EQ(TOVPLMRepCharacteristicServices::IsMandatory(asked, mandatory), S_OK);
  EXPECT_EQ(TOVPLMRepCharacteristicServices::IsOnceInstanciable(asked, once), S_OK);
  EXPECT_EQ(mandatory, 1);
  EXPECT_EQ(once, 7);
  asked = shape1;
  mandatory = 0;
  EXPECT_EQ(TOVPLMRepCharacteristicServices::IsMandatory(asked, mandatory), S_OK);
  EXPECT_EQ(mandatory, 1) << "a representation instance answers through its reference";
  asked = a;
  mandatory = 7;
  EXPECT_EQ(TOVPLMRepCharacteristicServices::IsMandatory(asked, mandatory), E_FAIL);
  EXPECT_EQ(mandatory, 7);
}

TEST_F(DeskSessionTest, TypeServicesFaultByNameOrObject) {
  standin::SetTypes(world, a, {"DOCUMENTS", "PLMDMTDocument"});
  world.FailByName("IsA", "DOCUMENTS");
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(a, "DOCUMENTS"), 0);
  EXPECT_EQ(TOVPLMUserTypeServices::IsA(a, "PLMDMTDocument"), 1);

  world.FailByName("DoesObjectSupportsType", "PLMDMTDocument", Fault{S_FALSE, {}});
  TOVIType_var type;
  TOVKtxTypeProtectedServices::RetrieveKnowledgeType("PLMDMTDocument", type);
  unsigned char supports = 0;
  EXPECT_EQ(TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(TOVIKtxObject_var(a), type, supports),
            S_FALSE);
  EXPECT_EQ(supports, 0);

  // A faulted look-up can still give an object.
  world.FailByName("RetrieveKnowledgeType", "DOCUMENTS", Fault{E_FAIL, {standin::KnowledgeType(world, "PLMDMTDocument")}});
  EXPECT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("DOCUMENTS", type), E_FAIL);
  ASSERT_TRUE(type);
  EXPECT_EQ(type->GetTypeName(), TOVString("PLMDMTDocument"));

  standin::SetFlag(world, shape, standin::TypeFlag::OnceInstanciable);
  world.Fail("IsOnceInstanciable", shape1, Fault{E_FAIL, {}});
  TOVIPLMComponent* asked = shape1;
  unsigned char once = 0;
  EXPECT_EQ(TOVPLMRepCharacteristicServices::IsOnceInstanciable(asked, once), E_FAIL);
  EXPECT_EQ(once, 0);
}

// A type test can fail for one object only: a fault keyed by the knowledge object asked
// (not its type source), beside the faults keyed by type name, which are found first.
TEST_F(DeskSessionTest, TypeTestsFaultByObjectToo) {
  Object* b = world.Reference("B");
  standin::SetTypes(world, a, {"DOCUMENTS", "PLMDMTDocument"});
  standin::SetTypes(world, b, {"DOCUMENTS", "PLMDMTDocument"});
  TOVIType_var documents, document;
  ASSERT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("DOCUMENTS", documents), S_OK);
  ASSERT_EQ(TOVKtxTypeProtectedServices::RetrieveKnowledgeType("PLMDMTDocument", document), S_OK);
  auto test = [](Object* object, const TOVIType_var& type, unsigned char& supports) {
    supports = 0;
    return TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(TOVIKtxObject_var(object), type, supports);
  };
  unsigned char supports = 0;

  world.Fail("DoesObjectSupportsType", a, Fault{E_INVALIDARG, {}});
  EXPECT_EQ(test(a, documents, supports), E_INVALIDARG);
  EXPECT_EQ(supports, 0);
  EXPECT_EQ(test(a, document, supports), E_INVALIDARG);
  EXPECT_EQ(test(b, documents, supports), S_OK);
  EXPECT_EQ(supports, 1);

  // A fault for the type's name applies to every object, and wins over the object's.
  world.FailByName("DoesObjectSupportsType", "PLMDMTDocument", Fault{S_FALSE, {}});
  EXPECT_EQ(test(a, document, supports), S_FALSE);
  EXPECT_EQ(test(b, document, supports), S_FALSE);
  EXPECT_EQ(supports, 0);
  EXPECT_EQ(test(a, documents, supports), E_INVALIDARG);

  // A fault for every call applies where neither is set; a faulted test counts as the
  // same calls as a test without faults.
  world.FailAll("DoesObjectSupportsType", Fault{E_FAIL, {}});
  EXPECT_EQ(test(b, documents, supports), E_FAIL);
  EXPECT_EQ(test(a, documents, supports), E_INVALIDARG);
  long before = world.CallCount();
  test(a, documents, supports);
  const long faulted = world.CallCount() - before;
  world.ClearFaults();
  before = world.CallCount();
  EXPECT_EQ(test(a, documents, supports), S_OK);
  EXPECT_EQ(world.CallCount() - before, faulted);
}

}  // namespace
}  // namespace sorvel_test
