// Switching the commands a copy does not support: the whole recorded sequence of
// switches against the list, in both directions, with the look-up-only headers and the
// label headers made once; and the result, which is the last switch's.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SorvelBaseServices.h"
#include "SorvelTestSupport.h"
#include "StandinFrame.h"

namespace sorvel_test {
namespace {

// Checks SorvelBaseServices::SetNotSupportedCommandAvailability against a test frame that records
// the calls made to it. The name lists and label constants hold the expected order;
// ExpectedSwitches combines them with a description of what the frame holds beforehand and gives
// the text lines that the recorded calls are compared with. The fixture's Prepare has to run
// before the call under test, since it sets the scene and then empties the record. One
// parameterised test goes through the sequence on several frames, and two plain tests cover a
// repeated call and the returned status.
const std::vector<std::string> kFirstSwitches = {
    "OpenProperty", "TOVImmSendToNewZOLCmdRoot", "TOVImmMultiDagExploreInCmd", "TOVImmMultiDagExploreAdvInCmd",
    "TOVImmSendToNewZOLCmd", "TOVImmExploreInPPRCmd", "TOVImmExploreAdvInPPRCmd", "TOVImmExploreParentsHdr",
    "ExploreInCentral", "HEWPPRShowRelatedCmd", "TOVImmExpandRepAccessor", "Open", "OpenAdv", "SmartOpen", "PLMNew",
    "TRUSKA_Ownership_ManageAccess", "TRUSKA_Lifecycle_RestoreIteration", "TOVPLMCompareHdr",
    "TOVPLMCompareEBOMHdr", "TOVImmTransferOwnershipCmd", "TOVChangeCollabSpaceCmd", "ChangeStatusHdr", "Lock",
    "Unlock", "TOVImmTransferToUserHdr", "NewMinorVersion", "NewVersion", "PLMDeleteRef", "NewEvolution",
    "TOVPLMDuplicateCmd", "ExploreLink", "PLMAppProjectUItst", "NewEvolution", "TRUSKA_Duplicate_DuplicateAdvanced",
    "NewVersionUsingDistantData", "DuplicateUsingDistantData", "EDITEditabilityGlobalAddin1",
    "EDITEditabilityGlobalAddin11", "EDITErrorEditabilityGlobalAddin", "EDITEditabilityGlobalAddin2",
    "EDITEditabilityGlobalAddin3", "FolderInsertNewDocument", "FolderAddDocument", "FolderAddExistingReference",
    "FolderAddExistingRepresentation", "FolderAddNewFolder", "FolderAddNewFromFolder"};

// These two are switched only when the frame already has them. Unlike the label headers they are
// not made on demand, so a missing one leaves no line in the expected sequence.
const std::vector<std::string> kAttachHeaders = {"PLMAttachDocToPart", "PLMAttachNewDocToPart"};

// ChangeStatusHdr closes this run although it already stands in the first one, which puts its
// switch right before its label header. The entry is a second switch of its own and cannot be
// dropped as a duplicate.
const std::vector<std::string> kSecondSwitches = {
    "RemoveItem", "PubSubHdr", "PubSubTypesHdr", "PubSubNotifHdr", "Cut", "Delete", "Paste", "PasteSpecial",
    "PLMCmdInsertAsCopyRepresentation", "PLMCmdInsertAsCopyRepresentationCtx", "PLMCmdInsertExisting3DPart",
    "PLMCmdInsertExisting3DPartCtx", "PLMCmdInsertExisting3DShape", "PLMCmdInsertExisting3DShapeCtx",
    "PLMCmdInsertExistingDrawing", "PLMCmdInsertExistingDrawingCtx", "PLMCmdInsertExistingProduct",
    "PLMCmdInsertExistingProductCtx", "PLMCmdInsertExistingRepresentation", "PLMCmdInsertExistingRepresentationCtx",
    "PLMCmdInsertNew3DPart", "PLMCmdInsertNew3DPartCtx", "PLMCmdInsertNew3DShape", "PLMCmdInsertNew3DShapeCtx",
    "PLMCmdInsertNewDrawing", "PLMCmdInsertNewDrawingCtx", "PLMCmdInsertNewFEM", "PLMCmdInsertNewKnowledge",
    "PLMCmdInsertNewProduct", "PLMCmdInsertNewProductCtx", "PLMCmdInsertNewProductDirect",
    "PLMCmdInsertNewProductDirectCtx", "PLMCmdInsertNewRepresentation", "PLMCmdInsertNewRepresentationCtx",
    "PLMCmdInsertNewReview", "PLMCmdInsertNewReviewCtx", "PLMCmdInsertNewSharedFrom", "PLMCmdInsertNewSharedFromCtx",
    "PLMCmdInsertParent", "PLMCmdInsertParentCtx", "PLMNewInsertPub", "PLMCmdInsertProductConfigurationCtx",
    "AuthCmdGenericReplace", "AuthCmdGenericReplaceByExisting", "GenericReplaceByVersion",
    "AuthCmdGenericReplaceByNewMajorVersion", "AuthCmdGenericReplaceByLatestMajorVersion",
    "AuthCmdGenericReplaceMultiByLatestRevision", "AuthCmdGenericReplaceMultiByExisting",
    "AuthCmdOverloadMinorVersion", "AuthCmdOverloadLatestMinorVersion", "LPCmdLatestRevisionsManagement",
    "ChangeStatusHdr"};

// The three strings are the leading arguments, in this order, when the header is made; identifier
// is also the key by which the frame finds the header again.
struct Label {
  std::string identifier, resource, command;
};
const Label kChangeStatusLabel{"ChangeStatusHdrlabel", "TOVPLMChangeStatus", "TOVPLMChangeStatusCmd"};
const Label kLockLabel{"Locklabel", "TOVImmZOLLock", "TOVImmersiveQrinLockCmd"};
// The Lock and Unlock labels share resource and command, so the identifier alone tells the two
// headers apart.
const Label kUnlockLabel{"Unlocklabel", "TOVImmZOLLock", "TOVImmersiveQrinLockCmd"};

// What the frame holds before the call.
struct FrameSetup {
  std::set<std::string> attachHeaders;  // look-up-only headers the frame has
  std::set<std::string> labels;         // label headers the frame has
  bool canMakeHeaders = true;           // whether the frame can make a header
};

// Flattens a call to one string, such as TOVAfrSetCHAvailability(Lock,0), so that a whole run
// compares as one vector, order included.
std::vector<std::string> Lines(const std::vector<standin::RecordedCall>& calls) {
  std::vector<std::string> lines;
  for (const auto& call : calls) lines.push_back(call.operation + "(" + call.arguments + ")");
  return lines;
}

// The sequence of calls the frame must see, built from the list above.
std::vector<std::string> ExpectedSwitches(int availability, const FrameSetup& setup) {
  // The number goes into the by-name lines as given, so -1 must appear there as -1. The header
  // lines carry only the direction, through the operation name.
  const std::string a = std::to_string(availability);
  const std::string become = availability != 0 ? "BecomeAvailable" : "BecomeUnavailable";
  std::vector<std::string> lines;
  auto byName = [&](const std::string& name) { lines.push_back("TOVAfrSetCHAvailability(" + name + "," + a + ")"); };
  // A label gives two lines if it has to be made, one if it exists, and none if it is missing and
  // cannot be made. On a frame without headers the sequence is 103 named switches plus 3 times 2,
  // so 109 lines; with all five headers present it is 103 + 2 + 3 = 108.
  auto label = [&](const Label& l) {
    const bool has = setup.labels.count(l.identifier) > 0;
    if (!has && !setup.canMakeHeaders) return;
    if (!has) lines.push_back("TOVCommandHeader(" + l.identifier + "," + l.resource + "," + l.command + ",null,1)");
    lines.push_back(become + "(" + l.identifier + ")");
  };
  for (const auto& name : kFirstSwitches) byName(name);
  for (const auto& id : kAttachHeaders)
    if (setup.attachHeaders.count(id)) lines.push_back(become + "(" + id + ")");
  for (const auto& name : kSecondSwitches) byName(name);
  // From here labels and names alternate. Swapping two of these steps would leave the same final
  // state, but the comparison of the whole sequence would fail.
  label(kChangeStatusLabel);
  byName("Lock");
  label(kLockLabel);
  byName("Unlock");
  label(kUnlockLabel);
  byName("TOVImmTransferToUserHdr");
  return lines;
}

struct Case {
  const char* name;
  int availability;
  FrameSetup setup;
};
// GoogleTest finds this overload by argument lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandAvailabilityTest : public SorvelTest, public ::testing::WithParamInterface<Case> {
 protected:
  void Prepare(const FrameSetup& setup) {
    for (const auto& id : setup.attachHeaders) frame.RegisterHeader(id);
    for (const auto& id : setup.labels) frame.RegisterHeader(id);
    if (!setup.canMakeHeaders) world.FailAll("TOVCommandHeader::new");
    // Emptied last, so that nothing recorded while setting the scene comes before the first call
    // of the function under test.
    world.ClearRecorded();
  }
  standin::Frame frame{world};
};

TEST_P(CommandAvailabilityTest, SwitchesEveryListedHeaderInOrder) {
  const Case& c = GetParam();
  Prepare(c.setup);
  // Read after Prepare, so that headers registered for the scene are not counted as made by the
  // call.
  const int headersBefore = frame.HeaderCount();

  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(c.availability), S_OK);

