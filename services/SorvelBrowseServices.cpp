#include "SorvelBrowseServices.h"

#include "detail/SorvelBrowseSteps.h"
#include "detail/SorvelKnowledgeTypes.h"

#include "SorvelBaseServices.h"
#include "SorvelConstants.h"
#include "SorvelPerfEvent.h"
#include "SorvelLists.h"
#include "SorvelQuery.h"
#include "SorvelResult.h"
#include "SorvelSettings.h"
#include "TOVApplicationFrame.h"
#include "TOVDeskSession.h"
#include "TOVNavigation.h"
#include "TOVNavigator.h"
#include "TOVNavigatorServices.h"
#include "TOVTypeServices.h"

// ---- Reference and instance resolution ----------------------------------------------

using sorvel::browse::NavigationViews;
using sorvel::types::KnowledgeType;

namespace {

// Keeps the first failure that a listing went on after.
void KeepFirstFailure(HRESULT& kept, HRESULT result) {
  if (FAILED(result) && SUCCEEDED(kept)) kept = result;
}

}  // namespace

HRESULT SorvelBrowseServices::GetReference(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference) {
  HRESULT lookup = S_OK;
  return sorvel::browse::ReferenceOf(object, reference, lookup);
}

HRESULT sorvel::browse::ReferenceOf(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference, HRESULT& lookup) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  return ReferenceOfViews(NavigationViews(object), reference, lookup);
}

HRESULT sorvel::browse::ReferenceOfViews(const NavigationViews& views, TOVIPLMComponent_var& reference,
                                         HRESULT& lookup, TOVIPLMNavReference_var* instantiated) {
  // The views the lookup may replace, copied (no query).
  TOVIPLMNavReference_var navReference = views.reference;
  TOVIPLMNavRepReference_var navRepReference = views.repReference;
  if (views.instance) {
    TOVIPLMNavReference_var found;
    lookup = views.instance->GetReferenceOfInstance(found.Out());
    if (found) navReference = found.get();
    if (instantiated) *instantiated = navReference;
  } else if (views.repInstance) {
    TOVIPLMNavRepReference_var found;
    lookup = views.repInstance->GetReferenceOfInstance(found.Out());
    if (found) navRepReference = found.get();
  } else if (views.occurrence) {
    TOVIPLMNavReference_var found;
    lookup = views.occurrence->GetReferenceOfOccurrence(found.Out());
    if (found) navReference = found.get();
  }

  if (navReference) {
    reference = navReference;
    return S_OK;
  }
  if (navRepReference) {
    reference = navRepReference;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT SorvelBrowseServices::GetInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance) {
  HRESULT lookup = S_OK;
  return sorvel::browse::InstanceOf(object, instance, lookup);
}

HRESULT sorvel::browse::InstanceOf(TOVBaseUnknown_var& object, TOVIPLMComponent_var& instance, HRESULT& lookup) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  return InstanceOfViews(NavigationViews(object), instance, lookup);
}

HRESULT sorvel::browse::InstanceOfViews(const NavigationViews& views, TOVIPLMComponent_var& instance,
                                        HRESULT& lookup) {
  TOVIPLMNavInstance_var navInstance = views.instance;  // may be replaced (copied, no query)
  HRESULT result = S_OK;
  if (views.occurrence) {
    TOVIPLMNavInstance_var found;
    lookup = views.occurrence->GetInstanceOfOccurrence(found.Out());
    if (found) navInstance = found.get();
  } else if (views.reference || views.repReference) {
    result = S_FALSE;
  }

  // A representation instance prevails for an object that answers both.
  if (navInstance) instance = navInstance;
  if (views.repInstance) instance = views.repInstance;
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
  return sorvel::browse::FatherOfViews(NavigationViews(input), fatherReference, fatherInstance, fatherOccurrence);
}

HRESULT sorvel::browse::FatherOfViews(const NavigationViews& nav, TOVIPLMComponent_var& fatherReference,
                                      TOVIPLMComponent_var& fatherInstance, TOVBaseUnknown_var& fatherOccurrence) {
  if (nav.reference && nav.repReference) return E_FAIL;

  // A lookup that fails leaves the father out, as a missing one does, and is the answer.
  HRESULT result = S_OK;
  if (nav.instance) {
    TOVIPLMNavReference_var father;
    KeepFirstFailure(result, nav.instance->GetFatherReference(father.Out()));
    if (father) fatherReference = father;
  } else if (nav.repInstance) {
    TOVIPLMNavReference_var father;
    KeepFirstFailure(result, nav.repInstance->GetFatherReference(father.Out()));
    if (father) fatherReference = father;
  } else if (nav.occurrence) {
    TOVIPLMNavOccurrence_var father;
    KeepFirstFailure(result, nav.occurrence->GetFatherOccurrence(father.Out()));
    if (father) {
      fatherOccurrence = father;
      if (fatherOccurrence)
        result = SorvelBrowseServices::GetReferenceInstance(fatherOccurrence, fatherReference, fatherInstance);
    }
  }
  return result;
}

// ---- Instances and occurrences of a reference ----------------------------------------

