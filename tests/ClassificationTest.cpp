// Component classification: documents, simulation and validation objects with their
// kinds, representations, and a representation's nature.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

using Peer = SorvelPropagationServicesTestPeer;
using Names = std::vector<std::string>;

// Gives each case its readable test name. GoogleTest needs the names to be unique within a suite
// and made of letters, digits and underscores, so a new case must keep its name field to that.
template <class C>
std::string CaseName(const ::testing::TestParamInfo<C>& info) {
  return std::string(info.param.name);
}

// ---- IsDocument -------------------------------------------------------------------------

struct DocumentCase {
  const char* name;
  Names userTypes;
  Names knowledgeTypes;
  // Expected flag, 0 or 1.
  unsigned char isDocument;
};
// Lets GoogleTest print a failing case by its name and not as raw bytes. The other case types
// below have the same helper for the same reason.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class IsDocumentTest : public SorvelTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(IsDocumentTest, TellsDocumentsByTheirUserType) {
  const DocumentCase& c = GetParam();
  Object* component = world.Reference("Component");
  standin::SetUserTypes(world, component, c.userTypes);
  standin::SetKnowledgeTypes(world, component, c.knowledgeTypes);
  // 7 is neither of the values the call writes, so a flag that was never set shows up as a
  // failure. The other tests here preset their flags for the same reason.
  unsigned char isDocument = 7;
  EXPECT_EQ(SorvelPropagationServices::IsDocument(component, isDocument), S_OK);
  EXPECT_EQ(isDocument, c.isDocument);
}

// A component counts as a document when it has one of the two document user types and is not also
// a requirement specification. That last type takes the flag away from either document type, and
// does not set it on its own.
INSTANTIATE_TEST_SUITE_P(
    Classification, IsDocumentTest,
    ::testing::Values(DocumentCase{"Documents", {"DOCUMENTS"}, {}, 1},
                      DocumentCase{"DmtDocument", {"PLMDMTDocument"}, {}, 1},
                      DocumentCase{"DmtRequirementSpecification", {"PLMDMTDocument", "Requirement Specification"}, {}, 0},
                      DocumentCase{"DocumentsRequirementSpecification", {"DOCUMENTS", "Requirement Specification"}, {}, 0},
                      DocumentCase{"RequirementSpecificationAlone", {"Requirement Specification"}, {}, 0},
                      DocumentCase{"NeitherType", {"PLMCoreReference"}, {}, 0},
                      // The test is by user type: a knowledge type alone does not count.
                      DocumentCase{"KnowledgeTypeOnly", {}, {"DOCUMENTS"}, 0}),
    CaseName<DocumentCase>);

// The null component is refused before the flag is written, so the caller's preset survives and
// must not be read as an answer.
TEST_F(SorvelTest, IsDocumentOfNoComponentFailsAndLeavesTheFlag) {
  unsigned char isDocument = 7;
  EXPECT_EQ(SorvelPropagationServices::IsDocument(nullptr, isDocument), E_FAIL);
  EXPECT_EQ(isDocument, 7);
}

// ---- IsSimulation and IsValidation -----------------------------------------------------------

// One component of given knowledge types, optionally a model-category child of the desk,
// optionally with no desk session at all; the expected flag and kind ("unchanged": the
// caller's text is kept).
struct KindCase {
  const char* name;
  Names knowledgeTypes;
  // Set only in rows that also have a desk, since the child is recorded after the desk has been
  // opened.
  bool modelChild;
  // False leaves the test without a desk session, which must not make the classification fail.
  bool desk;
  unsigned char flag;
  // "unchanged" is also the text the caller passes in, so that value means the kind was not
  // written, even when the flag is 1.
  const char* kind;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class KindTest : public SorvelTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  // Builds the component the current case describes. The desk is opened before the model child is
  // recorded, and both come after the knowledge types are set.
  Object* Component() {
    const KindCase& c = GetParam();
    Object* component = world.Reference("Component");
    standin::SetKnowledgeTypes(world, component, c.knowledgeTypes);
    if (c.desk) standin::OpenDesk(world);
    if (c.modelChild) standin::RecordModelCategoryChild(world, component);
    return component;
  }
};

class IsSimulationTest : public KindTest {};