  EXPECT_EQ(Lines(world.Recorded()), ExpectedSwitches(c.availability, c.setup));
  const auto switches = world.Recorded("TOVAfrSetCHAvailability");
  // The set holds whole argument strings. They all end in the same number within one case, so its
  // size is still the number of distinct names.
  std::set<std::string> names;
  for (const auto& call : switches) names.insert(call.arguments);
  // The copy's switches by name: 47 in the first run, 53 in the second, then "Lock",
  // "Unlock" and "TOVImmTransferToUserHdr" between the label headers: 103. Five names
  // stand twice ("NewEvolution", "ChangeStatusHdr", "Lock", "Unlock",
  // "TOVImmTransferToUserHdr"), each entry one switch: 98 distinct names.
  EXPECT_EQ(switches.size(), 103u);
  EXPECT_EQ(names.size(), 98u);
  // Looks at the state left behind, not just at the calls. The frame gives the number itself back,
  // so a 2 turned into 1 on the way would show.
  for (const auto& name : kFirstSwitches) EXPECT_EQ(frame.CHAvailability(name), c.availability) << name;
  for (const auto& name : kSecondSwitches) EXPECT_EQ(frame.CHAvailability(name), c.availability) << name;
  // The headers that exist or were made are in the state asked; none is made twice.
  int made = 0;
  for (const Label* label : {&kChangeStatusLabel, &kLockLabel, &kUnlockLabel}) {
    TOVCommandHeader* header = frame.Header(label->identifier);
    const bool expected = c.setup.labels.count(label->identifier) || c.setup.canMakeHeaders;
    // Fatal on a mismatch. Where no header is expected, a null one passes this check and the next
    // line moves on before it is used.
    ASSERT_EQ(header != nullptr, expected) << label->identifier;
    if (!header) continue;
    EXPECT_EQ(frame.HeaderAvailable(header), c.availability != 0) << label->identifier;
    // Counts just the labels that were not there beforehand: 3 on a frame without headers, 0 when
    // they all exist or when none can be made.
    if (!c.setup.labels.count(label->identifier)) ++made;
  }
  for (const auto& id : kAttachHeaders) {
    TOVCommandHeader* header = frame.Header(id);
    ASSERT_EQ(header != nullptr, c.setup.attachHeaders.count(id) > 0) << id;
    if (header) {
      EXPECT_EQ(frame.HeaderAvailable(header), c.availability != 0) << id;
    }
  }
  // An attach header made on the way, or a label made a second time, would push the total above
  // this sum.
  EXPECT_EQ(frame.HeaderCount(), headersBefore + made);
}

