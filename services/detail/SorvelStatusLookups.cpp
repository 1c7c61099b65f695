#include "SorvelStatusLookups.h"

#include "SorvelBrowseServices.h"
#include "SorvelBrowseSteps.h"
#include "SorvelPerfEvent.h"
#include "SorvelPropagationServices.h"
#include "TOVTypeServices.h"

#include <utility>

namespace sorvel::status {

namespace {

// The attribute that holds a status, made once: the name is longer than a short string
// holds, so making it for every read and store would allocate each time.
const TOVString& DuplicationStatus() {
  static const TOVString name("duplicationStatus");
  return name;
}

// Takes over every entry of a list the platform filled (each carries one reference).
// The room is made first: should that fail (out of memory), the list still owns every
// entry.
template <class T>
void AdoptAll(TOVOwnedList<T>& list, std::vector<TOVHandle<T>>& out) {
  out.reserve(out.size() + list.Size());
  for (int i = 1; i <= list.Size(); ++i) out.push_back(TOVHandle<T>::Adopt(list[i]));
  list.get().RemoveAll();
}

// The component that stands for a father occurrence: its instance, or its reference
// when it has none (exactly S_FALSE). The result is the last call's.
HRESULT FatherComponent(TOVIPLMNavOccurrence* fatherOccurrence, TOVIPLMComponent_var& father) {
  father = nullptr;
  TOVIPLMNavInstance_var instance;
  HRESULT result = fatherOccurrence->GetInstanceOfOccurrence(instance.Out());
  if (SUCCEEDED(result) && instance) {
    result = father.QueryFrom(instance.get());
  } else if (result == S_FALSE && !instance) {
    TOVIPLMNavReference_var reference;
    result = fatherOccurrence->GetReferenceOfOccurrence(reference.Out());
    if (SUCCEEDED(result) && reference) result = father.QueryFrom(reference.get());
  }
  return result;
}

template <class Found>
void MakeFirst(FirstOccurrenceLookup& made, TOVIPLMNavOccurrence* first,
               HRESULT (TOVIPLMNavOccurrence::*lookup)(Found*&)) {
  if (made.known) return;
  made.known = true;
  TOVHandle<Found> found;
  made.result = (first->*lookup)(found.Out());
  made.lookupResult = made.result;
  if (SUCCEEDED(made.result) && found) made.result = made.component.QueryFrom(found.get());
}

}  // namespace

Node& Lookups::At(TOVIPLMComponent* component) {
  // The flat index cannot hold a null key: a null component has a node of its own.
  if (!component) {
    if (!nullNode_) nullNode_ = &nodes_.emplace_back(nullptr, nodeCount_++);
    return *nullNode_;
  }
  Recent& recent = recent_[RecentSlot(component)];
  if (recent.key == component) return *recent.node;
  Node* node = nodeIndex_.Find(component);
  if (!node) {
    node = &nodes_.emplace_back(component, nodeCount_++);
    nodeIndex_.Add(component, node);
  }
  recent = {component, node};
  return *node;
}

Key Lookups::Identity(Node& node) {
  if (!node.identityKnown) {
    node.handle = node.component;
    node.identityKnown = true;
  }
  return node.handle ? static_cast<Key>(node.handle.get()) : static_cast<Key>(node.component);
}

std::uint32_t Lookups::IdentityId(Node& node) {
  if (node.identityId != PointerIndex::kNone) return node.identityId;
  // An identity's number is that of the node its pointer keys: the node itself where the
  // identity is the component pointer (the common case, found without a lookup), else
  // the node of that pointer, made for its number alone unless that pointer is also
  // asked for as a component (it is then that component's node: the same object).
  const Key key = Identity(node);
  if (key == static_cast<Key>(node.component)) {
    node.identityId = node.id;
  } else {
    node.identityId = At(static_cast<TOVIPLMComponent*>(const_cast<void*>(key))).id;
  }
  return node.identityId;
}

TOVBaseUnknown_var& Lookups::Handle(Node& node) {
  Identity(node);
  return node.handle;
}

const sorvel::browse::NavigationViews& Lookups::Views(Node& node) {
  if (!node.viewsKnown) {
    node.viewsKnown = true;
    if (Handle(node)) node.views = sorvel::browse::NavigationViews(node.handle);
  }
  return node.views;
}

TOVIPLMComponent* Lookups::Reference(Node& node) {
  if (!node.referenceKnown) {
    // GetReference on the handle.
    if (Handle(node)) {
      TOVPLMExtendedNavigationUnlocker unlocker(0);
      node.referenceResult =
          sorvel::browse::ReferenceOfViews(Views(node), node.reference, node.referenceLookup, &node.instantiated);
    }
    node.referenceKnown = true;
  }
  return node.reference;
}

bool Lookups::AnswersReference(Node& node) {
  if (!node.navigationKnown) {
    TOVIPLMNavReference_var navReference = node.component;
    TOVIPLMNavRepReference_var navRepReference = node.component;
    node.answersReference = navReference || navRepReference;
    node.navigationKnown = true;
  }
  return node.answersReference;
}

bool Lookups::IsInstanceEntry(Node& node) {
  if (!node.entryKnown) {
    TOVIPLMNavInstance_var instance = node.component;
    if (instance) {
      node.isInstanceEntry = true;
    } else {
      TOVIPLMNavRepInstance_var repInstance = node.component;
      node.isInstanceEntry = static_cast<bool>(repInstance);
    }
    node.entryKnown = true;
  }
  return node.isInstanceEntry;
}

const TOVIPLMOperation_var& Lookups::Operation(HRESULT& result) {
  if (!operationKnown_) {
    operationKnown_ = true;
    if (TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0))
      operationResult_ = desk->GetCurrentPLMOperation(operation_.Out());
    else
      operationResult_ = E_FAIL;
  }
  result = operationResult_;
  return operation_;
}

