// The desk start and the expansion of the result folder: every path of the start with
// the calls it makes in order (session, attachment, result folder, exploration, command
// switches) and its result; which children of the navigator root count as the result
// folder, and when there is no navigator to work with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"

namespace sorvel_test {
namespace {

// The recorded calls, one line each, except that the run of command switches made by
// one switching of the unsupported commands is one line: "commands off" when it made
// all 103 by-name switches and every header switch with 0, else what it did.
std::vector<std::string> Sequence(const World& world) {
  struct Run {
    std::size_t line;
    int byName = 0;
    bool allOff = true;
  };
  std::vector<std::string> lines;
  std::vector<Run> runs;
  for (const auto& call : world.Recorded()) {
    const std::string& op = call.operation;
    const bool byName = op == "TOVAfrSetCHAvailability";
    const bool header = op == "BecomeAvailable" || op == "BecomeUnavailable" || op == "TOVCommandHeader";
    if (byName && call.arguments.rfind("OpenProperty,", 0) == 0) {
      runs.push_back(Run{lines.size()});
      lines.emplace_back();
    }
    if ((byName || header) && !runs.empty() && runs.back().line == lines.size() - 1) {
      Run& run = runs.back();
      if (byName) {
        ++run.byName;
        if (call.arguments.size() < 2 || call.arguments.compare(call.arguments.size() - 2, 2, ",0") != 0)
          run.allOff = false;
      }
      if (op == "BecomeAvailable") run.allOff = false;
      continue;
    }
    lines.push_back(op + "(" + call.arguments + ")");
  }
  for (const Run& run : runs)
    lines[run.line] = run.allOff && run.byName == 103
                          ? "commands off"
                          : "commands: " + std::to_string(run.byName) + " switches" + (run.allOff ? "" : ", not all off");
  return lines;
}

const std::string kBegin = "TOVSysPCSBeginEvent(1,Sorvel,StartPLMDesk)";
const std::string kEnd = "TOVSysPCSEndEvent(1)";
const std::string kDestroy = "TOVPLMDeskSession::Destroy(session)";
const std::string kDestroyNone = "TOVPLMDeskSession::Destroy(none)";
const std::string kAttach = "AttachData(A,B)";
const std::string kExpandResults = "ExpandAll(Results,0,1)";
const std::string kExplore = "PLMFolderExploreServices::Explore(Copy Desk,0,OSKFLD_FOLDER_ROOT,OSKFLD_FOLDER_REF,0)";
const std::string kCommandsOff = "commands off";
const std::string kExpandDeskRoot = "ExpandAll(Copy Desk,0,1)";

const std::vector<std::string> kExplored = {kBegin,       kDestroy,        kAttach,      kExpandResults, kExplore,
                                            kCommandsOff, kExpandDeskRoot, kCommandsOff, kEnd};
const std::vector<std::string> kNotExplored = {kBegin, kDestroy, kAttach, kExpandResults, kCommandsOff, kEnd};

// What the last command switch answers; the desk start gives it back as its own result.
const HRESULT kLastSwitchResult = TOV_HR(0x80040400u);

// A and B are the components to copy.
class DeskStartTest : public SorvelTest {
 public:
  using SorvelTest::world;  // the cases below set the world up
  DeskStartTest() {
    a = world.Reference("A");
    b = world.Reference("B");
    components.Append(a);
    components.Append(b);
    frame.SetCHAvailabilityResult("TOVImmTransferToUserHdr", kLastSwitchResult);
  }

  // A desk session from before, its root shown in the current navigator window. It is
  // renamed, so that what is done to it stands apart from what is done to the new desk.
  void ShowPreviousDesk() {
    standin::OpenDesk(world);
    previousRootOcc = standin::DeskRootOccurrence(world);
    world.SetAlias(standin::DeskRoot(world), "Previous Desk");
    world.SetAlias(previousRootOcc, "Previous Desk");
    frame.MakeCurrent(frame.NavigatorWindow("Desk", previousRootOcc));
  }

  HRESULT Start(unsigned char flag) { return SorvelBrowseServices::StartPLMDesk(components, flag); }

