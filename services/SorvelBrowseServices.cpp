#include "SorvelBrowseServices.h"

#include "SorvelLists.h"
#include "SorvelQuery.h"
#include "SorvelResult.h"
#include "TOVNavigation.h"

namespace {

// The five navigation views of one object, each null where the object does not
// answer that interface. Queried in this order: instance, reference, occurrence,
// representation instance, representation reference.
struct NavigationViews {
  explicit NavigationViews(TOVBaseUnknown* object)
      : instance(object), reference(object), occurrence(object), repInstance(object), repReference(object) {}

  TOVIPLMNavInstance_var instance;
  TOVIPLMNavReference_var reference;
  TOVIPLMNavOccurrence_var occurrence;
  TOVIPLMNavRepInstance_var repInstance;
  TOVIPLMNavRepReference_var repReference;
};

}  // namespace

// ---- Reference and instance resolution ----------------------------------------------

HRESULT SorvelBrowseServices::GetReference(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  NavigationViews nav(object);

  if (nav.instance) {
    TOVIPLMNavReference_var found;
    nav.instance->GetReferenceOfInstance(found.Out());
    if (found) nav.reference = found.get();
  } else if (nav.repInstance) {
    TOVIPLMNavRepReference_var found;
    nav.repInstance->GetReferenceOfInstance(found.Out());
    if (found) nav.repReference = found.get();
  } else if (nav.occurrence) {
    TOVIPLMNavReference_var found;
    nav.occurrence->GetReferenceOfOccurrence(found.Out());
    if (found) nav.reference = found.get();
  }

  if (nav.reference) {
    reference = nav.reference;
    return S_OK;
  }
  if (nav.repReference) {
    reference = nav.repReference;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT SorvelBrowseServices::GetInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  NavigationViews nav(object);

  HRESULT result = S_OK;
  if (nav.occurrence) {
    TOVIPLMNavInstance_var found;
    nav.occurrence->GetInstanceOfOccurrence(found.Out());
    if (found) nav.instance = found.get();
  } else if (nav.reference || nav.repReference) {
    result = S_FALSE;
  }

  // A representation instance prevails for an object that answers both.
  if (nav.instance) instance = nav.instance;
  if (nav.repInstance) instance = nav.repInstance;
  return result;
}

HRESULT SorvelBrowseServices::GetReferenceInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference,
                                                   TOVIPLMComponent_var& instance) {
  if (!object) return E_FAIL;
  SORVEL_RETURN_IF_FAILED(GetReference(object, reference));
  return GetInstance(object, instance);
}

HRESULT SorvelBrowseServices::GetFather(TOVBaseUnknown_var& object, TOVIPLMComponent_var& fatherReference,
                                        TOVIPLMComponent_var& fatherInstance, TOVBaseUnknown_var& fatherOccurrence) {
  if (!object) return E_FAIL;
  // The caller may pass one handle as input and as father-occurrence output: keep the
  // input before the outputs are reset.
  TOVBaseUnknown_var input = object;
  fatherReference = nullptr;
  fatherInstance = nullptr;
  fatherOccurrence = nullptr;

  TOVPLMExtendedNavigationUnlocker unlocker(0);
  NavigationViews nav(input);
  if (nav.reference && nav.repReference) return E_FAIL;

  HRESULT result = S_OK;
  if (nav.instance) {
    TOVIPLMNavReference_var father;
    nav.instance->GetFatherReference(father.Out());
    if (father) fatherReference = father;
  } else if (nav.repInstance) {
    TOVIPLMNavReference_var father;
    nav.repInstance->GetFatherReference(father.Out());
    if (father) fatherReference = father;
  } else if (nav.occurrence) {
    TOVIPLMNavOccurrence_var father;
    nav.occurrence->GetFatherOccurrence(father.Out());
    if (father) {
      fatherOccurrence = father;
      if (fatherOccurrence) result = GetReferenceInstance(fatherOccurrence, fatherReference, fatherInstance);
    }
  }
  return result;
}

// ---- Instances and occurrences of a reference ----------------------------------------

namespace {

// Appends `entry` seen as a component, taking over the query's reference; the query's
// result is the caller's new status.
HRESULT AppendAsComponent(TOVBaseUnknown* entry, TOVListPtrTOVIPLMComponent& out) {
  TOVIPLMComponent* component = nullptr;
  const HRESULT result = sorvel::QueryRaw(entry, component);
  if (SUCCEEDED(result) && component) out.Append(component);
  else if (component) component->Release();
  return result;
}

template <class T>
HRESULT AppendEntriesAsComponents(TOVListPtr<T>& entries, TOVListPtrTOVIPLMComponent& out, HRESULT result) {
  for (int i = 1; i <= entries.Size(); ++i)
    if (entries[i]) result = AppendAsComponent(entries[i], out);
  return result;
}

}  // namespace

