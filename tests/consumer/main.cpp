// Builds a two-level structure on the installed stand-in, resolves a reference through
// the installed library, and reads a refusal text from the installed catalogs.
#include <cstdio>
#include <string>

#include "SorvelBrowseServices.h"
#include "SorvelMarker.h"
#include "StandinCatalog.h"
#include "StandinWorld.h"
#include "TOVCatalog.h"

int main() {
  standin::World world;
  standin::Object* top = world.Reference("Top");
  standin::Object* part = world.Reference("Part");
  standin::Object* part1 = world.Instance(part, top, "Part.1");
  world.Root(top);
  int failures = 0;
  {
    TOVBaseUnknown_var input = part1;
    TOVIPLMComponent_var reference;
    if (SorvelBrowseServices::GetReference(input, reference) != S_OK || !reference) ++failures;
  }
  const TOVUnicodeString parameter("Part.1");
  const TOVUnicodeString text = TOVMsgCatalog::BuildMessage("TOVImmersiveSorvelDlg", "NoDuplicateForDECObj",
                                                            &parameter, 1, TOVUnicodeString("none"));
  if (text == TOVUnicodeString("none")) ++failures;
  // The installed stand-in reads the installed catalogs.
  const std::string suffix = "/share/sorvel/catalogs";
  const std::string directory = standin::CatalogDirectory();
  if (directory.size() < suffix.size() || directory.compare(directory.size() - suffix.size(), suffix.size(), suffix) != 0) {
    std::printf("catalogs read from %s\n", directory.c_str());
    ++failures;
  }
  if (BRENNIK_OZU2_INTERNAL_SorvelServices() != 1) ++failures;
  for (const auto& object : world.Objects())
    if (object->ExternalRefs() != 0) ++failures;
  std::printf("%s\n", failures == 0 ? "consumer ok" : "consumer failed");
  return failures == 0 ? 0 : 1;
}
