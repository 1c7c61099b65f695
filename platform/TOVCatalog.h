// Message catalogs: user texts looked up by catalog name and key, with parameters.
#pragma once

#include "TOVStrings.h"

class TOV_PLATFORM_API TOVMsgCatalog {
 public:
  // The text of `key` in `catalog` with its parameters put in place; `defaultText`
  // when the catalog or the key is unknown. Parameters are substituted once: a
  // parameter whose own text looks like a placeholder is shown as it is.
  static TOVUnicodeString BuildMessage(const TOVString& catalog, const TOVString& key,
                                       const TOVUnicodeString* parameters, int parameterCount,
                                       const TOVUnicodeString& defaultText, const TOVString* keyPrefix = nullptr);
};
