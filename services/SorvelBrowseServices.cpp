#include "SorvelBrowseServices.h"

#include "SorvelLists.h"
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
