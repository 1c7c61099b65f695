// Knowledge-type lookups as the classification and folder tests make them: a type by
// its name, and a component's knowledge view. Outside a status call they go straight to
// the platform; within one (while a TypeLookups is alive) each type name is looked up
// once and each component queried once, since neither answer changes during a call.
// Internal to the library: not installed, not exported.
#pragma once

#include <unordered_map>
#include <utility>

#include "TOVComponentModel.h"
#include "TOVTypeServices.h"

namespace sorvel::types {

// TOVKtxTypeProtectedServices::RetrieveKnowledgeType, kept for the current call. The
// name must have static storage (the callers pass literals): it is kept by address.
HRESULT RetrieveKnowledgeType(const char* typeName, TOVIType_var& type);

// The component seen through TOVIKtxObject (null when it does not answer), kept for the
// current call.
TOVIKtxObject_var KnowledgeObject(TOVIPLMComponent* component);

// The answers kept for one call; the innermost one alive is current.
class TypeLookups {
 public:
  TypeLookups();
  ~TypeLookups();
  TypeLookups(const TypeLookups&) = delete;
  TypeLookups& operator=(const TypeLookups&) = delete;

 private:
  friend HRESULT RetrieveKnowledgeType(const char* typeName, TOVIType_var& type);
  friend TOVIKtxObject_var KnowledgeObject(TOVIPLMComponent* component);

  TypeLookups* outer_;
  std::unordered_map<const char*, std::pair<HRESULT, TOVIType_var>> types_;
  std::unordered_map<TOVIPLMComponent*, TOVIKtxObject_var> objects_;
};

}  // namespace sorvel::types
