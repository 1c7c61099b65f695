// The two settings that Sorvel reads once, when the library is loaded. Only whether
// each environment variable was defined is kept; changing the environment afterwards
// has no effect.
#pragma once

namespace sorvel {

// "SORVEL_OnlyBasicAttributes" was defined at load.
bool OnlyBasicAttributesAtLoad();
// "SORVEL_Verbose" was defined at load.
bool VerboseAtLoad();

}  // namespace sorvel
