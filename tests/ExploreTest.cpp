// Opening a component in a navigator: the document type chosen from the navigate
// factory and the current window; around a PPR opening, the new-window preference read,
// set for the opening and given back, never saved; and the PPR-window test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "ExplorePeer.h"
#include "SorvelExploreServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"
#include "StandinPreferences.h"
#include "TempDirectory.h"

namespace sorvel_test {
namespace {

// Returns 0 when the file cannot be examined, so a missing file does not fail the calling test by
// itself.
ino_t InodeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Writes each call as "operation(arguments)" in the order given, so one comparison of vectors
// checks the calls, their arguments and their order, and shows any extra call.
std::vector<std::string> Lines(const std::vector<standin::RecordedCall>& calls) {
  std::vector<std::string> lines;
  for (const auto& call : calls) lines.push_back(call.operation + "(" + call.arguments + ")");
  return lines;
}

// Part is the component to open; Top's root occurrence is the root of the navigator
// window the fixture shows.
class ExploreTest : public SorvelTest {
 public:
  using SorvelTest::world;  // the window cases below build on it
  // The preferences are pointed at the temporary directory before a test can reach a repository,
  // so no test reads or writes the real preferences of the user running it.
  ExploreTest() {
    preferences.SetDirectory(directory.path());
    part = world.Reference("Part");
    topOcc = world.Root(world.Reference("Top"));
  }
  // A navigator window whose root is a node of kind 0: a PPR navigator.
  void ShowPPRNavigator() {
    frame.SetNodeKind(topOcc, 0);
    frame.MakeCurrent(frame.NavigatorWindow("PPR", topOcc));
  }
  // Leaves the node kind of topOcc unset. The document type cases count on such a root not being
  // taken for kind 0.
  void ShowOrdinaryNavigator() { frame.MakeCurrent(frame.NavigatorWindow("Navigator", topOcc)); }
  TOVIPLMComponent_var Part() { return TOVIPLMComponent_var(part); }
  TOVSysPreferenceRepository* ExploreRepository() {
    return TOVSysPreferenceRepository::GetPreferenceRepository("PPRNavExplore");
  }

