// The duplication statuses that a copy stores per component (attribute
// "duplicationStatus" of the current copy operation), and the result codes of the status
// operations that callers test besides success and failure.
#pragma once

#include "TOVResult.h"

namespace sorvel {

// A duplication status. A read of a component with nothing stored leaves the reader's
// preset; the status operations preset -1.
enum DuplicationStatus : short {
  kStatusUnset = -1,        // nothing stored
  kStatusNone = 0,          // stored like any value; the propagation refuses it
  kStatusDuplicate = 1,     // the copy makes a new component
  kStatusReuse = 2,         // the copy keeps pointing at the existing component
  kStatusExclude = 3,       // the component is left out of the copy
  kStatusReusedInPlace = 4, // reused under a father that is not duplicated; given only
                            // by the propagation, and turned into 2 when the father is
                            // duplicated
};

// SetDuplicationStatus held the change back: a father is not duplicated (the message
// names the fathers).
inline constexpr HRESULT kStatusHeldBack = S_FALSE;
// SetDuplicationStatus: the rules refuse the status (the message is the catalog's).
inline constexpr HRESULT kStatusRefused = E_NOTIMPL;

}  // namespace sorvel
