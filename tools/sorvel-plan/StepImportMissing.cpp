// The STEP input of a build made without Open CASCADE: every STEP file is refused.
#include "StepImport.h"

#include "StructureFile.h"

namespace plan {

bool StepInputBuilt() { return false; }

StepStructure ReadStepProducts(const std::string&, const std::string& shown, bool) {
  throw FileError(shown +
                  ": this sorvel-plan was built without its STEP input (Open CASCADE was not found at build time); "
                  "install it (scripts/ensure-deps) and build again");
}

}  // namespace plan
