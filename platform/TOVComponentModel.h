// The platform's component model as Sorvel sees it: reference-counted objects that
// answer interfaces by query, typed handles, 1-based lists, and the base component
// interfaces (component, alias, component set).
//
// Ownership: every pointer that a query or a platform operation hands out carries one
// reference, which its receiver releases. A handle (TOVHandle<I>, spelled I_var) owns
// one reference: assigning a pointer to it queries the handle's interface (the handle
// is null when the object does not answer), copying adds a reference, dropping it
// releases one. Pointer lists (TOVListPtr<T>) manage no reference at all.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "TOVResult.h"
#include "TOVStrings.h"

// An interface identifier. Identifiers are compared by number; the name is for messages.
struct TOVIID {
  unsigned number;
  const char* name;
};
inline constexpr bool operator==(const TOVIID& a, const TOVIID& b) { return a.number == b.number; }
inline constexpr bool operator!=(const TOVIID& a, const TOVIID& b) { return a.number != b.number; }

// Passed as an interface identifier, gives the object's identity (base) pointer.
inline constexpr TOVIID CLSID_TOVBaseUnknown{0, "TOVBaseUnknown"};
inline constexpr TOVIID IID_TOVIPLMComponent{1, "TOVIPLMComponent"};
inline constexpr TOVIID IID_TOVIAlias{2, "TOVIAlias"};
inline constexpr TOVIID IID_TOVIPLMComponentsSet{3, "TOVIPLMComponentsSet"};
inline constexpr TOVIID IID_TOVIPLMNavEntity{4, "TOVIPLMNavEntity"};
inline constexpr TOVIID IID_TOVIPLMNavReference{5, "TOVIPLMNavReference"};
inline constexpr TOVIID IID_TOVIPLMNavInstance{6, "TOVIPLMNavInstance"};
inline constexpr TOVIID IID_TOVIPLMNavRepReference{7, "TOVIPLMNavRepReference"};
inline constexpr TOVIID IID_TOVIPLMNavRepInstance{8, "TOVIPLMNavRepInstance"};
inline constexpr TOVIID IID_TOVIPLMNavOccurrence{9, "TOVIPLMNavOccurrence"};
inline constexpr TOVIID IID_TOVINavigateObject{10, "TOVINavigateObject"};
inline constexpr TOVIID IID_TOVIImmOccurrenceNavigate{11, "TOVIImmOccurrenceNavigate"};
inline constexpr TOVIID IID_TOVIImmUITreeNode{12, "TOVIImmUITreeNode"};
inline constexpr TOVIID IID_TOVIImmObjectProd{13, "TOVIImmObjectProd"};
inline constexpr TOVIID IID_TOVIImmUITreeNodeProperties{14, "TOVIImmUITreeNodeProperties"};
inline constexpr TOVIID IID_TOVIKtxObject{15, "TOVIKtxObject"};
inline constexpr TOVIID IID_TOVIType{16, "TOVIType"};
inline constexpr TOVIID IID_TOVIImmNavigateFactory{17, "TOVIImmNavigateFactory"};
inline constexpr TOVIID IID_TOVIPLMOperation{18, "TOVIPLMOperation"};
inline constexpr unsigned TOVInterfaceCount = 19;

#define TOV_INTERFACE_IID(iid) \
  static const TOVIID& InterfaceIID() { return iid; }

// The root of every platform object.
class TOV_PLATFORM_API TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(CLSID_TOVBaseUnknown)
  // Sets *out to the object seen through `iid`, carrying one reference, and returns
  // S_OK; sets it to null and returns E_NOINTERFACE when the object does not answer.
  virtual HRESULT QueryInterface(const TOVIID& iid, void** out) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  virtual ~TOVBaseUnknown() = default;
};