namespace {

// Appends `entry` seen as a component, taking over the query's reference; the query's
// result is the caller's new running result.
HRESULT AppendAsComponent(TOVBaseUnknown* entry, TOVListPtrTOVIPLMComponent& out) {
  TOVIPLMComponent_var component;
  const HRESULT result = sorvel::QueryRaw(entry, component.Out());
  if (SUCCEEDED(result) && component) sorvel::AppendHeld(out, component);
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
  const HRESULT result = GetReference(object, reference);
  if (!reference) return result;
  return sorvel::browse::InstancesOfResolvedReference(reference, instances, result);
}

HRESULT sorvel::browse::InstancesOfResolvedReference(TOVIPLMComponent_var& reference,
                                                     TOVListPtrTOVIPLMComponent& instances, HRESULT result) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMNavReference_var navReference = reference;
  TOVIPLMNavRepReference_var navRepReference = reference;
  // A listing or lookup that failed is gone on from as before, and its failure is the
  // answer: the first one.
  HRESULT failure = S_OK;
  if (navReference) {
    TOVOwnedList<TOVIPLMNavInstance> listed;
    KeepFirstFailure(failure, navReference->ListInstances(listed));
    if (listed.Size() > 0) {
      result = AppendEntriesAsComponents(listed.get(), instances, result);
      return FAILED(failure) ? failure : result;
    }

    // Nothing instantiates it here: each occurrence stands for its instance, or for
    // itself when it has none (a root occurrence).
    TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
    KeepFirstFailure(failure, navReference->ListOccurrences(nullptr, occurrences));
    for (int i = 1; i <= occurrences.Size(); ++i) {
      TOVIPLMNavOccurrence* occurrence = occurrences[i];
      if (!occurrence) continue;
      TOVIPLMNavInstance_var instance;
      KeepFirstFailure(failure, occurrence->GetInstanceOfOccurrence(instance.Out()));
      TOVBaseUnknown* source = instance ? static_cast<TOVBaseUnknown*>(instance.get()) : occurrence;
      result = AppendAsComponent(source, instances);
    }
  } else if (navRepReference) {
    TOVOwnedList<TOVIPLMNavRepInstance> listed;
    KeepFirstFailure(failure, navRepReference->ListRepInstances(listed));
    result = AppendEntriesAsComponents(listed.get(), instances, result);
  }
  return FAILED(failure) ? failure : result;
}

// ---- Children ---------------------------------------------------------------------------

namespace {

// Appends one child to the parallel lists: its reference (never null), its instance or
// null, and the child's own handle. A child without a reference is left out.
void DescribeChild(TOVBaseUnknown_var child, TOVListPtrTOVIPLMComponent& references,
                   TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children, HRESULT& failure) {
  if (!child) return;
  TOVIPLMComponent_var reference, instance;
  HRESULT lookup = S_OK;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  const sorvel::browse::NavigationViews views(child);
  if (SUCCEEDED(sorvel::browse::ReferenceOfViews(views, reference, lookup)))
    sorvel::browse::InstanceOfViews(views, instance, lookup);
  KeepFirstFailure(failure, lookup);
  if (!reference) return;
  sorvel::AppendHeld(references, reference);
  sorvel::AppendHeld(instances, instance);
  children.Append(child);
}

template <class T>
void DescribeChildren(TOVListPtr<T>& listed, TOVListPtrTOVIPLMComponent& references,
                      TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children,
                      HRESULT& failure) {
  for (int i = 1; i <= listed.Size(); ++i)
    DescribeChild(TOVBaseUnknown_var(listed[i]), references, instances, children, failure);
}

}  // namespace

HRESULT SorvelBrowseServices::GetChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                                          TOVListPtrTOVIPLMComponent& instances, TOVListValTOVBaseUnknown_var& children) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMNavReference_var navReference;
  TOVIPLMNavOccurrence_var navOccurrence;
  HRESULT failure = sorvel::browse::ChildrenSource(object, navReference, navOccurrence);
  KeepFirstFailure(failure, sorvel::browse::ListChildrenOf(navReference, navOccurrence, references, instances, children));
  return failure;
}

HRESULT sorvel::browse::ChildrenSource(TOVBaseUnknown_var& object, TOVIPLMNavReference_var& reference,
                                       TOVIPLMNavOccurrence_var& occurrence) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMNavInstance_var navInstance = object;
  reference = object;
  occurrence = object;
  return ChildrenSourceOf(navInstance, reference);
}

HRESULT sorvel::browse::ChildrenSourceOf(const TOVIPLMNavInstance_var& navInstance,
                                         TOVIPLMNavReference_var& reference) {
  // An instance lists the children of its reference.
  HRESULT lookup = S_OK;
  if (navInstance) {
    TOVIPLMNavReference_var instantiated;
    lookup = navInstance->GetReferenceOfInstance(instantiated.Out());
    if (instantiated) reference = instantiated.get();
  }
  return FAILED(lookup) ? lookup : S_OK;
}

HRESULT sorvel::browse::ListChildrenOf(TOVIPLMNavReference* reference, TOVIPLMNavOccurrence* occurrence,
                                       TOVListPtrTOVIPLMComponent& references, TOVListPtrTOVIPLMComponent& instances,
                                       TOVListValTOVBaseUnknown_var& children) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  // Every listing and lookup is gone on from as before; the first that failed is the
  // answer.
  HRESULT failure = S_OK;
  if (reference) {
    for (const int kind : {3, 2, 0, 1}) {
      TOVOwnedList<TOVIPLMNavEntity> entities;
      KeepFirstFailure(failure, reference->ListChildEntities(entities, 1, kind));
      DescribeChildren(entities.get(), references, instances, children, failure);
    }
    // Then the child occurrences of the reference's first occurrence only.
    TOVOwnedList<TOVIPLMNavOccurrence> occurrences;
    KeepFirstFailure(failure, reference->ListOccurrences(nullptr, occurrences));
    if (occurrences.Size() >= 1 && occurrences[1]) {
      TOVOwnedList<TOVIPLMNavOccurrence> childOccurrences;
      KeepFirstFailure(failure, occurrences[1]->ListChildOccurrences(childOccurrences));
      DescribeChildren(childOccurrences.get(), references, instances, children, failure);
    }
  } else if (occurrence) {
    TOVOwnedList<TOVIPLMNavOccurrence> childOccurrences;
    KeepFirstFailure(failure, occurrence->ListChildOccurrences(childOccurrences));
    DescribeChildren(childOccurrences.get(), references, instances, children, failure);
  }
  return failure;
}

