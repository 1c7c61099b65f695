// The structure loader through the desk start: the input is a structure file. A refused
// document ends the run; an accepted one is built, its copy desk started and its own
// "commands" run, and everything handed out must be released. An "import" is taken
// from fuzz/import/, which holds small STEP files.
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace fuzz {

int RunStructure(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QuietErrors quiet;
  plan::LoadSettings settings;
  settings.maxElements = kFuzzMaxElements;
  plan::StructureModel model;
  try {
    model = plan::LoadStructureText(text, "fuzz.json", SORVEL_FUZZ_IMPORT_DIR, settings);
  } catch (const plan::FileError&) {
    return 0;
  }
  std::vector<std::string> lines;
  if (model.commands)
    for (const plan::CommandEntry& entry : *model.commands) lines.push_back(entry.text);
  RunCopy("structure", model, lines);
  return 0;
}

}  // namespace fuzz
