// The one way Sorvel empties a list that the platform filled: release every non-null
// entry once, then remove all entries. A scoped owner does it on every path.
#pragma once

#include "TOVComponentModel.h"

namespace sorvel {

template <class T>
void EmptyPlatformList(TOVListPtr<T>& list) {
  for (int i = 1; i <= list.Size(); ++i) {
    if (T* entry = list[i]) {
      list[i] = nullptr;
      entry->Release();
    }
  }
  list.RemoveAll();
}

// A working list whose entries each carry one reference; emptied when it goes out of
// scope, so no path can forget a release.
template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  ~OwnedList() { EmptyPlatformList(list_); }
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;

  TOVListPtr<T>& get() { return list_; }
  operator TOVListPtr<T>&() { return list_; }
  int Size() const { return list_.Size(); }
  T* operator[](int position) const { return list_[position]; }
  void Empty() { EmptyPlatformList(list_); }

 private:
  TOVListPtr<T> list_;
};

}  // namespace sorvel
