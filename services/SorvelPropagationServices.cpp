#include "SorvelPropagationServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SorvelBrowseServices.h"
#include "detail/SorvelBrowseSteps.h"
#include "detail/SorvelKnowledgeTypes.h"
#include "detail/SorvelStatusLookups.h"
#include "detail/SorvelStatusShortcuts.h"
#include "SorvelLists.h"
#include "SorvelPerfEvent.h"
#include "SorvelResult.h"
#include "SorvelSettings.h"
#include "TOVCatalog.h"
#include "TOVSystem.h"
#include "TOVDeskSession.h"
#include "TOVTypeServices.h"

using sorvel::kStatusDuplicate;
using sorvel::kStatusExclude;
using sorvel::kStatusRefused;
using sorvel::kStatusReuse;
using sorvel::kStatusReusedInPlace;

// ---- Knowledge-type lookups kept for one call ------------------------------------------

namespace sorvel::types {

namespace {
TypeLookups* currentLookups = nullptr;

constexpr const char* kKnowledgeTypeNames[] = {
    "SIMObjSimulationRepReference",
    "SIMObjSimulationV5RepInstanceGeneric",
    "SIMObjSimulationObjectGeneric",
    "SIMObjSimulationCategoryReference",
    "SIMObjSimulationCategoryInstance",
    "DMUValidationContext",
    "DMUValidationExposedPresentation",
    "DMUValidationValidation",
    "DMUValidationReviewInstance",
    "DMUValidationReviewRepInstance",
    "DMUValidationCheck",
    "DMUValidationParticipants",
    "DMUValidationValidated",
    "PLMCoreReference",
    "PLMCoreInstance",
    "PLMCoreRepReference",
    "PLMCoreRepInstance",
    "LPPrivateRepReference",
    "OSKFLD_FolderRootReference",
    "OSKFLD_FolderReference",
    "OSKFLD_FolderInstance",
};
static_assert(sizeof kKnowledgeTypeNames / sizeof kKnowledgeTypeNames[0] == static_cast<int>(KnowledgeType::Count));
}  // namespace

TypeLookups::TypeLookups() : outer_(currentLookups) { currentLookups = this; }
TypeLookups::~TypeLookups() { currentLookups = outer_; }

const char* KnowledgeTypeName(KnowledgeType type) { return kKnowledgeTypeNames[static_cast<int>(type)]; }

const TOVIType_var& RetrieveKnowledgeType(KnowledgeType type, TOVIType_var& holder, HRESULT& result) {
  if (!currentLookups) {
    result = TOVKtxTypeProtectedServices::RetrieveKnowledgeType(KnowledgeTypeName(type), holder);
    return holder;
  }
  TypeLookups::Kept& kept = currentLookups->types_[static_cast<int>(type)];
  if (!kept.known) {
    kept.known = true;
    kept.result = TOVKtxTypeProtectedServices::RetrieveKnowledgeType(KnowledgeTypeName(type), kept.type);
  }
  result = kept.result;
  return kept.type;
}

HRESULT TypeTest(KnowledgeView& view, KnowledgeType type, bool& positive) {
  TOVIType_var holder;
  HRESULT lookup = S_OK;
  const TOVIType_var& found = RetrieveKnowledgeType(type, holder, lookup);
  const TOVIKtxObject_var& object = view.Get();
  if (!object) return lookup;
  unsigned char supports = 0;
  const HRESULT result = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, found, supports);
  if (supports != 0) positive = true;
  return result;
}

}  // namespace sorvel::types

namespace {

using sorvel::types::KnowledgeType;

// Whether the desk session records the component as a child of its model category;
// "no" without a session. `known` keeps the answer for a caller that asks again for the
// same component within a call (-1 until asked).
bool IsModelCategoryChild(TOVIPLMComponent* component, signed char& known) {
  if (known >= 0) return known != 0;
  known = 0;
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0);
  if (!desk) return false;
  unsigned char isChild = 0;
  desk->IsModelCategoryChild(component, isChild);
  known = isChild != 0 ? 1 : 0;
  return isChild != 0;
}

}  // namespace

// ---- Component classification ---------------------------------------------------------

HRESULT SorvelPropagationServices::IsDocument(TOVIPLMComponent* component, unsigned char& isDocument) {
  if (!component) return E_FAIL;
  if (TOVPLMUserTypeServices::IsA(component, "DOCUMENTS") || TOVPLMUserTypeServices::IsA(component, "PLMDMTDocument")) {
    isDocument = 1;
    if (TOVPLMUserTypeServices::IsA(component, "Requirement Specification")) isDocument = 0;
  } else {
    isDocument = 0;
  }
  return S_OK;
}

HRESULT SorvelPropagationServices::IsSimulation(TOVIPLMComponent* component, unsigned char& isSimulation,
                                                TOVUnicodeString& kind) {
  if (!component) return E_FAIL;
  sorvel::types::KnowledgeView object(component);
  signed char modelCategory = -1;
  return sorvel::types::SimulationTest(component, object, isSimulation, kind, modelCategory);
}

HRESULT sorvel::types::SimulationTest(TOVIPLMComponent* component, KnowledgeView& view,
                                      unsigned char& isSimulation, TOVUnicodeString& kind,
                                      signed char& modelCategory) {
  isSimulation = 0;
  if (IsModelCategoryChild(component, modelCategory)) {
    kind = "ModelChild";
    isSimulation = 1;
  }

  // All five types are looked up on every call, then tested; the kind is left alone.
  static const KnowledgeType kSimulationTypes[] = {
      KnowledgeType::SimulationRepReference, KnowledgeType::SimulationV5RepInstanceGeneric,
      KnowledgeType::SimulationObjectGeneric, KnowledgeType::SimulationCategoryReference,
      KnowledgeType::SimulationCategoryInstance};
  TOVIType_var holders[5];
  const TOVIType_var* types[5];
  HRESULT running = S_OK;
  for (int i = 0; i < 5; ++i) types[i] = &RetrieveKnowledgeType(kSimulationTypes[i], holders[i], running);

  const TOVIKtxObject_var& object = view.Get();
  if (!object) return running;
  for (int i = 0; i < 5; ++i) {
    unsigned char supports = 0;
    running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, *types[i], supports);
    if (supports == 1) isSimulation = 1;
  }
  return running;
}

