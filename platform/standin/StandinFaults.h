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
    if (entry) World::Give(entry);
    list.Append(entry ? static_cast<T*>(entry) : nullptr);
  }
  return fault.result;
}

// Appends objects (a std::vector or an ObjectList) with one reference each.
template <class Objects, class T>
void AppendGiven(const Objects& objects, TOVListPtr<T>& list) {
  for (Object* object : objects) {
    World::Give(object);
    list.Append(object);
  }
}

}  // namespace standin
