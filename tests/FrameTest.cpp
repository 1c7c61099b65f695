// The library frame: the activity query, the marker, the performance-event bracket,
// the list-emptying helper, and the load-time settings (through a child process whose
// environment is set before it starts).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SorvelBaseServices.h"
#include "SorvelMarker.h"
#include "SorvelPerfEvent.h"
#include "SorvelTestSupport.h"

namespace sorvel_test {
namespace {

class FrameTest : public SorvelTest {};

// Both answer a constant; what this guards is that a program linking the library reaches
// them through its exports.
TEST_F(FrameTest, ActivityQueryAndMarkerAnswerOne) {
  EXPECT_EQ(SorvelBaseServices::IsSorvelActive(), 1);
  EXPECT_EQ(BRENNIK_OZU2_INTERNAL_SorvelServices(), 1);
}

int MeasuredWithEarlyReturns(int path) {
  sorvel::PerfEvent event(5, "Measured");
  if (path == 0) return 0;
  if (path == 1) return 1;
  return 2;
}

TEST_F(FrameTest, PerformanceEventClosesOnEveryReturn) {
  for (int path = 0; path < 3; ++path) MeasuredWithEarlyReturns(path);
  EXPECT_EQ(world.OpenPerformanceEvents(), 0);
  auto begins = world.Recorded("TOVSysPCSBeginEvent");
  auto ends = world.Recorded("TOVSysPCSEndEvent");
  ASSERT_EQ(begins.size(), 3u);
  EXPECT_EQ(begins[0].arguments, "5,Sorvel,Measured");
  EXPECT_EQ(ends.size(), 3u);
}

TEST_F(FrameTest, EmptyingAPlatformListReleasesEachEntryOnce) {
  Object* a = world.Reference("A");
  Object* b = world.Reference("B");
  TOVListPtrTOVIPLMComponent list;
  for (Object* o : {a, b, a}) {
    World::Give(o);
    list.Append(o);
  }
  list.Append(nullptr);
  EXPECT_EQ(world.Refs(a), 2);
  TOVReleaseAll(list);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(NoReferencesHeld(world));
}

// Runs the load probe with exactly `environment`, and the post-load changes `args`.
std::string RunProbe(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
  return RunChild(SORVEL_LOAD_PROBE, environment, args);
}

// The sanitizer runtime needs its options in the child as well.
std::vector<std::string> BaseEnvironment() { return SanitizerEnvironment(); }

struct LoadCase {
  const char* name;
  std::vector<std::string> atLoad;
  std::vector<std::string> afterLoad;
  const char* expected;
};

class LoadTimeSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTimeSettingsTest, SettingsAreReadOnceAtLoadByPresence) {
  const LoadCase& c = GetParam();
  std::vector<std::string> env = BaseEnvironment();
  env.insert(env.end(), c.atLoad.begin(), c.atLoad.end());
  EXPECT_EQ(RunProbe(env, c.afterLoad), std::string(c.expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Frame, LoadTimeSettingsTest,
    ::testing::Values(
        LoadCase{"Neither", {}, {}, "OnlyBasicAttributes=0 Verbose=0"},
        LoadCase{"BothDefined", {"SORVEL_OnlyBasicAttributes=1", "SORVEL_Verbose=yes"}, {}, "OnlyBasicAttributes=1 Verbose=1"},
        LoadCase{"AnyValueCountsEvenEmptyOrZero", {"SORVEL_OnlyBasicAttributes=", "SORVEL_Verbose=0"}, {},
                 "OnlyBasicAttributes=1 Verbose=1"},
        LoadCase{"DefinedAtLoadThenRemoved", {"SORVEL_Verbose=1"}, {"unset", "SORVEL_Verbose"},
                 "OnlyBasicAttributes=0 Verbose=1"},
        LoadCase{"DefinedOnlyAfterLoad", {}, {"set", "SORVEL_Verbose", "1", "set", "SORVEL_OnlyBasicAttributes", "1"},
                 "OnlyBasicAttributes=0 Verbose=0"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
