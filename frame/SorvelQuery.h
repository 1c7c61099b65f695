// An interface query into a raw pointer that carries one reference, for the places where
// a pointer is handed on to a caller's list rather than kept in a handle.
#pragma once

#include "TOVComponentModel.h"

namespace sorvel {

template <class I>
HRESULT QueryRaw(TOVBaseUnknown* object, I*& out) {
  out = nullptr;
  if (!object) return E_FAIL;
  void* raw = nullptr;
  const HRESULT result = object->QueryInterface(I::InterfaceIID(), &raw);
  out = static_cast<I*>(raw);
  return result;
}

}  // namespace sorvel