HRESULT SorvelPropagationServices::IsValidation(TOVIPLMComponent* component, unsigned char& isValidation,
                                                TOVUnicodeString& kind) {
  if (!component) return E_FAIL;
  sorvel::types::KnowledgeView object(component);
  const char* given = nullptr;
  signed char modelCategory = -1;
  const HRESULT result = sorvel::types::ValidationTest(component, object, isValidation, given, modelCategory);
  if (given) kind = given;
  return result;
}

HRESULT sorvel::types::ValidationTest(TOVIPLMComponent* component, KnowledgeView& view,
                                      unsigned char& isValidation, const char*& kind,
                                      signed char& modelCategory) {
  isValidation = 0;

  // In this order; each positive test sets the kind, so the last positive one remains.
  struct ValidationKindTest {
    KnowledgeType types[2];
    int count;
    const char* kind;
  };
  static const ValidationKindTest kTests[] = {
      {{KnowledgeType::ValidationContext}, 1, "Context"},
      {{KnowledgeType::ValidationExposedPresentation}, 1, "Concern"},
      {{KnowledgeType::ValidationValidation}, 1, "Validation"},
      {{KnowledgeType::ValidationReviewInstance, KnowledgeType::ValidationReviewRepInstance}, 2, "Review"},
      {{KnowledgeType::ValidationCheck}, 1, "Check"},
      {{KnowledgeType::ValidationParticipants}, 1, "Participants"},
      {{KnowledgeType::ValidationValidated}, 1, "Validated"},
  };
  HRESULT running = S_OK;
  for (const ValidationKindTest& test : kTests) {
    bool positive = false;
    for (int i = 0; i < test.count; ++i) running = TypeTest(view, test.types[i], positive);
    if (positive) {
      isValidation = 1;
      kind = test.kind;
    }
  }

  if (IsModelCategoryChild(component, modelCategory)) {
    isValidation = 1;
    kind = "Model";
  }
  return running;
}

HRESULT sorvel::types::RepresentationTest(TOVIPLMComponent* component, KnowledgeView& view,
                                          unsigned char& isRepresentation) {
  static const KnowledgeType kCoreTypes[] = {KnowledgeType::CoreReference, KnowledgeType::CoreInstance,
                                             KnowledgeType::CoreRepReference, KnowledgeType::CoreRepInstance};
  TOVIType_var holders[4];
  const TOVIType_var* types[4];
  HRESULT running = S_OK;
  for (int i = 0; i < 4; ++i) {
    types[i] = &RetrieveKnowledgeType(kCoreTypes[i], holders[i], running);
    if (FAILED(running)) return running;
  }

  bool of[4] = {false, false, false, false};
  const TOVIKtxObject_var& object = view.Get();
  if (object) {
    for (int i = 0; i < 4; ++i) {
      unsigned char supports = 0;
      running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, *types[i], supports);
      if (FAILED(running)) return running;
      of[i] = supports != 0;
    }
  }

  // A reference or instance type wins over a representation type.
  const bool productType = of[0] || of[1];
  const bool representationType = of[2] || of[3];
  isRepresentation = !productType && representationType ? 1 : 0;
  if (TOVPLMLifeERObjectServices::IsItEntiteRelation(component) == 1) isRepresentation = 0;
  return running;
}

namespace sorvel::status {

// The representation test and the representation nature, shared by the private
// operations of the same names and the status steps.
HRESULT IsRepresentationOf(TOVIPLMComponent* component, unsigned char& isRepresentation) {
  if (!component) return E_FAIL;
  sorvel::types::KnowledgeView object(component);
  return sorvel::types::RepresentationTest(component, object, isRepresentation);
}

HRESULT RepNatureOf(TOVIPLMComponent* component, int& nature) {
  sorvel::PerfEvent event(5, "GetRepNature");
  if (!component) return E_FAIL;

  TOVBaseUnknown_var object = component;
  TOVIPLMComponent_var resolved;
  const HRESULT result = SorvelBrowseServices::GetReference(object, resolved);
  sorvel::types::KnowledgeView knowledge(component);
  return RepNatureAfterReference(knowledge, resolved, result, nature);
}

HRESULT RepNatureAfterReference(sorvel::types::KnowledgeView& knowledge, TOVIPLMComponent* resolved, HRESULT result,
                                int& nature) {
  TOVIPLMComponent_var held;
  if (resolved) result = held.QueryFrom(resolved);
  if (!held || FAILED(result)) return result;

  // A characteristic whose test fails counts as not held, and its failure is the answer;
  // the nature is written as before.
  TOVIPLMComponent* reference = held;
  unsigned char mandatory = 0;
  const HRESULT mandatoryTest = TOVPLMRepCharacteristicServices::IsMandatory(reference, mandatory);
  if (mandatory == 1) {
    nature = 1;
    return S_OK;
  }
  reference = held;
  unsigned char onceInstanciable = 0;
  const HRESULT onceTest = TOVPLMRepCharacteristicServices::IsOnceInstanciable(reference, onceInstanciable);
  if (onceInstanciable == 1) {
    nature = 2;
    return FAILED(mandatoryTest) ? mandatoryTest : S_OK;
  }
  // The private type is asked of the component itself, not of its reference.
  bool isPrivate = false;
  sorvel::types::TypeTest(knowledge, KnowledgeType::PrivateRepReference, isPrivate);
  nature = isPrivate ? 4 : 3;
  return FAILED(mandatoryTest) ? mandatoryTest : FAILED(onceTest) ? onceTest : S_OK;
}

}  // namespace sorvel::status

HRESULT SorvelPropagationServices::_IsRepresentation(TOVIPLMComponent* component, unsigned char& isRepresentation) {
  return sorvel::status::IsRepresentationOf(component, isRepresentation);
}

HRESULT SorvelPropagationServices::GetRepNature(TOVIPLMComponent* component, int& nature) {
  return sorvel::status::RepNatureOf(component, nature);
}

// ---- Father component and occurrences of a component ----------------------------------