// ---- Copy roots -------------------------------------------------------------------------

namespace {

// The reference and instance of an object as the copy sees them: the instance is
// looked for only when the reference lookup succeeded. Results are not used; a
// navigation lookup that failed, which leaves them empty as a missing one does, is kept
// in `dropped` when the caller reports it.
void TakeReferenceAndInstance(TOVBaseUnknown_var& object, TOVIPLMComponent_var& reference,
                              TOVIPLMComponent_var& instance, HRESULT* dropped = nullptr) {
  if (!object) return;
  HRESULT lookup = S_OK;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  const sorvel::browse::NavigationViews views(object);
  if (SUCCEEDED(sorvel::browse::ReferenceOfViews(views, reference, lookup)))
    sorvel::browse::InstanceOfViews(views, instance, lookup);
  if (dropped) KeepFirstFailure(*dropped, lookup);
}

bool IsPLMItem(TOVBaseUnknown_var& object, HRESULT* dropped) {
  TOVIPLMComponent_var reference, instance;
  TakeReferenceAndInstance(object, reference, instance, dropped);
  return reference || instance;
}

// Appends a handle to every member of a component set, null entries included, when the
// listing succeeds; gives the listing's result.
HRESULT AppendSetMembers(TOVIPLMComponentsSet* set, TOVListValTOVBaseUnknown_var& out) {
  TOVOwnedList<TOVIPLMComponent> members;
  const HRESULT result = set->ListComponents(members);
  if (SUCCEEDED(result))
    for (int i = 1; i <= members.Size(); ++i) out.Append(TOVBaseUnknown_var(members[i]));
  return result;
}

// The first PLM items at or below an object of the navigation tree.
HRESULT _CollectNearestPLMItems(TOVBaseUnknown_var& object, TOVListValTOVBaseUnknown_var& out,
                                HRESULT* dropped = nullptr) {
  if (IsPLMItem(object, dropped)) {
    out.Append(object);
    return S_OK;
  }
  TOVINavigateObject_var navigate = object;
  if (!navigate) return S_OK;
  TOVListValTOVBaseUnknown_var* children = navigate->GetTreeChildren();
  if (!children) return S_OK;
  for (int i = 1; i <= children->Size(); ++i) {
    TOVBaseUnknown_var child = (*children)[i];
    if (!child) continue;
    if (IsPLMItem(child, dropped)) out.Append(child);
    else _CollectNearestPLMItems(child, out, dropped);
  }
  return S_OK;
}

// The objects at the top of what the client shows: the current navigator window's root
// (or the members of a root that is a component set), else the roots of the editor of
// the layout's current window. `dropped`, when given, keeps the first failed lookup the
// collection went on after.
HRESULT _CollectWindowRoots(TOVListValTOVBaseUnknown_var& out, HRESULT* dropped = nullptr) {
  if (TOVLumoFrmWindow* navigator = TOVLumoFrmWindow::GetCurrentWindow()) {
    TOVBaseUnknown_var root = navigator->GetRoot();
    if (!root) return E_FAIL;
    {
      TOVIPLMComponent_var component = root;
      if (component && TOVPLMUserTypeServices::IsA(component, "SIMObjSimulationObjectGeneric")) {
        out.Append(root);
        return S_OK;
      }
    }
    TOVIPLMComponentsSet_var set = root;
    if (set) return AppendSetMembers(set, out);
    out.Append(root);
    return S_OK;
  }

  TOVFrmLayout* layout = TOVFrmLayout::GetCurrentLayout();
  if (!layout) return S_OK;
  TOVFrmWindow* window = layout->GetCurrentWindow();
  if (!window) return S_OK;

  const int before = out.Size();
  if (TOVFrmEditor* editor = window->GetWindowEditor()) {
    TOVListValTOVBaseUnknown_var roots;
    TOVUNIServices::GetRoots(editor, roots, CLSID_TOVBaseUnknown, static_cast<TOVUNIComponentKind>(0));
    for (int i = 1; i <= roots.Size(); ++i) {
      TOVBaseUnknown_var root = roots[i];
      if (!root) continue;
      TOVIPLMComponent_var reference, instance;
      TakeReferenceAndInstance(root, reference, instance, dropped);
      if (reference) {
        out.Append(root);
        continue;
      }
      TOVListValTOVBaseUnknown_var nearest;
      _CollectNearestPLMItems(root, nearest, dropped);
      for (int k = 1; k <= nearest.Size(); ++k)
        if (nearest[k]) out.Append(nearest[k]);
    }
  }
  if (out.Size() != before) return S_OK;

  // Nothing below the editor's roots: the editor's own members, when it is a set.
  TOVFrmEditor* editor = window->GetWindowEditor();
  if (!editor) return S_OK;
  TOVIPLMComponentsSet_var set = editor;
  if (!set) return S_OK;
  return AppendSetMembers(set, out);
}

// From window roots to copy roots: folder roots are dropped, and a working area is
// replaced by the nodes under its "Selected Objects" node.
HRESULT _ResolveCopyRoots(TOVListValTOVBaseUnknown_var& windowRoots, TOVListValTOVBaseUnknown_var& out,
                          HRESULT& dropped) {
  if (windowRoots.Size() == 0) return S_FALSE;
  HRESULT running = S_OK;
  const int count = windowRoots.Size();
  for (int i = 1; i <= count; ++i) {
    TOVBaseUnknown_var root = windowRoots[i];
    TOVIPLMComponent_var reference, instance;
    TakeReferenceAndInstance(root, reference, instance, &dropped);
    if (!reference) continue;

    unsigned char isFolder = 0, isFolderRoot = 0;
    running = SorvelBrowseServices::IsFolder(reference, isFolder, isFolderRoot);
    if (!isFolderRoot) {
      out.Append(root);
      continue;
    }
    TOVIAlias_var alias = reference;
    if (alias && alias->GetAliasText().SearchSubString(sorvel::WorkingAreaMarkerForRoots(), 0, 1) < 0) continue;

    // A working area: its selection node's children are the copy roots.
    TOVIImmOccurrenceNavigate_var node = root;
    if (!node) continue;
    TOVOwnedList<TOVIImmOccurrenceNavigate> childNodes;
    running = node->ListChildNodes(childNodes, 0);
    for (int j = 1; j <= childNodes.Size(); ++j) {
      TOVIImmOccurrenceNavigate* candidate = childNodes[j];
      if (!candidate) continue;
      TOVIAlias_var candidateAlias = candidate;
      if (candidateAlias && candidateAlias->GetAliasText() != sorvel::SelectedObjectsNodeAlias()) continue;
      TOVOwnedList<TOVIImmOccurrenceNavigate> selected;
      running = candidate->ListChildNodes(selected, 0);
      for (int k = 1; k <= selected.Size(); ++k) out.Append(TOVBaseUnknown_var(selected[k]));
      break;
    }
  }
  return running;
}

// GetSorvelRoots, with the first failed lookup it went on after kept in `dropped`.
HRESULT CopyRoots(TOVListValTOVBaseUnknown_var& roots, HRESULT& dropped) {
  TOVListValTOVBaseUnknown_var windowRoots;
  HRESULT running = _CollectWindowRoots(windowRoots, &dropped);
  if (SUCCEEDED(running) && windowRoots.Size() > 0) running = _ResolveCopyRoots(windowRoots, roots, dropped);
  return running;
}

}  // namespace

