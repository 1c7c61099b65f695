// The STEP input of a build made without Open CASCADE: every STEP file is refused.
#include "StepImport.h"

#include "StructureFile.h"

namespace plan {

bool StepInputBuilt() { return false; }

StepStructure ReadStepProducts(const std::string&, const std::string& shown, bool, const std::string&) {
  throw FileError(shown +
                  ": this sorvel-plan was built without its STEP input (Open CASCADE was not found at build time); "
                  "install it (scripts/ensure-deps) and build again");
}

StepStructure ReadStepProductsApart(const std::string& path, const std::string& shown, bool verbose,
                                    const std::string& codePage) {
  return ReadStepProducts(path, shown, verbose, codePage);
}

const std::vector<std::string>& StepCodePages() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace plan
