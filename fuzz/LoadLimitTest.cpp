// The loader's element limit as a setting, which the fuzz targets lower: a structure
// is refused above the limit in force and loads at it, and a setting above the tool's
// own limit does not raise it.
#include <gtest/gtest.h>

#include <string>

#include "StructureFile.h"

namespace {

// `levels` levels below a root, each reference used twice in the one above: the window
// shows 2^(levels + 1) - 1 elements.
std::string Doubling(int levels) {
  std::string references = "{\"id\": \"r0\", \"alias\": \"R0\"}", instances;
  for (int i = 1; i <= levels; ++i) {
    references += ",{\"id\": \"r" + std::to_string(i) + "\", \"alias\": \"R" + std::to_string(i) + "\"}";
    for (const char* side : {"a", "b"})
      instances += std::string(instances.empty() ? "" : ",") + "{\"id\": \"i" + std::to_string(i) + side +
                   "\", \"alias\": \"" + side + "\", \"of\": \"r" + std::to_string(i) + "\", \"in\": \"r" +
                   std::to_string(i - 1) + "\"}";
  }
  return "{\"references\": [" + references + "], \"instances\": [" + instances + "], \"window\": {\"root\": \"r0\"}}";
}

struct LimitCase {
  const char* name;
  int levels;             // the window shows 2^(levels + 1) - 1 elements
  long long maxElements;  // the setting
  long long refusedAbove; // -1: loads; else the limit the message names
};

class LoadLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LoadLimit, RefusesAboveTheLimitInForce) {
  const LimitCase& c = GetParam();
  plan::LoadSettings settings;
  settings.maxElements = c.maxElements;
  if (c.refusedAbove < 0) {
    const plan::StructureModel model = plan::LoadStructureText(Doubling(c.levels), "limit.json", ".", settings);
    EXPECT_EQ(model.referenceCount, c.levels + 1);
    return;
  }
  try {
    plan::LoadStructureText(Doubling(c.levels), "limit.json", ".", settings);
    FAIL() << "loaded";
  } catch (const plan::FileError& error) {
    EXPECT_NE(std::string(error.what()).find("more than " + std::to_string(c.refusedAbove) + " structure elements"),
              std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadLimit,
    testing::Values(LimitCase{"AtTheLimit", 8, 511, -1}, LimitCase{"OneAbove", 8, 510, 510},
                    LimitCase{"TheFuzzTargetsLimit", 9, 500, 500},
                    LimitCase{"TheToolsLimitByDefault", 20, plan::kMaxElements, plan::kMaxElements},
                    LimitCase{"ASettingAboveTheToolsLimitKeepsIt", 20, 1000000000000LL, plan::kMaxElements}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
