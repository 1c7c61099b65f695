#include "SorvelPropagationServices.h"

#include <algorithm>
#include <cstdio>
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
}  // namespace

TypeLookups::TypeLookups() : outer_(currentLookups) { currentLookups = this; }
TypeLookups::~TypeLookups() { currentLookups = outer_; }

HRESULT RetrieveKnowledgeType(const char* typeName, TOVIType_var& type) {
  if (!currentLookups || !typeName) return TOVKtxTypeProtectedServices::RetrieveKnowledgeType(typeName, type);
  auto known = currentLookups->types_.find(typeName);
  if (known == currentLookups->types_.end()) {
    TOVIType_var found;
    const HRESULT result = TOVKtxTypeProtectedServices::RetrieveKnowledgeType(typeName, found);
    known = currentLookups->types_.emplace(typeName, std::make_pair(result, found)).first;
  }
  type = known->second.second;
  return known->second.first;
}

TOVIKtxObject_var KnowledgeObject(TOVIPLMComponent* component) {
  if (!currentLookups) return TOVIKtxObject_var(component);
  auto known = currentLookups->objects_.find(component);
  if (known == currentLookups->objects_.end())
    known = currentLookups->objects_.emplace(component, TOVIKtxObject_var(component)).first;
  return known->second;
}

}  // namespace sorvel::types

namespace {

// Tests a component against the knowledge type `typeName`: the type is looked up, and,
// when the component is a knowledge object, its support of the type is asked with a
// flag preset to 0. `positive` becomes true when the flag comes back non-zero. Returns
// the result of the last platform call made.
HRESULT TestKnowledgeType(TOVIPLMComponent* component, const char* typeName, bool& positive) {
  TOVIType_var type;
  const HRESULT lookup = sorvel::types::RetrieveKnowledgeType(typeName, type);
  const TOVIKtxObject_var object = sorvel::types::KnowledgeObject(component);
  if (!object) return lookup;
  unsigned char supports = 0;
  const HRESULT result = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, type, supports);
  if (supports != 0) positive = true;
  return result;
}

// Whether the desk session records the component as a child of its model category;
// "no" without a session.
bool IsModelCategoryChild(TOVIPLMComponent* component) {
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0);
  if (!desk) return false;
  unsigned char isChild = 0;
  desk->IsModelCategoryChild(component, isChild);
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
  isSimulation = 0;
  if (IsModelCategoryChild(component)) {
    kind = "ModelChild";
    isSimulation = 1;
  }

  // All five types are looked up on every call, then tested; the kind is left alone.
  static const char* const kSimulationTypes[] = {
      "SIMObjSimulationRepReference",      "SIMObjSimulationV5RepInstanceGeneric", "SIMObjSimulationObjectGeneric",
      "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryInstance"};
  TOVIType_var types[5];
  HRESULT running = S_OK;
  for (int i = 0; i < 5; ++i) running = sorvel::types::RetrieveKnowledgeType(kSimulationTypes[i], types[i]);

  const TOVIKtxObject_var object = sorvel::types::KnowledgeObject(component);
  if (!object) return running;
  for (int i = 0; i < 5; ++i) {
    unsigned char supports = 0;
    running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, types[i], supports);
    if (supports == 1) isSimulation = 1;
  }
  return running;
}

HRESULT SorvelPropagationServices::IsValidation(TOVIPLMComponent* component, unsigned char& isValidation,
                                                TOVUnicodeString& kind) {
  if (!component) return E_FAIL;
  isValidation = 0;

  // In this order; each positive test sets the kind, so the last positive one remains.
  struct ValidationTest {
    const char* types[2];
    const char* kind;
  };
  static const ValidationTest kTests[] = {
      {{"DMUValidationContext", nullptr}, "Context"},
      {{"DMUValidationExposedPresentation", nullptr}, "Concern"},
      {{"DMUValidationValidation", nullptr}, "Validation"},
      {{"DMUValidationReviewInstance", "DMUValidationReviewRepInstance"}, "Review"},
      {{"DMUValidationCheck", nullptr}, "Check"},
      {{"DMUValidationParticipants", nullptr}, "Participants"},
      {{"DMUValidationValidated", nullptr}, "Validated"},
  };
  HRESULT running = S_OK;
  for (const ValidationTest& test : kTests) {
    bool positive = false;
    for (const char* type : test.types)
      if (type) running = TestKnowledgeType(component, type, positive);
    if (positive) {
      isValidation = 1;
      kind = test.kind;
    }
  }

  if (IsModelCategoryChild(component)) {
    isValidation = 1;
    kind = "Model";
  }
  return running;
}

namespace {

// The representation test and the representation nature, shared by the private
// operations of the same names and the status steps.
HRESULT IsRepresentationOf(TOVIPLMComponent* component, unsigned char& isRepresentation) {
  if (!component) return E_FAIL;
  static const char* const kCoreTypes[] = {"PLMCoreReference", "PLMCoreInstance", "PLMCoreRepReference",
                                           "PLMCoreRepInstance"};
  TOVIType_var types[4];
  HRESULT running = S_OK;
  for (int i = 0; i < 4; ++i) {
    running = sorvel::types::RetrieveKnowledgeType(kCoreTypes[i], types[i]);
    if (FAILED(running)) return running;
  }

  bool of[4] = {false, false, false, false};
  const TOVIKtxObject_var object = sorvel::types::KnowledgeObject(component);
  if (object) {
    for (int i = 0; i < 4; ++i) {
      unsigned char supports = 0;
      running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, types[i], supports);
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

HRESULT RepNatureOf(TOVIPLMComponent* component, int& nature) {
  sorvel::PerfEvent event(5, "GetRepNature");
  if (!component) return E_FAIL;

  TOVBaseUnknown_var object = component;
  TOVIPLMComponent_var resolved;
  HRESULT result = SorvelBrowseServices::GetReference(object, resolved);
  TOVIPLMComponent_var held;
  if (resolved) result = held.QueryFrom(resolved.get());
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
  TestKnowledgeType(component, "LPPrivateRepReference", isPrivate);
  nature = isPrivate ? 4 : 3;
  return FAILED(mandatoryTest) ? mandatoryTest : FAILED(onceTest) ? onceTest : S_OK;
}

}  // namespace

HRESULT SorvelPropagationServices::_IsRepresentation(TOVIPLMComponent* component, unsigned char& isRepresentation) {
  return IsRepresentationOf(component, isRepresentation);
}

HRESULT SorvelPropagationServices::GetRepNature(TOVIPLMComponent* component, int& nature) {
  return RepNatureOf(component, nature);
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
      if (TOVIPLMNavOccurrence* occurrence = listed[i]) {
        occurrence->AddRef();
        occurrences.Append(occurrence);
      }
    }
  }
  return result;
}

