/*
 * Switches a fixed set of client commands on or off in the application frame, and carries a dialog
 * box's size, attachments and minimized state to and from a preference repository. The two halves
 * are independent and keep no state here: the command half works through name tables and command
 * headers held by the frame, the dialog half through one repository. Reading and writing a dialog
 * meet in a shared layout of 13 floats plus one integer flag, stored under keys built from the
 * dialog's name, so both sides must agree on index order and suffixes.
 */
#include "SorvelBaseServices.h"

#include <new>

#include "TOVApplicationFrame.h"
#include "TOVPreferences.h"

unsigned char SorvelBaseServices::IsSorvelActive() { return 1; }

// ---- Commands that a copy does not support ----------------------------------------------

namespace {

// Switched by name, before the attachment headers.
constexpr const char* kSwitchedFirst[] = {
    "OpenProperty", "TOVImmSendToNewZOLCmdRoot", "TOVImmMultiDagExploreInCmd", "TOVImmMultiDagExploreAdvInCmd",
    "TOVImmSendToNewZOLCmd", "TOVImmExploreInPPRCmd", "TOVImmExploreAdvInPPRCmd", "TOVImmExploreParentsHdr",
    "ExploreInCentral", "HEWPPRShowRelatedCmd", "TOVImmExpandRepAccessor", "Open", "OpenAdv", "SmartOpen", "PLMNew",
    "TRUSKA_Ownership_ManageAccess", "TRUSKA_Lifecycle_RestoreIteration", "TOVPLMCompareHdr", "TOVPLMCompareEBOMHdr",
    "TOVImmTransferOwnershipCmd", "TOVChangeCollabSpaceCmd", "ChangeStatusHdr", "Lock", "Unlock",
    "TOVImmTransferToUserHdr", "NewMinorVersion", "NewVersion", "PLMDeleteRef", "NewEvolution", "TOVPLMDuplicateCmd",
    "ExploreLink", "PLMAppProjectUItst", "NewEvolution", "TRUSKA_Duplicate_DuplicateAdvanced",
    "NewVersionUsingDistantData", "DuplicateUsingDistantData", "EDITEditabilityGlobalAddin1",
    "EDITEditabilityGlobalAddin11", "EDITErrorEditabilityGlobalAddin", "EDITEditabilityGlobalAddin2",
    "EDITEditabilityGlobalAddin3", "FolderInsertNewDocument", "FolderAddDocument", "FolderAddExistingReference",
    "FolderAddExistingRepresentation", "FolderAddNewFolder", "FolderAddNewFromFolder"};

// Switched only when the frame already has them.
constexpr const char* kLookedUpOnly[] = {"PLMAttachDocToPart", "PLMAttachNewDocToPart"};

// Switched by name, after the attachment headers.
constexpr const char* kSwitchedSecond[] = {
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

// A label header, made when the frame does not have it yet.
struct LabelHeader {
  const char* identifier;
  const char* resourceName;
  const char* commandName;
};
constexpr LabelHeader kChangeStatusLabel{"ChangeStatusHdrlabel", "TOVPLMChangeStatus", "TOVPLMChangeStatusCmd"};
// The lock and unlock labels share resource and command names and differ only in identifier, which
// is what the lookup uses, so they are two separate headers.
constexpr LabelHeader kLockLabel{"Locklabel", "TOVImmZOLLock", "TOVImmersiveQrinLockCmd"};
constexpr LabelHeader kUnlockLabel{"Unlocklabel", "TOVImmZOLLock", "TOVImmersiveQrinLockCmd"};

// The array length is deduced from the table, so names can be added or removed without keeping a
// count. A name that appears twice, such as NewEvolution, just gets the same call again.
template <std::size_t N>
void SwitchByName(const char* const (&names)[N], int availability) {
  for (const char* name : names) TOVAfrSetCHAvailability(name, availability);
}

// Any nonzero value means available. The header is taken by reference, so callers test the
// looked-up pointer first.
void SwitchHeader(TOVCommandHeader& header, int availability) {
  if (availability != 0)
    header.BecomeAvailable();
  else
    header.BecomeUnavailable();
}

// Finds the label header or makes it; a header made here registers itself with the
// frame, which owns it, so no pointer to it is kept. When it cannot be made, nothing is
// switched for it.
void SwitchLabelHeader(const LabelHeader& label, int availability) {
  TOVCommandHeader* header = TOVCommandHeader::GetHeaderFromList(label.identifier, 0);
  // The non-throwing form gives null when memory runs out, which the test below turns into a
  // skipped label instead of an exception.
  if (!header)
    header = new (std::nothrow) TOVCommandHeader(label.identifier, label.resourceName, label.commandName, nullptr, 1);
  if (header) SwitchHeader(*header, availability);
}

}  // namespace

// Applies one availability value to the tables, the looked-up headers and the labels in a fixed
// order. A header or label that cannot be obtained is passed over and does not stop the rest.
HRESULT SorvelBaseServices::SetNotSupportedCommandAvailability(int availability) {
  SwitchByName(kSwitchedFirst, availability);
  // These names go through the header itself, so a name the frame does not know is skipped and no
  // header is made for it, unlike the labels below.
  for (const char* identifier : kLookedUpOnly)
    if (TOVCommandHeader* header = TOVCommandHeader::GetHeaderFromList(identifier, 0))
      SwitchHeader(*header, availability);
  SwitchByName(kSwitchedSecond, availability);
  SwitchLabelHeader(kChangeStatusLabel, availability);
  TOVAfrSetCHAvailability("Lock", availability);
  SwitchLabelHeader(kLockLabel, availability);
  TOVAfrSetCHAvailability("Unlock", availability);
  SwitchLabelHeader(kUnlockLabel, availability);
  // The result returned is that of this last call alone; the results of the earlier switches are
  // not collected.
  return TOVAfrSetCHAvailability("TOVImmTransferToUserHdr", availability);
}

// ---- Dialog box geometry -------------------------------------------------------------------

namespace {

constexpr const char* kDialogRepository = "ZOLDuplicate";
constexpr const char* kGeometrySuffix = ".float";
constexpr const char* kMinimizedSuffix = ".ExtractFlag";

// The stored geometry: the dimension, the float constraint's eight attachment values in
// declaration order, its two percent-positioning offsets and its compact flag.
constexpr int kGeometryCount = 13;
// By index: 0 and 1 are the dimension (310 by 160), 2 to 5 left, top, right, bottom, 6 to 9 the
// same four in percent, 10 and 11 the offsets, 12 the compact flag. With these defaults a dialog
// gets top 380 and left percent 10.
constexpr float kDefaultGeometry[kGeometryCount] = {310, 160, -1, 380, -1, -1, 10, -1, -1, -1, 0, 0, 0};

}  // namespace

// Does nothing for a null dialog or when the repository cannot be obtained, so the dialog then
// keeps the geometry it already has.
void SorvelBaseServices::ReadDialogBoxPreference(TOVVidFraDialogBox* dialog) {
  if (!dialog) return;
  TOVSysPreferenceRepository* repository = TOVSysPreferenceRepository::GetPreferenceRepository(kDialogRepository);
  if (!repository) return;

  float geometry[kGeometryCount];
  // The array is filled first because the result of the read is not checked: entries the read does
  // not store keep their defaults.
  for (int i = 0; i < kGeometryCount; ++i) geometry[i] = kDefaultGeometry[i];
  repository->ReadPreference(dialog->GetName() + kGeometrySuffix, geometry, kGeometryCount);
  dialog->SetDimension(TOVMathPoint2Df(geometry[0], geometry[1]));

  // Only the top and left-percent attachments are restored; the others keep the
  // constraint's construction defaults.
  TOVVidLaySideAttachConstraints constraint;
  constraint.top = geometry[3];
  constraint.leftPercent = geometry[6];
  dialog->SetFloatConstraint(constraint);

  int minimized = 0;
  repository->ReadPreference(dialog->GetName() + kMinimizedSuffix, &minimized, 1);
  // The flag is only ever raised here; a stored 0 leaves the dialog's current state alone.
  if (minimized != 0) dialog->SetMinimizeFlag(1);
}

void SorvelBaseServices::WriteDialogBoxPreference(TOVVidFraDialogBox* dialog) {
  if (!dialog) return;
  TOVSysPreferenceRepository* repository = TOVSysPreferenceRepository::GetPreferenceRepository(kDialogRepository);
  if (!repository) return;

  const TOVVidLaySideAttachConstraints constraint = dialog->GetFloatConstraints();
  TOVMathPoint2Df dimension;
  dialog->GetDimension(dimension);
  int xOffset = 0;
  int yOffset = 0;
  constraint.GetOffsetForPercentPositioning(xOffset, yOffset);

  // The order must match the default table and the indexes used when reading, where top is 3 and
  // left percent is 6. All 13 values are written although reading applies just four of them.
  // Offsets and the compact flag become floats so that one array holds everything.
  const float geometry[kGeometryCount] = {dimension.x,
                                          dimension.y,
                                          constraint.left,
                                          constraint.top,
                                          constraint.right,
                                          constraint.bottom,
                                          constraint.leftPercent,
                                          constraint.topPercent,
                                          constraint.rightPercent,
                                          constraint.bottomPercent,
                                          static_cast<float>(xOffset),
                                          static_cast<float>(yOffset),
                                          constraint.GetCompactFlag() ? 1.0f : 0.0f};
  repository->WritePreference(dialog->GetName() + kGeometrySuffix, geometry, kGeometryCount);

  // Reduced to exactly 0 or 1 and kept under its own key as an integer, apart from the float
  // array.
  const int minimized = dialog->GetMinimizeFlag() ? 1 : 0;
  repository->WritePreference(dialog->GetName() + kMinimizedSuffix, &minimized, 1);
  // Comes after both writes so that the save covers geometry and minimized flag together.
  repository->SaveRepository();
}