  standin::Frame frame{world};
  Object* a;
  Object* b;
  Object* previousRootOcc = nullptr;
  TOVListPtrTOVIPLMComponent components;
};

struct StartCase {
  const char* name;
  std::function<void(DeskStartTest&)> setUp;
  unsigned char flag;
  HRESULT result;
  std::vector<std::string> sequence;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class DeskStartPathTest : public DeskStartTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DeskStartPathTest, MakesTheCallsOfItsPathAndClosesTheEvent) {
  const StartCase& c = GetParam();
  c.setUp(*this);
  world.ClearRecorded();

  EXPECT_EQ(Start(c.flag), c.result);

  EXPECT_EQ(world.OpenPerformanceEvents(), 0);
  EXPECT_EQ(Sequence(world), c.sequence);
}

#define SETUP(body) [](DeskStartTest & t) { body; }

INSTANTIATE_TEST_SUITE_P(
    DeskStart, DeskStartPathTest,
    ::testing::Values(
        StartCase{"FlagZeroExploresTheDeskRoot", SETUP(t.ShowPreviousDesk()), 0, kLastSwitchResult, kExplored},
        StartCase{"FlagTwoBehavesAsZero", SETUP(t.ShowPreviousDesk()), 2, kLastSwitchResult, kExplored},
        // The navigator shows another desk's root: its identifier differs.
        StartCase{"FlagOneSkipsTheExplorationUnderAnotherRoot", SETUP(t.ShowPreviousDesk()), 1, kLastSwitchResult,
                  kNotExplored},
        // The session could not be ended, so the navigator shows the desk root itself.
        StartCase{"FlagOneExploresUnderTheDeskRoot",
                  SETUP(standin::OpenDesk(t.world);
                        t.frame.MakeCurrent(t.frame.NavigatorWindow("Desk", standin::DeskRootOccurrence(t.world)));
                        t.world.FailAll("TOVPLMDeskSession::Destroy")),
                  1, kLastSwitchResult,
                  {kBegin, kAttach, kExpandResults, kExplore, kCommandsOff, kExpandDeskRoot, kCommandsOff, kEnd}},
        // What step of the comparison cannot be had leaves the exploration on.
        StartCase{"FlagOneWithoutANavigatorWindow",
                  SETUP(t.frame.MakeCurrent(t.frame.LayoutWindow("3D", t.frame.Editor("3D")))), 1, kLastSwitchResult,
                  {kBegin, kDestroyNone, kAttach, kExplore, kCommandsOff, kExpandDeskRoot, kCommandsOff, kEnd}},
        StartCase{"FlagOneUnderARootThatIsNoComponent",
                  SETUP(t.ShowPreviousDesk(); t.world.Answer(t.previousRootOcc, IID_TOVIPLMComponent, false)), 1,
                  kLastSwitchResult, kExplored},
        StartCase{"FlagOneUnderARootWithoutIdentifier",
                  SETUP(t.ShowPreviousDesk(); t.world.Fail("GetPLMID", t.previousRootOcc)), 1, kLastSwitchResult,
                  kExplored},
        // With an editor in the selected-editor slot there is no navigator to work with:
        // nothing is expanded, before or after the exploration.
        StartCase{"TheSelectedEditorSlotHidesTheNavigator",
                  SETUP(t.ShowPreviousDesk(); t.frame.SelectEditor(t.frame.Editor("Selected"))), 1, kLastSwitchResult,
                  {kBegin, kDestroy, kAttach, kExplore, kCommandsOff, kCommandsOff, kEnd}},
        StartCase{"NoDeskSession", SETUP(t.ShowPreviousDesk(); t.world.FailAll("TOVPLMDeskSession::Get")), 1, E_FAIL,
                  {kBegin, kDestroy, kEnd}},
        StartCase{"AttachDataFails",
                  SETUP(t.ShowPreviousDesk(); t.world.Fail("AttachData", nullptr, Fault{TOV_HR(0x80040401u), {}})), 1,
                  TOV_HR(0x80040401u), {kBegin, kDestroy, kEnd}},
        StartCase{"NoDeskRoot",
                  SETUP(t.ShowPreviousDesk(); t.world.Fail("GetPLMDeskRoot", nullptr, Fault{S_FALSE, {}})), 1,
                  S_FALSE, {kBegin, kDestroy, kAttach, kExpandResults, kEnd}},
        // The root given with the failure is released (the fixture's accounting).
        StartCase{"GetPLMDeskRootFailsGivingARoot",
                  SETUP(t.ShowPreviousDesk();
                        t.world.Fail("GetPLMDeskRoot", nullptr, Fault{TOV_HR(0x80040402u), {t.a}})),
                  1, TOV_HR(0x80040402u), {kBegin, kDestroy, kAttach, kExpandResults, kEnd}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(DeskStartTest, TheNewSessionHoldsTheComponentsAndItsRootIsShown) {
  ShowPreviousDesk();
  Object* previousRoot = standin::DeskRoot(world);

  EXPECT_EQ(Start(0), kLastSwitchResult);

  ASSERT_TRUE(standin::HasDesk(world));
  EXPECT_NE(standin::DeskRoot(world), previousRoot);
  EXPECT_EQ(standin::AttachedComponents(world), (std::vector<Object*>{a, b}));
  // The folder-explore window on the new desk root is current, and it is the tree that
  // was expanded after the exploration.
  EXPECT_EQ(frame.RootOf(frame.CurrentWindow()), standin::DeskRoot(world));
  const auto expansions = world.Recorded("ExpandAll");
  ASSERT_EQ(expansions.size(), 2u);
  EXPECT_EQ(expansions[1].arguments, "Copy Desk,0,1");
  EXPECT_EQ(frame.CHAvailability("Open"), 0);
}

// ---- The result folder ------------------------------------------------------------------

// Top's children, in order: "Results", "results", "Results.1", "Results", and one more
// "Results" that answers no alias. All start collapsed.
class ResultFolderTest : public SorvelTest {
 public:
  using SorvelTest::world;
  ResultFolderTest() {
    top = world.Reference("Top");
    Object* folder = world.Reference("Folder");
    std::vector<Object*> instances;
    for (const char* alias : {"Results", "results", "Results.1", "Results", "Results"})
      instances.push_back(world.Instance(folder, top, alias));
    topOcc = world.Root(top);
    for (Object* instance : instances) children.push_back(world.OccurrenceAt(topOcc, {instance}));
    world.RemoveAlias(children[4]);
    for (Object* child : children) world.SetExpanded(child, false);
  }
  void ShowTop() { frame.MakeCurrent(frame.NavigatorWindow("Navigator", topOcc)); }
  std::vector<bool> Expanded() const {
    std::vector<bool> expanded;
    for (Object* child : children) expanded.push_back(child->expanded);
    return expanded;
  }

  standin::Frame frame{world};
  Object* top;
  Object* topOcc;
  std::vector<Object*> children;
};

TEST_F(ResultFolderTest, ExpandsEveryChildNamedExactlyResults) {
  ShowTop();
  EXPECT_EQ(SorvelBrowseServices::ExpandResultFolder(), S_OK);
  EXPECT_EQ(world.Recorded("ExpandAll").size(), 2u);
  EXPECT_EQ(Expanded(), (std::vector<bool>{true, false, false, true, false}));
}

TEST_F(ResultFolderTest, SkipsNullChildrenAndReleasesTheOthers) {
  ShowTop();
  world.Fail("ListChildOccurrences", topOcc, Fault{S_OK, {nullptr, children[3], children[1]}});
  EXPECT_EQ(SorvelBrowseServices::ExpandResultFolder(), S_OK);
  EXPECT_EQ(Expanded(), (std::vector<bool>{false, false, false, true, false}));
}

struct NoFolderCase {
  const char* name;
  std::function<void(ResultFolderTest&)> show;
};
void PrintTo(const NoFolderCase& c, std::ostream* os) { *os << c.name; }

class NoResultFolderTest : public ResultFolderTest, public ::testing::WithParamInterface<NoFolderCase> {};

TEST_P(NoResultFolderTest, ExpandsNothingAndReturns0) {
  GetParam().show(*this);
  EXPECT_EQ(SorvelBrowseServices::ExpandResultFolder(), S_OK);
  EXPECT_TRUE(world.Recorded("ExpandAll").empty());
  EXPECT_EQ(Expanded(), std::vector<bool>(5, false));
}

#define SHOW(body) [](ResultFolderTest & t) { body; }

INSTANTIATE_TEST_SUITE_P(
    ResultFolder, NoResultFolderTest,
    ::testing::Values(
        NoFolderCase{"NoCurrentEditor", SHOW(t.frame.MakeCurrent(t.frame.NavigatorWindow("Navigator", t.topOcc,
                                                                                         nullptr)))},
        NoFolderCase{"SelectedEditorSlotFilled", SHOW(t.ShowTop(); t.frame.SelectEditor(t.frame.Editor("Selected")))},
        NoFolderCase{"NoNavigatorWindow",
                     SHOW(t.frame.MakeCurrent(t.frame.LayoutWindow("3D", t.frame.Editor("3D", t.topOcc))))},
        NoFolderCase{"EmptyTree", SHOW(t.frame.MakeCurrent(t.frame.NavigatorWindow("Navigator", nullptr)))},
        NoFolderCase{"RootThatIsNoOccurrence",
                     SHOW(t.frame.MakeCurrent(t.frame.NavigatorWindow("Navigator", t.top)))}),
    [](const ::testing::TestParamInfo<NoFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