// ---- Lookups of the status steps -------------------------------------------------------

namespace {


constexpr const char* kDuplicationStatus = "duplicationStatus";
const char* const kRefusalCatalog = "TOVImmersiveSorvelDlg";

bool IsDefined(const char* variable) { return TOVGetEnv(variable) != nullptr; }

// Whether the desk session reports the component as a child of its PPR category; no
// desk session counts as "no".
bool IsPPRCategoryChild(TOVIPLMComponent* component) {
  unsigned char flag = 0;
  if (TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0)) desk->IsPPRCategoryChild(component, flag);
  return flag != 0;
}


// The current copy operation, or null. `result` gets the request's result when there is
// a desk session, 0x80004005 when there is none.
TOVIPLMOperation_var CurrentOperation(HRESULT& result) {
  TOVIPLMOperation_var operation;
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0);
  if (!desk) {
    result = E_FAIL;
    return operation;
  }
  result = desk->GetCurrentPLMOperation(operation.Out());
  return operation;
}

// The component that stands for a father occurrence: its instance, or its reference
// when it has none (exactly S_FALSE). The result is the last call's.
HRESULT FatherComponent(TOVIPLMNavOccurrence* fatherOccurrence, TOVIPLMComponent_var& father) {
  father = nullptr;
  TOVIPLMNavInstance_var instance;
  HRESULT result = fatherOccurrence->GetInstanceOfOccurrence(instance.Out());
  if (SUCCEEDED(result) && instance) {
    result = father.QueryFrom(instance.get());
  } else if (result == S_FALSE && !instance) {
    TOVIPLMNavReference_var reference;
    result = fatherOccurrence->GetReferenceOfOccurrence(reference.Out());
    if (SUCCEEDED(result) && reference) result = father.QueryFrom(reference.get());
  }
  return result;
}

// Whether a representation of `nature` goes with its father's status: a mandatory one
// always, a once-instanciable one under Reuse. Such a representation's status is carried
// to its father, so it is its father's fathers that the father rule tests.
bool FollowsFather(int nature, short status) { return nature == 1 || (nature == 2 && status == kStatusReuse); }

bool IsInstanceEntry(TOVIPLMComponent* entry) {
  TOVIPLMNavInstance_var instance = entry;
  if (instance) return true;
  TOVIPLMNavRepInstance_var repInstance = entry;
  return static_cast<bool>(repInstance);
}

// The father of an instance as the status steps need it: the father reference as a
// component (null when it has none, is no component or is a folder), and the father
// instance when the lookup gave one. The result is that of the last lookup made.
struct FatherOf {
  TOVIPLMComponent_var reference;
  TOVIPLMComponent_var instance;
  HRESULT result = S_OK;
  HRESULT lookup = S_OK;  // GetFather's own result
};

FatherOf FindFather(TOVIPLMComponent* entry) {
  FatherOf father;
  TOVBaseUnknown_var handle = entry;
  TOVIPLMComponent_var fatherReference, fatherInstance;
  TOVBaseUnknown_var fatherOccurrence;
  father.result = SorvelBrowseServices::GetFather(handle, fatherReference, fatherInstance, fatherOccurrence);
  father.lookup = father.result;
  if (FAILED(father.result) || !fatherReference) return father;
  TOVIPLMComponent_var asComponent;
  father.result = asComponent.QueryFrom(fatherReference.get());
  if (!asComponent) return father;
  unsigned char isFolder = 0, isFolderRoot = 0;
  SorvelBrowseServices::IsFolder(asComponent, isFolder, isFolderRoot);
  if (isFolder) return father;
  father.reference = asComponent;
  father.instance = fatherInstance;
  return father;
}

// Takes over every entry of a list the platform filled (each carries one reference).
template <class T>
void AdoptAll(TOVListPtr<T>& list, std::vector<TOVHandle<T>>& out) {
  out.reserve(out.size() + list.Size());
  for (int i = 1; i <= list.Size(); ++i) out.push_back(TOVHandle<T>::Adopt(list[i]));
  list.RemoveAll();
}

// ---- The scope of one status call --------------------------------------------------------
//
// A top-level status call (a single change, a rule, a bulk pass) and everything it
// calls share one StatusScope, made by the outermost call and gone when it returns.
// Within that call the structure does not change; only the stored statuses do, and only
// through the call itself. So the scope keeps, for the length of the call:
//   - structure lookups, each made once: an object's identity, reference, instances,
//     children, occurrences under the window roots, the fathers of those occurrences,
//     the father and status holder of an instance, type and kind tests. A listing that
//     depends only on a reference is made once per reference, not once per object;
//   - the re-entry guard: the (component, status) pairs whose step is in progress;
//   - what a second visit provably leaves unchanged (see StatusScope::Phase).
// Stored statuses are never kept: every status the steps test is read when tested.
//
// Each lookup is the same platform call, on the same object, as the step makes it, so a
// fault keyed by operation and object gives the cached answer the same failure.

using Key = const void*;

// What the kind rules know of one component.
struct KindFacts {
  bool pprChild = false;  // asked only while "SORVEL_Varnek_forbidExclusion" is defined
  bool simulation = false;
  bool modelChild = false;  // the simulation kind is "ModelChild"
  bool validation = false;
  std::string validationKind;
  bool dec = false;
  bool referenceDec = false;  // the reference behind the first occurrence is a DEC object
  HRESULT referenceLookup = S_OK;
  std::optional<bool> document;  // the query's document rule, asked on first use

  // The key of the first kind rule that refuses `status`, or null.
  const char* Refusal(short status) const;
};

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
    if (facts.validationKind == kind) return true;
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

const char* KindFacts::Refusal(short status) const {
  if (status < kStatusDuplicate || status > kStatusExclude) return nullptr;
  for (const KindRule& rule : kKindRules)
    if (rule.forbids[status - kStatusDuplicate] && rule.appliesTo(*this)) return rule.refusalKey;
  return nullptr;
}

// The instances of one reference, as GetInstancesOfReference lists them, and how far
// the instance step's loops over them are settled (see StatusScope::InstancePass).
struct InstanceListing {
  HRESULT result = S_OK;  // what GetInstancesOfReference answers for the reference
  std::vector<TOVIPLMComponent_var> entries;
  std::size_t settled = 0;      // entries [0, settled) would change nothing if visited again
  bool fatherPassDone = false;  // a father pass over these entries has run in this phase
  bool lastKnown = false;
  std::size_t last = 0;         // the last non-null entry, or entries.size()
};

