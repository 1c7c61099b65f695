// Knowledge objects and knowledge types, and the platform's type services: user types,
// knowledge types, representation characteristics and entity-relation objects.
#pragma once

#include "TOVComponentModel.h"

// An object that the knowledge layer can type.
class TOV_PLATFORM_API TOVIKtxObject : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIKtxObject)
};
typedef TOVHandle<TOVIKtxObject> TOVIKtxObject_var;

// A knowledge type.
class TOV_PLATFORM_API TOVIType : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIType)
  virtual TOVString GetTypeName() = 0;
};
typedef TOVHandle<TOVIType> TOVIType_var;

// User types of components.
class TOV_PLATFORM_API TOVPLMUserTypeServices {
 public:
  // Non-zero when the component is of the user type `typeName`. The second form takes
  // a constant name as it is, without making a string of it; null is the empty name.
  static unsigned char IsA(TOVIPLMComponent* component, TOVString typeName);
  static unsigned char IsA(TOVIPLMComponent* component, const char* typeName);
  // Non-zero for a DEC object.
  static unsigned char IsZOLDEC(TOVIPLMComponent* component);
};

// Knowledge types by name.
class TOV_PLATFORM_API TOVKtxTypeProtectedServices {
 public:
  // Fills `type` with the knowledge type named `typeName` (one reference, owned by the
  // handle); fails for a name the knowledge layer does not know.
  static HRESULT RetrieveKnowledgeType(const char* typeName, TOVIType_var& type);
};

// Type tests on knowledge objects.
class TOV_PLATFORM_API TOVKtxObjectTypeAccessProtectedServices {
 public:
  // Sets `supports` to 1 when the object is of `type`; otherwise it keeps its preset.
  static HRESULT DoesObjectSupportsType(const TOVIKtxObject_var& object, const TOVIType_var& type,
                                        unsigned char& supports);
};

// Characteristics of representations: asked of a representation reference, or of a
// representation instance (answered by its reference). Each sets its flag to 1 when the
// characteristic holds; otherwise the flag keeps its preset.
class TOV_PLATFORM_API TOVPLMRepCharacteristicServices {
 public:
  static HRESULT IsMandatory(TOVIPLMComponent*& reference, unsigned char& isMandatory);
  static HRESULT IsOnceInstanciable(TOVIPLMComponent*& reference, unsigned char& isOnceInstanciable);
};

// Entity-relation objects.
class TOV_PLATFORM_API TOVPLMLifeERObjectServices {
 public:
  // 1 for an entity-relation object.
  static unsigned char IsItEntiteRelation(TOVIPLMComponent* component);
};
