// The literal transcription of the duplication-status steps as the library first
// implemented them: the rules, the single change and its propagation, and the two bulk
// passes, call for call, with no cache, no visited set and one stack frame per step.
// It is kept as an oracle: the differential test runs it beside the library on the same
// generated structures and faults and requires the same stored statuses, result codes
// and messages after every call. Do not optimise it; it is slow on purpose.
//
// The classification, the father lookup and the browsing operations it calls are the
// library's own, which keep no state and hold the same answers whatever calls them.
#include "LiteralStatusSteps.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "PropagationPeer.h"
#include "SorvelBrowseServices.h"
#include "SorvelPerfEvent.h"
#include "SorvelQuery.h"
#include "SorvelResult.h"
#include "SorvelSettings.h"
#include "TOVCatalog.h"
#include "TOVDeskSession.h"
#include "TOVSystem.h"
#include "TOVTypeServices.h"

namespace sorvel_oracle {

using Peer = SorvelPropagationServicesTestPeer;

// The library reads "SORVEL_Verbose" once, when it is loaded; the oracle reads it once,
// on first use, which is the same for a test program that does not change it.
bool VerboseAtStart() {
  static const bool verbose = std::getenv("SORVEL_Verbose") != nullptr;
  return verbose;
}

// ---- Failures carried to the outermost call ----------------------------------------------

namespace {

// The first failure that a step went on after (a store that failed, a lookup or read
// whose failure decided what the step did next, a related component's step that
// failed), kept for one top-level call: the outermost status operation answers it in
// place of its own result. Nested operations answer as before, so every step decides as
// before. A refusal is an answer, not a failure; the kind rules' tests are never noted,
// since a failed kind test forbids nothing.
class FailureCarrier {
 public:
  FailureCarrier() {
    if (!first_) {
      owned_ = true;
      first_ = &kept_;
    }
  }
  ~FailureCarrier() {
    if (owned_) first_ = nullptr;
  }
  FailureCarrier(const FailureCarrier&) = delete;
  FailureCarrier& operator=(const FailureCarrier&) = delete;

  static void Note(HRESULT result) {
    if (first_ && FAILED(result) && result != sorvel::kStatusRefused && SUCCEEDED(*first_)) *first_ = result;
  }
  HRESULT Answer(HRESULT result) const { return owned_ && FAILED(kept_) ? kept_ : result; }

 private:
  static HRESULT* first_;
  bool owned_ = false;
  HRESULT kept_ = S_OK;
};
HRESULT* FailureCarrier::first_ = nullptr;

void Note(HRESULT result) { FailureCarrier::Note(result); }

}  // namespace

// ---- Status authorization rules --------------------------------------------------------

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

// The reference behind the component's first occurrence in the current window, as a
// component. The result is that of the last lookup that ran: the occurrence listing,
// then the occurrence's reference, then the component query.
HRESULT ReferenceOfFirstOccurrence(TOVIPLMComponent* component, TOVIPLMComponent_var& reference) {
  TOVBaseUnknown_var handle = component;
  TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
  HRESULT result = SorvelBrowseServices::GetOccurencesOfReference(handle, occurrences);
  if (FAILED(result) || occurrences.Size() == 0 || !occurrences[1]) return result;
  TOVIPLMNavReference_var navReference;
  result = occurrences[1]->GetReferenceOfOccurrence(navReference.Out());
  if (FAILED(result) || !navReference) return result;
  TOVIPLMComponent* asComponent = nullptr;
  result = sorvel::QueryRaw(navReference.get(), asComponent);
  reference = TOVIPLMComponent_var::Adopt(asComponent);
  return result;
}

bool IsDocumentByType(TOVIPLMComponent* component) {
  return (TOVPLMUserTypeServices::IsA(component, "DOCUMENTS") || TOVPLMUserTypeServices::IsA(component, "PLMDMTDocument")) &&
         !TOVPLMUserTypeServices::IsA(component, "Requirement Specification");
}

}  // namespace

