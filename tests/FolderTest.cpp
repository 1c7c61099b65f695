// Folder and working-area tests: IsFolder and IsWorkingArea.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SorvelBrowseServices.h"
#include "SorvelTestSupport.h"
#include "StandinTypes.h"

namespace sorvel_test {
namespace {

// Root is a folder root reference holding the folder Docs (as Docs.1) and the plain
// reference Part (as Part.1).
struct Folders {
  // The order matters: instances need both their reference and root to exist, and the occurrences
  // at the end need root and docs1.
  explicit Folders(World& w) {
    root = w.Reference("Root");
    docs = w.Reference("Docs");
    part = w.Reference("Part");
    docs1 = w.Instance(docs, root, "Docs.1");
    part1 = w.Instance(part, root, "Part.1");
    // Root, docs and docs1 each get a different folder type, so a case can fail one type by name
    // and leave the other two working. Part gets a type that is not a folder type, and part1 gets
    // none here; both must come out as non-folders.
    standin::SetKnowledgeTypes(w, root, {"OSKFLD_FolderRootReference"});
    standin::SetKnowledgeTypes(w, docs, {"OSKFLD_FolderReference"});
    standin::SetKnowledgeTypes(w, docs1, {"OSKFLD_FolderInstance"});
    standin::SetKnowledgeTypes(w, part, {"PLMCoreReference"});
    rootOcc = w.Root(root);
    // The path starts at the root occurrence and goes down through the listed instances, so
    // rootOcc has to be made first.
    docs1Occ = w.OccurrenceAt(rootOcc, {docs1});
  }
  // Plain pointers to objects made through the World; Folders has no destructor that releases
  // them.
  Object *root, *docs, *part, *docs1, *part1, *rootOcc, *docs1Occ;
};

// The case tables are built before a fixture exists, so a case cannot hold an object pointer. It
// holds a function that picks the field once the fixture's folders are there.
#define PICK(field) [](Folders& f) -> Object* { return f.field; }
// The body is one macro argument: commas inside call parentheses are fine, but a comma outside
// them would split it. Several statements are joined with semicolons, and a body that does not use
// f says (void)f.
#define TWEAK(body) [](World& w, Folders& f) { body; }
#define NO_TWEAK [](World&, Folders&) {}

// Cases are filled by position, so the field order is part of the table format. In {..., 0, 5,
// S_OK, 1, 5} the flags start as 0 and 5, the call returns S_OK, and the flags end as 1 and 5.
struct FolderCase {
  const char* name;
  std::function<Object*(Folders&)> object;
  std::function<void(World&, Folders&)> tweak;
  // Starting values of the two output flags. A 7 is neither 0 nor 1, so it shows whether the call
  // wrote the flag: 7 becoming 0 is a write, 7 staying 7 is none.
  unsigned char presetFolder, presetRoot;
  HRESULT result;
  unsigned char isFolder, isFolderRoot;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of FolderCase.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class IsFolderTest : public SorvelTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  // Base classes are built before members, so world is ready when folders uses it. Each case gets
  // a new fixture, and with it newly made folders.
  IsFolderTest() : folders(world) {}
  Folders folders;
};

TEST_P(IsFolderTest, TellsFoldersAndFolderRoots) {
  const FolderCase& c = GetParam();
  // The tweak must run before the call, since it changes the answers that the call will get.
  c.tweak(world, folders);
  // Local copies are needed because the case is const and the call may write both flags.
  unsigned char isFolder = c.presetFolder, isFolderRoot = c.presetRoot;
  EXPECT_EQ(SorvelBrowseServices::IsFolder(c.object(folders), isFolder, isFolderRoot), c.result);
  EXPECT_EQ(isFolder, c.isFolder);
  EXPECT_EQ(isFolderRoot, c.isFolderRoot);
}

INSTANTIATE_TEST_SUITE_P(
    Folder, IsFolderTest,
    ::testing::Values(
        FolderCase{"FolderRoot", PICK(root), NO_TWEAK, 0, 0, S_OK, 1, 1},
        FolderCase{"FolderReference", PICK(docs), NO_TWEAK, 0, 0, S_OK, 1, 0},
        // isFolderRoot is written only by a positive root test.
        FolderCase{"FolderReferenceKeepsTheRootPreset", PICK(docs), NO_TWEAK, 0, 5, S_OK, 1, 5},
        FolderCase{"FolderInstance", PICK(docs1), NO_TWEAK, 0, 0, S_OK, 1, 0},
        FolderCase{"OccurrenceOfAFolderInstance", PICK(docs1Occ), NO_TWEAK, 0, 0, S_OK, 1, 0},
        FolderCase{"RootOccurrenceOfAFolderRoot", PICK(rootOcc), NO_TWEAK, 0, 0, S_OK, 1, 1},
        FolderCase{"PlainKnowledgeObject", PICK(part), NO_TWEAK, 7, 0, S_OK, 0, 0},
        FolderCase{"PlainInstance", PICK(part1), NO_TWEAK, 7, 0, S_OK, 0, 0},
        // The preset of isFolderRoot is read back: a caller must preset it to 0.
        FolderCase{"RootPresetOneIsReadBack", PICK(part), NO_TWEAK, 0, 1, S_OK, 1, 1},
        // Not a knowledge object: outputs untouched, the third look-up's result.
        FolderCase{"NotAKnowledgeObject", PICK(root), TWEAK(w.Answer(f.root, IID_TOVIKtxObject, false)), 7, 7, S_OK,
                   7, 7},
        FolderCase{"NotAKnowledgeObjectGivesTheThirdLookup", PICK(root),
                   TWEAK(w.Answer(f.root, IID_TOVIKtxObject, false);
                         w.FailByName("RetrieveKnowledgeType", "OSKFLD_FolderRootReference");
                         w.FailByName("RetrieveKnowledgeType", "OSKFLD_FolderInstance", Fault{S_FALSE, {}})),
                   7, 7, S_FALSE, 7, 7},
        // The status is that of the last folder test made.
        FolderCase{"InstanceTestFailureIsReported", PICK(part),
                   TWEAK((void)f; w.FailByName("DoesObjectSupportsType", "OSKFLD_FolderInstance")), 7, 0, E_FAIL, 0,
                   0},
        FolderCase{"InstanceTestNotMadeForAFolderReference", PICK(docs),
                   TWEAK((void)f; w.FailByName("DoesObjectSupportsType", "OSKFLD_FolderInstance")), 0, 0, S_OK, 1, 0},
        FolderCase{"RootTestResultIsNotUsed", PICK(docs1),
                   TWEAK((void)f; w.FailByName("DoesObjectSupportsType", "OSKFLD_FolderRootReference")), 0, 0, S_OK,
                   1, 0},
        // A failed look-up does not stop the others.
        FolderCase{"RootTypeUnknown", PICK(root),
                   TWEAK((void)f; w.FailByName("RetrieveKnowledgeType", "OSKFLD_FolderRootReference")), 7, 0, S_OK, 0,
                   0},
        FolderCase{"RootTypeUnknownFolderInstance", PICK(docs1),
                   TWEAK((void)f; w.FailByName("RetrieveKnowledgeType", "OSKFLD_FolderRootReference")), 0, 0, S_OK,
                   1, 0},
        FolderCase{"NoComponent", [](Folders&) -> Object* { return nullptr; }, NO_TWEAK, 7, 7, E_FAIL, 7, 7}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// There are no flags to preset here, because the answer is the status itself: S_OK for yes,
// S_FALSE for no, E_FAIL for a null object. S_FALSE also passes SUCCEEDED, so a caller has to
// compare with S_OK.
struct WorkingAreaCase {
  const char* name;
  std::function<Object*(Folders&)> object;
  std::function<void(World&, Folders&)> tweak;
  HRESULT result;
};
void PrintTo(const WorkingAreaCase& c, std::ostream* os) { *os << c.name; }

class IsWorkingAreaTest : public SorvelTest, public ::testing::WithParamInterface<WorkingAreaCase> {
 protected:
  IsWorkingAreaTest() : folders(world) {}
  Folders folders;
};

TEST_P(IsWorkingAreaTest, TellsTheWorkingAreaByItsResult) {
  const WorkingAreaCase& c = GetParam();
  c.tweak(world, folders);
  // The exact status is compared, which keeps "no" (S_FALSE) apart from success and from failure.
  EXPECT_EQ(SorvelBrowseServices::IsWorkingArea(c.object(folders)), c.result);
}

// Two things must hold: the object is a folder root, and its alias is either absent or contains
// _Working_Area in that exact case. "Team_Working_Area 2" matches and "_working_area" does not. An
// absent alias differs from an empty text, which gives S_FALSE. The untweaked root also gives
// S_FALSE, so the fixture's root already has an alias without the marker. For rootOcc, the alias
// set on the root reference decides.
INSTANTIATE_TEST_SUITE_P(
    Folder, IsWorkingAreaTest,
    ::testing::Values(
        WorkingAreaCase{"FolderRootWithoutAlias", PICK(root), TWEAK(w.RemoveAlias(f.root)), S_OK},
        WorkingAreaCase{"FolderRootNamedWorkingArea", PICK(root), TWEAK(w.SetAlias(f.root, "_Working_Area")), S_OK},
        WorkingAreaCase{"MarkerInsideALongerAlias", PICK(root), TWEAK(w.SetAlias(f.root, "Team_Working_Area 2")),
                        S_OK},
        WorkingAreaCase{"RootOccurrenceOfTheWorkingArea", PICK(rootOcc),
                        TWEAK(w.SetAlias(f.root, "My_Working_Area")), S_OK},
        WorkingAreaCase{"FolderRootWithAnotherAlias", PICK(root), NO_TWEAK, S_FALSE},
        WorkingAreaCase{"MarkerInAnotherCase", PICK(root), TWEAK(w.SetAlias(f.root, "_working_area")), S_FALSE},
        WorkingAreaCase{"EmptyAliasText", PICK(root), TWEAK(w.Fail("GetAliasText", f.root, Fault{})), S_FALSE},
        WorkingAreaCase{"FolderReferenceWithTheMarker", PICK(docs), TWEAK(w.SetAlias(f.docs, "_Working_Area")),
                        S_FALSE},
        WorkingAreaCase{"FolderInstanceWithoutAlias", PICK(docs1), TWEAK(w.RemoveAlias(f.docs1)), S_FALSE},
        WorkingAreaCase{"PlainReferenceWithoutAlias", PICK(part), TWEAK(w.RemoveAlias(f.part)), S_FALSE},
        // A failure inside the folder test leaves it a non-folder.
        WorkingAreaCase{"RootTestFails", PICK(root),
                        TWEAK(w.RemoveAlias(f.root);
                              w.FailByName("DoesObjectSupportsType", "OSKFLD_FolderRootReference")),
                        S_FALSE},
        WorkingAreaCase{"NotAKnowledgeObject", PICK(root),
                        TWEAK(w.RemoveAlias(f.root); w.Answer(f.root, IID_TOVIKtxObject, false)), S_FALSE},
        WorkingAreaCase{"NoComponent", [](Folders&) -> Object* { return nullptr; }, NO_TWEAK, E_FAIL}),
    [](const ::testing::TestParamInfo<WorkingAreaCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel_test
