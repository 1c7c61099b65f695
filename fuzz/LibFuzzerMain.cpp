// The libFuzzer entry points of one target, named at compile time (SORVEL_FUZZ_TARGET).
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

namespace {

const fuzz::Target& ThisTarget() {
  static const fuzz::Target* target = fuzz::FindTarget(SORVEL_FUZZ_TARGET);
  if (!target) {
    std::fprintf(stderr, "no fuzz target %s\n", SORVEL_FUZZ_TARGET);
    std::abort();
  }
  return *target;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (ThisTarget().setup) ThisTarget().setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ThisTarget().run(data, size);
}
