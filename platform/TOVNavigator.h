// The navigator's node interfaces: tree children, child nodes, node names, node
// preparation and node properties.
#pragma once

#include "TOVComponentModel.h"

class TOVIImmOccurrenceNavigate;
typedef TOVListPtr<TOVIImmOccurrenceNavigate> TOVListPtrTOVIImmOccurrenceNavigate;

// An object of the navigation tree.
class TOV_PLATFORM_API TOVINavigateObject : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVINavigateObject)
  // The object's children in the navigation tree, or null. The list belongs to the
  // platform; callers read it during their call and never free it.
  virtual TOVListValTOVBaseUnknown_var* GetTreeChildren() = 0;
};
typedef TOVHandle<TOVINavigateObject> TOVINavigateObject_var;

// A node of the navigator tree.
class TOV_PLATFORM_API TOVIImmOccurrenceNavigate : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIImmOccurrenceNavigate)
  // Appends the node's child nodes, one reference each.
  virtual HRESULT ListChildNodes(TOVListPtrTOVIImmOccurrenceNavigate& children, int mode) = 0;
  // The object that the node shows, carrying one reference, or null.
  virtual HRESULT GetNodeObject(TOVBaseUnknown*& object) = 0;
};
typedef TOVHandle<TOVIImmOccurrenceNavigate> TOVIImmOccurrenceNavigate_var;

class TOV_PLATFORM_API TOVIImmUITreeNode : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIImmUITreeNode)
  virtual TOVUnicodeString GetNodeName() = 0;
};
typedef TOVHandle<TOVIImmUITreeNode> TOVIImmUITreeNode_var;

class TOV_PLATFORM_API TOVIImmObjectProd : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIImmObjectProd)
  virtual HRESULT PrepareNode(int mode) = 0;
};
typedef TOVHandle<TOVIImmObjectProd> TOVIImmObjectProd_var;

class TOV_PLATFORM_API TOVIImmUITreeNodeProperties : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIImmUITreeNodeProperties)
  virtual HRESULT GetNodeKind(int* kind) = 0;
};
typedef TOVHandle<TOVIImmUITreeNodeProperties> TOVIImmUITreeNodeProperties_var;

// The navigate factory of a component (an applicative interface).
class TOV_PLATFORM_API TOVIImmNavigateFactory : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIImmNavigateFactory)
  virtual int QueryNavigateOption(int option) = 0;
};
typedef TOVHandle<TOVIImmNavigateFactory> TOVIImmNavigateFactory_var;