// The result is S_OK in all these cases, with or without a desk, so the caller has to look at the
// flag. The kind is written only for a model-category child; a component recognised by its type
// alone leaves the caller's text as it was.
TEST_P(IsSimulationTest, ReportsSimulationObjectsAndModelChildren) {
  const KindCase& c = GetParam();
  Object* component = Component();
  unsigned char isSimulation = 7;
  TOVUnicodeString kind("unchanged");
  EXPECT_EQ(SorvelPropagationServices::IsSimulation(component, isSimulation, kind), S_OK);
  EXPECT_EQ(isSimulation, c.flag);
  EXPECT_EQ(kind, TOVUnicodeString(c.kind));
}

// CategoryInstance runs without a desk to show that the type tests do not depend on one.
// ModelChildOfASimulationType is positive on both counts and still reports "ModelChild".
INSTANTIATE_TEST_SUITE_P(
    Classification, IsSimulationTest,
    ::testing::Values(
        KindCase{"RepReference", {"SIMObjSimulationRepReference"}, false, true, 1, "unchanged"},
        KindCase{"V5RepInstance", {"SIMObjSimulationV5RepInstanceGeneric"}, false, true, 1, "unchanged"},
        KindCase{"ObjectGeneric", {"SIMObjSimulationObjectGeneric"}, false, true, 1, "unchanged"},
        KindCase{"CategoryReference", {"SIMObjSimulationCategoryReference"}, false, true, 1, "unchanged"},
        KindCase{"CategoryInstance", {"SIMObjSimulationCategoryInstance"}, false, false, 1, "unchanged"},
        KindCase{"ModelChild", {}, true, true, 1, "ModelChild"},
        KindCase{"ModelChildOfASimulationType", {"SIMObjSimulationObjectGeneric"}, true, true, 1, "ModelChild"},
        KindCase{"NoSimulationType", {"DMUValidationContext"}, false, true, 0, "unchanged"},
        KindCase{"NoDeskSession", {}, false, false, 0, "unchanged"}),
    CaseName<KindCase>);

class IsValidationTest : public KindTest {};

// Each positive test overwrites the kind, so the order of the tests decides what a component of
// several types reports. A context that is also validated gives "Validated", and being a model
// child overrides both the type tests and the kind they wrote.
TEST_P(IsValidationTest, ReportsTheKindOfTheLastPositiveTest) {
  const KindCase& c = GetParam();
  Object* component = Component();
  unsigned char isValidation = 7;
  TOVUnicodeString kind("unchanged");
  EXPECT_EQ(SorvelPropagationServices::IsValidation(component, isValidation, kind), S_OK);
  EXPECT_EQ(isValidation, c.flag);
  EXPECT_EQ(kind, TOVUnicodeString(c.kind));
}

// The kinds are not the type names: an exposed presentation reports "Concern", and the instance
// and representation instance of a review both report "Review". A model child reports "Model"
// here, where IsSimulation says "ModelChild" for the same component. Participants runs without a
// desk, so its type test works without one.
INSTANTIATE_TEST_SUITE_P(
    Classification, IsValidationTest,
    ::testing::Values(
        KindCase{"Context", {"DMUValidationContext"}, false, true, 1, "Context"},
        KindCase{"ExposedPresentation", {"DMUValidationExposedPresentation"}, false, true, 1, "Concern"},
        KindCase{"Validation", {"DMUValidationValidation"}, false, true, 1, "Validation"},
        KindCase{"ReviewInstance", {"DMUValidationReviewInstance"}, false, true, 1, "Review"},
        KindCase{"ReviewRepInstance", {"DMUValidationReviewRepInstance"}, false, true, 1, "Review"},
        KindCase{"Check", {"DMUValidationCheck"}, false, true, 1, "Check"},
        KindCase{"Participants", {"DMUValidationParticipants"}, false, false, 1, "Participants"},
        KindCase{"Validated", {"DMUValidationValidated"}, false, true, 1, "Validated"},
        KindCase{"ContextAndValidated", {"DMUValidationContext", "DMUValidationValidated"}, false, true, 1,
                 "Validated"},
        KindCase{"ModelChild", {}, true, true, 1, "Model"},
        KindCase{"ModelChildWinsOverContext", {"DMUValidationContext"}, true, true, 1, "Model"},
        KindCase{"NoValidationType", {"SIMObjSimulationObjectGeneric"}, false, true, 0, "unchanged"},
        KindCase{"NoDeskSession", {}, false, false, 0, "unchanged"}),
    CaseName<KindCase>);