HRESULT _IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status,
                                                            TOVString& refusalKey) {
  if (!component) return E_FAIL;
  auto refuse = [&refusalKey](const char* key) {
    refusalKey = key;
    return E_FAIL;
  };

  if (IsDefined("SORVEL_Varnek_forbidExclusion") && IsPPRCategoryChild(component) && status == 3)
    return refuse("NoExclusionAllowedForSimuObj");

  {
    unsigned char isSimulation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsSimulation(component, isSimulation, kind);
    if (isSimulation) {
      if (kind == TOVUnicodeString("ModelChild")) {
        if (status == 3) return refuse("NoExclusionAllowedForSimuObj");
      } else if (status == 2 || status == 3) {
        return refuse("NoExclusionOrReusedAllowedForSimuObj");
      }
    }
  }
  {
    unsigned char isValidation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsValidation(component, isValidation, kind);
    if (isValidation) {
      const std::string& k = kind.str();
      if ((k == "Context" || k == "Validated" || k == "Participants") && (status == 1 || status == 3))
        return refuse("NoDuplicationOrExcludeAllowedForValObj");
      if (k == "Review" && status == 2) return refuse("NoReuseAllowedForValObj");
      if ((k == "Concern" || k == "Check") && (status == 2 || status == 3))
        return refuse("NoExclusionOrReusedAllowedForValObj");
    }
  }

  if (TOVPLMUserTypeServices::IsZOLDEC(component) && status == 1) return refuse("NoDuplicateForDECObj");
  TOVIPLMComponent_var reference;
  ReferenceOfFirstOccurrence(component, reference);
  if (reference && TOVPLMUserTypeServices::IsZOLDEC(reference) && status == 1) return refuse("NoDuplicateForDECObj");
  return S_OK;
}

HRESULT IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed,
                                                           short& reuseAllowed, short& excludeAllowed) {
  duplicateAllowed = reuseAllowed = excludeAllowed = 1;
  if (!component) return S_OK;

  if (IsDefined("SORVEL_Varnek_forbidExclusion") && IsPPRCategoryChild(component)) excludeAllowed = 0;
  if (!IsDefined("SORVEL_ExcludeDocument") && IsDocumentByType(component)) excludeAllowed = 0;
  {
    unsigned char isSimulation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsSimulation(component, isSimulation, kind);
    if (isSimulation) {
      excludeAllowed = 0;
      if (kind != TOVUnicodeString("ModelChild")) reuseAllowed = 0;
    }
  }
  {
    unsigned char isValidation = 0;
    TOVUnicodeString kind;
    SorvelPropagationServices::IsValidation(component, isValidation, kind);
    if (isValidation) {
      const std::string& k = kind.str();
      if (k == "Context" || k == "Validated" || k == "Participants") excludeAllowed = duplicateAllowed = 0;
      if (k == "Review") reuseAllowed = 0;
      if (k == "Concern" || k == "Check") reuseAllowed = excludeAllowed = 0;
    }
  }
  if (TOVPLMUserTypeServices::IsZOLDEC(component)) duplicateAllowed = 0;
  TOVIPLMComponent_var reference;
  const HRESULT result = ReferenceOfFirstOccurrence(component, reference);
  if (reference && TOVPLMUserTypeServices::IsZOLDEC(reference)) duplicateAllowed = 0;
  return result;
}

HRESULT _IsStatusModificationAllowed(TOVIPLMComponent* component, short status,
                                                                unsigned char isRepresentation,
                                                                TOVUnicodeString& message) {
  if (status == 1) return S_OK;
  FailureCarrier carrier;
  if (isRepresentation) {
    // A representation that follows its father: the father's fathers must be duplicated.
    int nature = 0;
    Peer::GetRepNature(component, nature);
    if (nature == 1 || (nature == 2 && status == 2)) {
      TOVIPLMComponent* rawFather = nullptr;
      Peer::GetFatherPLMComp(component, rawFather);
      TOVIPLMComponent_var father = TOVIPLMComponent_var::Adopt(rawFather);
      if (father) {
        const HRESULT result = _CheckFatherSorvelStatus(father, message);
        if (SUCCEEDED(result)) return carrier.Answer(result);
      }
    }
  }
  return carrier.Answer(_CheckFatherSorvelStatus(component, message));
}

