// The STEP input: the input is written to a .stp file of the scratch directory and
// loaded as the tool loads a STEP file given alone (the ISO 10303-21 reader, the
// product structure's mapping, the loader's checks); an accepted structure is built,
// its desk started and a few commands run, and everything handed out must be released.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "StepImport.h"

namespace fuzz {

namespace {

const std::string& InputPath() {
  static const std::string path = ScratchDirectory() + "/input.stp";
  return path;
}

}  // namespace

// The STEP reader registers its settings once per process in objects it never frees:
// read a small file first, so that no input pays for that.
void SetUpStep() {
  if (!plan::StepInputBuilt()) return;
  QuietErrors quiet;
  try {
    plan::LoadStructureFile(SORVEL_FUZZ_IMPORT_DIR "/frame-ap203.stp");
  } catch (const plan::FileError& error) {
    Abort("step", std::string("the set-up file does not load: ") + error.what());
  }
}

int RunStep(const std::uint8_t* data, std::size_t size) {
  WriteBytes("step", InputPath(), data, size);
  QuietErrors quiet;
  plan::LoadSettings settings;
  settings.maxElements = kFuzzMaxElements;
  settings.stepInProcess = true;
  plan::StructureModel model;
  try {
    model = plan::LoadStructureFile(InputPath(), settings);
  } catch (const plan::FileError&) {
    return 0;
  }
  RunCopy("step", model, {"roots", "shade", "show"});
  return 0;
}

}  // namespace fuzz
