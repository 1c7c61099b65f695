// The copy desk session and its current copy operation.
//
// The desk session is one per process: it holds the components being copied, the desk
// root, and the components recorded as children of the model and PPR categories. Its
// current operation is the only store of the copy's decisions: named short attributes
// per component ("duplicationStatus", "isStandard") and on the operation itself
// ("reuseStandard"), and the listing of the operation's components.
//
// Ownership: Get gives the session without a reference (it is not a counted object);
// the root, the operation and every listed entry carry one reference for the receiver.
// GetComponentForStatus alone answers with a borrowed pointer.
#pragma once

#include "TOVComponentModel.h"

// The current copy operation.
class TOV_PLATFORM_API TOVIPLMOperation : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMOperation)
  // Reads the attribute `name` of `component` into `value`; when nothing is stored,
  // `value` keeps the caller's preset.
  virtual HRESULT GetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short& value) = 0;
  // Reads the operation's own attribute `name`; `value` keeps its preset when unset.
  virtual HRESULT GetOperationAttribute(const TOVString& name, short& value) = 0;
  // Stores the attribute `name` of `component`.
  virtual HRESULT SetComponentAttribute(TOVIPLMComponent* component, const TOVString& name, short value) = 0;
  // Appends two parallel lists of the operation's components for `selector`: entry i
  // of both describes one row; either entry of a row may be null; each non-null entry
  // carries one reference.
  virtual HRESULT ListOperationComponents(TOVListPtrTOVIPLMComponent& first, TOVListPtrTOVIPLMComponent& second,
                                          short selector) = 0;
  // The component on which the status of a listed row is set, borrowed (no reference
  // added), or null when the row sets nothing.
  virtual TOVIPLMComponent* GetComponentForStatus(TOVIPLMComponent* listed) = 0;
};
typedef TOVHandle<TOVIPLMOperation> TOVIPLMOperation_var;

// The copy desk session.
class TOV_PLATFORM_API TOVPLMDeskSession {
 public:
  // With 0: the current session, or null. With 1: the current session, created (with
  // a current operation) when there is none.
  static TOVPLMDeskSession* Get(int create);
  // Ends the current session, if any, with its operation and its records.
  static HRESULT Destroy();

  // The session takes the components to copy.
  virtual HRESULT AttachData(TOVListPtrTOVIPLMComponent& components) = 0;
  // The desk root, carrying one reference.
  virtual HRESULT GetPLMDeskRoot(TOVIPLMComponent*& root) = 0;
  // The current operation, carrying one reference, or null.
  virtual HRESULT GetCurrentPLMOperation(TOVIPLMOperation*& operation) = 0;
  // Record a component as a child of the model or of the PPR category.
  virtual HRESULT SetModelCategoryChild(TOVIPLMComponent* component) = 0;
  virtual HRESULT SetPPRCategoryChild(TOVIPLMComponent* component) = 0;
  // Set `isChild` to 1 when the component is recorded; otherwise it keeps its preset.
  virtual HRESULT IsModelCategoryChild(TOVIPLMComponent* component, unsigned char& isChild) = 0;
  virtual HRESULT IsPPRCategoryChild(TOVIPLMComponent* component, unsigned char& isChild) = 0;

  TOVPLMDeskSession(const TOVPLMDeskSession&) = delete;
  TOVPLMDeskSession& operator=(const TOVPLMDeskSession&) = delete;

 protected:
  TOVPLMDeskSession() = default;
  virtual ~TOVPLMDeskSession() = default;
};