HRESULT SorvelPropagationServices::GetFatherPLMComp(TOVIPLMComponent* component, TOVIPLMComponent*& father) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  if (!component) return E_FAIL;
  // The father found, handed to the caller with its reference; written only when a
  // lookup gave one, even one that failed.
  auto give = [&father](TOVIPLMComponent_var& found) {
    if (found) father = found.Detach();
  };

  // An occurrence: its father occurrence.
  TOVIPLMNavOccurrence_var occurrence;
  HRESULT result = occurrence.QueryFrom(component);
  if (SUCCEEDED(result) && occurrence) {
    TOVIPLMNavOccurrence_var fatherOccurrence;
    result = occurrence->GetFatherOccurrence(fatherOccurrence.Out());
    if (FAILED(result) || !fatherOccurrence) return result;
    TOVIPLMComponent_var found;
    result = found.QueryFrom(fatherOccurrence.get());
    give(found);
    return result;
  }

  // An instance, or a representation instance: the instance behind the first occurrence
  // of its father reference, or that occurrence's reference when it is a root.
  TOVIPLMNavReference_var fatherReference;
  bool isInstance = false;
  TOVIPLMNavInstance_var instance;
  result = instance.QueryFrom(component);
  if (SUCCEEDED(result) && instance) {
    isInstance = true;
    result = instance->GetFatherReference(fatherReference.Out());
  } else {
    TOVIPLMNavRepInstance_var repInstance;
    result = repInstance.QueryFrom(component);
    if (SUCCEEDED(result) && repInstance) {
      isInstance = true;
      result = repInstance->GetFatherReference(fatherReference.Out());
    }
  }
  if (isInstance) {
    if (FAILED(result) || !fatherReference) return result;
    TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
    result = fatherReference->ListOccurrences(fatherReference, occurrences);
    if (FAILED(result) || occurrences.Size() < 1 || !occurrences[1]) return result;
    TOVIPLMNavOccurrence* first = occurrences[1];
    TOVIPLMNavInstance_var fatherInstance;
    result = first->GetInstanceOfOccurrence(fatherInstance.Out());
    TOVIPLMComponent_var found;
    if (SUCCEEDED(result) && fatherInstance) {
      result = found.QueryFrom(fatherInstance.get());
    } else if (result == S_FALSE) {
      TOVIPLMNavReference_var rootReference;
      result = first->GetReferenceOfOccurrence(rootReference.Out());
      if (SUCCEEDED(result) && rootReference) result = found.QueryFrom(rootReference.get());
    }
    give(found);
    return result;
  }

  // A reference is its own father.
  TOVIPLMNavReference_var reference;
  result = reference.QueryFrom(component);
  if (FAILED(result) || !reference) return result;
  component->AddRef();
  father = component;
  return S_OK;
}

HRESULT SorvelPropagationServices::GetNavOccsFromPLMComp(TOVIPLMComponent* component,
                                                         TOVListPtrTOVIPLMNavOccurrence& occurrences) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  if (!component) return E_FAIL;

  TOVIPLMNavReference_var reference;
  TOVIPLMNavInstance_var instance;
  HRESULT result = instance.QueryFrom(component);
  if (SUCCEEDED(result) && instance) result = instance->GetReferenceOfInstance(reference.Out());
  else result = reference.QueryFrom(component);
  if (FAILED(result) || !reference) return result;

  TOVOwnedList<TOVIPLMNavOccurrence> listed;
  result = reference->ListOccurrences(reference, listed);
  if (SUCCEEDED(result)) {
    for (int i = 1; i <= listed.Size(); ++i) {
      if (TOVIPLMNavOccurrence* occurrence = listed[i]) sorvel::AppendShared(occurrences, occurrence);
    }
  }
  return result;
}

// ---- The status rules ------------------------------------------------------------------

namespace {

using sorvel::status::FatherOf;
using sorvel::status::Frame;
using sorvel::status::InstanceListing;
using sorvel::status::Key;
using sorvel::status::KindFacts;
using sorvel::status::Lookups;
using sorvel::status::Node;
using sorvel::status::OccurrenceListing;
using sorvel::status::Shortcuts;
using sorvel::status::Verdict;

const char* const kRefusalCatalog = "TOVImmersiveSorvelDlg";

bool IsDefined(const char* variable) { return TOVGetEnv(variable) != nullptr; }

// Whether a representation of `nature` goes with its father's status: a mandatory one
// always, a once-instanciable one under Reuse. Such a representation's status is carried
// to its father, so it is its father's fathers that the father rule tests.
bool FollowsFather(int nature, short status) { return nature == 1 || (nature == 2 && status == kStatusReuse); }

// The kind rules, in the order the check applies them: which components a rule is for,
// the statuses it forbids, and the key the check refuses with. The query clears the
// allowance of every forbidden status of every rule that applies; the check refuses
// with the first rule that applies and forbids the status asked for. The document rule
// is the query's only and stands apart (IsAuthorizedToSetStatus).
struct KindRule {
  bool (*appliesTo)(const KindFacts&);
  bool forbids[3];  // Duplicate, Reuse, Exclude
  const char* refusalKey;
};

bool IsValidationOfKind(const KindFacts& facts, std::initializer_list<const char*> kinds) {
  if (!facts.validation) return false;
  for (const char* kind : kinds)
    if (facts.validationKind && std::strcmp(facts.validationKind, kind) == 0) return true;
  return false;
}

const KindRule kKindRules[] = {
    // A child of the desk's PPR category, while "SORVEL_Varnek_forbidExclusion" is defined.
    {[](const KindFacts& f) { return f.pprChild; }, {false, false, true}, "NoExclusionAllowedForSimuObj"},
    {[](const KindFacts& f) { return f.simulation && f.modelChild; }, {false, false, true},
     "NoExclusionAllowedForSimuObj"},
    {[](const KindFacts& f) { return f.simulation && !f.modelChild; }, {false, true, true},
     "NoExclusionOrReusedAllowedForSimuObj"},
    {[](const KindFacts& f) { return IsValidationOfKind(f, {"Context", "Validated", "Participants"}); },
     {true, false, true}, "NoDuplicationOrExcludeAllowedForValObj"},
    {[](const KindFacts& f) { return IsValidationOfKind(f, {"Review"}); }, {false, true, false},
     "NoReuseAllowedForValObj"},
    {[](const KindFacts& f) { return IsValidationOfKind(f, {"Concern", "Check"}); }, {false, true, true},
     "NoExclusionOrReusedAllowedForValObj"},
    // A DEC object, or a component whose reference is one.
    {[](const KindFacts& f) { return f.dec || f.referenceDec; }, {true, false, false}, "NoDuplicateForDECObj"},
};

// The key of the first kind rule that refuses `status`, or null.
const char* Refusal(const KindFacts& facts, short status) {
  if (status < kStatusDuplicate || status > kStatusExclude) return nullptr;
  for (const KindRule& rule : kKindRules)
    if (rule.forbids[status - kStatusDuplicate] && rule.appliesTo(facts)) return rule.refusalKey;
  return nullptr;
}

// The checking mode of the shortcuts: on in builds made with SORVEL_CHECK_SHORTCUTS, and
// wherever the test switch turns it on (it takes effect from the next top-level call).
#ifdef SORVEL_CHECK_SHORTCUTS
int shortcutChecks = 1;
#else
int shortcutChecks = 0;
#endif

// The rules of status setting and propagation, for one top-level status call (a single
// change, a rule, a bulk pass) and everything it calls: made by the outermost call, gone
// when it returns. Each step below is a step of the literal algorithm, in the order the
// steps run; every structure read and every status read or write goes through the
// lookups, and what may be skipped is the shortcuts' business.
class StatusRules final : public sorvel::status::StepRunner {
 public:
  // Made first in every status operation: the outermost one owns the rules' state.
  class Use {
   public:
    Use() {
      if (!current_) {
        owned_ = std::make_unique<StatusRules>();
        current_ = owned_.get();
      }
    }
    ~Use() {
      if (owned_) current_ = nullptr;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    StatusRules* operator->() const { return current_; }
    StatusRules& operator*() const { return *current_; }
    // What the operation answers its caller: the outermost operation answers the first
    // failure that a step of the call went on after, if there was one; nested ones
    // answer as they are, so that no step decides otherwise than before.
    HRESULT Answer(HRESULT result) const {
      return owned_ && FAILED(owned_->firstFailure_) ? owned_->firstFailure_ : result;
    }

   private:
    std::unique_ptr<StatusRules> owned_;
  };