// What a lookup on the first occurrence of a listing gives, as a component, made once.
// The result is that of the last call made: the lookup, then the component query.
struct FirstOccurrenceLookup {
  bool known = false;
  HRESULT result = S_OK;
  HRESULT lookupResult = S_OK;  // the lookup's own result, before the component query
  TOVIPLMComponent_var component;

  template <class Found>
  FirstOccurrenceLookup& Make(TOVIPLMNavOccurrence* first, HRESULT (TOVIPLMNavOccurrence::*lookup)(Found*&)) {
    if (known) return *this;
    known = true;
    TOVHandle<Found> found;
    result = (first->*lookup)(found.Out());
    lookupResult = result;
    if (SUCCEEDED(result) && found) result = component.QueryFrom(found.get());
    return *this;
  }
};

// The occurrences of one reference under the window roots, as GetOccurencesOfReference
// lists them, and what the rules reach through them.
struct OccurrenceListing {
  HRESULT result = S_OK;
  std::vector<TOVIPLMNavOccurrence_var> entries;
  // The first occurrence when the listing succeeded with a non-null first entry.
  TOVIPLMNavOccurrence* First() const {
    return SUCCEEDED(result) && !entries.empty() ? entries.front().get() : nullptr;
  }
  FirstOccurrenceLookup firstReference;  // the reference behind it (the DEC rule)
  FirstOccurrenceLookup firstInstance;   // the instance behind it (a status holder)
  // The father component reached from each occurrence, as an index into `fathers`
  // (-1 where none is reached); `fathers` holds each distinct one once.
  bool fathersKnown = false;
  std::vector<int> fatherOf;
  std::vector<TOVIPLMComponent_var> fathers;
  // The father check's last answer, and the names it appended: kept until one of the
  // fathers is written, which is the only way the answer can change within one call.
  bool verdictKnown = false;
  HRESULT verdict = S_OK;
  TOVUnicodeString blockingNames;
};

// The children of one object, as GetChildren lists them: (reference, instance) pairs.
struct ChildListing {
  HRESULT failure = S_OK;  // the first failure the listing went on after
  std::vector<std::pair<TOVIPLMComponent_var, TOVIPLMComponent_var>> entries;
};

// The father of an instance, and the holder of the status that decides between 2 and 4
// for it, with the running result that the lookups leave.
struct EntryFather {
  FatherOf father;
  bool holderKnown = false;
  TOVIPLMComponent_var holder;
  HRESULT runningAfter = S_OK;
};

// What the scope knows of one component pointer; each part is looked up on first use.
struct Node {
  explicit Node(TOVIPLMComponent* c) : component(c) {}
  TOVIPLMComponent* component;

  bool identityKnown = false;
  TOVBaseUnknown_var handle;  // the identity query; null when it failed
  bool referenceKnown = false;
  HRESULT referenceResult = E_FAIL;
  TOVIPLMComponent_var reference;  // GetReference
  bool navigationKnown = false;
  bool answersReference = false;  // nav reference or nav rep reference: set through its instances
  bool entryKnown = false;
  bool isInstanceEntry = false;
  InstanceListing* instances = nullptr;
  HRESULT instancesResult = S_OK;  // GetInstancesOfReference's answer for this object
  OccurrenceListing* occurrences = nullptr;
  ChildListing* children = nullptr;
  HRESULT childrenResult = S_OK;
  HRESULT childrenSourceFailure = S_OK;  // the instance's reference lookup GetChildren went on after
  std::optional<std::pair<HRESULT, unsigned char>> representation;
  std::optional<int> nature;
  HRESULT natureResult = S_OK;
  std::unique_ptr<KindFacts> kinds;
  std::unique_ptr<EntryFather> father;
  std::optional<std::optional<TOVUnicodeString>> alias;
  enum class Propagation : unsigned char { NotYet, Closed, Open } propagation = Propagation::NotYet;
  // Its step has run in this phase. Kept by component, not by identity: the step reads
  // and stores through the pointer it is given.
  bool done = false;
};

class StatusScope {
 public:
  // Made first in every status operation: the outermost one owns the scope.
  class Use {
   public:
    Use() {
      if (!current_) {
        owned_ = std::make_unique<StatusScope>();
        current_ = owned_.get();
      }
    }
    ~Use() {
      if (owned_) current_ = nullptr;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    StatusScope* operator->() const { return current_; }
    StatusScope& operator*() const { return *current_; }
    // What the operation answers its caller: the outermost operation answers the first
    // failure that a step of the call went on after, if there was one; nested ones
    // answer as they are, so that no step decides otherwise than before.
    HRESULT Answer(HRESULT result) const {
      return owned_ && FAILED(owned_->firstFailure_) ? owned_->firstFailure_ : result;
    }

   private:
    std::unique_ptr<StatusScope> owned_;
  };

  // A failure that a step goes on after (a store that failed, a lookup or read whose
  // failure decides what the step does next, a related component's step that failed):
  // the first is kept for the outermost operation's answer. A refusal is an answer, not
  // a failure. The kind rules' tests are never noted: a failed kind test forbids nothing.
  void NoteFailure(HRESULT result) {
    if (FAILED(result) && result != kStatusRefused && SUCCEEDED(firstFailure_)) firstFailure_ = result;
  }

