// The test peer of SorvelPropagationServices: forwards to its private operations so that
// suites can call them directly.
#pragma once

#include "SorvelPropagationServices.h"

class SorvelPropagationServicesTestPeer {
 public:
  static HRESULT _IsRepresentation(TOVIPLMComponent* component, unsigned char& isRepresentation) {
    return SorvelPropagationServices::_IsRepresentation(component, isRepresentation);
  }
  static HRESULT GetRepNature(TOVIPLMComponent* component, int& nature) {
    return SorvelPropagationServices::GetRepNature(component, nature);
  }
  static HRESULT _IsAuthorizedToSetStatus(TOVIPLMComponent* component, short status, TOVString& refusalKey) {
    return SorvelPropagationServices::_IsAuthorizedToSetStatus(component, status, refusalKey);
  }
  static HRESULT _IsStatusModificationAllowed(TOVIPLMComponent* component, short status,
                                              unsigned char isRepresentation, TOVUnicodeString& message) {
    return SorvelPropagationServices::_IsStatusModificationAllowed(component, status, isRepresentation, message);
  }
  static HRESULT _CheckFatherSorvelStatus(TOVIPLMComponent* component, TOVUnicodeString& message) {
    return SorvelPropagationServices::_CheckFatherSorvelStatus(component, message);
  }
  static HRESULT PropagateDuplicationStatus(TOVIPLMComponent* component, short status) {
    return SorvelPropagationServices::PropagateDuplicationStatus(component, status);
  }
  static HRESULT GetFatherPLMComp(TOVIPLMComponent* component, TOVIPLMComponent*& father) {
    return SorvelPropagationServices::GetFatherPLMComp(component, father);
  }
  static int CheckSkippedStatusSteps(int on) { return SorvelPropagationServices::_CheckSkippedStatusSteps(on); }
  static HRESULT GetNavOccsFromPLMComp(TOVIPLMComponent* component, TOVListPtrTOVIPLMNavOccurrence& occurrences) {
    return SorvelPropagationServices::GetNavOccsFromPLMComp(component, occurrences);
  }
};

// The status calls' checking mode (docs/library.md) on or off for the guard's lifetime,
// then as it was. It is on in the sanitizer build; the differential tests turn it on in
// every build. Suites whose faults fail one numbered call turn it off: the mode rests on
// faults that hold for an operation and an object, and its dry runs' own platform calls
// would move the numbers.
class ShortcutChecks {
 public:
  explicit ShortcutChecks(bool on) : before_(SorvelPropagationServicesTestPeer::CheckSkippedStatusSteps(on ? 1 : 0)) {}
  ~ShortcutChecks() { SorvelPropagationServicesTestPeer::CheckSkippedStatusSteps(before_); }
  ShortcutChecks(const ShortcutChecks&) = delete;
  ShortcutChecks& operator=(const ShortcutChecks&) = delete;

 private:
  int before_;
};
