/*
 * Each accessor returns a reference to its own static string; the two markers are separate
 * objects, so a changed literal must change in both.
 */
#include "SorvelConstants.h"

namespace sorvel {

const TOVUnicodeString& WorkingAreaMarkerForFolderTest() {
  static const TOVUnicodeString marker("_Working_Area");
  return marker;
}

const TOVUnicodeString& WorkingAreaMarkerForRoots() {
  static const TOVUnicodeString marker("_Working_Area");
  return marker;
}

const TOVUnicodeString& SelectedObjectsNodeAlias() {
  static const TOVUnicodeString alias("Selected Objects");
  return alias;
}

}  // namespace sorvel