HRESULT SorvelBrowseServices::GetInstancesOfReference(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& instances) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMComponent_var reference;
  HRESULT result = GetReference(object, reference);
  if (!reference) return result;

  TOVIPLMNavReference_var navReference = reference;
  TOVIPLMNavRepReference_var navRepReference = reference;
  if (navReference) {
    sorvel::OwnedList<TOVIPLMNavInstance> listed;
    navReference->ListInstances(listed);
    if (listed.Size() > 0) return AppendEntriesAsComponents(listed.get(), instances, result);

    // Nothing instantiates it here: each occurrence stands for its instance, or for
    // itself when it has none (a root occurrence).
    sorvel::OwnedList<TOVIPLMNavOccurrence> occurrences;
    navReference->ListOccurrences(nullptr, occurrences);
    for (int i = 1; i <= occurrences.Size(); ++i) {
      TOVIPLMNavOccurrence* occurrence = occurrences[i];
      if (!occurrence) continue;
      TOVIPLMNavInstance_var instance;
      occurrence->GetInstanceOfOccurrence(instance.Out());
      TOVBaseUnknown* source = instance ? static_cast<TOVBaseUnknown*>(instance.get()) : occurrence;
      result = AppendAsComponent(source, instances);
    }
  } else if (navRepReference) {
    sorvel::OwnedList<TOVIPLMNavRepInstance> listed;
    navRepReference->ListRepInstances(listed);
    result = AppendEntriesAsComponents(listed.get(), instances, result);
  }
  return result;
}

// ---- Children ---------------------------------------------------------------------------

namespace {

// Appends one child to the parallel lists: its reference (never null), its instance or
// null, and the child's own handle. A child without a reference is left out.
void DescribeChild(TOVBaseUnknown_var child, TOVListPtrTOVIPLMComponent& references,
                   TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children) {
  if (!child) return;
  TOVIPLMComponent_var reference, instance;
  if (SUCCEEDED(SorvelBrowseServices::GetReference(child, reference))) SorvelBrowseServices::GetInstance(child, instance);
  if (!reference) return;
  reference->AddRef();
  references.Append(reference);
  if (instance) instance->AddRef();
  instances.Append(instance);
  children.Append(child);
}

template <class T>
void DescribeChildren(TOVListPtr<T>& listed, TOVListPtrTOVIPLMComponent& references,
                      TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children) {
  for (int i = 1; i <= listed.Size(); ++i) DescribeChild(TOVBaseUnknown_var(listed[i]), references, instances, children);
}

}  // namespace

HRESULT SorvelBrowseServices::GetChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                                          TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMNavInstance_var navInstance = object;
  TOVIPLMNavReference_var navReference = object;
  TOVIPLMNavOccurrence_var navOccurrence = object;

  // An instance lists the children of its reference.
  if (navInstance) {
    TOVIPLMNavReference_var instantiated;
    navInstance->GetReferenceOfInstance(instantiated.Out());
    if (instantiated) navReference = instantiated.get();
  }

  if (navReference) {
    for (const int kind : {3, 2, 0, 1}) {
      sorvel::OwnedList<TOVIPLMNavEntity> entities;
      navReference->ListChildEntities(entities, 1, kind);
      DescribeChildren(entities.get(), references, instances, children);
    }
    // Then the child occurrences of the reference's first occurrence only.
    sorvel::OwnedList<TOVIPLMNavOccurrence> occurrences;
    navReference->ListOccurrences(nullptr, occurrences);
    if (occurrences.Size() >= 1 && occurrences[1]) {
      sorvel::OwnedList<TOVIPLMNavOccurrence> childOccurrences;
      occurrences[1]->ListChildOccurrences(childOccurrences);
      DescribeChildren(childOccurrences.get(), references, instances, children);
    }
  } else if (navOccurrence) {
    sorvel::OwnedList<TOVIPLMNavOccurrence> childOccurrences;
    navOccurrence->ListChildOccurrences(childOccurrences);
    DescribeChildren(childOccurrences.get(), references, instances, children);
  }
  return S_OK;
}
