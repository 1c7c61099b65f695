// The command language and the runner: the input is a script, one command per line, run
// on a small fixed structure (fuzz/commands-structure.json, a copy of the tool tests'
// rules structure, so that the corpus's names resolve). The structure is read once; its
// world is built anew for every input.
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace fuzz {

namespace {

const plan::StructureModel& FixedStructure() {
  static const plan::StructureModel model = [] {
    try {
      return plan::LoadStructureFile(SORVEL_FUZZ_COMMANDS_STRUCTURE);
    } catch (const plan::FileError& error) {
      Abort("commands", std::string("the fixed structure does not load: ") + error.what());
    }
  }();
  return model;
}

}  // namespace

int RunCommands(const std::uint8_t* data, std::size_t size) {
  const plan::StructureModel& model = FixedStructure();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  QuietErrors quiet;
  RunCopy("commands", model, lines);
  return 0;
}

}  // namespace fuzz