  StatusRules() : shortcuts_(lookups_, *this, shortcutChecks != 0) { lookups_.Listen(&shortcuts_); }

  Lookups& Look() { return lookups_; }
  // The representation nature; a failure of its lookups, which decides what the caller
  // does next, is noted.
  int Nature(Node& node) {
    const int nature = lookups_.Nature(node);
    NoteFailure(node.natureResult);
    return nature;
  }

  // A failure that a step goes on after (a store that failed, a lookup or read whose
  // failure decides what the step does next, a related component's step that failed):
  // the first is kept for the outermost operation's answer. A refusal is an answer, not
  // a failure. The kind rules' tests are never noted: a failed kind test forbids nothing.
  void NoteFailure(HRESULT result) {
    if (FAILED(result) && result != kStatusRefused && SUCCEEDED(firstFailure_)) {
      if (shortcuts_.InDryRun()) shortcuts_.Fail("reports a failure the call does not carry", result);
      firstFailure_ = result;
    }
  }
  bool FailureCarried() const override { return FAILED(firstFailure_); }

  // ---- the kind rules ----
  KindFacts& Kinds(TOVIPLMComponent* component, bool forQuery) {
    return lookups_.Kinds(lookups_.At(component), Switch(forbidExclusion_, "SORVEL_Varnek_forbidExclusion"),
                          forQuery && !Switch(excludeDocument_, "SORVEL_ExcludeDocument"));
  }

  // Whether an environment switch the kind rules read is defined: read once per call,
  // since nothing changes the environment while a call runs.
  bool Switch(signed char& known, const char* variable) {
    if (known < 0) known = IsDefined(variable) ? 1 : 0;
    return known != 0;
  }

  // ---- the father rule ----
  HRESULT CheckFathers(OccurrenceListing& listing, TOVUnicodeString& message);

  // ---- SetDuplicationStatusOnComponent and PropagateDuplicationStatus ----
  HRESULT Set(TOVIPLMComponent* component, short status, bool resultUsed) override;
  HRESULT Propagate(TOVIPLMComponent* component, short status, bool resultUsed);

 private:
  // The steps of SetDuplicationStatusOnComponent, in order.
  bool Begin(Frame& frame, bool* wroteItself) override;  // steps 0 to 3
  bool ForwardToInstances(Frame& frame);                  // step 1
  bool StoreOwnStatus(Frame& frame, bool* wroteItself);   // steps 2 and 3
  void PassOverInstances(Frame& frame);                   // step 4
  bool InstanceStatus(TOVIPLMComponent* entry, short status, short& target) override;  // step 4, one instance
  void EndOfLoop(InstanceListing& list, Frame& frame) override;  // step 4's running result
  void Finish(Frame& frame) override;                     // steps 5 to 7
  void PassOverFathers(Frame& frame);                     // step 5
  void FatherPass(InstanceListing& list, short status);
  TOVIPLMComponent* FatherTarget(TOVIPLMComponent* entry) override;
  bool EndsAtOnce(TOVIPLMComponent* component, short status) override;
  void PassOverChildren(Frame& frame);                    // step 6
  void End(const Frame& frame);

  // The father of an instance and the holder of the status that decides between 2 and 4
  // for it, with the running result their lookups leave.
  const FatherOf& Father(TOVIPLMComponent* entry) {
    const FatherOf& father = lookups_.Father(lookups_.At(entry));
    NoteFailure(father.lookup);
    return father;
  }
  struct Holder {
    TOVIPLMComponent* component = nullptr;
    HRESULT running = S_OK;
  };
  Holder StatusHolder(TOVIPLMComponent* entry);
  Verdict FatherVerdict(OccurrenceListing& listing);

  short Read(TOVIPLMComponent* component, HRESULT* result) { return lookups_.ReadStatus(component, -1, result); }
  HRESULT Store(TOVIPLMComponent* component, short value) {
    const HRESULT result = lookups_.StoreStatus(component, value);
    NoteFailure(result);
    return result;
  }

