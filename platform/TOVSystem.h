// Environment access and performance events of the client platform.
#pragma once

#include "TOVResult.h"

// The value of an environment variable of the process, or null when it is not defined.
TOV_PLATFORM_API const char* TOVGetEnv(const char* name);

// Opens a performance event; the platform fills *eventId. Results are informative only.
TOV_PLATFORM_API HRESULT TOVSysPCSBeginEvent(int category, const char* domain, const char* name, int* eventId);
// Closes the event that *eventId designates.
TOV_PLATFORM_API HRESULT TOVSysPCSEndEvent(int* eventId);
