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
  // The reference behind an instance, representation instance or occurrence, or the
  // object itself when it is one: 0, or 0x80004005 when there is none.
  static HRESULT GetReference(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference);
  // The instance behind an occurrence (none for a root occurrence), or the object itself
  // when it is an instance or representation instance: 0; 1 for a reference.
  static HRESULT GetInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance);
  // Both: GetReference's failure, else GetInstance's result.
  static HRESULT GetReferenceInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference,
                                      TOVIPLMComponent_var& instance);
  // Resets the outputs, then: for an instance its father reference; for an occurrence
  // its father occurrence with that occurrence's reference and instance. 0x80004005 for
  // an object that is both a reference and a representation reference.
  static HRESULT GetFather(TOVBaseUnknown_var& object, TOVIPLMComponent_var& fatherReference,
                           TOVIPLMComponent_var& fatherInstance, TOVBaseUnknown_var& fatherOccurrence);
  // Appends the instances of the object's reference (of a reference that nothing
  // instantiates: the instance of each of its occurrences, or the root occurrence
  // itself). The result is the last lookup's.
  static HRESULT GetInstancesOfReference(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& instances);
  // Appends the occurrences of the object's reference at or below each window root, in
  // pre-order: the reference lookup's failure, else the last listing's result.
  static HRESULT GetOccurencesOfReference(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMNavOccurrence& occurrences);
  // Appends the direct children, three parallel entries each: the child's reference
  // (never null), its instance or null, and the child itself. 0.
  static HRESULT GetChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                             TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children);
  // Appends every descendant in the navigation tree, with its father reference; folders
  // are left out but walked, what is no product-structure object is skipped with its
  // descendants; below a simulation category the desk learns its model-category
  // children. The result is the last lookup's.
  static HRESULT GetAllChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                                TOVListPtrTOVIPLMComponent& instances, TOVListPtrTOVIPLMComponent& fatherReferences,
                                TOVListValTOVBaseUnknown_var& children);
  // Appends the copy roots: the window roots, folder roots left out and a working area
  // replaced by its selected objects. 0x80004005 when the navigator window has no root;
  // else the last folder test's or node listing's result.
  static HRESULT GetSorvelRoots(TOVListValTOVBaseUnknown_var& roots);
  // The copy roots' references as components.
  static HRESULT GetCompSorvelRoots(TOVListPtrTOVIPLMComponent& roots);
  // Registers the PPR-category children, expands the copy roots in the navigator and
  // appends every reference, instance and father reference below them (the last two
  // null for a copy root). Lists what the current navigator window shows: after
  // StartPLMDesk, bring the structure's window back to the front first.
  static HRESULT RetrieveWholeStructure(TOVListPtrTOVIPLMComponent& references, TOVListPtrTOVIPLMComponent& instances,
                                        TOVListPtrTOVIPLMComponent& fatherReferences);
  // Ends any desk session, starts one on the components, expands the "Results" node,
  // opens the desk root in a folder-explore window of its own (which becomes current),
  // and switches the unsupported commands off; the result is that switch's, or the
  // failure that stopped the start.
  static HRESULT StartPLMDesk(TOVListPtrTOVIPLMComponent& components, unsigned char startFlag);
  // isFolder 1 for a folder root, folder reference or folder instance; isFolderRoot 1
  // for a folder root, written only then. The result is the last type test's.
  static HRESULT IsFolder(TOVIPLMComponent* component, unsigned char& isFolder, unsigned char& isFolderRoot);
  // 0 when the component is the working area, 1 (S_FALSE) when not.
  static HRESULT IsWorkingArea(TOVIPLMComponent* component);
  // Expands every "Results" child of the current navigator window's root. 0.
  static HRESULT ExpandResultFolder();
  // Appends every occurrence at and below the window roots, and below each the
  // representation instances (to `repInstances`, and to the items unless
  // once-instanciable) and their representation references. 0.
  static HRESULT GetItemsToShade(TOVListPtrTOVBaseUnknown& itemsToShade, TOVListPtrTOVBaseUnknown& repInstances);

 private:
  SorvelBrowseServices() = delete;
  friend class SorvelBrowseServicesTestPeer;
};
