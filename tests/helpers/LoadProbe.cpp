// Prints the load-time settings as the frame read them when this program was loaded,
// after changing the environment as its arguments say ("set NAME VALUE", "unset NAME"):
// a change made after load must not show.
#include <cstdio>

#include "ProbeArguments.h"
#include "SorvelSettings.h"

int main(int argc, char** argv) {
  ChangeEnvironmentAsArgumentsSay(argc, argv);
  std::printf("OnlyBasicAttributes=%d Verbose=%d\n", sorvel::OnlyBasicAttributesAtLoad() ? 1 : 0,
              sorvel::VerboseAtLoad() ? 1 : 0);
  return 0;
}