  // The re-entry guard: the (identity, status) pairs whose step is in progress, as one
  // flag per identity and status from 0 to 7, and a set for any other status.
  bool InProgress(Node& node, short status) override {
    const std::uint32_t id = lookups_.IdentityId(node);
    if (status >= 0 && status < 8) return id < guardFlags_.size() && (guardFlags_[id] >> status) & 1;
    return guardOthers_.count({id, status}) != 0;
  }
  void Guard(Node& node, short status, bool on) {
    const std::uint32_t id = lookups_.IdentityId(node);
    if (status >= 0 && status < 8) {
      if (id >= guardFlags_.size()) guardFlags_.resize(std::max<std::size_t>(id + 1, guardFlags_.size() * 2), 0);
      if (on) guardFlags_[id] |= static_cast<std::uint8_t>(1u << status);
      else guardFlags_[id] &= static_cast<std::uint8_t>(~(1u << status));
    } else if (on) {
      guardOthers_.insert({id, status});
    } else {
      guardOthers_.erase({id, status});
    }
  }
  struct PairHash {
    std::size_t operator()(const std::pair<std::uint32_t, short>& p) const {
      return std::hash<std::uint32_t>()(p.first) ^ (static_cast<std::size_t>(static_cast<unsigned short>(p.second)) << 1);
    }
  };

  static StatusRules* current_;

  Lookups lookups_;  // first: the shortcuts use it
  Shortcuts shortcuts_;
  HRESULT firstFailure_ = S_OK;
  signed char forbidExclusion_ = -1;  // -1 until read
  signed char excludeDocument_ = -1;
  std::vector<std::uint8_t> guardFlags_;
  std::unordered_set<std::pair<std::uint32_t, short>, PairHash> guardOthers_;
};

StatusRules* StatusRules::current_ = nullptr;

// SetDuplicationStatusOnComponent.
HRESULT StatusRules::Set(TOVIPLMComponent* component, short status, bool resultUsed) {
  if (!component) return E_FAIL;
  Node& node = lookups_.At(component);
  const Key key = lookups_.Identity(node);
  shortcuts_.EnterPhase(status);
  // A pair already in progress is not entered again.
  if (InProgress(node, status)) return S_OK;
  if (shortcuts_.SkipsStep(node, resultUsed)) {
    if (shortcuts_.Checking())
      shortcuts_.DryRun("component step", component, status, [&] { return Set(component, status, true); });
    return S_OK;
  }
  Frame frame{&node, key, status, S_OK, 0};
  if (!Begin(frame, nullptr)) return frame.running;
  PassOverInstances(frame);
  Finish(frame);
  return frame.running;
}

// Steps 0 to 3: the current operation, the forwarding of a reference to its instances,
// the stored-value test that ends every recursion, and the store on the component and
// its reference. False when the step ends there (its result is then `frame.running`).
bool StatusRules::Begin(Frame& frame, bool* wroteItself) {
  Guard(*frame.node, frame.status, true);
  const bool operation = lookups_.Operation(frame.running) && SUCCEEDED(frame.running);
  NoteFailure(frame.running);
  const bool goesOn = operation && !ForwardToInstances(frame) && StoreOwnStatus(frame, wroteItself);
  if (!goesOn) End(frame);
  return goesOn;
}

// Step 1: a reference with instances is set through them; each writes its value on it.
bool StatusRules::ForwardToInstances(Frame& frame) {
  Node& node = *frame.node;
  if (!lookups_.AnswersReference(node)) return false;
  bool forwarded = false;
  InstanceListing& list = lookups_.Instances(node);
  NoteFailure(node.instancesResult);
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    TOVIPLMComponent* entry = list.entries[i];
    if (!entry || !lookups_.IsInstanceEntry(lookups_.EntryAt(list, i))) continue;
    forwarded = true;
    Set(entry, frame.status, false);
  }
  return forwarded;
}

// Steps 2 and 3: the stored value ends every recursion; else the status goes on the
// component and its reference. False when it ends here.
bool StatusRules::StoreOwnStatus(Frame& frame, bool* wroteItself) {
  Node& node = *frame.node;
  const short stored = Read(node.component, &frame.running);
  NoteFailure(frame.running);
  if (FAILED(frame.running) || stored == frame.status) return false;
  const HRESULT wrote = Store(node.component, frame.status);
  if (wroteItself) *wroteItself = SUCCEEDED(wrote);
  if (TOVIPLMComponent* reference = lookups_.Reference(node)) Store(reference, frame.status);
  else NoteFailure(lookups_.Handle(node) ? node.referenceResult : E_FAIL);
  return true;
}

// Step 4: every instance of the component's reference gets its status (InstanceStatus),
// through this step again. The shortcuts run the loop in one stack frame.
void StatusRules::PassOverInstances(Frame& frame) {
  InstanceListing& list = lookups_.Instances(*frame.node);
  NoteFailure(frame.node->instancesResult);
  if (frame.status < kStatusDuplicate || frame.status > kStatusReusedInPlace) return;
  shortcuts_.RunInstanceLoop(frame, list);
}

// Step 4, one instance: Duplicate and Exclude as they are; Reuse and reuse in place give
// 2 where the holder of the father's status is at 1, else 4, and pass by an instance
// without a father reference (or whose father reference is no component or a folder).
bool StatusRules::InstanceStatus(TOVIPLMComponent* entry, short status, short& target) {
  if (status == kStatusDuplicate || status == kStatusExclude) {
    target = status;
    return true;
  }
  if (status != kStatusReuse && status != kStatusReusedInPlace) return false;
  if (!Father(entry).reference) return false;
  const Holder holder = StatusHolder(entry);
  HRESULT read = S_OK;
  target = Read(holder.component, &read) == kStatusDuplicate ? kStatusReuse : kStatusReusedInPlace;
  NoteFailure(read);
  return true;
}

// The holder of an instance's father status: the father instance; else the instance
// behind the first occurrence of the father reference; else the father reference.
StatusRules::Holder StatusRules::StatusHolder(TOVIPLMComponent* entry) {
  const FatherOf& father = Father(entry);
  Holder holder{nullptr, father.result};
  if (!father.reference) return holder;
  if (father.instance) {
    holder.component = father.instance;
    return holder;
  }
  OccurrenceListing& occurrences = lookups_.Occurrences(lookups_.At(father.reference));
  holder.running = occurrences.result;
  NoteFailure(occurrences.result);
  if (occurrences.First()) {
    const sorvel::status::FirstOccurrenceLookup& instance = lookups_.FirstInstance(occurrences);
    holder.running = instance.result;
    NoteFailure(instance.lookupResult);
    holder.component = instance.component;
  }
  if (!holder.component) holder.component = father.reference;
  return holder;
}

// For 2 and 4 the running result after the loop is what the last entry's father and
// holder lookups left.
void StatusRules::EndOfLoop(InstanceListing& list, Frame& frame) {
  if (frame.status != kStatusReuse && frame.status != kStatusReusedInPlace) return;
  if (list.last < list.entries.size()) frame.running = StatusHolder(list.entries[list.last]).running;
}

// Steps 5 to 7: the fathers of the instances, then the children, then the end.
void StatusRules::Finish(Frame& frame) {
  PassOverFathers(frame);
  PassOverChildren(frame);
  End(frame);
}

void StatusRules::End(const Frame& frame) {
  Guard(*frame.node, frame.status, false);
  shortcuts_.StepEnded(frame);
}

// Step 5: Duplicate goes up to the father of every instance; Reuse and Exclude go up
// only from a representation that follows its father.
void StatusRules::PassOverFathers(Frame& frame) {
  Node& node = *frame.node;
  const short status = frame.status;
  InstanceListing& list = lookups_.Instances(node);
  if (FAILED(frame.running) || list.entries.empty()) return;
  bool followsFather = false;
  if (status == kStatusReuse || status == kStatusExclude) {
    const auto& representation = lookups_.Representation(node);
    NoteFailure(representation.first);
    followsFather = representation.second && FollowsFather(Nature(node), status);
  }
  if (status != kStatusDuplicate && !followsFather) return;
  if (shortcuts_.SkipsFatherPass(list)) {
    if (shortcuts_.Checking())
      shortcuts_.DryRun("father pass", node.component, status, [&] {
        FatherPass(list, status);
        return S_OK;
      });
    return;
  }
  shortcuts_.RunFatherPass(list, status);
}

// The father step of every instance, on its FatherTarget (as the dry run of a skipped
// pass makes it; RunFatherPass makes the same steps past those that would end at once).
void StatusRules::FatherPass(InstanceListing& list, short status) {
  for (const TOVIPLMComponent_var& entry : list.entries)
    if (TOVIPLMComponent* target = entry ? FatherTarget(entry) : nullptr) Set(target, status, false);
}

// The father instance, else the father reference; none without a father reference.
TOVIPLMComponent* StatusRules::FatherTarget(TOVIPLMComponent* entry) {
  const FatherOf& father = Father(entry);
  if (!father.reference) return nullptr;
  return father.instance ? father.instance.get() : father.reference.get();
}

// Steps 0 to 2 without their effects: the pair in progress (its end is reported to the
// shortcuts), no operation, or the stored value already there; a reference with
// instances when the step of each instance would end so.
bool StatusRules::EndsAtOnce(TOVIPLMComponent* component, short status) {
  Node& node = lookups_.At(component);
  if (InProgress(node, status)) {
    lookups_.Depend(lookups_.Identity(node));
    return true;
  }
  HRESULT requested = S_OK;
  if (!lookups_.Operation(requested) || FAILED(requested)) return true;
  if (lookups_.AnswersReference(node)) {
    bool forwards = false;
    InstanceListing& list = lookups_.Instances(node);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      TOVIPLMComponent* entry = list.entries[i];
      if (!entry || !lookups_.IsInstanceEntry(lookups_.EntryAt(list, i))) continue;
      forwards = true;
      if (!EndsAtOnce(entry, status)) return false;
    }
    if (forwards) return true;
  }
  HRESULT read = S_OK;
  const short stored = Read(component, &read);
  return FAILED(read) || stored == status;
}