HRESULT SorvelBrowseServices::GetSorvelRoots(TOVListValTOVBaseUnknown_var& roots) {
  HRESULT dropped = S_OK;
  const HRESULT running = CopyRoots(roots, dropped);
  return SUCCEEDED(running) && FAILED(dropped) ? dropped : running;
}

HRESULT SorvelBrowseServices::GetCompSorvelRoots(TOVListPtrTOVIPLMComponent& roots) {
  TOVListValTOVBaseUnknown_var copyRoots;
  HRESULT dropped = S_OK;
  const HRESULT running = CopyRoots(copyRoots, dropped);
  if (FAILED(running)) return running;
  for (int i = 1; i <= copyRoots.Size(); ++i) {
    TOVBaseUnknown_var root = copyRoots[i];
    if (!root) continue;
    TOVIPLMComponent_var reference, instance;
    TakeReferenceAndInstance(root, reference, instance, &dropped);
    if (!reference) continue;
    TOVIPLMComponent* component = nullptr;
    sorvel::QueryRaw(reference.get(), component);
    if (component) roots.Append(component);
  }
  return FAILED(dropped) ? dropped : running;
}

HRESULT SorvelBrowseServices::GetOccurencesOfReference(TOVBaseUnknown_var& object,
                                                       TOVListPtrTOVIPLMNavOccurrence& occurrences) {
  if (!object) return E_FAIL;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMComponent_var reference;
  const HRESULT result = GetReference(object, reference);
  if (FAILED(result) || !reference) return result;
  return sorvel::browse::OccurrencesUnderWindowRoots(reference, occurrences, result);
}

HRESULT sorvel::browse::OccurrencesUnderWindowRoots(TOVIPLMComponent_var& reference,
                                                    TOVListPtrTOVIPLMNavOccurrence& occurrences, HRESULT result) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  WindowRootBases bases;
  CollectWindowRootBases(bases);
  return OccurrencesUnderRoots(bases, reference, occurrences, result);
}

void sorvel::browse::CollectWindowRootBases(WindowRootBases& bases) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVListValTOVBaseUnknown_var roots;
  _CollectWindowRoots(roots);
  for (int i = 1; i <= roots.Size(); ++i) {
    if (!roots[i]) continue;
    TOVBaseUnknown_var base;
    const HRESULT result = base.QueryFrom(roots[i].get());
    bases.emplace_back(result, std::move(base));
  }
}

HRESULT sorvel::browse::OccurrencesUnderRoots(const WindowRootBases& bases, TOVIPLMComponent_var& reference,
                                              TOVListPtrTOVIPLMNavOccurrence& occurrences, HRESULT result) {
  return OccurrencesUnderRootsEach(bases, reference, result, [&occurrences](TOVListPtr<TOVIPLMNavOccurrence>& listed) {
    for (int k = 1; k <= listed.Size(); ++k)
      if (TOVIPLMNavOccurrence* occurrence = listed[k]) {
        occurrences.Append(occurrence);
        listed[k] = nullptr;
      }
  });
}

