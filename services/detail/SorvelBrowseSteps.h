// The second halves of three browsing operations, for the status steps' per-call
// caches. Each public operation first resolves the object it is given (its reference,
// or the navigation view whose children it lists) and then lists from what it resolved;
// the listing depends only on that resolved object, so a caller that keeps one call's
// answers can list once per reference instead of once per object. The public
// operations are these halves after their own resolution, so both give the same
// answers call for call. Internal to the library: not installed, not exported.
#pragma once

#include <utility>
#include <vector>

#include "TOVComponentModel.h"
#include "TOVNavigation.h"

namespace sorvel::browse {

// The five navigation views of one object, each null where the object does not answer
// that interface. Queried in this order: instance, reference, occurrence,
// representation instance, representation reference. A caller that needs several
// lookups on one object queries them once and passes them to each.
struct NavigationViews {
  NavigationViews() = default;
  explicit NavigationViews(TOVBaseUnknown* object)
      : instance(object), reference(object), occurrence(object), repInstance(object), repReference(object) {}

  TOVIPLMNavInstance_var instance;
  TOVIPLMNavReference_var reference;
  TOVIPLMNavOccurrence_var occurrence;
  TOVIPLMNavRepInstance_var repInstance;
  TOVIPLMNavRepReference_var repReference;
};

// GetInstancesOfReference after its reference lookup: the instances of `reference`
// appended as components. `result` is the lookup's result, which the listing may replace.
HRESULT InstancesOfResolvedReference(TOVIPLMComponent_var& reference, TOVListPtrTOVIPLMComponent& instances,
                                     HRESULT result);

// GetOccurencesOfReference after its reference lookup: the occurrences of `reference`
// at or below each window root, each carrying one reference. `result` as above.
HRESULT OccurrencesUnderWindowRoots(TOVIPLMComponent_var& reference, TOVListPtrTOVIPLMNavOccurrence& occurrences,
                                    HRESULT result);

// The window roots that OccurrencesUnderWindowRoots lists under, each as its base view
// with that query's result (null where it gave none), in the roots' order; null roots are
// left out. Within one status call the roots do not change, so they are collected once.
using WindowRootBases = std::vector<std::pair<HRESULT, TOVBaseUnknown_var>>;
void CollectWindowRootBases(WindowRootBases& bases);
// OccurrencesUnderWindowRoots after the roots were collected.
HRESULT OccurrencesUnderRoots(const WindowRootBases& bases, TOVIPLMComponent_var& reference,
                              TOVListPtrTOVIPLMNavOccurrence& occurrences, HRESULT result);
// The same, handing each root's listing to `take`, which takes over the reference of every
// non-null entry and sets its slot to null once it holds it (the listing is then emptied;
// should `take` throw, out of memory, the listing releases exactly what was not taken).
template <class Take>
HRESULT OccurrencesUnderRootsEach(const WindowRootBases& bases, TOVIPLMComponent_var& reference, HRESULT result,
                                  Take&& take) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  // The reference's view, queried where a root first needs it: the same answer for each.
  bool queried = false;
  TOVIPLMNavReference_var navReference;
  for (const auto& [queryResult, base] : bases) {
    result = queryResult;
    if (!base) continue;
    if (!queried) {
      navReference = reference;
      queried = true;
    }
    if (!navReference) continue;
    TOVOwnedList<TOVIPLMNavOccurrence> listed;
    result = navReference->ListOccurrences(base, listed);
    if (SUCCEEDED(result)) take(listed.get());
  }
  return result;
}

// What GetChildren lists from: the reference an instance instantiates (or the object's
// own reference view), else the object's occurrence view; both null when neither. The
// answer is the instance's reference lookup when it failed, else S_OK.
HRESULT ChildrenSource(TOVBaseUnknown_var& object, TOVIPLMNavReference_var& reference,
                    TOVIPLMNavOccurrence_var& occurrence);

// GetReference and GetInstance, with the result of the navigation lookup they made
// (left as it was when they made none): a lookup that failed leaves the answer empty,
// as a missing one does, and the caller may tell them apart.
HRESULT ReferenceOf(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference, HRESULT& lookup);
HRESULT InstanceOf(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance, HRESULT& lookup);
// The same after the object's views were queried: every other call as they make it.
// These four hold no unlocker of their own: the caller holds one.
// For an instance, `instantiated` (when given) receives the reference view that the
// instance's reference lookup gave, as ChildrenSourceOf gives it for the same object.
HRESULT ReferenceOfViews(const NavigationViews& views, TOVIPLMComponent_var& reference, HRESULT& lookup,
                         TOVIPLMNavReference_var* instantiated = nullptr);
HRESULT InstanceOfViews(const NavigationViews& views, TOVIPLMComponent_var& instance, HRESULT& lookup);

// GetFather after its input's views were queried (the outputs already reset).
HRESULT FatherOfViews(const NavigationViews& views, TOVIPLMComponent_var& fatherReference,
                      TOVIPLMComponent_var& fatherInstance, TOVBaseUnknown_var& fatherOccurrence);

// ChildrenSource after the object's instance and reference views were queried into
// `navInstance` and `reference`: an instance lists from the reference it instantiates.
HRESULT ChildrenSourceOf(const TOVIPLMNavInstance_var& navInstance, TOVIPLMNavReference_var& reference);

// GetChildren after ChildrenSource: the children listed from `reference` when it is
// not null, else from `occurrence` when it is not null. The answer is the first failure
// of a listing or of a child's lookup, which the listing goes on after; else S_OK.
HRESULT ListChildrenOf(TOVIPLMNavReference* reference, TOVIPLMNavOccurrence* occurrence,
                    TOVListPtrTOVIPLMComponent& references, TOVListPtrTOVIPLMComponent& instances,
                    TOVListValTOVBaseUnknown_var& children);

}  // namespace sorvel::browse
