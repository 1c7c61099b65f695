// Knowledge-type lookups and the type tests made on them: a type by its name, and the
// classification tests on a component's knowledge view. Outside a status call a type is
// asked of the platform each time; within one (while a TypeLookups is alive) each type
// is asked once and kept, since no answer changes during a call. The tests take the
// component's knowledge view as the caller holds it, so that a caller that keeps one
// per component (the status lookups) queries it once.
// Internal to the library: not installed, not exported.
#pragma once

#include <cstdint>

#include "TOVComponentModel.h"
#include "TOVTypeServices.h"

namespace sorvel::types {

// The knowledge types the library tests, each with a fixed number.
enum class KnowledgeType : std::uint8_t {
  SimulationRepReference,
  SimulationV5RepInstanceGeneric,
  SimulationObjectGeneric,
  SimulationCategoryReference,
  SimulationCategoryInstance,
  ValidationContext,
  ValidationExposedPresentation,
  ValidationValidation,
  ValidationReviewInstance,
  ValidationReviewRepInstance,
  ValidationCheck,
  ValidationParticipants,
  ValidationValidated,
  CoreReference,
  CoreInstance,
  CoreRepReference,
  CoreRepInstance,
  PrivateRepReference,
  FolderRootReference,
  FolderReference,
  FolderInstance,
  Count
};

// The type's name, as the knowledge layer knows it.
const char* KnowledgeTypeName(KnowledgeType type);

// TOVKtxTypeProtectedServices::RetrieveKnowledgeType of `type`: the kept answer within a
// call, else asked now into `holder`. `result` is the lookup's result.
const TOVIType_var& RetrieveKnowledgeType(KnowledgeType type, TOVIType_var& holder, HRESULT& result);

// A component's knowledge view (TOVIKtxObject; null when it does not answer), queried
// where a test first needs it, as the operations query it: once per view, or once per
// component for a caller that keeps the answer in a slot of its own.
class KnowledgeView {
 public:
  explicit KnowledgeView(TOVIPLMComponent* component) : component_(component), slot_(&own_), known_(&ownKnown_) {}
  KnowledgeView(TOVIPLMComponent* component, TOVIKtxObject_var& slot, bool& known)
      : component_(component), slot_(&slot), known_(&known) {}
  KnowledgeView(const KnowledgeView&) = delete;
  KnowledgeView& operator=(const KnowledgeView&) = delete;
  const TOVIKtxObject_var& Get() {
    if (!*known_) {
      *known_ = true;
      *slot_ = component_;
    }
    return *slot_;
  }

 private:
  TOVIPLMComponent* component_;
  TOVIKtxObject_var own_;
  bool ownKnown_ = false;
  TOVIKtxObject_var* slot_;
  bool* known_;
};

// The classification tests, on a component's knowledge view, each as the library's
// operation of that name makes it: IsSimulation, IsValidation, the
// representation test, IsFolder, and the private-representation test of GetRepNature.
// Each returns the result of the last platform call made.
// `modelCategory` keeps the desk session's model-category answer for the component
// between the two tests that ask it (-1 until asked).
HRESULT SimulationTest(TOVIPLMComponent* component, KnowledgeView& object, unsigned char& isSimulation,
                       TOVUnicodeString& kind, signed char& modelCategory);
// The validation kind is given as its name, left as it was where the test sets none.
HRESULT ValidationTest(TOVIPLMComponent* component, KnowledgeView& object, unsigned char& isValidation,
                       const char*& kind, signed char& modelCategory);
HRESULT RepresentationTest(TOVIPLMComponent* component, KnowledgeView& object,
                           unsigned char& isRepresentation);
HRESULT FolderTest(KnowledgeView& object, unsigned char& isFolder, unsigned char& isFolderRoot);
HRESULT TypeTest(KnowledgeView& object, KnowledgeType type, bool& positive);

// The answers kept for one call; the innermost one alive is current.
class TypeLookups {
 public:
  TypeLookups();
  ~TypeLookups();
  TypeLookups(const TypeLookups&) = delete;
  TypeLookups& operator=(const TypeLookups&) = delete;

 private:
  friend const TOVIType_var& RetrieveKnowledgeType(KnowledgeType type, TOVIType_var& holder, HRESULT& result);

  struct Kept {
    bool known = false;
    HRESULT result = S_OK;
    TOVIType_var type;
  };
  TypeLookups* outer_;
  Kept types_[static_cast<int>(KnowledgeType::Count)];
};

}  // namespace sorvel::types