  // Members are built in this order and destroyed in reverse, so the directory is there before the
  // preferences that use it and outlasts them.
  TempDirectory directory;
  standin::Preferences preferences{world};
  standin::Frame frame{world};
  Object* part;
  Object* topOcc;
};

// ---- The document type ---------------------------------------------------------------------

struct TypeCase {
  const char* name;
  // Maps an option number of the navigate factory to its answer. An option left out of the map has
  // no answer set by the case.
  std::map<int, int> answers;
  bool pprWindow;
  const char* documentType;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ExploreDocumentTypeTest : public ExploreTest, public ::testing::WithParamInterface<TypeCase> {};

// Runs one opening per case and compares the single recorded opening call, so a second opening or
// another document type fails the case.
TEST_P(ExploreDocumentTypeTest, OpensTheNavigatorThatSuitsTheComponent) {
  const TypeCase& c = GetParam();
  frame.SetNavigateFactory(part, c.answers);
  if (c.pprWindow)
    ShowPPRNavigator();
  else
    ShowOrdinaryNavigator();
  // S_FALSE is used because Explore also returns S_OK when it opens nothing; a success code of its
  // own proves that the result was passed on.
  frame.SetOpenPLMNavResult(S_FALSE);  // the opening's result is what Explore returns
  {
    TOVIPLMComponent_var component = Part();
    EXPECT_EQ(SorvelExploreServices::Explore(component, 1), S_FALSE);
  }
  EXPECT_EQ(Lines(world.Recorded("TOVOpenPLMNav")),
            std::vector<std::string>{std::string("TOVOpenPLMNav(Part,") + c.documentType + ")"});
  // The new-window preference belongs to the PPR document alone, so the other types must not even
  // read it. The PPR calls are checked in ExplorePreferenceTest.
  if (std::string(c.documentType) != "HEWPPRNavDoc") {
    EXPECT_TRUE(world.Recorded("ReadPreference").empty());
    EXPECT_TRUE(world.Recorded("WritePreference").empty());
  }
}

// Option 12 counts only with the answer 1 and only in a PPR window. Otherwise option 14 answered 1
// gives TOVImmMultiDag unless option 7 answers 1, and everything else falls back to TOVImmNavDoc.
// For example, {12:1, 14:1, 7:0} outside a PPR window passes over the PPR document and ends at
// TOVImmMultiDag.
INSTANTIATE_TEST_SUITE_P(
    Explore, ExploreDocumentTypeTest,
    ::testing::Values(TypeCase{"PPRFactoryInAPPRWindow", {{12, 1}}, true, "HEWPPRNavDoc"},
                      TypeCase{"PPRFactoryInAnotherWindow", {{12, 1}}, false, "TOVImmNavDoc"},
                      TypeCase{"PPRAndMultiDagFactoryInAnotherWindow", {{12, 1}, {14, 1}, {7, 0}}, false,
                               "TOVImmMultiDag"},
                      TypeCase{"MultiDagFactoryInAPPRWindow", {{14, 1}, {7, 0}}, true, "TOVImmMultiDag"},
                      TypeCase{"MultiDagExcludedByOption7", {{14, 1}, {7, 1}}, false, "TOVImmNavDoc"},
                      TypeCase{"Option7AloneIsNoMultiDag", {{14, 0}, {7, 0}}, false, "TOVImmNavDoc"},
                      TypeCase{"OnlyTheAnswer1CountsForOption12", {{12, 2}}, true, "TOVImmNavDoc"},
                      TypeCase{"FactoryThatAnswersNothing", {}, true, "TOVImmNavDoc"}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// A component without a factory and a null component both count as success with nothing done. The
// PPR window is shown so that the missing factory is the only reason nothing opens, and the empty
// record also rules out preference calls.
TEST_F(ExploreTest, WithoutANavigateFactoryNothingIsOpened) {
  ShowPPRNavigator();
  {
    TOVIPLMComponent_var component = Part();
    EXPECT_EQ(SorvelExploreServices::Explore(component, 1), S_OK);
  }
  EXPECT_EQ(SorvelExploreServices::Explore(nullptr, 1), S_OK);
  EXPECT_TRUE(world.Recorded().empty());
}

// The factory's result code is not what counts: a pointer given with a failure is used.
TEST_F(ExploreTest, AFactoryGivenWithAFailureIsStillUsed) {
  // Option 7 is left out here, and the multi-dag document is still expected: only an answer of 1
  // to that option excludes it.
  frame.SetNavigateFactory(part, {{14, 1}});
  world.Fail("GetApplicativeItf", part, Fault{E_FAIL, {part}});
  TOVIPLMComponent_var component = Part();
  EXPECT_EQ(SorvelExploreServices::Explore(component, 0), S_OK);
  EXPECT_EQ(Lines(world.Recorded()), std::vector<std::string>{"TOVOpenPLMNav(Part,TOVImmMultiDag)"});
}

// ---- The new-window preference around a PPR opening -----------------------------------------

struct PreferenceCase {
  const char* name;
  int newWindow;
  std::optional<int> stored;  // saved in the user's preferences before
  // The value written just before the opening: 1 when newWindow is exactly 1, else 0.
  int duringOpening;
  // The value written back after the opening: the stored one, or 0 when nothing was stored.
  int afterOpening;
};
void PrintTo(const PreferenceCase& c, std::ostream* os) { *os << c.name; }

class ExplorePreferenceTest : public ExploreTest, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(ExplorePreferenceTest, TheOpeningGetsThePreferenceItAsksForThenTheOldOneComesBack) {
  const PreferenceCase& c = GetParam();
  const std::string file = directory.path() + "/PPRNavExplore.pref";
  if (c.stored) {
    ExploreRepository()->WritePreference("NewWinForNextExplore", &*c.stored, 1);
    ASSERT_EQ(ExploreRepository()->SaveRepository(), S_OK);
  }
  const ino_t fileBefore = InodeOf(file);
  // Drops the calls made by the set-up above, which would otherwise stand before the expected
  // sequence.
  world.ClearRecorded();
  frame.SetNavigateFactory(part, {{12, 1}});
  ShowPPRNavigator();
  {
    TOVIPLMComponent_var component = Part();
    EXPECT_EQ(SorvelExploreServices::Explore(component, c.newWindow), S_OK);
  }
  // The number after this prefix is a count in the read line but the written value in the write
  // lines.
  const std::string key = "PPRNavExplore,NewWinForNextExplore,int,";
  // The whole record is compared, so a SaveRepository call anywhere in the opening would fail the
  // case too.
  EXPECT_EQ(Lines(world.Recorded()),
            (std::vector<std::string>{"ReadPreference(" + key + "1)",
                                      "WritePreference(" + key + std::to_string(c.duringOpening) + ")",
                                      "TOVOpenPLMNav(Part,HEWPPRNavDoc)",
                                      "WritePreference(" + key + std::to_string(c.afterOpening) + ")"}));
  // Starts at -1, which no case expects, so a read that fills nothing cannot pass as a restored 0.
  int now = -1;
  ExploreRepository()->ReadPreference("NewWinForNextExplore", &now, 1);
  EXPECT_EQ(now, c.afterOpening);
  // Never saved: the file is as it was, or still absent.
  EXPECT_EQ(std::filesystem::exists(file), c.stored.has_value());
  if (c.stored) {
    // Comparing contents would not be enough: a save made after the old value came back would
    // write the same value again.
    EXPECT_EQ(InodeOf(file), fileBefore);  // a save would rename a new file in
  }
}

// In ReuseOverAStoredNewWindow the read gives 1, newWindow 0 writes 0 for the opening, and the 1
// is then written back. With nothing stored the key is not removed afterwards but left holding 0.
INSTANTIATE_TEST_SUITE_P(
    Explore, ExplorePreferenceTest,
    ::testing::Values(PreferenceCase{"NewWindowWithNothingStored", 1, std::nullopt, 1, 0},
                      PreferenceCase{"ReuseOverAStoredNewWindow", 0, 1, 0, 1},
                      PreferenceCase{"AnyValueOtherThan1Reuses", 2, 1, 0, 1},
                      PreferenceCase{"NewWindowOverAStoredReuse", 1, 0, 1, 0}),
    [](const ::testing::TestParamInfo<PreferenceCase>& info) { return std::string(info.param.name); });

// The stored 1 differs from the 0 asked for, so the second write can only be 1 if the old value is
// restored after the failure as well.
TEST_F(ExploreTest, AFailedOpeningIsReturnedAndThePreferenceStillComesBack) {
  const int stored = 1;
  ExploreRepository()->WritePreference("NewWinForNextExplore", &stored, 1);
  world.ClearRecorded();
  frame.SetNavigateFactory(part, {{12, 1}});
  ShowPPRNavigator();
  frame.SetOpenPLMNavResult(TOV_HR(0x80040200u));
  const int windows = frame.WindowCount();
  {
    TOVIPLMComponent_var component = Part();
    EXPECT_EQ(SorvelExploreServices::Explore(component, 0), TOV_HR(0x80040200u));
  }
  const auto writes = world.Recorded("WritePreference");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].arguments, "PPRNavExplore,NewWinForNextExplore,int,1");
  EXPECT_EQ(frame.WindowCount(), windows);
}

// With no repository both the read and the writes are skipped, while the choice of document stays
// the same.
TEST_F(ExploreTest, WithoutTheRepositoryThePPRNavigatorOpensAllTheSame) {
  world.FailByName("GetPreferenceRepository", "PPRNavExplore");
  frame.SetNavigateFactory(part, {{12, 1}});
  ShowPPRNavigator();
  TOVIPLMComponent_var component = Part();
  EXPECT_EQ(SorvelExploreServices::Explore(component, 1), S_OK);
  EXPECT_EQ(Lines(world.Recorded()), std::vector<std::string>{"TOVOpenPLMNav(Part,HEWPPRNavDoc)"});
}

// ---- Whether the current window is a PPR navigator -------------------------------------------

struct WindowCase {
  const char* name;
  // Takes the base fixture because IsPPRTest needs this struct as its parameter type and so is
  // defined later.
  std::function<void(ExploreTest&)> show;
  unsigned char isPPR;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class IsPPRTest : public ExploreTest, public ::testing::WithParamInterface<WindowCase> {
 public:
  // Always supplies an editor, so the cases built on it vary only the root and the window class.
  void Show(Object* root, const std::string& className = "TOVLumoFrmWindow") {
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", root, frame.Editor("Editor"), className));
  }
};

TEST_P(IsPPRTest, AnswersOneOnlyForANavigatorWhoseRootIsOfKind0) {
  GetParam().show(*this);
  EXPECT_EQ(SorvelExploreServicesTestPeer::isPPR(), GetParam().isPPR);
}

// The downcast holds because these functions are only called with an IsPPRTest. A comma in the
// body must stand inside parentheses, or the preprocessor splits the argument there.
#define SHOW(body) [](ExploreTest& t_) { auto& t = static_cast<IsPPRTest&>(t_); body; }

// Most cases expecting 0 still give the root kind 0, so the answer comes from the one piece that
// is missing. Missing properties and an unreadable kind differ: without the properties the answer
// is 0, but a failed read of the kind keeps the preset 0 and answers 1, even though the node was
// set to kind 3.
INSTANTIATE_TEST_SUITE_P(
    Explore, IsPPRTest,
    ::testing::Values(
        WindowCase{"RootOfKind0", SHOW(t.frame.SetNodeKind(t.topOcc, 0); t.Show(t.topOcc)), 1},
        WindowCase{"DerivedNavigatorClass",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 0); t.Show(t.topOcc, "HEWPPRFrmWindow")), 1},
        WindowCase{"ComponentSetRootOfKind0",
                   SHOW(Object* set = t.world.ComponentSet("PPR", {t.topOcc}); t.frame.SetNodeKind(set, 0);
                        t.Show(set)),
                   1},
        WindowCase{"RootOfAnotherKind", SHOW(t.frame.SetNodeKind(t.topOcc, 3); t.Show(t.topOcc)), 0},
        WindowCase{"NoLayout",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 0); t.Show(t.topOcc); t.frame.SetLayoutPresent(false)), 0},
        WindowCase{"NoCurrentWindow", SHOW(t.frame.SetNodeKind(t.topOcc, 0); t.frame.MakeCurrent(nullptr)), 0},
        WindowCase{"WindowOfAnotherClass",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 0);
                        t.frame.MakeCurrent(t.frame.LayoutWindow("3D", t.frame.Editor("3D", t.topOcc)))),
                   0},
        WindowCase{"EmptyTree", SHOW(t.Show(nullptr)), 0},
        WindowCase{"RootThatIsNoTreeNode", SHOW(t.Show(t.part)), 0},
        WindowCase{"TreeNodeWithoutProperties",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 0);
                        t.world.Answer(t.topOcc, IID_TOVIImmUITreeNodeProperties, false); t.Show(t.topOcc)),
                   0},
        // The kind's result code plays no part: a read that fails leaves the preset 0.
        WindowCase{"KindThatCannotBeRead",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 3); t.world.Fail("GetNodeKind", t.topOcc, Fault{E_FAIL, {}});
                        t.Show(t.topOcc)),
                   1},
        WindowCase{"RootThatCannotBeHad",
                   SHOW(t.frame.SetNodeKind(t.topOcc, 0); t.Show(t.topOcc);
                        t.world.FailByName("GetRoot", "Navigator", Fault{E_FAIL, {}})),
                   0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
