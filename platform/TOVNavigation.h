// Product-structure navigation: references, instances, representations, occurrences,
// and the extended-navigation unlocker. Every out pointer carries one reference;
// every list operation appends, one reference per non-null entry.
#pragma once

#include "TOVComponentModel.h"

class TOVIPLMNavReference;
class TOVIPLMNavRepReference;
class TOVIPLMNavInstance;
class TOVIPLMNavRepInstance;
class TOVIPLMNavOccurrence;

// Any navigable entity of the structure (reference, instance, representation).
class TOV_PLATFORM_API TOVIPLMNavEntity : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavEntity)
};

typedef TOVListPtr<TOVIPLMNavEntity> TOVListPtrTOVIPLMNavEntity;
typedef TOVListPtr<TOVIPLMNavInstance> TOVListPtrTOVIPLMNavInstance;
typedef TOVListPtr<TOVIPLMNavRepInstance> TOVListPtrTOVIPLMNavRepInstance;
typedef TOVListPtr<TOVIPLMNavOccurrence> TOVListPtrTOVIPLMNavOccurrence;

class TOV_PLATFORM_API TOVIPLMNavReference : public virtual TOVIPLMNavEntity {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavReference)
  virtual HRESULT ListInstances(TOVListPtrTOVIPLMNavInstance& instances) = 0;
  // The occurrences of this reference under `root` (an occurrence or a reference), or
  // all of them when `root` is null.
  virtual HRESULT ListOccurrences(TOVBaseUnknown* root, TOVListPtrTOVIPLMNavOccurrence& occurrences) = 0;
  // The child entities of one kind code.
  virtual HRESULT ListChildEntities(TOVListPtrTOVIPLMNavEntity& entities, const int& depth, const int& kind) = 0;
};

class TOV_PLATFORM_API TOVIPLMNavRepReference : public virtual TOVIPLMNavEntity {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavRepReference)
  virtual HRESULT ListRepInstances(TOVListPtrTOVIPLMNavRepInstance& instances) = 0;
};

class TOV_PLATFORM_API TOVIPLMNavInstance : public virtual TOVIPLMNavEntity {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavInstance)
  virtual HRESULT GetReferenceOfInstance(TOVIPLMNavReference*& reference) = 0;
  // The reference that aggregates the instance.
  virtual HRESULT GetFatherReference(TOVIPLMNavReference*& father) = 0;
};

class TOV_PLATFORM_API TOVIPLMNavRepInstance : public virtual TOVIPLMNavEntity {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavRepInstance)
  virtual HRESULT GetReferenceOfInstance(TOVIPLMNavRepReference*& reference) = 0;
  virtual HRESULT GetFatherReference(TOVIPLMNavReference*& father) = 0;
};

class TOV_PLATFORM_API TOVIPLMNavOccurrence : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMNavOccurrence)
  virtual HRESULT GetReferenceOfOccurrence(TOVIPLMNavReference*& reference) = 0;
  // The occurrence's instance; for a root occurrence nothing, with exactly S_FALSE.
  virtual HRESULT GetInstanceOfOccurrence(TOVIPLMNavInstance*& instance) = 0;
  // The father occurrence; nothing, with S_FALSE, for a root occurrence.
  virtual HRESULT GetFatherOccurrence(TOVIPLMNavOccurrence*& father) = 0;
  virtual HRESULT ListChildOccurrences(TOVListPtrTOVIPLMNavOccurrence& children) = 0;
};

typedef TOVHandle<TOVIPLMNavEntity> TOVIPLMNavEntity_var;
typedef TOVHandle<TOVIPLMNavReference> TOVIPLMNavReference_var;
typedef TOVHandle<TOVIPLMNavRepReference> TOVIPLMNavRepReference_var;
typedef TOVHandle<TOVIPLMNavInstance> TOVIPLMNavInstance_var;
typedef TOVHandle<TOVIPLMNavRepInstance> TOVIPLMNavRepInstance_var;
typedef TOVHandle<TOVIPLMNavOccurrence> TOVIPLMNavOccurrence_var;

// Unlocks the platform's extended navigation while it lives.
class TOV_PLATFORM_API TOVPLMExtendedNavigationUnlocker {
 public:
  explicit TOVPLMExtendedNavigationUnlocker(int mode);
  ~TOVPLMExtendedNavigationUnlocker();
  TOVPLMExtendedNavigationUnlocker(const TOVPLMExtendedNavigationUnlocker&) = delete;
  TOVPLMExtendedNavigationUnlocker& operator=(const TOVPLMExtendedNavigationUnlocker&) = delete;

 private:
  int mode_;
  void* world_;
};
