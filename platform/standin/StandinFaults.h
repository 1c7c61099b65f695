// How a faulted operation answers: a pointer output or list entries from a Fault.
#pragma once

#include "StandinWorld.h"

namespace standin {

template <class T>
HRESULT GivePointer(const Fault& fault, T*& out) {
  out = nullptr;
  if (!fault.gives.empty() && fault.gives.front()) {
    World::Give(fault.gives.front());
    out = fault.gives.front();
  }
  return fault.result;
}

template <class T>
HRESULT GiveEntries(const Fault& fault, TOVListPtr<T>& list) {
  for (Object* entry : fault.gives) {
    list.Append(entry ? static_cast<T*>(entry) : nullptr);
    if (entry) World::Give(entry);
  }
  return fault.result;
}

// Appends objects (a std::vector or an ObjectList) with one reference each. Every list
// of the stand-in appends an entry before it gives the entry's reference: an append that
// fails (out of memory) then hands out no reference the caller cannot see.
template <class Objects, class T>
void AppendGiven(const Objects& objects, TOVListPtr<T>& list) {
  for (Object* object : objects) {
    list.Append(object);
    World::Give(object);
  }
}

}  // namespace standin