  // ---- lookups ----
  Node& At(TOVIPLMComponent* component) {
    return nodes_.try_emplace(component, component).first->second;
  }
  Key Identity(Node& node) {
    if (!node.identityKnown) {
      node.handle = node.component;
      node.identityKnown = true;
    }
    return node.handle ? static_cast<Key>(node.handle.get()) : static_cast<Key>(node.component);
  }
  TOVBaseUnknown_var& Handle(Node& node) {
    Identity(node);
    return node.handle;
  }
  TOVIPLMComponent* Reference(Node& node) {
    if (!node.referenceKnown) {
      if (Handle(node)) node.referenceResult = SorvelBrowseServices::GetReference(node.handle, node.reference);
      node.referenceKnown = true;
    }
    return node.reference;
  }
  const TOVIPLMOperation_var& Operation(HRESULT& result) {
    if (!operationKnown_) {
      operation_ = CurrentOperation(operationResult_);
      operationKnown_ = true;
    }
    result = operationResult_;
    return operation_;
  }
  InstanceListing& Instances(Node& node);
  OccurrenceListing& Occurrences(Node& node);
  ChildListing& Children(Node& node);
  const std::pair<HRESULT, unsigned char>& Representation(Node& node) {
    if (!node.representation) {
      unsigned char flag = 0;
      const HRESULT result = IsRepresentationOf(node.component, flag);
      node.representation.emplace(result, flag);
    }
    return *node.representation;
  }
  // The representation nature; a failure of its lookups, which decides what the caller
  // does next, is noted.
  int Nature(Node& node) {
    if (!node.nature) {
      int nature = 0;
      node.natureResult = RepNatureOf(node.component, nature);
      node.nature = nature;
    }
    NoteFailure(node.natureResult);
    return *node.nature;
  }
  // The kind facts; with `document`, the query's document rule too, asked in the query's
  // order (after the PPR category, before the simulation test) when the facts are new.
  KindFacts& Kinds(Node& node, bool document = false);
  EntryFather& Father(Node& node, bool withHolder);
  const std::optional<TOVUnicodeString>& Alias(Node& node) {
    if (!node.alias) {
      TOVIAlias_var alias = node.component;
      node.alias.emplace(alias ? std::optional<TOVUnicodeString>(alias->GetAliasText()) : std::nullopt);
    }
    return *node.alias;
  }
  void FathersOf(OccurrenceListing& listing);
  HRESULT CheckFathers(OccurrenceListing& listing, TOVUnicodeString& message);

  // ---- the steps ----
  HRESULT Set(TOVIPLMComponent* component, short status, bool resultUsed);
  HRESULT Propagate(TOVIPLMComponent* component, short status, bool resultUsed);

 private:
  // The statuses that one scope's steps carry. A status call carries one family only:
  // 1 gives 1 (and turns 4 into 2 directly), 3 gives 3, 2 and 4 give 2 and 4.
  //   Duplicate, Exclude: a component that reads the phase's status keeps it for the
  //     rest of the call, since nothing in the call writes another value over it. So a
  //     step on a component whose step has already run once in this scope changes
  //     nothing: every status it would read is where the first run left it or further
  //     along, and every step it would call has run or is in progress (by induction on
  //     the depth of the second run). Such a step is skipped where its result is not
  //     used; a propagation whose children all went through is skipped the same way.
  //   Reuse: 2 and 4 can replace each other, so nothing is skipped for having run; the
  //     instance loops skip only entries whose step would return at once, and forget
  //     that as soon as the entry, or the holder that decides its status, is written.
  //   Mixed: never within one call; if it happens, nothing is skipped.
  enum class Phase { None, Duplicate, Exclude, Reuse, Other, Mixed };

  struct Frame {
    Node* node;
    Key key;
    short status;
    HRESULT running;
    std::size_t resume;  // where the loop of the frame below goes on
  };

  static Phase FamilyOf(short status) {
    if (status == kStatusDuplicate) return Phase::Duplicate;
    if (status == kStatusExclude) return Phase::Exclude;
    if (status == kStatusReuse || status == kStatusReusedInPlace) return Phase::Reuse;
    return Phase::Other;
  }
  void EnterPhase(short status);
  bool DonePhase() const { return phase_ == Phase::Duplicate || phase_ == Phase::Exclude; }
  bool SettledUsable() const { return DonePhase() || phase_ == Phase::Reuse; }

  bool InProgress(Key key, short status) const { return guard_.count({key, status}) != 0; }
  bool Begin(Frame& frame, bool* wroteItself);
  bool ForwardToInstances(Frame& frame);
  bool StoreOwnStatus(Frame& frame, bool* wroteItself);
  void InstancePass(Frame& bottom);
  std::size_t Visit(InstanceListing& list, std::size_t pos, std::vector<Frame>& pending, Frame& current);
  void EndOfLoop(InstanceListing& list, Frame& frame);
  HRESULT Finish(Frame& frame);
  void SpreadToFathers(Frame& frame);
  void SpreadToChildren(Frame& frame);
  void End(const Frame& frame) {
    guard_.erase({frame.key, frame.status});
    if (DonePhase()) frame.node->done = true;
    // A loop may have settled this entry while its step was in progress. A visit after
    // the step ends at the stored-value test only if the entry reads its status back
    // (or cannot be read at all); else the loops must visit it again.
    if (phase_ == Phase::Reuse && operation_) {
      HRESULT read = S_OK;
      const short now = Read(frame.node->component, &read);
      if (SUCCEEDED(read) && now != frame.status) Unsettle(frame.key);
    }
  }
  void Unsettle(Key key) {
    if (auto watched = watchers_.find(key); watched != watchers_.end())
      for (const auto& [listing, pos] : watched->second) listing->settled = std::min(listing->settled, pos);
  }
  bool CanFlatten(Node& node, InstanceListing& list) {
    Navigation(node);
    return !node.answersReference && &Instances(node) == &list;
  }
  void Navigation(Node& node) {
    if (node.navigationKnown) return;
    TOVIPLMNavReference_var navReference = node.component;
    TOVIPLMNavRepReference_var navRepReference = node.component;
    node.answersReference = navReference || navRepReference;
    node.navigationKnown = true;
  }
  bool IsEntry(Node& node) {
    if (!node.entryKnown) {
      node.isInstanceEntry = IsInstanceEntry(node.component);
      node.entryKnown = true;
    }
    return node.isInstanceEntry;
  }

  short Read(TOVIPLMComponent* component, HRESULT* result = nullptr) {
    short value = -1;
    const HRESULT read = operation_->GetComponentAttribute(component, kDuplicationStatus, value);
    if (result) *result = read;
    return value;
  }
  HRESULT Store(TOVIPLMComponent* component, short value);
  void Watch(InstanceListing& list, std::size_t pos, TOVIPLMComponent* component);
  std::size_t Advance(InstanceListing& list, std::size_t pos, bool settles) {
    if (settles && SettledUsable() && pos == list.settled) ++list.settled;
    return Start(list, pos + 1);
  }
  std::size_t Start(InstanceListing& list, std::size_t from) const {
    return SettledUsable() ? std::max(from, list.settled) : from;
  }

  struct PairHash {
    std::size_t operator()(const std::pair<Key, short>& p) const {
      return std::hash<Key>()(p.first) ^ (static_cast<std::size_t>(static_cast<unsigned short>(p.second)) << 1);
    }
  };

  static StatusScope* current_;

