// Appending to a pointer list whose entries each carry a reference. The append may throw
// (out of memory): the reference is handed to the list only once the list holds the
// entry, so that no reference is lost on that path.
#pragma once

#include "TOVComponentModel.h"

namespace sorvel {

template <class T, class I>
void AppendHeld(TOVListPtr<T>& list, TOVHandle<I>& held) {
  list.Append(held.get());
  held.Detach();
}

// Appends a borrowed pointer with a reference of its own.
template <class T>
void AppendShared(TOVListPtr<T>& list, T* borrowed) {
  list.Append(borrowed);
  borrowed->AddRef();
}

}  // namespace sorvel
