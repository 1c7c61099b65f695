#include "SorvelSettings.h"

#include "TOVSystem.h"

namespace sorvel {
namespace {

struct LoadTimeSettings {
  bool onlyBasicAttributes = false;
  bool verbose = false;
};

// Written once by the load initializer below, before any service can run; never
// written again. Constant-initialized, so it is valid before any constructor runs.
LoadTimeSettings g_settings;

__attribute__((constructor)) void ReadLoadTimeSettings() {
  g_settings.onlyBasicAttributes = TOVGetEnv("SORVEL_OnlyBasicAttributes") != nullptr;
  g_settings.verbose = TOVGetEnv("SORVEL_Verbose") != nullptr;
}

}  // namespace

bool OnlyBasicAttributesAtLoad() { return g_settings.onlyBasicAttributes; }
bool VerboseAtLoad() { return g_settings.verbose; }

}  // namespace sorvel
