// The constant strings that Sorvel builds on first use and keeps until it is unloaded.
// Each is a function-local static: built the first time its accessor runs, destroyed at
// unload in the reverse order of construction, never touched when never built.
#pragma once

#include "TOVStrings.h"

namespace sorvel {

// "_Working_Area", the marker that the working-area test looks for in an alias.
const TOVUnicodeString& WorkingAreaMarkerForFolderTest();
// "_Working_Area", the same marker as the copy-root resolution holds it.
const TOVUnicodeString& WorkingAreaMarkerForRoots();
// "Selected Objects", the alias of the working area's selection node.
const TOVUnicodeString& SelectedObjectsNodeAlias();

}  // namespace sorvel
