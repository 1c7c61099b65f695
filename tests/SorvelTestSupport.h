// Test support: the fixture every suite of a library operation derives from, and the
// reference-accounting checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "StandinWorld.h"
#include "TOVComponentModel.h"

namespace sorvel_test {

using standin::Fault;
using standin::Object;
using standin::World;

// Every object's count compared with a snapshot taken before: a leak or a double
// release fails and names the object by alias with both counts.
class RefSnapshot {
 public:
  explicit RefSnapshot(const World& world) : world_(world), before_(world.Counts()) {}
  ::testing::AssertionResult Unchanged() const;

 private:
  const World& world_;
  std::unordered_map<const Object*, int> before_;
};

// True when no object holds a counted reference: what every test ends with.
::testing::AssertionResult NoReferencesHeld(const World& world);

// The fixture: a fresh world per test; after the test body (whose handles and lists are
// gone by then) every count is back at 0, every unlocker closed, every performance
// event closed.
class SorvelTest : public ::testing::Test {
 protected:
  void TearDown() override;
  World world;
};

// The stand-in object behind any interface pointer, or null.
template <class T>
Object* ObjectOf(T* pointer) {
  return pointer ? Object::From(static_cast<TOVBaseUnknown*>(pointer)) : nullptr;
}
template <class T>
Object* ObjectOf(const TOVHandle<T>& handle) {
  return ObjectOf(handle.get());
}
// The alias of the object behind a pointer ("<null>" for none), for readable failures.
template <class T>
std::string NameOf(const T& pointerOrHandle) {
  Object* object = ObjectOf(pointerOrHandle);
  return object ? object->DebugName() : std::string("<null>");
}

}  // namespace sorvel_test