namespace {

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
  TOVIPLMNavInstance_var instance;
  HRESULT result = fatherOccurrence->GetInstanceOfOccurrence(instance.Out());
  TOVIPLMComponent* component = nullptr;
  if (SUCCEEDED(result) && instance) {
    result = sorvel::QueryRaw(instance.get(), component);
  } else if (result == S_FALSE && !instance) {
    TOVIPLMNavReference_var reference;
    result = fatherOccurrence->GetReferenceOfOccurrence(reference.Out());
    if (SUCCEEDED(result) && reference) result = sorvel::QueryRaw(reference.get(), component);
  }
  father = TOVIPLMComponent_var::Adopt(component);
  return result;
}

}  // namespace

HRESULT _CheckFatherSorvelStatus(TOVIPLMComponent* component, TOVUnicodeString& message) {
  if (!component) return E_FAIL;
  FailureCarrier carrier;
  TOVBaseUnknown_var handle = component;
  TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
  const HRESULT listed = SorvelBrowseServices::GetOccurencesOfReference(handle, occurrences);
  if (FAILED(listed) || occurrences.Size() == 0) return listed;

  HRESULT result = S_OK;
  for (int i = 1; i <= occurrences.Size(); ++i) {
    TOVIPLMNavOccurrence* occurrence = occurrences[i];
    if (!occurrence) continue;
    TOVIPLMNavOccurrence_var fatherOccurrence;
    if (FAILED(occurrence->GetFatherOccurrence(fatherOccurrence.Out())) || !fatherOccurrence) continue;
    TOVIPLMComponent_var father;
    if (FAILED(FatherComponent(fatherOccurrence, father)) || !father) continue;
    HRESULT requested = S_OK;
    TOVIPLMOperation_var operation = CurrentOperation(requested);
    if (FAILED(requested) || !operation) continue;
    short fatherStatus = 0;
    Note(operation->GetComponentAttribute(father, kDuplicationStatus, fatherStatus));
    if (fatherStatus == 1) continue;
    result = S_FALSE;
    TOVIAlias_var alias = father;
    if (alias) {
      message.Append(alias->GetAliasText());
      message.Append(TOVUnicodeString(", "));
    }
  }
  return carrier.Answer(result);
}

// ---- Status setting and propagation ---------------------------------------------------

namespace {

// Guards one top-level status change against re-entering a (component, status) pair
// that is already in progress, that is, on the current chain of calls: without it, two
// components whose status holders sit on either side of a skipped folder can hand 2
// and 4 to each other for ever. A pair that comes back with its stored value unchanged
// already ends at the stored-value test; the guard only cuts a pair that comes back
// after its value was changed underneath it. The set is owned by the outermost call
// and lives only while it runs; components are keyed by their identity.
class ReentryGuard {
 public:
  ReentryGuard(const void* identity, short status) : key_(identity, status) {
    if (!inProgress_) {
      owned_ = std::make_unique<Pairs>();
      inProgress_ = owned_.get();
    }
    try {
      entered_ = inProgress_->insert(key_).second;
    } catch (...) {
      // The destructor will not run: leave no pointer to a set that is about to go.
      if (owned_) inProgress_ = nullptr;
      throw;
    }
  }
  ~ReentryGuard() {
    if (entered_) inProgress_->erase(key_);
    if (owned_) inProgress_ = nullptr;
  }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

  bool AlreadyInProgress() const { return !entered_; }

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, short>& p) const {
      return std::hash<const void*>()(p.first) ^ (static_cast<std::size_t>(static_cast<unsigned short>(p.second)) << 1);
    }
  };
  using Pairs = std::unordered_set<std::pair<const void*, short>, PairHash>;
  static Pairs* inProgress_;
  std::unique_ptr<Pairs> owned_;
  std::pair<const void*, short> key_;
  bool entered_ = false;
};
ReentryGuard::Pairs* ReentryGuard::inProgress_ = nullptr;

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
};

