// SorvelPropagationServices: the duplication status of the copy. Classifies components,
// applies the rules that allow or refuse a status, sets a status and carries it to the
// related components, and runs the bulk passes. Every status lives on the current copy
// operation of the desk session. Static functions only; no object of this class is
// ever made.
#pragma once

#include "SorvelExport.h"
#include "TOVComponentModel.h"
#include "TOVNavigation.h"

class SORVEL_API SorvelPropagationServices {
 public:
  // Statuses and the result codes to test: frame/SorvelStatus.h. Without a component
  // every operation here answers 0x80004005, except IsAuthorizedToSetStatus (0).

  // isDocument 1 for a "DOCUMENTS" or "PLMDMTDocument" that is no "Requirement
  // Specification", else 0; 0.
  static HRESULT IsDocument(TOVIPLMComponent* component, unsigned char& isDocument);
  // isSimulation 1 for a child of the desk's model category (kind "ModelChild") or an
  // object of a simulation type; kind is written only for the model-category child. The
  // result is the last type test's.
  static HRESULT IsSimulation(TOVIPLMComponent* component, unsigned char& isSimulation, TOVUnicodeString& kind);
  // isValidation 1, with the kind of the last validation type it has ("Context",
  // "Concern", "Validation", "Review", "Check", "Participants", "Validated"), or "Model"
  // for a child of the desk's model category. The result is the last type test's.
  static HRESULT IsValidation(TOVIPLMComponent* component, unsigned char& isValidation, TOVUnicodeString& kind);
  // Each allowance 1 when the status may be set, 0 when a kind rule forbids it (always
  // complete). The result is that of reaching the reference behind the component's first
  // occurrence: negative when that failed, which forbids nothing.
  static HRESULT IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed, short& reuseAllowed,
                                         short& excludeAllowed);
  // IsAuthorizedToSetStatus for every entry of the list, in one call that asks the
  // platform once for what the components share (a reference's occurrences), so that the
  // whole list costs about one component's work each: entry i - 1 of each array, which
  // must hold components.Size() values, gets what IsAuthorizedToSetStatus gives entry i
  // (a null entry: all three 1, result 0). 0x80070057 when an array is null, else 0.
  static HRESULT IsAuthorizedToSetStatusOfEach(TOVListPtrTOVIPLMComponent& components, short* duplicateAllowed,
                                               short* reuseAllowed, short* excludeAllowed, HRESULT* results);
  // 0: stored, and carried to the related components (Duplicate also down the
  // structure). 1 (kStatusHeldBack): a father is not duplicated; the message gains each
  // blocking father's alias and ", "; nothing stored. 0x80004001 (kStatusRefused): the
  // rules refuse it; the message is replaced by the catalog's text (kept for a component
  // without an alias); nothing stored. Any other failure is a lookup's or the store's.
  static HRESULT SetDuplicationStatus(TOVIPLMComponent* component, short status, TOVUnicodeString& message);
  // Stores the status and carries it to the related components, without the rules.
  // 0x80004005 without a desk session; a success without a current operation (nothing
  // stored); else the running result of the steps. What is stored stays stored when a
  // later step fails.
  static HRESULT SetDuplicationStatusOnComponent(TOVIPLMComponent* component, short status);
  // SetDuplicationStatus with `status` on every row the operation lists for `selector`
  // whose "isStandard" is not 0. 0x80004005 without a desk session; else the running
  // result: the operation request, the listing, each read and each row's change in turn.
  static HRESULT SetDuplicateStatusAfterStdOption(short selector, short status);
  // SetDuplicationStatus with 2 on the standard rows of selector 1 when the operation's
  // "reuseStandard" is on, and on its validation and DEC rows always. Results as above;
  // with "SORVEL_Verbose" at load, a trace line and a second listing (selector 10) whose
  // result is the result.
  static HRESULT SetReuseStatusAfterSimulate();

 private:
  static HRESULT _IsRepresentation(TOVIPLMComponent* component, unsigned char& isRepresentation);
  static HRESULT GetRepNature(TOVIPLMComponent* component, int& nature);
  static HRESULT _IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status, TOVString& refusalKey);
  static HRESULT _IsStatusModificationAllowed(TOVIPLMComponent* component, short status,
                                              unsigned char isRepresentation, TOVUnicodeString& message);
  static HRESULT _CheckFatherSorvelStatus(TOVIPLMComponent* component, TOVUnicodeString& message);
  static HRESULT PropagateDuplicationStatus(TOVIPLMComponent* component, short status);
  static HRESULT GetFatherPLMComp(TOVIPLMComponent* component, TOVIPLMComponent*& father);
  static HRESULT GetNavOccsFromPLMComp(TOVIPLMComponent* component, TOVListPtrTOVIPLMNavOccurrence& occurrences);
  // For tests: non-zero re-runs every status step that the status calls skip as a dry run
  // which must change nothing (docs/library.md); zero runs them as built. From the next
  // top-level status call on; gives the setting it replaces.
  static int _CheckSkippedStatusSteps(int on);

  SorvelPropagationServices() = delete;
  friend class SorvelPropagationServicesTestPeer;
};