// Step 6: Duplicate turns a child reused in place into a reused one and duplicates a tied
// representation; Reuse reuses the children in place; Exclude and reuse in place go
// down as they are.
void StatusRules::PassOverChildren(Frame& frame) {
  Node& node = *frame.node;
  const short status = frame.status;
  sorvel::status::ChildListing& children = lookups_.Children(node);
  frame.running = node.childrenResult;
  NoteFailure(frame.running);
  NoteFailure(node.childrenSourceFailure);
  NoteFailure(children.failure);
  if (FAILED(frame.running)) return;
  for (std::size_t i = 0; i < children.entries.size(); ++i) {
    const auto& [reference, instance] = children.entries[i];
    TOVIPLMComponent* child = instance ? instance.get() : reference.get();
    if (!child) continue;
    Node& childNode = lookups_.ChildAt(children, i, child);
    if (status == kStatusDuplicate) {
      HRESULT read = S_OK;
      if (Read(child, &read) == kStatusReusedInPlace) Store(child, kStatusReuse);
      NoteFailure(read);
      const auto& representation = lookups_.Representation(childNode);
      frame.running = representation.first;
      NoteFailure(frame.running);
      if (representation.second) {
        const int nature = Nature(childNode);
        if (nature == 1 || nature == 2) Set(child, kStatusDuplicate, false);
      }
    } else if (status == kStatusReuse) {
      Set(child, kStatusReusedInPlace, false);
    } else if (status == kStatusExclude || status == kStatusReusedInPlace) {
      Set(child, status, false);
    }
  }
}

// PropagateDuplicationStatus: carries Duplicate down to every child the kind rules let
// through, and on from there.
HRESULT StatusRules::Propagate(TOVIPLMComponent* component, short status, bool resultUsed) {
  if (!component || status == 0) return E_FAIL;
  if (status != kStatusDuplicate) return S_OK;
  shortcuts_.EnterPhase(status);
  Node& node = lookups_.At(component);
  if (shortcuts_.SkipsPropagation(node, resultUsed)) {
    if (shortcuts_.Checking())
      shortcuts_.DryRun("propagation", component, status, [&] { return Propagate(component, status, true); });
    return S_OK;
  }
  sorvel::status::ChildListing& children = lookups_.Children(node);
  HRESULT running = node.childrenResult;
  NoteFailure(running);
  NoteFailure(node.childrenSourceFailure);
  NoteFailure(children.failure);
  bool closed = true;
  for (std::size_t i = 0; i < children.entries.size(); ++i) {
    const auto& [reference, instance] = children.entries[i];
    TOVIPLMComponent* child = instance ? instance.get() : reference.get();
    if (!child) continue;
    Node& childNode = lookups_.ChildAt(children, i, child);
    // A child the rules refuse is skipped with its subtree, silently.
    if (Refusal(Kinds(child, false), kStatusDuplicate)) continue;
    running = Set(child, kStatusDuplicate, true);
    if (SUCCEEDED(running)) {
      Propagate(child, kStatusDuplicate, false);
      closed = closed && shortcuts_.PropagationClosed(childNode);
    } else {
      closed = false;
    }
  }
  shortcuts_.PropagationEnded(node, closed);
  return running;
}