FatherOf FindFather(TOVIPLMComponent* entry) {
  FatherOf father;
  TOVBaseUnknown_var handle = entry;
  TOVIPLMComponent_var fatherReference, fatherInstance;
  TOVBaseUnknown_var fatherOccurrence;
  father.result = SorvelBrowseServices::GetFather(handle, fatherReference, fatherInstance, fatherOccurrence);
  Note(father.result);
  if (FAILED(father.result) || !fatherReference) return father;
  TOVIPLMComponent* component = nullptr;
  father.result = sorvel::QueryRaw(fatherReference.get(), component);
  TOVIPLMComponent_var asComponent = TOVIPLMComponent_var::Adopt(component);
  if (!asComponent) return father;
  unsigned char isFolder = 0, isFolderRoot = 0;
  SorvelBrowseServices::IsFolder(asComponent, isFolder, isFolderRoot);
  if (isFolder) return father;
  father.reference = asComponent;
  father.instance = fatherInstance;
  return father;
}

// The component whose stored status decides between 2 and 4 for an instance under
// `father`: the father instance; else the instance behind the first occurrence of the
// father reference; else the father reference itself.
TOVIPLMComponent_var StatusHolder(FatherOf& father, HRESULT& running) {
  if (father.instance) return father.instance;
  TOVBaseUnknown_var handle = father.reference;
  TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
  running = SorvelBrowseServices::GetOccurencesOfReference(handle, occurrences);
  Note(running);
  if (SUCCEEDED(running) && occurrences.Size() > 0 && occurrences[1]) {
    TOVIPLMNavInstance_var instance;
    running = occurrences[1]->GetInstanceOfOccurrence(instance.Out());
    Note(running);
    if (SUCCEEDED(running) && instance) {
      TOVIPLMComponent* component = nullptr;
      running = sorvel::QueryRaw(instance.get(), component);
      TOVIPLMComponent_var holder = TOVIPLMComponent_var::Adopt(component);
      if (holder) return holder;
    }
  }
  return father.reference;
}

short StoredStatus(TOVIPLMOperation* operation, TOVIPLMComponent* component, HRESULT* result = nullptr) {
  short value = -1;
  const HRESULT read = operation->GetComponentAttribute(component, kDuplicationStatus, value);
  if (result) *result = read;
  return value;
}

}  // namespace

HRESULT SetDuplicationStatus(TOVIPLMComponent* component, short status,
                                                        TOVUnicodeString& message) {
  if (!component) return E_FAIL;
  FailureCarrier carrier;
  {
    TOVString refusalKey;
    if (FAILED(_IsAuthorizedToSetStatus(component, status, refusalKey))) {
      TOVIAlias_var alias = component;
      if (!alias) return carrier.Answer(sorvel::kStatusRefused);
      const TOVUnicodeString parameters[1] = {alias->GetAliasText()};
      message = TOVMsgCatalog::BuildMessage(kRefusalCatalog, refusalKey, parameters, 1, TOVUnicodeString(), nullptr);
      return carrier.Answer(sorvel::kStatusRefused);
    }
  }
  unsigned char isRepresentation = 0;
  const HRESULT representation = Peer::_IsRepresentation(component, isRepresentation);
  if (FAILED(representation)) return carrier.Answer(representation);
  // A hold-back is 1, a success code: only exactly 0 lets the change through.
  const HRESULT allowed = _IsStatusModificationAllowed(component, status, isRepresentation, message);
  if (allowed != S_OK) return carrier.Answer(allowed);
  const HRESULT set = SetDuplicationStatusOnComponent(component, status);
  if (FAILED(set)) return carrier.Answer(set);
  return carrier.Answer(PropagateDuplicationStatus(component, status));
}