// A typed smart pointer that owns one reference.
template <class I>
class TOVHandle {
 public:
  TOVHandle() = default;
  TOVHandle(std::nullptr_t) {}
  // Queries the interface of the handle; null when the object does not answer.
  template <class U>
  TOVHandle(U* object) { Query(object); }
  TOVHandle(const TOVHandle& other) : p_(other.p_) { if (p_) p_->AddRef(); }
  TOVHandle(TOVHandle&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  template <class U>
  TOVHandle(const TOVHandle<U>& other) { Query(other.get()); }
  ~TOVHandle() { Reset(); }

  TOVHandle& operator=(const TOVHandle& other) {
    TOVHandle copy(other);
    Swap(copy);
    return *this;
  }
  TOVHandle& operator=(TOVHandle&& other) noexcept {
    TOVHandle moved(std::move(other));
    Swap(moved);
    return *this;
  }
  template <class U>
  TOVHandle& operator=(U* object) {
    TOVHandle queried(object);
    Swap(queried);
    return *this;
  }
  template <class U>
  TOVHandle& operator=(const TOVHandle<U>& other) { return *this = other.get(); }
  TOVHandle& operator=(std::nullptr_t) { Reset(); return *this; }

  // Takes over a reference that the caller already owns (no query; does not add a
  // reference).
  static TOVHandle Adopt(I* owned) {
    TOVHandle h;
    h.p_ = owned;
    return h;
  }

  // The pointer, borrowed (does not add a reference).
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  operator I*() const { return p_; }

  // Hands the pointer and its reference on, for a list entry or an out-parameter that
  // carries one reference; the handle is then empty (does not add a reference, does not
  // release one).
  I* Detach() {
    I* p = p_;
    p_ = nullptr;
    return p;
  }

  // Drops the current reference, queries `object` for the interface into the handle
  // (the query adds the reference the handle then owns) and returns the query's result:
  // E_FAIL for a null object, E_NOINTERFACE when the object does not answer. A pointer
  // that a failing query still gives is owned too.
  template <class U>
  HRESULT QueryFrom(U* object) {
    Reset();
    if (!object) return E_FAIL;
    void* out = nullptr;
    const HRESULT result = object->QueryInterface(I::InterfaceIID(), &out);
    p_ = static_cast<I*>(out);
    return result;
  }

  // For an out-parameter of type I*&: drops the current reference and lets the callee
  // store a pointer that carries one reference, which the handle then owns.
  I*& Out() { Reset(); return p_; }

  // Drops the reference (releases one).
  void Reset() {
    if (p_) {
      I* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  void Swap(TOVHandle& other) noexcept { std::swap(p_, other.p_); }

 private:
  template <class U>
  void Query(U* object) {
    p_ = nullptr;
    if (!object) return;
    void* out = nullptr;
    if (SUCCEEDED(object->QueryInterface(I::InterfaceIID(), &out)) && out) p_ = static_cast<I*>(out);
  }

  I* p_ = nullptr;
};

// A 1-based list of raw pointers; it manages no references.
template <class T>
class TOVListPtr {
 public:
  void Append(T* p) { items_.push_back(p); }
  int Size() const { return static_cast<int>(items_.size()); }
  T*& operator[](int position) { return items_[static_cast<std::size_t>(position - 1)]; }
  T* operator[](int position) const { return items_[static_cast<std::size_t>(position - 1)]; }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<T*> items_;
};

// The one way to empty a pointer list that the platform (or the library) filled, whose
// entries each carry one reference: release every non-null entry once, then remove all
// entries.
template <class T>
void TOVReleaseAll(TOVListPtr<T>& list) {
  for (int i = 1; i <= list.Size(); ++i) {
    if (T* entry = list[i]) {
      list[i] = nullptr;
      entry->Release();
    }
  }
  list.RemoveAll();
}

// A pointer list whose entries each carry one reference, emptied with TOVReleaseAll when
// it goes out of scope, so that no path can forget a release. Pass it where a
// TOVListPtr<T>& is filled.
template <class T>
class TOVOwnedList {
 public:
  TOVOwnedList() = default;
  ~TOVOwnedList() { TOVReleaseAll(list_); }
  TOVOwnedList(const TOVOwnedList&) = delete;
  TOVOwnedList& operator=(const TOVOwnedList&) = delete;

  TOVListPtr<T>& get() { return list_; }
  operator TOVListPtr<T>&() { return list_; }
  int Size() const { return list_.Size(); }
  // The entry at a 1-based position, borrowed (the list keeps its reference).
  T* operator[](int position) const { return list_[position]; }
  void Empty() { TOVReleaseAll(list_); }

 private:
  TOVListPtr<T> list_;
};

// A 1-based list of handles; each entry owns its reference.
template <class H>
class TOVListVal {
 public:
  void Append(const H& h) { items_.push_back(h); }
  int Size() const { return static_cast<int>(items_.size()); }
  H& operator[](int position) { return items_[static_cast<std::size_t>(position - 1)]; }
  const H& operator[](int position) const { return items_[static_cast<std::size_t>(position - 1)]; }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<H> items_;
};

typedef TOVHandle<TOVBaseUnknown> TOVBaseUnknown_var;
typedef TOVListPtr<TOVBaseUnknown> TOVListPtrTOVBaseUnknown;
typedef TOVListVal<TOVBaseUnknown_var> TOVListValTOVBaseUnknown_var;

// A component of the product structure, as the copy handles it.
class TOV_PLATFORM_API TOVIPLMComponent : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMComponent)
};
typedef TOVHandle<TOVIPLMComponent> TOVIPLMComponent_var;
typedef TOVListPtr<TOVIPLMComponent> TOVListPtrTOVIPLMComponent;

// The displayed name of an object.
class TOV_PLATFORM_API TOVIAlias : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIAlias)
  virtual TOVUnicodeString GetAliasText() = 0;
};
typedef TOVHandle<TOVIAlias> TOVIAlias_var;

// A set of components shown as one object (a navigator root, an editor).
class TOV_PLATFORM_API TOVIPLMComponentsSet : public virtual TOVBaseUnknown {
 public:
  TOV_INTERFACE_IID(IID_TOVIPLMComponentsSet)
  // Appends the members, one reference each.
  virtual HRESULT ListComponents(TOVListPtrTOVIPLMComponent& members) = 0;
};
typedef TOVHandle<TOVIPLMComponentsSet> TOVIPLMComponentsSet_var;