InstanceListing& Lookups::Instances(Node& node) {
  if (node.instances) return *node.instances;
  // GetInstancesOfReference: nothing without a handle or a reference; else the
  // reference's instances, listed once per reference.
  node.instances = &noInstances_;
  node.instancesResult = Handle(node) ? node.referenceResult : E_FAIL;
  if (TOVIPLMComponent* reference = Reference(node)) {
    InstanceListing* listing = instanceListingIndex_.Find(reference);
    if (!listing) {
      listing = &instanceListings_.emplace_back();
      instanceListingIndex_.Add(reference, listing);
      listing->id = instanceListingCount_++;
      TOVOwnedList<TOVIPLMComponent> listed;
      listing->result = sorvel::browse::InstancesOfResolvedReference(node.reference, listed, S_OK);
      AdoptAll(listed, listing->entries);
      listing->last = listing->entries.size();
      for (std::size_t i = listing->entries.size(); i-- > 0;)
        if (listing->entries[i]) {
          listing->last = i;
          break;
        }
    }
    node.instances = listing;
    node.instancesResult = listing->result;
  }
  return *node.instances;
}

OccurrenceListing& Lookups::Occurrences(Node& node) {
  if (node.occurrences) return *node.occurrences;
  // GetOccurencesOfReference: its reference lookup's failure without a handle or a
  // reference; else the reference's occurrences, listed once per reference.
  TOVIPLMComponent* reference = Reference(node);
  const HRESULT result = Handle(node) ? node.referenceResult : E_FAIL;
  if (FAILED(result) || !reference) {
    OccurrenceListing& failed = occurrenceListings_.emplace_back();
    failed.id = occurrenceListingCount_++;
    failed.result = result;
    node.occurrences = &failed;
    return failed;
  }
  OccurrenceListing* listing = occurrenceListingIndex_.Find(reference);
  if (!listing) {
    listing = &occurrenceListings_.emplace_back();
    occurrenceListingIndex_.Add(reference, listing);
    listing->id = occurrenceListingCount_++;
    if (!windowRootsKnown_) {
      windowRootsKnown_ = true;
      sorvel::browse::CollectWindowRootBases(windowRoots_);
    }
    std::vector<TOVIPLMNavOccurrence_var>& entries = listing->entries;
    listing->result = sorvel::browse::OccurrencesUnderRootsEach(
        windowRoots_, node.reference, result, [&entries](TOVListPtr<TOVIPLMNavOccurrence>& listed) {
          entries.reserve(entries.size() + static_cast<std::size_t>(listed.Size()));
          for (int k = 1; k <= listed.Size(); ++k)
            if (TOVIPLMNavOccurrence* occurrence = listed[k]) {
              entries.push_back(TOVIPLMNavOccurrence_var::Adopt(occurrence));
              listed[k] = nullptr;
            }
        });
  }
  node.occurrences = listing;
  return *listing;
}

