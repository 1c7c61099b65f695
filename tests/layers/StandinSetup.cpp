// Compiled with the library's own include directories: the stand-in's setup API is not
// there, so this must not compile.
#include "StandinWorld.h"