// ---- Descendants by the navigation tree ----------------------------------------------

namespace {

// Whether a component is of the two simulation-category knowledge types. The running
// result is that of the last platform call.
HRESULT IsSimulationCategory(TOVIPLMComponent* component, unsigned char& answer) {
  if (!component) return E_FAIL;
  answer = 0;
  TOVIKtxObject_var knowledge = component;
  unsigned char isReference = 0, isInstance = 0;
  TOVIType_var referenceType;
  TOVKtxTypeProtectedServices::RetrieveKnowledgeType("SIMObjSimulationCategoryReference", referenceType);
  if (knowledge) TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(knowledge, referenceType, isReference);
  TOVIType_var instanceType;
  HRESULT running = TOVKtxTypeProtectedServices::RetrieveKnowledgeType("SIMObjSimulationCategoryInstance", instanceType);
  if (knowledge)
    running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(knowledge, instanceType, isInstance);
  if (isReference || isInstance) answer = 1;
  return running;
}

// GetAllChildren's walk; `dropped` keeps the first failure of a child's or a father's
// reference or instance lookup, which the walk goes on after (the child is skipped, or
// listed without father) as it does when there is none.
HRESULT AllChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                    TOVListPtrTOVIPLMComponent& instances, TOVListPtrTOVIPLMComponent& fatherReferences,
                    TOVListValTOVBaseUnknown_var& children, HRESULT& dropped) {
  TOVINavigateObject_var navigate = object;
  if (!navigate) return S_OK;
  TOVListValTOVBaseUnknown_var* treeChildren = navigate->GetTreeChildren();
  if (!treeChildren || treeChildren->Size() == 0) return S_OK;

  HRESULT running = S_OK;
  const int count = treeChildren->Size();
  for (int i = 1; i <= count; ++i) {
    TOVBaseUnknown_var child = (*treeChildren)[i];
    if (!child) continue;

    // A child that is not a product-structure object is skipped with its descendants.
    TOVIPLMComponent_var reference, instance;
    HRESULT lookup = S_OK;
    TOVPLMExtendedNavigationUnlocker childUnlocker(0);
    const sorvel::browse::NavigationViews childViews(child);
    running = sorvel::browse::ReferenceOfViews(childViews, reference, lookup);
    if (SUCCEEDED(running)) running = sorvel::browse::InstanceOfViews(childViews, instance, lookup);
    KeepFirstFailure(dropped, lookup);
    if (FAILED(running) || !reference) continue;

    // Below a simulation category, the desk session learns the model-category children.
    {
      TOVIPLMComponent_var parent = object;
      unsigned char isCategory = 0;
      if (parent) IsSimulationCategory(parent, isCategory);
      if (isCategory) {
        if (TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1)) desk->SetModelCategoryChild(reference);
      }
    }

    unsigned char isFolder = 0, isFolderRoot = 0;
    running = SorvelBrowseServices::IsFolder(reference, isFolder, isFolderRoot);
    if (!isFolder) {
      sorvel::AppendHeld(references, reference);
      sorvel::AppendHeld(instances, instance);
      children.Append(child);

      TOVIPLMComponent_var parentReference, parentInstance;
      HRESULT parentLookup = S_OK;
      TOVPLMExtendedNavigationUnlocker parentUnlocker(0);
      const sorvel::browse::NavigationViews parentViews(object);
      running = sorvel::browse::ReferenceOfViews(parentViews, parentReference, parentLookup);
      if (SUCCEEDED(running)) running = sorvel::browse::InstanceOfViews(parentViews, parentInstance, parentLookup);
      KeepFirstFailure(dropped, parentLookup);
      TOVIPLMComponent_var father;
      if (SUCCEEDED(running) && parentReference) running = father.QueryFrom(parentReference.get());
      if (FAILED(running)) father = nullptr;
      sorvel::AppendHeld(fatherReferences, father);
    }

    AllChildren(child, references, instances, fatherReferences, children, dropped);
  }
  return running;
}

}  // namespace

HRESULT SorvelBrowseServices::GetAllChildren(TOVBaseUnknown_var& object, TOVListPtrTOVIPLMComponent& references,
                                             TOVListPtrTOVIPLMComponent& instances,
                                             TOVListPtrTOVIPLMComponent& fatherReferences,
                                             TOVListValTOVBaseUnknown_var& children) {
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  HRESULT dropped = S_OK;
  const HRESULT running = AllChildren(object, references, instances, fatherReferences, children, dropped);
  return FAILED(dropped) ? dropped : running;
}

// ---- Items to shade ---------------------------------------------------------------------