ChildListing& Lookups::Children(Node& node) {
  if (node.children) return *node.children;
  node.children = &noChildren_;
  if (!Handle(node)) {
    node.childrenResult = E_FAIL;
    return noChildren_;
  }
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  // ChildrenSource on the handle: an instance lists the children of the reference its
  // reference lookup gives, which GetReference has asked already (the same call on the
  // same object); else the handle's own reference view, else its occurrence view.
  const sorvel::browse::NavigationViews& views = Views(node);
  TOVIPLMNavReference_var navReference;
  TOVIPLMNavOccurrence_var navOccurrence = views.occurrence;
  if (views.instance) {
    Reference(node);
    navReference = node.instantiated;
    node.childrenSourceFailure = FAILED(node.referenceLookup) ? node.referenceLookup : S_OK;
  } else {
    navReference = views.reference;
  }
  const void* source = navReference ? static_cast<const void*>(navReference.get())
                                    : static_cast<const void*>(navOccurrence.get());
  if (!source) return noChildren_;
  ChildListing* listing = childListingIndex_.Find(source);
  if (!listing) {
    listing = &childListings_.emplace_back();
    childListingIndex_.Add(source, listing);
    TOVOwnedList<TOVIPLMComponent> references, instances;
    TOVListValTOVBaseUnknown_var handles;
    listing->failure = sorvel::browse::ListChildrenOf(navReference, navOccurrence, references, instances, handles);
    // Room first, so that the lists own every entry until the listing does.
    listing->entries.reserve(references.Size());
    for (int i = 1; i <= references.Size(); ++i) {
      TOVIPLMComponent* instance = nullptr;
      if (i <= instances.Size()) std::swap(instance, instances.get()[i]);
      listing->entries.emplace_back(TOVIPLMComponent_var::Adopt(references[i]), TOVIPLMComponent_var::Adopt(instance));
    }
    references.get().RemoveAll();
    instances.Empty();
    // The listing keeps its source alive, so that its key stays unique.
    keptSources_.push_back(navReference ? TOVBaseUnknown_var(navReference.get()) : TOVBaseUnknown_var(navOccurrence.get()));
  }
  node.children = listing;
  return *listing;
}

const FirstOccurrenceLookup& Lookups::FirstReference(OccurrenceListing& listing) {
  if (TOVIPLMNavOccurrence* first = listing.First())
    MakeFirst(listing.firstReference, first, &TOVIPLMNavOccurrence::GetReferenceOfOccurrence);
  return listing.firstReference;
}

const FirstOccurrenceLookup& Lookups::FirstInstance(OccurrenceListing& listing) {
  if (TOVIPLMNavOccurrence* first = listing.First())
    MakeFirst(listing.firstInstance, first, &TOVIPLMNavOccurrence::GetInstanceOfOccurrence);
  return listing.firstInstance;
}

void Lookups::FathersOf(OccurrenceListing& listing) {
  if (listing.fathersKnown) return;
  listing.fathersKnown = true;
  listing.fatherOf.assign(listing.entries.size(), -1);
  PointerTable<int, -1> byFatherOccurrence;  // -1: not met; -2: met, no father reached
  PointerTable<int, -1> byFather;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    TOVIPLMNavOccurrence* occurrence = listing.entries[i];
    if (!occurrence) continue;
    TOVIPLMNavOccurrence_var fatherOccurrence;
    if (FAILED(occurrence->GetFatherOccurrence(fatherOccurrence.Out())) || !fatherOccurrence) continue;
    int known = byFatherOccurrence.Find(fatherOccurrence.get());
    if (known == -1) {
      TOVIPLMComponent_var father;
      known = -2;
      if (SUCCEEDED(FatherComponent(fatherOccurrence, father)) && father) {
        known = byFather.Find(father.get());
        if (known == -1) {
          known = static_cast<int>(listing.fathers.size());
          byFather.Add(father.get(), known);
          listing.fathers.push_back(father);
        }
      }
      byFatherOccurrence.Add(fatherOccurrence.get(), known);
      keptSources_.push_back(TOVBaseUnknown_var(fatherOccurrence.get()));
    }
    listing.fatherOf[i] = known < 0 ? -1 : known;
  }
}

const FatherOf& Lookups::Father(Node& node) {
  FatherOf& father = node.father;
  if (node.fatherKnown) return father;
  node.fatherKnown = true;
  // GetFather on the handle.
  TOVPLMExtendedNavigationUnlocker unlocker(0);
  TOVIPLMComponent_var fatherReference, fatherInstance;
  TOVBaseUnknown_var fatherOccurrence;
  father.result = Handle(node) ? sorvel::browse::FatherOfViews(Views(node), fatherReference, fatherInstance,
                                                              fatherOccurrence)
                               : E_FAIL;
  father.lookup = father.result;
  if (FAILED(father.result) || !fatherReference) return father;
  // The father reference as a component, and whether that is a folder: asked once per
  // father reference.
  RareAnswers& asFather = Rare(At(fatherReference));
  if (!asFather.asFatherKnown) {
    asFather.asFatherKnown = true;
    asFather.asFatherResult = asFather.asFather.QueryFrom(fatherReference.get());
    if (asFather.asFather) {
      unsigned char isFolder = 0, isFolderRoot = 0;
      sorvel::types::KnowledgeView knowledge = Knowledge(At(asFather.asFather));
      sorvel::types::FolderTest(knowledge, isFolder, isFolderRoot);
      asFather.asFatherFolder = isFolder != 0;
    }
  }
  father.result = asFather.asFatherResult;
  if (!asFather.asFather || asFather.asFatherFolder) return father;
  father.reference = asFather.asFather;
  father.instance = fatherInstance;
  return father;
}