// The father rule over one listing: every father reached must be at 1. Each father's
// status is read once per check, since nothing is written while the fathers are tested.
Verdict StatusRules::FatherVerdict(OccurrenceListing& listing) {
  Verdict verdict;
  HRESULT requested = S_OK;
  const TOVIPLMOperation_var& operation = lookups_.Operation(requested);
  // A father whose status cannot be read for want of a desk session or an operation
  // never blocks.
  if (listing.fathers.empty() || FAILED(requested) || !operation) return verdict;
  std::vector<short> statuses(listing.fathers.size(), 0);
  bool blocked = false;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    HRESULT read = S_OK;
    statuses[i] = lookups_.ReadStatus(listing.fathers[i], 0, &read);
    NoteFailure(read);
    blocked = blocked || statuses[i] != kStatusDuplicate;
  }
  if (!blocked) return verdict;
  // A father reached through several occurrences is named once per occurrence.
  verdict.verdict = S_FALSE;
  for (const int father : listing.fatherOf) {
    if (father < 0 || statuses[father] == kStatusDuplicate) continue;
    if (const std::optional<TOVUnicodeString>& alias = lookups_.Alias(lookups_.At(listing.fathers[father]))) {
      verdict.names.Append(*alias);
      verdict.names.Append(TOVUnicodeString(", "));
    }
  }
  return verdict;
}

HRESULT StatusRules::CheckFathers(OccurrenceListing& listing, TOVUnicodeString& message) {
  lookups_.FathersOf(listing);
  const Verdict* known = shortcuts_.KnownVerdict(listing);
  Verdict made;
  if (!known) {
    Lookups::ReadRecord record(lookups_);
    made = FatherVerdict(listing);
    shortcuts_.KeepVerdict(listing, made, record.keys);
    known = &made;
  } else if (shortcuts_.Checking()) {
    TOVIPLMComponent* first = listing.fathers.empty() ? nullptr : listing.fathers.front().get();
    shortcuts_.DryRun("father check", first, 0, [&] {
      const Verdict again = FatherVerdict(listing);
      if (again.verdict != known->verdict || !(again.names == known->names))
        shortcuts_.Fail("gives another verdict", again.verdict);
      return S_OK;
    });
  }
  if (known->verdict == S_FALSE) message.Append(known->names);
  return known->verdict;
}

}  // namespace

int SorvelPropagationServices::_CheckSkippedStatusSteps(int on) {
  const int before = shortcutChecks;
  shortcutChecks = on;
  return before;
}

// ---- Status authorization rules --------------------------------------------------------

HRESULT SorvelPropagationServices::_IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status,
                                                            TOVString& refusalKey) {
  if (!component) return E_FAIL;
  StatusRules::Use scope;
  const char* key = Refusal(scope->Kinds(component, false), status);
  if (!key) return S_OK;
  refusalKey = key;
  return E_FAIL;
}

HRESULT SorvelPropagationServices::IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed,
                                                           short& reuseAllowed, short& excludeAllowed) {
  duplicateAllowed = reuseAllowed = excludeAllowed = 1;
  if (!component) return S_OK;
  StatusRules::Use scope;
  KindFacts& facts = scope->Kinds(component, true);
  short* allowed[3] = {&duplicateAllowed, &reuseAllowed, &excludeAllowed};
  for (const KindRule& rule : kKindRules)
    if (rule.appliesTo(facts))
      for (int i = 0; i < 3; ++i)
        if (rule.forbids[i]) *allowed[i] = 0;
  // Documents may not be excluded unless "SORVEL_ExcludeDocument" is defined.
  if (!IsDefined("SORVEL_ExcludeDocument") && facts.document.value_or(false)) excludeAllowed = 0;
  return facts.referenceLookup;
}

HRESULT SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(TOVListPtrTOVIPLMComponent& components,
                                                                 short* duplicateAllowed, short* reuseAllowed,
                                                                 short* excludeAllowed, HRESULT* results) {
  if (!duplicateAllowed || !reuseAllowed || !excludeAllowed || !results) return E_INVALIDARG;
  // One call: the queries share its lookups.
  StatusRules::Use scope;
  for (int i = 1; i <= components.Size(); ++i)
    results[i - 1] = IsAuthorizedToSetStatus(components[i], duplicateAllowed[i - 1], reuseAllowed[i - 1],
                                             excludeAllowed[i - 1]);
  return S_OK;
}

HRESULT SorvelPropagationServices::_IsStatusModificationAllowed(TOVIPLMComponent* component, short status,
                                                                unsigned char isRepresentation,
                                                                TOVUnicodeString& message) {
  if (status == kStatusDuplicate) return S_OK;
  StatusRules::Use scope;
  if (isRepresentation) {
    // A representation that follows its father: the father's fathers must be duplicated.
    if (FollowsFather(scope->Nature(scope->Look().At(component)), status)) {
      TOVIPLMComponent* rawFather = nullptr;
      GetFatherPLMComp(component, rawFather);
      TOVIPLMComponent_var father = TOVIPLMComponent_var::Adopt(rawFather);
      if (father) {
        const HRESULT result = _CheckFatherSorvelStatus(father, message);
        if (SUCCEEDED(result)) return scope.Answer(result);
      }
    }
  }
  return scope.Answer(_CheckFatherSorvelStatus(component, message));
}

HRESULT SorvelPropagationServices::_CheckFatherSorvelStatus(TOVIPLMComponent* component, TOVUnicodeString& message) {
  if (!component) return E_FAIL;
  StatusRules::Use scope;
  OccurrenceListing& occurrences = scope->Look().Occurrences(scope->Look().At(component));
  if (FAILED(occurrences.result) || occurrences.entries.empty()) return occurrences.result;

  return scope.Answer(scope->CheckFathers(occurrences, message));
}

// ---- Status setting and propagation ---------------------------------------------------

