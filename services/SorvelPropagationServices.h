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
  static HRESULT IsDocument(TOVIPLMComponent* component, unsigned char& isDocument);
  static HRESULT IsSimulation(TOVIPLMComponent* component, unsigned char& isSimulation, TOVUnicodeString& kind);
  static HRESULT IsValidation(TOVIPLMComponent* component, unsigned char& isValidation, TOVUnicodeString& kind);
  static HRESULT IsAuthorizedToSetStatus(TOVIPLMComponent* component, short& duplicateAllowed, short& reuseAllowed,
                                         short& excludeAllowed);
  static HRESULT SetDuplicationStatus(TOVIPLMComponent* component, short status, TOVUnicodeString& message);
  static HRESULT SetDuplicationStatusOnComponent(TOVIPLMComponent* component, short status);
  static HRESULT SetDuplicateStatusAfterStdOption(short selector, short status);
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

  SorvelPropagationServices() = delete;
  friend class SorvelPropagationServicesTestPeer;
};