// The last two cases give other lengths: one attach header and three labels to make come to 103 +
// 1 + 6 = 110 lines, while a frame that can make nothing and has only Locklabel comes to 104.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandAvailabilityTest,
    ::testing::Values(Case{"OffOnAFrameWithoutHeaders", 0, {}},
                      Case{"OnOnAFrameWithoutHeaders", 2, {}},
                      Case{"OffWithEveryHeader", 0,
                           {{"PLMAttachDocToPart", "PLMAttachNewDocToPart"},
                            {"ChangeStatusHdrlabel", "Locklabel", "Unlocklabel"}}},
                      Case{"OnWithEveryHeader", 2,
                           {{"PLMAttachDocToPart", "PLMAttachNewDocToPart"},
                            {"ChangeStatusHdrlabel", "Locklabel", "Unlocklabel"}}},
                      // Any value other than 0 switches on, and is passed unchanged.
                      Case{"NegativeSwitchesOnWithOneAttachHeader", -1, {{"PLMAttachNewDocToPart"}, {}}},
                      // A label header the frame cannot make is skipped; one it has is
                      // still switched.
                      Case{"LabelHeadersThatCannotBeMade", 0, {{}, {"Locklabel"}, false}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A plain test on a fixture that also takes parameters. It has no parameter value, so GetParam()
// must not be called here.
TEST_F(CommandAvailabilityTest, ASecondCallFindsTheLabelHeadersItMade) {
  ASSERT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(0), S_OK);
  const int headers = frame.HeaderCount();
  // The frame began without headers, so these are the three labels; the absent attach headers were
  // not made.
  ASSERT_EQ(headers, 3);
  TOVCommandHeader* lockLabel = frame.Header("Locklabel");
  world.ClearRecorded();

  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(2), S_OK);

  FrameSetup labelsMade;
  // With the labels listed as present, the expected sequence has no creation lines: 103 + 3 = 106.
  labelsMade.labels = {"ChangeStatusHdrlabel", "Locklabel", "Unlocklabel"};
  EXPECT_EQ(Lines(world.Recorded()), ExpectedSwitches(2, labelsMade));
  EXPECT_EQ(frame.HeaderCount(), headers);
  // The same pointer means the header was found again, not replaced by a new one under the same
  // identifier.
  EXPECT_EQ(frame.Header("Locklabel"), lockLabel);
  EXPECT_TRUE(frame.HeaderAvailable(lockLabel));
}