HRESULT SorvelPropagationServices::SetDuplicationStatus(TOVIPLMComponent* component, short status,
                                                        TOVUnicodeString& message) {
  if (!component) return E_FAIL;
  StatusRules::Use scope;
  auto steps = [&]() -> HRESULT {
    {
      TOVString refusalKey;
      if (FAILED(_IsAuthorizedToSetStatus(component, status, refusalKey))) {
        TOVIAlias_var alias = component;
        if (!alias) return kStatusRefused;
        const TOVUnicodeString parameters[1] = {alias->GetAliasText()};
        message = TOVMsgCatalog::BuildMessage(kRefusalCatalog, refusalKey, parameters, 1, TOVUnicodeString(), nullptr);
        return kStatusRefused;
      }
    }
    const auto& representation = scope->Look().Representation(scope->Look().At(component));
    SORVEL_RETURN_IF_FAILED(representation.first);
    // A hold-back is 1, a success code: only exactly 0 lets the change through.
    const HRESULT allowed = _IsStatusModificationAllowed(component, status, representation.second, message);
    if (allowed != S_OK) return allowed;
    SORVEL_RETURN_IF_FAILED(scope->Set(component, status, true));
    return scope->Propagate(component, status, true);
  };
  return scope.Answer(steps());
}

HRESULT SorvelPropagationServices::SetDuplicationStatusOnComponent(TOVIPLMComponent* component, short status) {
  StatusRules::Use scope;
  return scope.Answer(scope->Set(component, status, true));
}

HRESULT SorvelPropagationServices::PropagateDuplicationStatus(TOVIPLMComponent* component, short status) {
  StatusRules::Use scope;
  return scope.Answer(scope->Propagate(component, status, true));
}

// ---- Bulk status passes -----------------------------------------------------------------

namespace {

constexpr const char* kIsStandard = "isStandard";

// Validation objects and DEC objects take reuse after simulation in every case.
bool AlwaysReusedAfterSimulation(TOVIPLMComponent* component) {
  for (const char* type : {"DMUValidationContext", "DMUValidationParticipants", "DMUValidationValidated",
                           "DMUValidationCheck", "DMUValidationExposedPresentation"})
    if (TOVPLMUserTypeServices::IsA(component, type)) return true;
  return TOVPLMUserTypeServices::IsZOLDEC(component) != 0;
}

// Sets a status on a row's status component. The operation lends it: it is never
// released here; a handle holds a reference of its own for the row, and the lent
// pointer itself is what the status is set on. A refusal's message is dropped.
void SetOnRow(StatusRules& scope, TOVIPLMOperation* operation, TOVIPLMComponent* entry, short status,
              HRESULT& running) {
  TOVIPLMComponent* lent = operation->GetComponentForStatus(entry);
  if (!lent) return;
  const TOVBaseUnknown_var heldForTheRow = lent;
  TOVUnicodeString scratch;
  running = SorvelPropagationServices::SetDuplicationStatus(lent, status, scratch);
  scope.NoteFailure(running);
}

// The rows a pass works through: the current operation's two parallel lists for a
// selector, each entry carrying one reference until the rows go.
struct PassRows {
  TOVIPLMOperation* operation = nullptr;
  TOVOwnedList<TOVIPLMComponent> first, second;

  // Asks for the current operation, then lists; `running` takes each result in turn.
  // False, with nothing listed, when there is no operation to list from.
  bool List(StatusRules& scope, short selector, HRESULT& running) {
    const TOVIPLMOperation_var& current = scope.Look().Operation(running);
    if (FAILED(running) || !current) return false;
    operation = current;
    running = operation->ListOperationComponents(first, second, selector);
    scope.NoteFailure(running);
    return true;
  }
};

}  // namespace

// Both passes run in one scope: every row's change shares its lookups.
HRESULT SorvelPropagationServices::SetDuplicateStatusAfterStdOption(short selector, short status) {
  sorvel::PerfEvent event(3, "SetDuplicateStatusAfterStdOption");
  StatusRules::Use scope;
  HRESULT running = S_OK;
  PassRows rows;
  if (!rows.List(*scope, selector, running)) return scope.Answer(running);
  TOVIPLMOperation* operation = rows.operation;
  TOVOwnedList<TOVIPLMComponent>& first = rows.first;
  TOVOwnedList<TOVIPLMComponent>& second = rows.second;
  for (int i = 1; i <= second.Size(); ++i) {
    TOVIPLMComponent* entry = second[i] ? second[i] : (i <= first.Size() ? first[i] : nullptr);
    if (!entry) continue;
    short isStandard = -1;
    running = operation->GetComponentAttribute(entry, kIsStandard, isStandard);
    scope->NoteFailure(running);
    if (isStandard == 0) continue;
    SetOnRow(*scope, operation, entry, status, running);
  }
  return scope.Answer(running);
}

HRESULT SorvelPropagationServices::SetReuseStatusAfterSimulate() {
  sorvel::PerfEvent event(3, "SetReuseStatusAfterSimulate");
  StatusRules::Use scope;
  HRESULT running = S_OK;
  PassRows rows;
  if (!rows.List(*scope, 1, running)) return scope.Answer(running);
  TOVIPLMOperation* operation = rows.operation;
  TOVOwnedList<TOVIPLMComponent>& first = rows.first;
  TOVOwnedList<TOVIPLMComponent>& second = rows.second;
  short reuseStandard = 0;
  scope->NoteFailure(operation->GetOperationAttribute(TOVString("reuseStandard"), reuseStandard));
  for (int i = 1; i <= second.Size(); ++i) {
    TOVIPLMComponent* firstEntry = i <= first.Size() ? first[i] : nullptr;
    if (!firstEntry) continue;
    const bool forced = AlwaysReusedAfterSimulation(firstEntry);
    short isStandard = -1;
    running = operation->GetComponentAttribute(second[i] ? second[i] : firstEntry, kIsStandard, isStandard);
    scope->NoteFailure(running);
    if ((isStandard != 0 && reuseStandard != 0) || forced) SetOnRow(*scope, operation, firstEntry, kStatusReuse, running);
  }

  if (sorvel::VerboseAtLoad()) {
    std::fputs("SORVEL_Verbose SorvelPropagationServices::SetReuseStatusAfterSimulate after applying reuse\n", stdout);
    std::fflush(stdout);
    first.Empty();
    second.Empty();
    running = operation->ListOperationComponents(first, second, 10);
    scope->NoteFailure(running);
  }
  return scope.Answer(running);
}