// The result is that of the last call of the last type test, whatever failed before;
// the flag still reflects every positive test.
struct KindResultCase {
  const char* name;
  bool validation;  // IsValidation, else IsSimulation
  Names knowledgeTypes;
  // False makes the component refuse the IID_TOVIKtxObject interface, so that no support test can
  // be made on it.
  bool knowledgeObject;
  // Applied last, after the component, the desk and the model child have been set up, just before
  // the tested call.
  std::function<void(World&)> faults;
  HRESULT result;
  // 1 in every row, because the component is always recorded as a model child.
  unsigned char flag;
};
void PrintTo(const KindResultCase& c, std::ostream* os) { *os << c.name; }

class KindResultTest : public SorvelTest, public ::testing::WithParamInterface<KindResultCase> {};

// A success code does not mean that every test went well, and a failure code does not mean the
// flag is unusable: the flag is checked next to both. Only the final type test can decide the
// result, so adding or reordering type tests changes what callers receive.
TEST_P(KindResultTest, ReturnsTheLastCallOfTheLastTypeTest) {
  const KindResultCase& c = GetParam();
  Object* component = world.Reference("Component");
  standin::SetKnowledgeTypes(world, component, c.knowledgeTypes);
  if (!c.knowledgeObject) world.Answer(component, IID_TOVIKtxObject, false);
  standin::OpenDesk(world);
  standin::RecordModelCategoryChild(world, component);
  c.faults(world);
  unsigned char flag = 7;
  TOVUnicodeString kind;
  const HRESULT result = c.validation ? SorvelPropagationServices::IsValidation(component, flag, kind)
                                      : SorvelPropagationServices::IsSimulation(component, flag, kind);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(flag, c.flag);
}

// The rows come in the same three forms for both methods: no knowledge object, a failure in the
// last support test, and a failure in an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Classification, KindResultTest,
    ::testing::Values(
        // Not a knowledge object: only the look-ups are made, and the model child still counts.
        KindResultCase{"SimulationNotKnowledgeObject", false, {}, false,
                       [](World& w) {
                         // Every support test is set to give E_INVALIDARG, so a single one being
                         // made last would show in the result. The expected S_FALSE can come only
                         // from the last look-up, set on the next line.
                         w.FailAll("DoesObjectSupportsType", Fault{E_INVALIDARG, {}});
                         w.FailByName("RetrieveKnowledgeType", "SIMObjSimulationCategoryInstance", Fault{S_FALSE, {}});
                       },
                       S_FALSE, 1},
        KindResultCase{"SimulationLastSupportTestFails", false, {"SIMObjSimulationRepReference"}, true,
                       [](World& w) { w.FailByName("DoesObjectSupportsType", "SIMObjSimulationCategoryInstance"); },
                       E_FAIL, 1},
        KindResultCase{"SimulationEarlierFailureNotReported", false, {"SIMObjSimulationObjectGeneric"}, true,
                       [](World& w) {
                         // One early look-up and one early support test fail. Neither stops the
                         // later tests, and the last one succeeds, so the result is S_OK.
                         w.FailByName("RetrieveKnowledgeType", "SIMObjSimulationRepReference");
                         w.FailByName("DoesObjectSupportsType", "SIMObjSimulationV5RepInstanceGeneric");
                       },
                       S_OK, 1},
        KindResultCase{"ValidationNotKnowledgeObject", true, {}, false,
                       [](World& w) {
                         w.FailAll("DoesObjectSupportsType", Fault{E_INVALIDARG, {}});
                         // This type is the last one looked up by IsValidation, as
                         // SIMObjSimulationCategoryInstance is for IsSimulation. Naming an earlier
                         // type here would give S_OK.
                         w.FailByName("RetrieveKnowledgeType", "DMUValidationValidated", Fault{S_FALSE, {}});
                       },
                       S_FALSE, 1},
        KindResultCase{"ValidationLastSupportTestFails", true, {"DMUValidationContext"}, true,
                       [](World& w) { w.FailByName("DoesObjectSupportsType", "DMUValidationValidated"); }, E_FAIL, 1},
        KindResultCase{"ValidationEarlierFailureNotReported", true, {}, true,
                       [](World& w) { w.FailByName("DoesObjectSupportsType", "DMUValidationCheck"); }, S_OK, 1}),
    CaseName<KindResultCase>);

