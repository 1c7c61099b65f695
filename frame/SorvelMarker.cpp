// The exported marker: a plain, undecorated name that tells a loader this is Sorvel.
#include "SorvelMarker.h"

extern "C" int BRENNIK_OZU2_INTERNAL_SorvelServices() { return 1; }