HRESULT SetDuplicationStatusOnComponent(TOVIPLMComponent* component, short status) {
  if (!component) return E_FAIL;
  FailureCarrier carrier;
  TOVBaseUnknown_var handle = component;
  // The identity pointer; the component pointer itself if the identity query failed.
  ReentryGuard guard(handle ? static_cast<const void*>(handle.get()) : component, status);
  if (guard.AlreadyInProgress()) return carrier.Answer(S_OK);

  HRESULT running = S_OK;
  TOVIPLMOperation_var operation = CurrentOperation(running);
  Note(running);
  if (FAILED(running) || !operation) return carrier.Answer(running);

  // A reference with instances is set through them; each writes its value on it.
  {
    TOVIPLMNavReference_var navReference = component;
    TOVIPLMNavRepReference_var navRepReference = component;
    if (navReference || navRepReference) {
      TOVOwnedList<TOVIPLMComponent> instances;
      Note(SorvelBrowseServices::GetInstancesOfReference(handle, instances));
      bool forwarded = false;
      for (int i = 1; i <= instances.Size(); ++i) {
        TOVIPLMComponent* entry = instances[i];
        if (!entry || !IsInstanceEntry(entry)) continue;
        forwarded = true;
        SetDuplicationStatusOnComponent(entry, status);
      }
      if (forwarded) return carrier.Answer(running);
    }
  }

  // The stored value ends every recursion.
  const short stored = StoredStatus(operation, component, &running);
  Note(running);
  if (FAILED(running) || stored == status) return carrier.Answer(running);

  Note(operation->SetComponentAttribute(component, kDuplicationStatus, status));
  {
    TOVIPLMComponent_var reference;
    SorvelBrowseServices::GetReference(handle, reference);
    if (reference) Note(operation->SetComponentAttribute(reference, kDuplicationStatus, status));
  }

  // The other instances of the reference.
  TOVOwnedList<TOVIPLMComponent> instances;
  Note(SorvelBrowseServices::GetInstancesOfReference(handle, instances));
  for (int i = 1; i <= instances.Size(); ++i) {
    TOVIPLMComponent* entry = instances[i];
    if (!entry) continue;
    if (status == 1 || status == 3) {
      SetDuplicationStatusOnComponent(entry, status);
    } else if (status == 2 || status == 4) {
      FatherOf father = FindFather(entry);
      running = father.result;
      if (!father.reference) continue;
      TOVIPLMComponent_var holder = StatusHolder(father, running);
      HRESULT read = S_OK;
      const short holderStatus = StoredStatus(operation, holder, &read);
      Note(read);
      SetDuplicationStatusOnComponent(entry, holderStatus == 1 ? 2 : 4);
    }
  }

  // The fathers of those instances.
  if (SUCCEEDED(running) && instances.Size() > 0) {
    bool followsFather = false;
    if (status == 2 || status == 3) {
      unsigned char isRepresentation = 0;
      Note(Peer::_IsRepresentation(component, isRepresentation));
      if (isRepresentation) {
        int nature = 0;
        Peer::GetRepNature(component, nature);
        followsFather = nature == 1 || (nature == 2 && status == 2);
      }
    }
    for (int i = 1; i <= instances.Size(); ++i) {
      TOVIPLMComponent* entry = instances[i];
      if (!entry) continue;
      if (status != 1 && !((status == 2 || status == 3) && followsFather)) continue;
      FatherOf father = FindFather(entry);
      if (!father.reference) continue;
      TOVIPLMComponent* target = father.instance ? father.instance.get() : father.reference.get();
      SetDuplicationStatusOnComponent(target, status);
    }
  }
  instances.Empty();

  // The children.
  TOVOwnedList<TOVIPLMComponent> childReferences, childInstances;
  TOVListValTOVBaseUnknown_var childHandles;
  // The listing goes on after a failure of its own calls and answers the first: that is
  // carried, and the children it listed are visited as before.
  running = SorvelBrowseServices::GetChildren(handle, childReferences, childInstances, childHandles);
  Note(running);
  if (handle) running = S_OK;
  if (SUCCEEDED(running)) {
    for (int i = 1; i <= childInstances.Size(); ++i) {
      TOVIPLMComponent* child = childInstances[i] ? childInstances[i] : childReferences[i];
      if (!child) continue;
      if (status == 1) {
        HRESULT read = S_OK;
        if (StoredStatus(operation, child, &read) == 4) Note(operation->SetComponentAttribute(child, kDuplicationStatus, 2));
        Note(read);
        unsigned char isRepresentation = 0;
        running = Peer::_IsRepresentation(child, isRepresentation);
        Note(running);
        if (isRepresentation) {
          int nature = 0;
          Peer::GetRepNature(child, nature);
          if (nature == 1 || nature == 2) SetDuplicationStatusOnComponent(child, 1);
        }
      } else if (status == 2) {
        SetDuplicationStatusOnComponent(child, 4);
      } else if (status == 3 || status == 4) {
        SetDuplicationStatusOnComponent(child, status);
      }
    }
  }
  return carrier.Answer(running);
}

