// The sub-structure of a component in the plan, which the reach note after a decision
// and the copy's check of an exclusion both measure against.
#pragma once

#include <unordered_set>

#include "CopySession.h"

namespace plan {

// The holders and references of every plan element at or below a place of `target` (an
// element it holds, or, for a reference, an element of that reference).
std::unordered_set<const standin::Object*> AtOrBelow(const CopySession& session, const standin::Object* target);

}  // namespace plan