// The desk is open, so the failure comes from the null component alone. Both calls share one flag
// and one text, and neither may touch them.
TEST_F(SorvelTest, SimulationAndValidationOfNoComponentFailAndLeaveTheOutputs) {
  standin::OpenDesk(world);
  unsigned char flag = 7;
  TOVUnicodeString kind("unchanged");
  EXPECT_EQ(SorvelPropagationServices::IsSimulation(nullptr, flag, kind), E_FAIL);
  EXPECT_EQ(SorvelPropagationServices::IsValidation(nullptr, flag, kind), E_FAIL);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(kind, TOVUnicodeString("unchanged"));
}

// ---- _IsRepresentation ------------------------------------------------------------------------

struct RepresentationCase {
  const char* name;
  Names knowledgeTypes;
  // Marks the component as an entity relation, which rules it out as a representation even if its
  // type is a representation instance.
  bool entityRelation;
  // False makes the component refuse IID_TOVIKtxObject, as in the kind tests above.
  bool knowledgeObject;
  std::function<void(World&)> faults;
  HRESULT result;
  // 0 and 7 differ: 0 is an answer that was written, 7 means the call failed before it had one.
  unsigned char isRepresentation;  // 7: left as preset
};
void PrintTo(const RepresentationCase& c, std::ostream* os) { *os << c.name; }

// Rows without a fault still need something to call, because calling an empty std::function
// throws.
void NoFaults(World&) {}

class IsRepresentationTest : public SorvelTest, public ::testing::WithParamInterface<RepresentationCase> {};

// The flag has a meaning only when the result is a success code. In the failing rows it keeps the
// preset 7, unlike IsSimulation and IsValidation, which write their flag even when they return a
// failure.
TEST_P(IsRepresentationTest, TellsRepresentations) {
  const RepresentationCase& c = GetParam();
  Object* component = world.Reference("Component");
  standin::SetKnowledgeTypes(world, component, c.knowledgeTypes);
  standin::SetFlag(world, component, standin::TypeFlag::EntityRelation, c.entityRelation);
  if (!c.knowledgeObject) world.Answer(component, IID_TOVIKtxObject, false);
  c.faults(world);
  unsigned char isRepresentation = 7;
  EXPECT_EQ(Peer::_IsRepresentation(component, isRepresentation), c.result);
  EXPECT_EQ(isRepresentation, c.isRepresentation);
}

// A component is a representation when it has one of the two representation types and neither
// PLMCoreReference nor PLMCoreInstance. The rows with two types show that the plain type wins:
// PLMCoreReference with PLMCoreRepReference gives 0. A component with none of these types also
// gives 0, with success.
INSTANTIATE_TEST_SUITE_P(
    Classification, IsRepresentationTest,
    ::testing::Values(
        RepresentationCase{"RepReference", {"PLMCoreRepReference"}, false, true, NoFaults, S_OK, 1},
        RepresentationCase{"RepInstance", {"PLMCoreRepInstance"}, false, true, NoFaults, S_OK, 1},
        RepresentationCase{"ReferenceAndRepReference", {"PLMCoreReference", "PLMCoreRepReference"}, false, true,
                           NoFaults, S_OK, 0},
        RepresentationCase{"InstanceAndRepInstance", {"PLMCoreInstance", "PLMCoreRepInstance"}, false, true, NoFaults,
                           S_OK, 0},
        RepresentationCase{"EntityRelationRepInstance", {"PLMCoreRepInstance"}, true, true, NoFaults, S_OK, 0},
        RepresentationCase{"ProductReference", {"PLMCoreReference"}, false, true, NoFaults, S_OK, 0},
        RepresentationCase{"NoCoreType", {}, false, true, NoFaults, S_OK, 0},
        // Not a knowledge object: no representation, with the result of the fourth look-up.
        RepresentationCase{"NotAKnowledgeObject", {"PLMCoreRepReference"}, false, false,
                           [](World& w) {
                             // S_FALSE is put on the last look-up so that it can be recognised in
                             // the result. It is a success code, so the flag is written, as 0,
                             // although the type alone would have given 1.
                             w.FailByName("RetrieveKnowledgeType", "PLMCoreRepInstance", Fault{S_FALSE, {}});
                           },
                           S_FALSE, 0},
        RepresentationCase{"LookupFails", {"PLMCoreRepReference"}, false, true,
                           [](World& w) { w.FailByName("RetrieveKnowledgeType", "PLMCoreInstance"); }, E_FAIL, 7},
        RepresentationCase{"SupportTestFails", {"PLMCoreRepReference"}, false, true,
                           [](World& w) { w.FailByName("DoesObjectSupportsType", "PLMCoreRepReference"); }, E_FAIL,
                           7},
        RepresentationCase{"LastSupportTestResultIsReturned", {"PLMCoreRepReference"}, false, true,
                           [](World& w) {
                             // S_FALSE from the last support test does not undo the positive test
                             // before it: the flag is 1 and the caller receives S_FALSE. Callers
                             // that compare with S_OK would therefore miss this representation.
                             w.FailByName("DoesObjectSupportsType", "PLMCoreRepInstance", Fault{S_FALSE, {}});
                           },
                           S_FALSE, 1}),
    CaseName<RepresentationCase>);