namespace {

// Appends the object's base pointer with a reference of its own; nothing when the
// object gives none.
bool AppendBase(TOVBaseUnknown* object, TOVListPtrTOVBaseUnknown& out) {
  TOVBaseUnknown_var base;
  sorvel::QueryRaw(object, base.Out());
  if (!base) return false;
  sorvel::AppendHeld(out, base);
  return true;
}

// Every occurrence below (and at) an occurrence is an item to shade; below each
// occurrence's reference, every representation instance goes to the second list, and
// also to the items unless it is once-instanciable; its representation reference is an
// item too.
HRESULT _CollectShadeItems(TOVBaseUnknown_var& occurrenceHandle, TOVListPtrTOVBaseUnknown& items,
                           TOVListPtrTOVBaseUnknown& repInstances) {
  if (!occurrenceHandle) return sorvel::kNullWalkHandle;
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  AppendBase(occurrenceHandle, items);

  TOVIPLMNavOccurrence_var occurrence = occurrenceHandle;
  if (!occurrence) return S_OK;
  {
    TOVOwnedList<TOVIPLMNavOccurrence> childOccurrences;
    occurrence->ListChildOccurrences(childOccurrences);
    const int count = childOccurrences.Size();
    for (int i = 1; i <= count; ++i) {
      if (!childOccurrences[i]) continue;
      TOVBaseUnknown_var child = childOccurrences[i];
      _CollectShadeItems(child, items, repInstances);
    }
  }

  TOVIPLMNavReference_var reference;
  occurrence->GetReferenceOfOccurrence(reference.Out());
  if (!reference) return S_OK;
  TOVOwnedList<TOVIPLMNavEntity> entities;
  reference->ListChildEntities(entities, 1, 3);
  for (int i = 1; i <= entities.Size(); ++i) {
    TOVIPLMNavRepInstance_var repInstance = entities[i];
    if (!repInstance) continue;
    TOVBaseUnknown_var held;
    sorvel::QueryRaw(repInstance.get(), held.Out());
    if (TOVBaseUnknown* base = held.get()) {
      sorvel::AppendHeld(repInstances, held);
      TOVIPLMComponent_var component = repInstance;
      if (component) {
        TOVIPLMComponent* asComponent = component;
        unsigned char onceInstanciable = 0;
        TOVPLMRepCharacteristicServices::IsOnceInstanciable(asComponent, onceInstanciable);
        // Each list entry carries a reference of its own.
        if (!onceInstanciable) {
          sorvel::AppendShared(items, base);
        }
      }
    }
    TOVIPLMNavRepReference_var repReference;
    repInstance->GetReferenceOfInstance(repReference.Out());
    if (repReference) AppendBase(repReference, items);
  }
  return S_OK;
}

}  // namespace

HRESULT SorvelBrowseServices::GetItemsToShade(TOVListPtrTOVBaseUnknown& itemsToShade,
                                              TOVListPtrTOVBaseUnknown& repInstances) {
  TOVListValTOVBaseUnknown_var roots;
  _CollectWindowRoots(roots);
  const int count = roots.Size();
  for (int i = 1; i <= count; ++i) {
    if (!roots[i]) continue;
    TOVINavigateObject_var navigate = roots[i];
    if (!navigate) continue;
    TOVIPLMNavOccurrence_var occurrence = navigate;
    if (!occurrence) continue;
    TOVBaseUnknown_var occurrenceHandle = occurrence;
    _CollectShadeItems(occurrenceHandle, itemsToShade, repInstances);
  }
  return S_OK;
}

// ---- Whole-structure retrieval --------------------------------------------------------

namespace {

constexpr unsigned int kExpansionFlags = 0x1880000u;
constexpr unsigned int kBasicAttributesFlag = 0x20u;

unsigned int ExpansionFlags(bool belowSimulationCategory) {
  unsigned int flags = 0;
  TOVZOLQueryServices::GetZOLNavDefault(-1, flags);
  flags |= kExpansionFlags;
  if (belowSimulationCategory && sorvel::OnlyBasicAttributesAtLoad()) flags |= kBasicAttributesFlag;
  return flags;
}

// Tells the desk session which components are the members of a "PPR" root.
HRESULT _RegisterPPRCategoryChildren() {
  TOVLumoFrmWindow* navigator = TOVLumoFrmWindow::GetCurrentWindow();
  if (!navigator) return E_FAIL;
  TOVBaseUnknown_var root = navigator->GetRoot();
  if (!root) return S_OK;
  TOVIImmUITreeNode_var node = root;
  if (!node) return S_OK;
  if (node->GetNodeName() != TOVUnicodeString("PPR")) return S_OK;
  TOVIPLMComponentsSet_var set = root;
  if (!set) return S_OK;
  TOVOwnedList<TOVIPLMComponent> members;
  set->ListComponents(members);
  for (int i = 1; i <= members.Size(); ++i) {
    if (!members[i]) continue;
    if (TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1)) desk->SetPPRCategoryChild(members[i]);
  }
  return S_OK;
}