  sorvel::types::TypeLookups typeLookups_;  // first: the lookups below may use it
  std::unordered_map<TOVIPLMComponent*, Node> nodes_;
  std::unordered_map<TOVIPLMComponent*, std::unique_ptr<InstanceListing>> instanceListings_;
  std::unordered_map<TOVIPLMComponent*, std::unique_ptr<OccurrenceListing>> occurrenceListings_;
  std::unordered_map<const void*, std::unique_ptr<ChildListing>> childListings_;
  std::vector<std::unique_ptr<OccurrenceListing>> failedListings_;
  std::vector<TOVBaseUnknown_var> keptSources_;  // what the listings' keys point at
  InstanceListing noInstances_;
  ChildListing noChildren_;

  bool operationKnown_ = false;
  HRESULT operationResult_ = S_OK;
  TOVIPLMOperation_var operation_;

  Phase phase_ = Phase::None;
  HRESULT firstFailure_ = S_OK;
  std::unordered_set<std::pair<Key, short>, PairHash> guard_;
  // The occurrence listings whose father check a write of a component makes stale.
  std::unordered_map<Key, std::vector<OccurrenceListing*>> fatherWatchers_;
  // Reuse phase: the (listing, first position) pairs that a write of a component unsettles.
  std::unordered_map<Key, std::vector<std::pair<InstanceListing*, std::size_t>>> watchers_;
};

StatusScope* StatusScope::current_ = nullptr;

}  // namespace

// ---- StatusScope: lookups --------------------------------------------------------------

namespace {

InstanceListing& StatusScope::Instances(Node& node) {
  if (node.instances) return *node.instances;
  // GetInstancesOfReference: nothing without a handle or a reference; else the
  // reference's instances, listed once per reference.
  node.instances = &noInstances_;
  node.instancesResult = Handle(node) ? node.referenceResult : E_FAIL;
  if (TOVIPLMComponent* reference = Reference(node)) {
    std::unique_ptr<InstanceListing>& listing = instanceListings_[reference];
    if (!listing) {
      listing = std::make_unique<InstanceListing>();
      TOVListPtrTOVIPLMComponent listed;
      listing->result = sorvel::browse::InstancesOfResolvedReference(node.reference, listed, S_OK);
      AdoptAll(listed, listing->entries);
    }
    node.instances = listing.get();
    node.instancesResult = listing->result;
  }
  return *node.instances;
}

OccurrenceListing& StatusScope::Occurrences(Node& node) {
  if (node.occurrences) return *node.occurrences;
  // GetOccurencesOfReference: its reference lookup's failure without a handle or a
  // reference; else the reference's occurrences, listed once per reference.
  TOVIPLMComponent* reference = Reference(node);
  const HRESULT result = Handle(node) ? node.referenceResult : E_FAIL;
  if (FAILED(result) || !reference) {
    failedListings_.push_back(std::make_unique<OccurrenceListing>());
    failedListings_.back()->result = result;
    node.occurrences = failedListings_.back().get();
    return *node.occurrences;
  }
  std::unique_ptr<OccurrenceListing>& listing = occurrenceListings_[reference];
  if (!listing) {
    listing = std::make_unique<OccurrenceListing>();
    TOVListPtrTOVIPLMNavOccurrence listed;
    listing->result = sorvel::browse::OccurrencesUnderWindowRoots(node.reference, listed, result);
    AdoptAll(listed, listing->entries);
  }
  node.occurrences = listing.get();
  return *node.occurrences;
}

ChildListing& StatusScope::Children(Node& node) {
  if (node.children) return *node.children;
  node.children = &noChildren_;
  if (!Handle(node)) {
    node.childrenResult = E_FAIL;
    return noChildren_;
  }
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMNavReference_var navReference;
  TOVIPLMNavOccurrence_var navOccurrence;
  node.childrenSourceFailure = sorvel::browse::ChildrenSource(node.handle, navReference, navOccurrence);
  const void* source = navReference ? static_cast<const void*>(navReference.get())
                                    : static_cast<const void*>(navOccurrence.get());
  if (!source) return noChildren_;
  std::unique_ptr<ChildListing>& listing = childListings_[source];
  if (!listing) {
    listing = std::make_unique<ChildListing>();
    TOVListPtrTOVIPLMComponent references, instances;
    TOVListValTOVBaseUnknown_var handles;
    listing->failure = sorvel::browse::ListChildrenOf(navReference, navOccurrence, references, instances, handles);
    listing->entries.reserve(references.Size());
    for (int i = 1; i <= references.Size(); ++i)
      listing->entries.emplace_back(TOVIPLMComponent_var::Adopt(references[i]),
                                    TOVIPLMComponent_var::Adopt(i <= instances.Size() ? instances[i] : nullptr));
    for (int i = references.Size() + 1; i <= instances.Size(); ++i)
      if (instances[i]) instances[i]->Release();
    references.RemoveAll();
    instances.RemoveAll();
    // The listing keeps its source alive, so that its key stays unique.
    keptSources_.push_back(navReference ? TOVBaseUnknown_var(navReference.get()) : TOVBaseUnknown_var(navOccurrence.get()));
  }
  node.children = listing.get();
  return *node.children;
}

KindFacts& StatusScope::Kinds(Node& node, bool document) {
  auto documentRule = [&node, document](KindFacts& facts) {
    if (!document || facts.document || IsDefined("SORVEL_ExcludeDocument")) return;
    unsigned char isDocument = 0;
    SorvelPropagationServices::IsDocument(node.component, isDocument);
    facts.document = isDocument != 0;
  };
  if (node.kinds) {
    documentRule(*node.kinds);
    return *node.kinds;
  }
  node.kinds = std::make_unique<KindFacts>();
  KindFacts& facts = *node.kinds;
  TOVIPLMComponent* component = node.component;
  if (IsDefined("SORVEL_Varnek_forbidExclusion")) facts.pprChild = IsPPRCategoryChild(component);
  documentRule(facts);
  {
    unsigned char isSimulation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsSimulation(component, isSimulation, kind);
    facts.simulation = isSimulation != 0;
    facts.modelChild = kind == TOVUnicodeString("ModelChild");
  }
  {
    unsigned char isValidation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsValidation(component, isValidation, kind);
    facts.validation = isValidation != 0;
    facts.validationKind = kind.str();
  }
  facts.dec = TOVPLMUserTypeServices::IsZOLDEC(component) != 0;

  // The reference behind the first occurrence; the result is that of the last lookup
  // made: the listing, the occurrence's reference, the component query.
  OccurrenceListing& occurrences = Occurrences(node);
  facts.referenceLookup = occurrences.result;
  if (TOVIPLMNavOccurrence* first = occurrences.First()) {
    const FirstOccurrenceLookup& reference =
        occurrences.firstReference.Make(first, &TOVIPLMNavOccurrence::GetReferenceOfOccurrence);
    facts.referenceLookup = reference.result;
    if (reference.component) facts.referenceDec = TOVPLMUserTypeServices::IsZOLDEC(reference.component) != 0;
  }
  return facts;
}

EntryFather& StatusScope::Father(Node& node, bool withHolder) {
  if (!node.father) {
    node.father = std::make_unique<EntryFather>();
    node.father->father = FindFather(node.component);
    NoteFailure(node.father->father.lookup);
  }
  EntryFather& entry = *node.father;
  if (!withHolder || entry.holderKnown) return entry;
  entry.holderKnown = true;
  FatherOf& father = entry.father;
  entry.runningAfter = father.result;
  if (!father.reference) return entry;
  // The father instance; else the instance behind the first occurrence of the father
  // reference; else the father reference itself.
  if (father.instance) {
    entry.holder = father.instance;
    return entry;
  }
  OccurrenceListing& occurrences = Occurrences(At(father.reference));
  entry.runningAfter = occurrences.result;
  NoteFailure(occurrences.result);
  if (TOVIPLMNavOccurrence* first = occurrences.First()) {
    const FirstOccurrenceLookup& instance =
        occurrences.firstInstance.Make(first, &TOVIPLMNavOccurrence::GetInstanceOfOccurrence);
    entry.runningAfter = instance.result;
    NoteFailure(instance.lookupResult);
    entry.holder = instance.component;
  }
  if (!entry.holder) entry.holder = father.reference;
  return entry;
}

void StatusScope::FathersOf(OccurrenceListing& listing) {
  if (listing.fathersKnown) return;
  listing.fathersKnown = true;
  listing.fatherOf.assign(listing.entries.size(), -1);
  std::unordered_map<TOVIPLMNavOccurrence*, int> byFatherOccurrence;
  std::unordered_map<TOVIPLMComponent*, int> byFather;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    TOVIPLMNavOccurrence* occurrence = listing.entries[i];
    if (!occurrence) continue;
    TOVIPLMNavOccurrence_var fatherOccurrence;
    if (FAILED(occurrence->GetFatherOccurrence(fatherOccurrence.Out())) || !fatherOccurrence) continue;
    auto known = byFatherOccurrence.find(fatherOccurrence.get());
    if (known == byFatherOccurrence.end()) {
      TOVIPLMComponent_var father;
      int index = -1;
      if (SUCCEEDED(FatherComponent(fatherOccurrence, father)) && father) {
        auto [at, added] = byFather.emplace(father.get(), static_cast<int>(listing.fathers.size()));
        if (added) listing.fathers.push_back(father);
        index = at->second;
      }
      known = byFatherOccurrence.emplace(fatherOccurrence.get(), index).first;
      keptSources_.push_back(TOVBaseUnknown_var(fatherOccurrence.get()));
    }
    listing.fatherOf[i] = known->second;
  }
  for (const TOVIPLMComponent_var& father : listing.fathers) fatherWatchers_[Identity(At(father))].push_back(&listing);
}

