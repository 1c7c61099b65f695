// SorvelBrowseServices: structure browsing for the copy. From any object to its
// reference, instance and father; the instances and occurrences of a reference; the
// children; the copy roots and the whole structure below them; the desk start; the
// items to shade; the folder and working-area tests.
//
// Conventions: a null object handle gives 0x80004005 before any output is touched;
// output lists are appended to, never cleared; every non-null pointer appended to a
// pointer list carries one reference that the caller releases.
// Static functions only; no object of this class is ever made.
#pragma once

#include "SorvelExport.h"
#include "TOVComponentModel.h"
#include "TOVNavigation.h"

class SORVEL_API SorvelBrowseServices {
 public:
  static HRESULT GetReference(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference);
  static HRESULT GetInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance);
  static HRESULT GetReferenceInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference,
                                      TOVIPLMComponent_var& instance);
  static HRESULT GetFather(TOVBaseUnknown_var& object, TOVIPLMComponent_var& fatherReference,
                           TOVIPLMComponent_var& fatherInstance, TOVBaseUnknown_var& fatherOccurrence);
  static HRESULT GetInstancesOfReference(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& instances);
  static HRESULT GetOccurencesOfReference(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMNavOccurrence& occurrences);
  static HRESULT GetChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                             TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children);
  static HRESULT GetAllChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                                TOVListPtrTOVIPLMComponent& instances, TOVListPtrTOVIPLMComponent& fatherReferences,
                                TOVListValTOVBaseUnknown_var& children);
  static HRESULT GetSorvelRoots(TOVListValTOVBaseUnknown_var& roots);
  static HRESULT GetCompSorvelRoots(TOVListPtrTOVIPLMComponent& roots);
  static HRESULT RetrieveWholeStructure(TOVListPtrTOVIPLMComponent& references, TOVListPtrTOVIPLMComponent& instances,
                                        TOVListPtrTOVIPLMComponent& fatherReferences);
  static HRESULT StartPLMDesk(TOVListPtrTOVIPLMComponent& components, unsigned char startFlag);
  static HRESULT IsFolder(TOVIPLMComponent* component, unsigned char& isFolder, unsigned char& isFolderRoot);
  // 0 when the component is the working area, 1 (S_FALSE) when not.
  static HRESULT IsWorkingArea(TOVIPLMComponent* component);
  static HRESULT ExpandResultFolder();
  static HRESULT GetItemsToShade(TOVListPtrTOVBaseUnknown& itemsToShade, TOVListPtrTOVBaseUnknown& repInstances);

 private:
  SorvelBrowseServices() = delete;
  friend class SorvelBrowseServicesTestPeer;
};