const std::pair<HRESULT, unsigned char>& Lookups::Representation(Node& node) {
  if (!node.representation) {
    unsigned char flag = 0;
    HRESULT result = E_FAIL;
    if (node.component) {
      sorvel::types::KnowledgeView knowledge = Knowledge(node);
      result = sorvel::types::RepresentationTest(node.component, knowledge, flag);
    }
    node.representation.emplace(result, flag);
  }
  return *node.representation;
}

int Lookups::Nature(Node& node) {
  if (!node.nature) {
    int nature = 0;
    sorvel::PerfEvent event(5, "GetRepNature");
    if (!node.component) {
      node.natureResult = E_FAIL;
    } else {
      // Its reference lookup is GetReference on the handle, made once.
      Reference(node);
      sorvel::types::KnowledgeView knowledge = Knowledge(node);
      node.natureResult = RepNatureAfterReference(knowledge, node.reference,
                                                  Handle(node) ? node.referenceResult : E_FAIL, nature);
    }
    node.nature = nature;
  }
  return *node.nature;
}

KindFacts& Lookups::Kinds(Node& node, bool withPPRCategory, bool withDocument) {
  KindFacts& facts = node.kinds;
  auto document = [&node, &facts, withDocument] {
    if (!withDocument || facts.document) return;
    unsigned char isDocument = 0;
    SorvelPropagationServices::IsDocument(node.component, isDocument);
    facts.document = isDocument != 0;
  };
  if (node.kindsKnown) {
    document();
    return facts;
  }
  node.kindsKnown = true;
  TOVIPLMComponent* component = node.component;
  if (withPPRCategory) {
    unsigned char flag = 0;
    if (TOVPLMDeskSession* desk = TOVPLMDeskSession::Get(0)) desk->IsPPRCategoryChild(component, flag);
    facts.pprChild = flag != 0;
  }
  document();
  if (component) {
    sorvel::types::KnowledgeView knowledge = Knowledge(node);
    // Both tests ask the desk session whether the component is a model-category child:
    // asked once.
    signed char modelCategory = -1;
    {
      unsigned char isSimulation = 0;
      TOVUnicodeString kind;
      sorvel::types::SimulationTest(component, knowledge, isSimulation, kind, modelCategory);
      facts.simulation = isSimulation != 0;
      static const TOVUnicodeString kModelChild("ModelChild");
      facts.modelChild = isSimulation && kind == kModelChild;
    }
    {
      unsigned char isValidation = 0;
      const char* kind = nullptr;
      sorvel::types::ValidationTest(component, knowledge, isValidation, kind, modelCategory);
      facts.validation = isValidation != 0;
      facts.validationKind = kind;
    }
  }
  facts.dec = TOVPLMUserTypeServices::IsZOLDEC(component) != 0;

  // The reference behind the first occurrence; the result is that of the last lookup
  // made: the listing, the occurrence's reference, the component query.
  OccurrenceListing& occurrences = Occurrences(node);
  facts.referenceLookup = occurrences.result;
  if (occurrences.First()) {
    const FirstOccurrenceLookup& reference = FirstReference(occurrences);
    facts.referenceLookup = reference.result;
    if (reference.component) facts.referenceDec = TOVPLMUserTypeServices::IsZOLDEC(reference.component) != 0;
  }
  return facts;
}

const std::optional<TOVUnicodeString>& Lookups::Alias(Node& node) {
  RareAnswers& rare = Rare(node);
  if (!rare.alias) {
    TOVIAlias_var alias = node.component;
    rare.alias.emplace(alias ? std::optional<TOVUnicodeString>(alias->GetAliasText()) : std::nullopt);
  }
  return *rare.alias;
}

short Lookups::ReadStatus(TOVIPLMComponent* component, short preset, HRESULT* result) {
  short value = preset;
  const HRESULT read = operation_->GetComponentAttribute(component, DuplicationStatus(), value);
  if (result) *result = read;
  if (record_) record_->keys.push_back(Identity(component));
  return value;
}

short Lookups::PeekStatus(TOVIPLMComponent* component, HRESULT* result) {
  short value = -1;
  const HRESULT read = operation_->GetComponentAttribute(component, DuplicationStatus(), value);
  if (result) *result = read;
  return value;
}

HRESULT Lookups::StoreStatus(TOVIPLMComponent* component, short value) {
  const Key key = Identity(component);
  HRESULT result = S_OK;
  if (listener_ && !listener_->MayStore(component, key, value, result)) return result;
  result = operation_->SetComponentAttribute(component, DuplicationStatus(), value);
  if (listener_) listener_->Stored(key, value, result);
  return result;
}

}  // namespace sorvel::status
