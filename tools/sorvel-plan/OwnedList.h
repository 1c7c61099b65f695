// A platform pointer list that the library filled: every non-null entry carries one
// reference, released when the list goes out of scope.
#pragma once

#include "TOVComponentModel.h"

namespace plan {

template <class T>
struct OwnedList {
  TOVListPtr<T> list;

  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() {
    for (int i = 1; i <= list.Size(); ++i)
      if (list[i]) list[i]->Release();
    list.RemoveAll();
  }
};

}  // namespace plan
