// Result codes as Sorvel uses them, and helpers that keep the straight path straight.
#pragma once

#include "SorvelStatus.h"
#include "TOVResult.h"

namespace sorvel {

// A null handle given to a recursive walk.
inline constexpr HRESULT kNullWalkHandle = E_INVALIDARG;
// Expansion result that the navigator gives for a partial load; counts as success.
inline constexpr HRESULT kPartialExpansion = TOV_HR(0x80868600u);

}  // namespace sorvel

#define SORVEL_RETURN_IF_FAILED(expr) \
  do {                                \
    const HRESULT sorvel_hr_ = (expr); \
    if (FAILED(sorvel_hr_)) return sorvel_hr_; \
  } while (0)
