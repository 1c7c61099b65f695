// Strings, environment, performance events and the navigation unlocker.
#include <cstdlib>

#include "StandinWorld.h"
#include "TOVNavigation.h"
#include "TOVSystem.h"

// Offsets count from 0, and -1 means not found. A start equal to the length is still valid, so an
// empty pattern is found there, while a larger start gives -1.
int TOVUnicodeString::SearchSubString(const TOVUnicodeString& searched, int start, int /*mode*/) const {
  if (start < 0 || static_cast<std::size_t>(start) > text_.size()) return -1;
  const std::size_t at = text_.find(searched.text_, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

const char* TOVGetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }

HRESULT TOVSysPCSBeginEvent(int category, const char* domain, const char* name, int* eventId) {
  standin::World* world = standin::World::Current();
  if (!world) return S_FALSE;
  // The world builds its event texts from these pointers, so a null must become an empty string
  // first.
  const int id = world->BeginEvent(category, domain ? domain : "", name ? name : "");
  if (eventId) *eventId = id;
  return S_OK;
}

HRESULT TOVSysPCSEndEvent(int* eventId) {
  standin::World* world = standin::World::Current();
  if (!world || !eventId) return S_FALSE;
  world->EndEvent(*eventId);
  return S_OK;
}

TOVPLMExtendedNavigationUnlocker::TOVPLMExtendedNavigationUnlocker(int mode)
    : mode_(mode), world_(standin::World::Current()) {
  if (world_) static_cast<standin::World*>(world_)->PushUnlocker();
}

TOVPLMExtendedNavigationUnlocker::~TOVPLMExtendedNavigationUnlocker() {
  // Once the world taken in the constructor is destroyed and none is current, the pop is skipped,
  // so the stale pointer is not followed.
  if (world_ && standin::World::Current() == world_) static_cast<standin::World*>(world_)->PopUnlocker();
}