TEST_F(CommandAvailabilityTest, TheResultIsTheLastSwitchsWhateverCameBefore) {
  // Every other switch fails; the last one answers a distinctive success.
  for (const auto& name : kFirstSwitches) frame.SetCHAvailabilityResult(name, E_FAIL);
  for (const auto& name : kSecondSwitches) frame.SetCHAvailabilityResult(name, E_FAIL);
  frame.SetCHAvailabilityResult("Lock", E_FAIL);
  frame.SetCHAvailabilityResult("Unlock", E_FAIL);
  // Results are kept by name, so this has to follow the loops: TOVImmTransferToUserHdr is also in
  // kFirstSwitches and has just been given E_FAIL. S_FALSE is a success code other than S_OK, so a
  // fixed S_OK as result would be noticed.
  frame.SetCHAvailabilityResult("TOVImmTransferToUserHdr", S_FALSE);
  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(0), S_FALSE);
  // The failing switches do not end the run early; the full number is still made.
  EXPECT_EQ(world.Recorded("TOVAfrSetCHAvailability").size(), 103u);

  // The first switch of the same name fails (it is the 25th call); the result is still
  // the last one's.
  world.FailCall(25, TOV_HR(0x80040100u));
  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(0), S_FALSE);

  // The last switch fails: that failure is the result.
  const long before = world.CallCount();
  // This run serves to measure. The label headers exist since the first call above, so the next
  // run makes the same number of calls, and the count points at its last one.
  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(0), S_FALSE);
  const long callsPerRun = world.CallCount() - before;
  world.FailCall(callsPerRun, TOV_HR(0x80040101u));
  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(0), TOV_HR(0x80040101u));
  frame.SetCHAvailabilityResult("TOVImmTransferToUserHdr", E_FAIL);
  // Here the failure comes from the answer set by name, and in the on direction.
  EXPECT_EQ(SorvelBaseServices::SetNotSupportedCommandAvailability(2), E_FAIL);
}

}  // namespace
}  // namespace sorvel_test
