// The performance-event bracket: declared first in a measured operation, it opens the
// platform event on construction and closes it on every return. The platform's results
// are ignored; measuring never changes what the operation does.
#pragma once

#include "TOVSystem.h"

namespace sorvel {

class PerfEvent {
 public:
  PerfEvent(int category, const char* name) { TOVSysPCSBeginEvent(category, "Sorvel", name, &eventId_); }
  ~PerfEvent() { TOVSysPCSEndEvent(&eventId_); }
  PerfEvent(const PerfEvent&) = delete;
  PerfEvent& operator=(const PerfEvent&) = delete;

 private:
  int eventId_ = -1;
};

}  // namespace sorvel