HRESULT PropagateDuplicationStatus(TOVIPLMComponent* component, short status) {
  if (!component || status == 0) return E_FAIL;
  if (status != 1) return S_OK;
  FailureCarrier carrier;
  TOVBaseUnknown_var handle = component;
  TOVOwnedList<TOVIPLMComponent> childReferences, childInstances;
  TOVListValTOVBaseUnknown_var childHandles;
  // As in the component step: a failure the listing went on after is carried.
  HRESULT running = SorvelBrowseServices::GetChildren(handle, childReferences, childInstances, childHandles);
  Note(running);
  if (handle) running = S_OK;
  for (int i = 1; i <= childReferences.Size(); ++i) {
    TOVIPLMComponent* child = childInstances[i] ? childInstances[i] : childReferences[i];
    if (!child) continue;
    // A child the rules refuse is skipped with its subtree, silently.
    TOVString refusalKey;
    if (FAILED(_IsAuthorizedToSetStatus(child, 1, refusalKey))) continue;
    running = SetDuplicationStatusOnComponent(child, 1);
    if (SUCCEEDED(running)) PropagateDuplicationStatus(child, 1);
  }
  return carrier.Answer(running);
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
void SetOnRow(TOVIPLMOperation* operation, TOVIPLMComponent* entry, short status, HRESULT& running) {
  TOVIPLMComponent* lent = operation->GetComponentForStatus(entry);
  if (!lent) return;
  const TOVBaseUnknown_var heldForTheRow = lent;
  TOVUnicodeString scratch;
  running = SetDuplicationStatus(lent, status, scratch);
  Note(running);
}

}  // namespace

HRESULT SetDuplicateStatusAfterStdOption(short selector, short status) {
  sorvel::PerfEvent event(3, "SetDuplicateStatusAfterStdOption");
  FailureCarrier carrier;
  HRESULT running = S_OK;
  TOVIPLMOperation_var operation = CurrentOperation(running);
  if (FAILED(running) || !operation) return running;

  TOVOwnedList<TOVIPLMComponent> first, second;
  running = operation->ListOperationComponents(first, second, selector);
  Note(running);
  for (int i = 1; i <= second.Size(); ++i) {
    TOVIPLMComponent* entry = second[i] ? second[i] : (i <= first.Size() ? first[i] : nullptr);
    if (!entry) continue;
    short isStandard = -1;
    running = operation->GetComponentAttribute(entry, kIsStandard, isStandard);
    Note(running);
    if (isStandard == 0) continue;
    SetOnRow(operation, entry, status, running);
  }
  return carrier.Answer(running);
}

HRESULT SetReuseStatusAfterSimulate() {
  sorvel::PerfEvent event(3, "SetReuseStatusAfterSimulate");
  FailureCarrier carrier;
  HRESULT running = S_OK;
  TOVIPLMOperation_var operation = CurrentOperation(running);
  if (FAILED(running) || !operation) return running;

  TOVOwnedList<TOVIPLMComponent> first, second;
  running = operation->ListOperationComponents(first, second, 1);
  Note(running);
  short reuseStandard = 0;
  Note(operation->GetOperationAttribute(TOVString("reuseStandard"), reuseStandard));
  for (int i = 1; i <= second.Size(); ++i) {
    TOVIPLMComponent* firstEntry = i <= first.Size() ? first[i] : nullptr;
    if (!firstEntry) continue;
    const bool forced = AlwaysReusedAfterSimulation(firstEntry);
    short isStandard = -1;
    running = operation->GetComponentAttribute(second[i] ? second[i] : firstEntry, kIsStandard, isStandard);
    Note(running);
    if ((isStandard != 0 && reuseStandard != 0) || forced) SetOnRow(operation, firstEntry, 2, running);
  }

  if (VerboseAtStart()) {
    std::fputs("SORVEL_Verbose SorvelPropagationServices::SetReuseStatusAfterSimulate after applying reuse\n", stdout);
    std::fflush(stdout);
    first.Empty();
    second.Empty();
    running = operation->ListOperationComponents(first, second, 10);
    Note(running);
  }
  return carrier.Answer(running);
}

}  // namespace sorvel_oracle