// The count is taken after the set-up, so it covers the tested call alone.
TEST_F(SorvelTest, IsRepresentationStopsAtTheFirstFailingLookup) {
  Object* component = world.RepReference("Shape");
  standin::SetKnowledgeTypes(world, component, {"PLMCoreRepReference"});
  world.FailByName("RetrieveKnowledgeType", "PLMCoreInstance");
  const long before = world.CallCount();
  unsigned char isRepresentation = 7;
  EXPECT_EQ(Peer::_IsRepresentation(component, isRepresentation), E_FAIL);
  // Two calls: the first look-up, which succeeds, and the one for PLMCoreInstance, which fails.
  EXPECT_EQ(world.CallCount() - before, 2) << "no look-up or test after the failing one";
  // A null component gives the same code, and the flag still has its preset value after both
  // calls.
  EXPECT_EQ(Peer::_IsRepresentation(nullptr, isRepresentation), E_FAIL);
  EXPECT_EQ(isRepresentation, 7);
}

// ---- GetRepNature ---------------------------------------------------------------------------------

// Shape is a representation reference used in Arm as Shape.1.
struct Representation {
  // The instance is made last because it needs both the reference and its parent. Bare answers the
  // component and knowledge interfaces but is neither a reference nor an instance, so looking for
  // its reference fails.
  explicit Representation(World& w) {
    arm = w.Reference("Arm");
    shape = w.RepReference("Shape");
    shape1 = w.RepInstance(shape, arm, "Shape.1");
    bare = w.Bare("Bare", {IID_TOVIPLMComponent, IID_TOVIKtxObject});
  }
  Object *arm, *shape, *shape1, *bare;
};

struct NatureCase {
  const char* name;
  // Picks the object to ask about. It is a function because the objects are made anew in each
  // test, long after the table was built.
  std::function<Object*(Representation&)> asked;
  // Runs on the finished Representation, so it can set flags, types and faults on its objects.
  std::function<void(World&, Representation&)> setup;
  HRESULT result;
  // The preset can survive a success: when the reference is found but is no component, the result
  // is S_OK and the nature stays 9.
  int nature;  // 9: left as preset
};
void PrintTo(const NatureCase& c, std::ostream* os) { *os << c.name; }

// Takes a member name of Representation and makes the function that returns that member. The
// explicit return type makes each of these functions return an Object*.
#define ASK(field) [](Representation& r) -> Object* { return r.field; }
// The body may hold several statements separated by semicolons. A comma is allowed only inside
// parentheses, as in a call's arguments, since the preprocessor would otherwise split the body in
// two. Rows with nothing to set up cast both parameters to void, so that they do not count as
// unused.
#define SETUP(body) [](World& w, Representation& r) { body; }

class GetRepNatureTest : public SorvelTest, public ::testing::WithParamInterface<NatureCase> {};

