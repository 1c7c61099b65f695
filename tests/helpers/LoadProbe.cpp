// Prints the load-time settings as the frame read them when this program was loaded,
// after changing the environment as its arguments say ("set NAME VALUE", "unset NAME"):
// a change made after load must not show.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SorvelSettings.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "set") == 0 && i + 2 < argc) {
      setenv(argv[i + 1], argv[i + 2], 1);
      i += 2;
    } else if (std::strcmp(argv[i], "unset") == 0 && i + 1 < argc) {
      unsetenv(argv[i + 1]);
      i += 1;
    }
  }
  std::printf("OnlyBasicAttributes=%d Verbose=%d\n", sorvel::OnlyBasicAttributesAtLoad() ? 1 : 0,
              sorvel::VerboseAtLoad() ? 1 : 0);
  return 0;
}