// Prepares a navigator node and walks its child nodes: below a simulation category each
// child is expanded by the navigation query first (with the basic-attributes flag when
// the load-time setting asks for it), elsewhere it is prepared in turn. A node whose own
// object is no component expands none of its children. A preparation, listing or
// lookup that fails is gone on from as before; `dropped` keeps the first such failure.
HRESULT _ExpandNode(TOVIImmObjectProd_var& node, HRESULT& dropped) {
  if (!node) return sorvel::kNullWalkHandle;
  KeepFirstFailure(dropped, node->PrepareNode(2));
  TOVIImmOccurrenceNavigate_var navigate = node;
  if (!navigate) return S_OK;
  TOVOwnedList<TOVIImmOccurrenceNavigate> childNodes;
  const HRESULT listed = navigate->ListChildNodes(childNodes, 0);
  KeepFirstFailure(dropped, listed);
  SORVEL_RETURN_IF_FAILED(listed);

  const int count = childNodes.Size();
  for (int i = 1; i <= count; ++i) {
    TOVIImmOccurrenceNavigate* childNode = childNodes[i];
    if (!childNode) continue;
    TOVBaseUnknown_var childObject;
    KeepFirstFailure(dropped, childNode->GetNodeObject(childObject.Out()));
    TOVIPLMComponent_var childComponent = childObject;
    if (!childComponent) continue;
    TOVBaseUnknown_var ownObject;
    KeepFirstFailure(dropped, navigate->GetNodeObject(ownObject.Out()));
    TOVIPLMComponent_var ownComponent = ownObject;
    if (!ownComponent) continue;

    unsigned char isCategory = 0;
    IsSimulationCategory(ownComponent, isCategory);
    if (!isCategory) {
      TOVIImmObjectProd_var child = childNode;
      _ExpandNode(child, dropped);
      continue;
    }
    if (!TOVPLMDeskSession::Get(1)) continue;
    TOVBaseUnknown_var childBase;
    if (FAILED(childBase.QueryFrom(childNode)) || !childBase) continue;
    // Every entry carries a reference that goes with the list: the child's base pointer,
    // placed with its own, and every entry the expansion adds after it, even when it is
    // the same object.
    TOVOwnedList<TOVBaseUnknown> working;
    sorvel::AppendHeld(working.get(), childBase);
    const HRESULT expanded = TOVZOLQueryServices::Expand(working, -1, ExpansionFlags(true), nullptr, nullptr, nullptr);
    if (expanded != sorvel::kPartialExpansion) KeepFirstFailure(dropped, expanded);
    for (int k = 1; k <= working.Size(); ++k) {
      TOVIImmObjectProd_var entry = working[k];
      _ExpandNode(entry, dropped);
    }
  }
  return S_OK;
}

// Has the navigator expand each copy root that is a component, then prepares the nodes
// below it. A failed expansion (other than a partial load) stops the roots after it.
// `dropped` keeps the first failure that the walk below a root went on after.
HRESULT _ExpandRoots(TOVListValTOVBaseUnknown_var& roots, HRESULT& dropped) {
  if (roots.Size() == 0) return S_FALSE;
  HRESULT running = S_OK;
  for (int i = 1; i <= roots.Size() && SUCCEEDED(running); ++i) {
    TOVBaseUnknown_var root = roots[i];
    if (!root) continue;
    // The root placed in the working list, kept here: the expansion may grow the list,
    // so it is never read back from it.
    TOVBaseUnknown_var placed;
    {
      TOVIPLMComponent_var component = root;
      if (component) placed = root;
    }
    if (!placed) continue;
    TOVOwnedList<TOVBaseUnknown> working;
    sorvel::AppendShared(working.get(), placed.get());
    running = TOVZOLQueryServices::Expand(working, -1, ExpansionFlags(false), nullptr, nullptr, nullptr);
    if (running == sorvel::kPartialExpansion) running = S_OK;
    TOVIImmObjectProd_var node = placed;
    _ExpandNode(node, dropped);
  }
  return running;
}

}  // namespace

HRESULT SorvelBrowseServices::RetrieveWholeStructure(TOVListPtrTOVIPLMComponent& references,
                                                     TOVListPtrTOVIPLMComponent& instances,
                                                     TOVListPtrTOVIPLMComponent& fatherReferences) {
  sorvel::PerfEvent event(2, "RetrieveWholeStructure");
  _RegisterPPRCategoryChildren();

  // A failure the roots' collection or the expansion went on after is the answer once
  // everything is listed.
  HRESULT dropped = S_OK;
  TOVListValTOVBaseUnknown_var roots;
  HRESULT running = CopyRoots(roots, dropped);
  const int count = roots.Size();
  if (FAILED(running)) return running;
  if (count == 0) return FAILED(dropped) ? dropped : running;
  running = _ExpandRoots(roots, dropped);
  if (FAILED(running)) return running;

  for (int i = 1; i <= count; ++i) {
    TOVBaseUnknown_var root = roots[i];
    if (!root) continue;
    TOVIPLMComponent_var reference, instance;
    TakeReferenceAndInstance(root, reference, instance, &dropped);
    if (!reference) continue;
    TOVIPLMComponent_var component;
    running = component.QueryFrom(reference.get());
    if (SUCCEEDED(running) && component) {
      sorvel::AppendHeld(references, component);
      instances.Append(nullptr);
      fatherReferences.Append(nullptr);
      TOVListValTOVBaseUnknown_var scratch;
      running = GetAllChildren(root, references, instances, fatherReferences, scratch);
    }
  }
  return FAILED(dropped) ? dropped : running;
}

// ---- Desk start and result folder -------------------------------------------------------