// The event checks run for the failing rows too, even for a null component, so each way out of
// GetRepNature has to close the event that it opened.
TEST_P(GetRepNatureTest, GivesTheNatureAndAlwaysClosesItsEvent) {
  const NatureCase& c = GetParam();
  Representation r(world);
  c.setup(world, r);
  int nature = 9;
  EXPECT_EQ(Peer::GetRepNature(c.asked(r), nature), c.result);
  EXPECT_EQ(nature, c.nature);
  const auto begun = world.Recorded("TOVSysPCSBeginEvent");
  // Asserted and not just expected, because the next line reads the first entry.
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_EQ(begun[0].arguments, "5,Sorvel,GetRepNature");
  EXPECT_EQ(world.Recorded("TOVSysPCSEndEvent").size(), 1u);
}

using standin::TypeFlag;

// The natures seen here are 1 for mandatory, 2 for once instanciable, 3 for ordinary and 4 for
// private. Mandatory wins over both 2 and 4; no row combines once instanciable with private, so
// their order is not fixed by this table. The mandatory and once-instanciable flags are read on
// the reference, but the private type on the component asked about, so Shape.1 gives 3 when only
// Shape is private.
INSTANTIATE_TEST_SUITE_P(
    Classification, GetRepNatureTest,
    ::testing::Values(
        NatureCase{"Ordinary", ASK(shape), SETUP((void)w; (void)r), S_OK, 3},
        NatureCase{"Mandatory", ASK(shape), SETUP(standin::SetFlag(w, r.shape, TypeFlag::Mandatory)), S_OK, 1},
        NatureCase{"OnceInstanciable", ASK(shape), SETUP(standin::SetFlag(w, r.shape, TypeFlag::OnceInstanciable)),
                   S_OK, 2},
        NatureCase{"MandatoryAndOnceInstanciable", ASK(shape1),
                   SETUP(standin::SetFlag(w, r.shape, TypeFlag::Mandatory);
                         standin::SetFlag(w, r.shape, TypeFlag::OnceInstanciable)),
                   S_OK, 1},
        NatureCase{"InstanceOfAOnceInstanciableReference", ASK(shape1),
                   SETUP(standin::SetFlag(w, r.shape, TypeFlag::OnceInstanciable)), S_OK, 2},
        // The characteristics are asked of the reference, not of the instance.
        NatureCase{"CharacteristicsAskedOfTheReference", ASK(shape1),
                   SETUP(standin::SetFlag(w, r.shape, TypeFlag::Mandatory);
                         w.Fail("IsMandatory", r.shape1, Fault{E_FAIL, {}})),
                   S_OK, 1},
        NatureCase{"Private", ASK(shape), SETUP(standin::SetKnowledgeTypes(w, r.shape, {"LPPrivateRepReference"})),
                   S_OK, 4},
        // The private type is asked of the component itself.
        NatureCase{"PrivateInstance", ASK(shape1),
                   SETUP(standin::SetKnowledgeTypes(w, r.shape1, {"LPPrivateRepReference"})), S_OK, 4},
        NatureCase{"InstanceOfAPrivateReference", ASK(shape1),
                   SETUP(standin::SetKnowledgeTypes(w, r.shape, {"LPPrivateRepReference"})), S_OK, 3},
        NatureCase{"MandatoryWinsOverPrivate", ASK(shape),
                   SETUP(standin::SetFlag(w, r.shape, TypeFlag::Mandatory);
                         standin::SetKnowledgeTypes(w, r.shape, {"LPPrivateRepReference"})),
                   S_OK, 1},
        NatureCase{"NotAKnowledgeObjectIsOrdinary", ASK(shape1),
                   SETUP(standin::SetKnowledgeTypes(w, r.shape1, {"LPPrivateRepReference"});
                         w.Answer(r.shape1, IID_TOVIKtxObject, false)),
                   S_OK, 3},
        // No reference: the look-up's result, the nature untouched.
        NatureCase{"NoReference", ASK(bare), SETUP((void)w; (void)r), E_FAIL, 9},
        NatureCase{"ReferenceIsNoComponent", ASK(shape1), SETUP(w.Answer(r.shape, IID_TOVIPLMComponent, false)),
                   S_OK, 9},
        NatureCase{"NoComponent", [](Representation&) -> Object* { return nullptr; }, SETUP((void)w; (void)r),
                   E_FAIL, 9}),
    CaseName<NatureCase>);

}  // namespace
}  // namespace sorvel_test
