// Export control: the library is built with hidden visibility; only the four service
// classes (whole, private statics included) and the marker are exported.
#pragma once

#if defined(SORVEL_BUILDING_LIBRARY)
#define SORVEL_API __attribute__((visibility("default")))
#else
#define SORVEL_API
#endif