// The father rule over one listing: every father reached must be at 1. Each father's
// status is read once per check, since nothing is written while the fathers are tested.
HRESULT StatusScope::CheckFathers(OccurrenceListing& listing, TOVUnicodeString& message) {
  FathersOf(listing);
  if (!listing.verdictKnown) {
    listing.verdict = S_OK;
    listing.blockingNames = TOVUnicodeString();
    HRESULT requested = S_OK;
    const TOVIPLMOperation_var& operation = Operation(requested);
    // A father whose status cannot be read for want of a desk session or an operation
    // never blocks.
    if (!listing.fathers.empty() && SUCCEEDED(requested) && operation) {
      std::vector<short> statuses(listing.fathers.size(), 0);
      bool blocked = false;
      for (std::size_t i = 0; i < statuses.size(); ++i) {
        NoteFailure(operation->GetComponentAttribute(listing.fathers[i], kDuplicationStatus, statuses[i]));
        blocked = blocked || statuses[i] != kStatusDuplicate;
      }
      // A father reached through several occurrences is named once per occurrence.
      if (blocked) {
        listing.verdict = S_FALSE;
        for (const int father : listing.fatherOf) {
          if (father < 0 || statuses[father] == kStatusDuplicate) continue;
          if (const std::optional<TOVUnicodeString>& alias = Alias(At(listing.fathers[father]))) {
            listing.blockingNames.Append(*alias);
            listing.blockingNames.Append(TOVUnicodeString(", "));
          }
        }
      }
    }
    listing.verdictKnown = true;
  }
  if (listing.verdict == S_FALSE) message.Append(listing.blockingNames);
  return listing.verdict;
}

// ---- StatusScope: the steps ------------------------------------------------------------

void StatusScope::EnterPhase(short status) {
  const Phase family = FamilyOf(status);
  if (phase_ == family || phase_ == Phase::Mixed) return;
  if (phase_ == Phase::None) {
    phase_ = family;
    return;
  }
  // Never within one call; should it happen, nothing is skipped from here on.
  phase_ = Phase::Mixed;
  watchers_.clear();
  for (auto& [reference, listing] : instanceListings_) {
    listing->settled = 0;
    listing->fatherPassDone = false;
  }
  for (auto& [component, node] : nodes_) {
    node.done = false;
    node.propagation = Node::Propagation::NotYet;
  }
}

HRESULT StatusScope::Store(TOVIPLMComponent* component, short value) {
  const HRESULT result = operation_->SetComponentAttribute(component, kDuplicationStatus, value);
  NoteFailure(result);
  const Key key = Identity(At(component));
  if (auto watched = fatherWatchers_.find(key); watched != fatherWatchers_.end())
    for (OccurrenceListing* listing : watched->second) listing->verdictKnown = false;
  if (phase_ == Phase::Reuse) Unsettle(key);
  return result;
}

void StatusScope::Watch(InstanceListing& list, std::size_t pos, TOVIPLMComponent* component) {
  if (phase_ != Phase::Reuse || !component) return;
  std::vector<std::pair<InstanceListing*, std::size_t>>& lists = watchers_[Identity(At(component))];
  for (auto& watched : lists)
    if (watched.first == &list) {
      watched.second = std::min(watched.second, pos);
      return;
    }
  lists.emplace_back(&list, pos);
}

