// The navigator's services as Sorvel sees them: editor roots, tree expansion,
// navigation queries, folder exploration, PLM identifiers, applicative interfaces and
// the opening of navigator windows.
//
// Every pointer or handle these services hand out carries one reference, which the
// receiver releases.
#pragma once

#include "TOVApplicationFrame.h"
#include "TOVComponentModel.h"
#include "TOVNavigator.h"

// Which roots of an editor to give: 0 gives every root.
enum TOVUNIComponentKind { TOVUNIAnyComponent = 0 };

class TOV_PLATFORM_API TOVUNIServices {
 public:
  // Appends a handle to each root object of the editor that answers `iid`, in order.
  static HRESULT GetRoots(TOVFrmEditor* editor, TOVListValTOVBaseUnknown_var& roots, const TOVIID& iid,
                          TOVUNIComponentKind kind);

 private:
  TOVUNIServices() = delete;
};

class TOV_PLATFORM_API TOVImmNavTreeServices {
 public:
  // Expands the node, and everything below it, in the navigator tree.
  static HRESULT ExpandAll(TOVBaseUnknown_var& node, unsigned char mode, unsigned char option);

 private:
  TOVImmNavTreeServices() = delete;
};

// The navigator's container and selection-clause interfaces; Sorvel passes neither.
class TOVIImmNavContainer;
class TOVIImmSelectClause;

class TOV_PLATFORM_API TOVZOLQueryServices {
 public:
  // Fills `flags` with the default navigation flags of a navigation mode.
  static HRESULT GetZOLNavDefault(int mode, unsigned int& flags);
  // Expands the listed nodes with the given navigation flags. The platform may append
  // the nodes it loads to `nodes`, one reference each; `result`, when given, receives
  // them too.
  static HRESULT Expand(TOVListPtrTOVBaseUnknown& nodes, int mode, unsigned int flags,
                        TOVIImmNavContainer* container, TOVIImmSelectClause* selectClause,
                        TOVListPtrTOVBaseUnknown* result);

 private:
  TOVZOLQueryServices() = delete;
};

class TOV_PLATFORM_API PLMFolderExploreServices {
 public:
  // Opens the component in a folder-explore navigator window.
  static void Explore(TOVIPLMComponent* component, unsigned char mode, TOVString& rootType, TOVString& referenceType,
                      unsigned char option);

 private:
  PLMFolderExploreServices() = delete;
};

// A PLM identifier: what names a PLM object in the database. A default-made
// identifier identifies nothing.
class TOV_PLATFORM_API TOVPLMID {
 public:
  TOVPLMID() = default;
  explicit TOVPLMID(unsigned long long value) : value_(value) {}
  unsigned long long Value() const { return value_; }
  bool IsNull() const { return value_ == 0; }

 private:
  unsigned long long value_ = 0;
};

class TOV_PLATFORM_API TOVZOLNavPLMServices {
 public:
  // Fills `id` with the component's PLM identifier; leaves it as it was on failure.
  static HRESULT GetPLMID(TOVIPLMComponent* component, TOVPLMID& id, unsigned char mode, unsigned char option);
  // Non-zero when the two identifiers are equal (two null identifiers included), 0 when
  // they differ.
  static long IsEqual(const TOVPLMID& first, const TOVPLMID& second);

 private:
  TOVZOLNavPLMServices() = delete;
};

class TOV_PLATFORM_API TOVImmModelServices {
 public:
  // Sets *itf to the component's applicative interface of that name, seen through
  // `iid` and carrying one reference, or leaves it null when the component has none.
  static HRESULT GetApplicativeItf(TOVIPLMComponent* component, const TOVString& name, const TOVIID& iid,
                                   void** itf, const char* extraName = nullptr);

 private:
  TOVImmModelServices() = delete;
};

class TOV_PLATFORM_API TOVQrinHighLevelCommands {
 public:
  // Opens the component in a navigator of the given document type.
  static HRESULT TOVOpenPLMNav(TOVIPLMComponent* component, const TOVUnicodeString& documentType);

 private:
  TOVQrinHighLevelCommands() = delete;
};