namespace {

// The navigator window the desk works with: none while no editor is current, or while
// the navigator's selected-editor slot holds an editor; otherwise the current navigator
// window, which may be none too.
TOVLumoFrmWindow* _GetCurrentNavWindow() {
  if (!TOVFrmEditor::GetCurrentEditor()) return nullptr;
  if (TOVZOLNavUtilities::SelectedEditor()) return nullptr;
  return TOVLumoFrmWindow::GetCurrentWindow();
}

// Whether the desk start opens the desk root. With the start flag 1 it does not when
// the navigator shows a root whose identifier the platform tells apart from the desk
// root's; whatever cannot be had (window, root, component, identifier) leaves it on.
bool _IsDeskExplorationOn(unsigned char startFlag, const TOVPLMID& deskRootId) {
  if (startFlag != 1) return true;
  TOVLumoFrmWindow* window = _GetCurrentNavWindow();
  if (!window) return true;
  TOVBaseUnknown_var root = window->GetRoot();
  TOVIPLMComponent_var component = root;
  if (!component) return true;
  TOVPLMID navigatorRootId;
  if (FAILED(TOVZOLNavPLMServices::GetPLMID(component, navigatorRootId, 1, 0))) return true;
  return TOVZOLNavPLMServices::IsEqual(deskRootId, navigatorRootId) != 0;
}

// Opens the desk root in a folder-explore window, switches the unsupported commands off
// and expands the tree of the navigator window that is current afterwards.
void _ExploreDeskRoot(TOVIPLMComponent* deskRoot) {
  TOVString rootType("OSKFLD_FOLDER_ROOT");
  TOVString referenceType("OSKFLD_FOLDER_REF");
  PLMFolderExploreServices::Explore(deskRoot, 0, rootType, referenceType, 0);
  SorvelBaseServices::SetNotSupportedCommandAvailability(0);
  TOVLumoFrmWindow* window = _GetCurrentNavWindow();
  if (!window) return;
  TOVBaseUnknown_var root = window->GetRoot();
  if (root) TOVImmNavTreeServices::ExpandAll(root, 0, 1);
}

}  // namespace

HRESULT SorvelBrowseServices::ExpandResultFolder() {
  TOVLumoFrmWindow* window = _GetCurrentNavWindow();
  if (!window) return S_OK;
  TOVBaseUnknown_var root = window->GetRoot();
  if (!root) return S_OK;
  TOVIPLMNavOccurrence_var occurrence = root;
  if (!occurrence) return S_OK;

  const TOVUnicodeString resultFolderAlias("Results");
  TOVOwnedList<TOVIPLMNavOccurrence> children;
  occurrence->ListChildOccurrences(children);
  // Every child so named is expanded, not only the first.
  const int count = children.Size();
  for (int i = 1; i <= count; ++i) {
    if (!children[i]) continue;
    TOVIAlias_var alias = children[i];
    if (!alias || alias->GetAliasText() != resultFolderAlias) continue;
    TOVBaseUnknown_var node = children[i];
    TOVImmNavTreeServices::ExpandAll(node, 0, 1);
  }
  return S_OK;
}

HRESULT SorvelBrowseServices::StartPLMDesk(TOVListPtrTOVIPLMComponent& components, unsigned char startFlag) {
  sorvel::PerfEvent event(1, "StartPLMDesk");
  TOVPLMDeskSession::Destroy();
  TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(1);
  if (!desk) return E_FAIL;
  SORVEL_RETURN_IF_FAILED(desk->AttachData(components));
  ExpandResultFolder();

  // The handle releases the root on every path, a root given with a failure included.
  TOVIPLMComponent_var deskRoot;
  HRESULT running = desk->GetPLMDeskRoot(deskRoot.Out());
  if (FAILED(running) || !deskRoot) return running;

  TOVPLMID deskRootId;
  TOVZOLNavPLMServices::GetPLMID(deskRoot, deskRootId, 1, 0);
  if (_IsDeskExplorationOn(startFlag, deskRootId)) _ExploreDeskRoot(deskRoot);
  // Made whether or not the desk root was explored: its result is the desk start's.
  return SorvelBaseServices::SetNotSupportedCommandAvailability(0);
}

// ---- Folder and working-area tests ------------------------------------------------------

HRESULT SorvelBrowseServices::IsFolder(TOVIPLMComponent* component, unsigned char& isFolder,
                                       unsigned char& isFolderRoot) {
  if (!component) return E_FAIL;
  sorvel::types::KnowledgeView object(component);
  return sorvel::types::FolderTest(object, isFolder, isFolderRoot);
}

HRESULT sorvel::types::FolderTest(KnowledgeView& view, unsigned char& isFolder,
                                  unsigned char& isFolderRoot) {
  TOVIType_var rootHolder, referenceHolder, instanceHolder;
  HRESULT running = S_OK;
  const TOVIType_var& folderRootType = RetrieveKnowledgeType(KnowledgeType::FolderRootReference, rootHolder, running);
  const TOVIType_var& folderReferenceType =
      RetrieveKnowledgeType(KnowledgeType::FolderReference, referenceHolder, running);
  const TOVIType_var& folderInstanceType = RetrieveKnowledgeType(KnowledgeType::FolderInstance, instanceHolder, running);

  const TOVIKtxObject_var& object = view.Get();
  if (!object) return running;
  // The root test is the only writer of isFolderRoot: a negative answer leaves the
  // caller's preset, which is read back below.
  TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, folderRootType, isFolderRoot);
  unsigned char folder = 0;
  running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, folderReferenceType, folder);
  if (folder == 0)
    running = TOVKtxObjectTypeAccessProtectedServices::DoesObjectSupportsType(object, folderInstanceType, folder);
  isFolder = isFolderRoot == 1 || folder == 1 ? 1 : 0;
  return running;
}

HRESULT SorvelBrowseServices::IsWorkingArea(TOVIPLMComponent* component) {
  if (!component) return E_FAIL;
  unsigned char isFolder = 0;
  unsigned char isFolderRoot = 0;
  IsFolder(component, isFolder, isFolderRoot);
  if (isFolderRoot == 0) return S_FALSE;
  // A folder root without an alias is the working area too.
  TOVIAlias_var alias = component;
  if (alias && alias->GetAliasText().SearchSubString(sorvel::WorkingAreaMarkerForFolderTest(), 0, 1) < 0)
    return S_FALSE;
  return S_OK;
}
