// The probes' arguments: environment changes made after the library was loaded
// ("set NAME VALUE", "unset NAME"), so that a probe shows what a change after load does.
#pragma once

#include <cstdlib>
#include <cstring>

inline void ChangeEnvironmentAsArgumentsSay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "set") == 0 && i + 2 < argc) {
      setenv(argv[i + 1], argv[i + 2], 1);
      i += 2;
    } else if (std::strcmp(argv[i], "unset") == 0 && i + 1 < argc) {
      unsetenv(argv[i + 1]);
      i += 1;
    }
  }
}
