// Knowledge objects and knowledge types. The type services themselves are declared
// here as they are built.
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