// The steps of SetDuplicationStatusOnComponent up to its instance loop: the current
// operation, the forwarding of a reference to its instances, the stored-value test that
// ends every recursion, and the store on the component and its reference. False when
// the step ends there (the frame is then over and its result is `frame.running`).
bool StatusScope::Begin(Frame& frame, bool* wroteItself) {
  guard_.insert({frame.key, frame.status});
  const bool operation = Operation(frame.running) && SUCCEEDED(frame.running);
  NoteFailure(frame.running);
  const bool goesOn = operation && !ForwardToInstances(frame) && StoreOwnStatus(frame, wroteItself);
  if (!goesOn) End(frame);
  return goesOn;
}

// A reference with instances is set through them; each writes its value on it.
bool StatusScope::ForwardToInstances(Frame& frame) {
  Node& node = *frame.node;
  Navigation(node);
  if (!node.answersReference) return false;
  bool forwarded = false;
  InstanceListing& list = Instances(node);
  NoteFailure(node.instancesResult);
  for (const TOVIPLMComponent_var& entry : list.entries) {
    if (!entry || !IsEntry(At(entry))) continue;
    forwarded = true;
    Set(entry, frame.status, false);
  }
  return forwarded;
}

// The stored value ends every recursion; else the status goes on the component and its
// reference. False when it ends here.
bool StatusScope::StoreOwnStatus(Frame& frame, bool* wroteItself) {
  Node& node = *frame.node;
  const short stored = Read(node.component, &frame.running);
  NoteFailure(frame.running);
  if (FAILED(frame.running) || stored == frame.status) return false;
  const HRESULT wrote = Store(node.component, frame.status);
  if (wroteItself) *wroteItself = SUCCEEDED(wrote);
  if (TOVIPLMComponent* reference = Reference(node)) Store(reference, frame.status);
  else NoteFailure(Handle(node) ? node.referenceResult : E_FAIL);
  return true;
}

// The instance step: every instance of the component's reference gets its status. The
// literal step calls itself on each instance, and each of those loops over the same
// instances again, one stack frame per use of the reference. Here a loop that reaches an
// instance of the same listing does what that call would do up to its own loop, then
// goes on as that call's loop (which starts where this one stands, since every entry
// before it is settled); the rest of each such call (its fathers and children) runs
// when its loop is over, innermost first. That is the literal order of every store, in
// one frame, whatever the number of uses.
void StatusScope::InstancePass(Frame& bottom) {
  InstanceListing& list = Instances(*bottom.node);
  NoteFailure(bottom.node->instancesResult);
  if (bottom.status < kStatusDuplicate || bottom.status > kStatusReusedInPlace) return;
  std::vector<Frame> pending;
  std::size_t pos = Start(list, 0);
  for (;;) {
    while (pos < list.entries.size()) pos = Visit(list, pos, pending, pending.empty() ? bottom : pending.back());
    Frame& current = pending.empty() ? bottom : pending.back();
    EndOfLoop(list, current);
    if (pending.empty()) return;
    Frame finished = current;
    pending.pop_back();
    Finish(finished);
    pos = Start(list, finished.resume);
  }
}

// One entry of an instance loop; gives the position where the loop goes on.
std::size_t StatusScope::Visit(InstanceListing& list, std::size_t pos, std::vector<Frame>& pending,
                               Frame& current) {
  TOVIPLMComponent* entry = list.entries[pos];
  if (!entry) return Advance(list, pos, true);
  short target = current.status;
  TOVIPLMComponent* holder = nullptr;
  if (target == kStatusReuse || target == kStatusReusedInPlace) {
    EntryFather& father = Father(At(entry), true);
    if (!father.father.reference) return Advance(list, pos, true);
    holder = father.holder;
    HRESULT read = S_OK;
    target = Read(holder, &read) == kStatusDuplicate ? kStatusReuse : kStatusReusedInPlace;
    NoteFailure(read);
  } else if (target != kStatusDuplicate && target != kStatusExclude) {
    return Advance(list, pos, true);
  }
  Node& node = At(entry);
  const Key key = Identity(node);
  if (InProgress(key, target) || (DonePhase() && node.done)) {
    // A reference would be set through its instances again: it settles nothing.
    Navigation(node);
    Watch(list, pos, entry);
    Watch(list, pos, holder);
    return Advance(list, pos, DonePhase() || !node.answersReference);
  }
  if (!CanFlatten(node, list)) {
    Set(entry, target, false);
    return Advance(list, pos, DonePhase());
  }
  Frame next{&node, key, target, S_OK, pos + 1};
  bool wroteItself = true;
  const bool begun = Begin(next, &wroteItself);
  Watch(list, pos, entry);
  Watch(list, pos, holder);
  // The step has just stored its status on the entry and on its reference: when one of
  // them is the entry's own holder, a visit now would find another status to give.
  bool settles = DonePhase() || wroteItself;
  if (begun && holder && !DonePhase()) {
    const Key holderKey = Identity(At(holder));
    TOVIPLMComponent* reference = Reference(node);
    if (holderKey == key || (reference && holderKey == Identity(At(reference)))) settles = false;
  }
  Advance(list, pos, settles);
  if (!begun) return Start(list, pos + 1);
  pending.push_back(next);
  return Start(list, 0);
}

// A frame's loop has visited every entry: for 2 and 4 its running result is what the
// last entry's father and holder lookups left.
void StatusScope::EndOfLoop(InstanceListing& list, Frame& frame) {
  if (frame.status != 2 && frame.status != 4) return;
  if (!list.lastKnown) {
    list.last = list.entries.size();
    for (std::size_t i = list.entries.size(); i-- > 0;)
      if (list.entries[i]) {
        list.last = i;
        break;
      }
    list.lastKnown = true;
  }
  if (list.last < list.entries.size()) frame.running = Father(At(list.entries[list.last]), true).runningAfter;
}

// The steps after the instance loop: the fathers of the instances, then the children.
HRESULT StatusScope::Finish(Frame& frame) {
  SpreadToFathers(frame);
  SpreadToChildren(frame);
  End(frame);
  return frame.running;
}

