/*
 * Declares one exported function whose C linkage keeps its symbol name unmangled for lookup.
 */
#pragma once

#include "SorvelExport.h"

extern "C" SORVEL_API int BRENNIK_OZU2_INTERNAL_SorvelServices();
