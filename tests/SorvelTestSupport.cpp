/*
 * Compares the external reference count of each object in a world with an earlier snapshot or with
 * zero, gathering all mismatches into one failure message instead of stopping at the first.
 */
#include "SorvelTestSupport.h"

#include <sstream>

namespace sorvel_test {

::testing::AssertionResult RefSnapshot::Unchanged() const {
  std::ostringstream problems;
  for (const auto& object : world_.Objects()) {
    auto it = before_.find(object.get());
    // An object absent from the snapshot, such as one created since, counts as 0 before, so
    // holding 2 references now fails as 0 against 2.
    const int before = it == before_.end() ? 0 : it->second;
    const int after = object->ExternalRefs();
    if (before != after)
      problems << "'" << object->DebugName() << "' (object " << object->Id() << ") had " << before
               << " references before and " << after << " after; ";
  }
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reference accounting: " << problems.str();
}

::testing::AssertionResult NoReferencesHeld(const World& world) {
  std::ostringstream problems;
  for (const auto& object : world.Objects())
    if (object->ExternalRefs() != 0)
      problems << "'" << object->DebugName() << "' (object " << object->Id() << ") holds "
               << object->ExternalRefs() << " references, expected 0; ";
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reference accounting: " << problems.str();
}

void SorvelTest::TearDown() {
  // Non-fatal expectations let all three checks report, so a leaked reference does not hide an
  // open unlocker or event.
  EXPECT_TRUE(NoReferencesHeld(world));
  EXPECT_EQ(world.UnlockerDepth(), 0) << "an extended-navigation unlocker was left open";
  EXPECT_EQ(world.OpenPerformanceEvents(), 0) << "a performance event was left open";
}

}  // namespace sorvel_test