// Duplicate goes up to the father of every instance; Reuse and Exclude go up only from a
// representation that follows its father.
void StatusScope::SpreadToFathers(Frame& frame) {
  Node& node = *frame.node;
  const short status = frame.status;
  InstanceListing& list = Instances(node);
  if (FAILED(frame.running) || list.entries.empty()) return;
  bool followsFather = false;
  if (status == kStatusReuse || status == kStatusExclude) {
    const auto& representation = Representation(node);
    NoteFailure(representation.first);
    followsFather = representation.second && FollowsFather(Nature(node), status);
  }
  if (status != kStatusDuplicate && !followsFather) return;
  // In the duplicate and exclude phases a second father pass over the same instances
  // finds every father set or in progress.
  if (DonePhase() && list.fatherPassDone) return;
  for (const TOVIPLMComponent_var& entry : list.entries) {
    if (!entry) continue;
    const FatherOf& father = Father(At(entry), false).father;
    if (!father.reference) continue;
    Set(father.instance ? father.instance.get() : father.reference.get(), status, false);
  }
  if (DonePhase()) list.fatherPassDone = true;
}

// Duplicate turns a child reused in place into a reused one and duplicates a tied
// representation; Reuse reuses the children in place; Exclude and reuse in place go
// down as they are.
void StatusScope::SpreadToChildren(Frame& frame) {
  Node& node = *frame.node;
  const short status = frame.status;
  ChildListing& children = Children(node);
  frame.running = node.childrenResult;
  NoteFailure(frame.running);
  NoteFailure(node.childrenSourceFailure);
  NoteFailure(children.failure);
  if (FAILED(frame.running)) return;
  for (const auto& [reference, instance] : children.entries) {
    TOVIPLMComponent* child = instance ? instance.get() : reference.get();
    if (!child) continue;
    if (status == kStatusDuplicate) {
      HRESULT read = S_OK;
      if (Read(child, &read) == kStatusReusedInPlace) Store(child, kStatusReuse);
      NoteFailure(read);
      Node& childNode = At(child);
      const auto& representation = Representation(childNode);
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

HRESULT StatusScope::Set(TOVIPLMComponent* component, short status, bool resultUsed) {
  if (!component) return E_FAIL;
  Node& node = At(component);
  const Key key = Identity(node);
  EnterPhase(status);
  if (InProgress(key, status)) return S_OK;
  if (!resultUsed && DonePhase() && node.done) return S_OK;
  Frame frame{&node, key, status, S_OK, 0};
  if (!Begin(frame, nullptr)) return frame.running;
  InstancePass(frame);
  return Finish(frame);
}

// Carries Duplicate down. In the duplicate phase a propagation already run from a
// component whose children all went through changes nothing when run again: it is
// skipped where its result is not used.
HRESULT StatusScope::Propagate(TOVIPLMComponent* component, short status, bool resultUsed) {
  if (!component || status == 0) return E_FAIL;
  if (status != kStatusDuplicate) return S_OK;
  EnterPhase(status);
  Node& node = At(component);
  if (!resultUsed && DonePhase() && node.propagation == Node::Propagation::Closed) return S_OK;
  ChildListing& children = Children(node);
  HRESULT running = node.childrenResult;
  NoteFailure(running);
  NoteFailure(node.childrenSourceFailure);
  NoteFailure(children.failure);
  bool closed = true;
  for (const auto& [reference, instance] : children.entries) {
    TOVIPLMComponent* child = instance ? instance.get() : reference.get();
    if (!child) continue;
    // A child the rules refuse is skipped with its subtree, silently.
    if (Kinds(At(child)).Refusal(kStatusDuplicate)) continue;
    running = Set(child, kStatusDuplicate, true);
    if (SUCCEEDED(running)) {
      Propagate(child, kStatusDuplicate, false);
      closed = closed && At(child).propagation == Node::Propagation::Closed;
    } else {
      closed = false;
    }
  }
  if (DonePhase()) node.propagation = closed ? Node::Propagation::Closed : Node::Propagation::Open;
  return running;
}

}  // namespace

// ---- Status authorization rules --------------------------------------------------------

HRESULT SorvelPropagationServices::_IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status,
                                                            TOVString& refusalKey) {
  if (!component) return E_FAIL;
  StatusScope::Use scope;
  const char* key = scope->Kinds(scope->At(component)).Refusal(status);
  if (!key) return S_OK;
  refusalKey = key;
  return E_FAIL;
}

HRESULT SorvelPropagationServices::IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed,
                                                           short& reuseAllowed, short& excludeAllowed) {
  duplicateAllowed = reuseAllowed = excludeAllowed = 1;
  if (!component) return S_OK;
  StatusScope::Use scope;
  KindFacts& facts = scope->Kinds(scope->At(component), true);
  short* allowed[3] = {&duplicateAllowed, &reuseAllowed, &excludeAllowed};
  for (const KindRule& rule : kKindRules)
    if (rule.appliesTo(facts))
      for (int i = 0; i < 3; ++i)
        if (rule.forbids[i]) *allowed[i] = 0;
  // Documents may not be excluded unless "SORVEL_ExcludeDocument" is defined.
  if (!IsDefined("SORVEL_ExcludeDocument") && facts.document.value_or(false)) excludeAllowed = 0;
  return facts.referenceLookup;
}

HRESULT SorvelPropagationServices::_IsStatusModificationAllowed(TOVIPLMComponent* component, short status,
                                                                unsigned char isRepresentation,
                                                                TOVUnicodeString& message) {
  if (status == kStatusDuplicate) return S_OK;
  StatusScope::Use scope;
  if (isRepresentation) {
    // A representation that follows its father: the father's fathers must be duplicated.
    if (FollowsFather(scope->Nature(scope->At(component)), status)) {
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
  StatusScope::Use scope;
  OccurrenceListing& occurrences = scope->Occurrences(scope->At(component));
  if (FAILED(occurrences.result) || occurrences.entries.empty()) return occurrences.result;

  return scope.Answer(scope->CheckFathers(occurrences, message));
}

// ---- Status setting and propagation ---------------------------------------------------

HRESULT SorvelPropagationServices::SetDuplicationStatus(TOVIPLMComponent* component, short status,
                                                        TOVUnicodeString& message) {
  if (!component) return E_FAIL;
  StatusScope::Use scope;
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
    const auto& representation = scope->Representation(scope->At(component));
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
  StatusScope::Use scope;
  return scope.Answer(scope->Set(component, status, true));
}

HRESULT SorvelPropagationServices::PropagateDuplicationStatus(TOVIPLMComponent* component, short status) {
  StatusScope::Use scope;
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
void SetOnRow(StatusScope& scope, TOVIPLMOperation* operation, TOVIPLMComponent* entry, short status,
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
  bool List(StatusScope& scope, short selector, HRESULT& running) {
    const TOVIPLMOperation_var& current = scope.Operation(running);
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
  StatusScope::Use scope;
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
  StatusScope::Use scope;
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
