// The copy dialog's geometry in the user's preferences: written, saved, read back across
// a fresh load of the repository from its file; the defaults of a dialog never saved;
// dialogs kept apart. Then the store those operations rely on: names that cannot leave
// the preferences directory, damaged records and files, atomic saves, the directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SorvelBaseServices.h"
#include "SorvelTestSupport.h"
#include "StandinPreferences.h"
#include "TempDirectory.h"

namespace sorvel_test {
namespace {

std::vector<std::string> Lines(const std::vector<standin::RecordedCall>& calls) {
  std::vector<std::string> lines;
  for (const auto& call : calls) lines.push_back(call.operation + "(" + call.arguments + ")");
  return lines;
}

// Everything a dialog's geometry holds, in the stored order: the dimension, the eight
// attachments, the two offsets, the compact flag; then the minimized state.
std::vector<float> GeometryOf(const TOVVidFraDialogBox& dialog) {
  TOVMathPoint2Df dimension;
  dialog.GetDimension(dimension);
  const TOVVidLaySideAttachConstraints c = dialog.GetFloatConstraints();
  int x = 0, y = 0;
  c.GetOffsetForPercentPositioning(x, y);
  return {dimension.x, dimension.y, c.left, c.top, c.right, c.bottom, c.leftPercent, c.topPercent, c.rightPercent,
          c.bottomPercent, static_cast<float>(x), static_cast<float>(y), static_cast<float>(c.GetCompactFlag()),
          static_cast<float>(dialog.GetMinimizeFlag())};
}

// Gives a dialog a geometry in which every value differs from the defaults.
void Shape(TOVVidFraDialogBox& dialog, float base, bool minimized) {
  dialog.SetDimension(TOVMathPoint2Df(base + 0.5f, base + 0.25f));
  TOVVidLaySideAttachConstraints c;
  c.left = base + 1;
  c.top = base + 2;
  c.right = base + 3;
  c.bottom = base + 4;
  c.leftPercent = base + 5;
  c.topPercent = base + 6;
  c.rightPercent = base + 7;
  c.bottomPercent = base + 8;
  c.SetOffsetForPercentPositioning(11, -12);
  c.SetCompactFlag(1);
  dialog.SetFloatConstraint(c);
  dialog.SetMinimizeFlag(minimized ? 1 : 0);
}

// What a read gives back for a dialog saved with Shape(base, minimized): the dimension,
// the attachments 2 and 5, and the minimized state; the rest at construction defaults.
std::vector<float> RestoredFrom(float base, bool minimized) {
  return {base + 0.5f, base + 0.25f, -1, base + 2, -1, -1, base + 5, -1, -1, -1, 0, 0, 0, minimized ? 1.0f : 0.0f};
}

const std::vector<float> kNeverSaved = {310, 160, -1, 380, -1, -1, 10, -1, -1, -1, 0, 0, 0, 0};

class DialogPreferencesTest : public SorvelTest {
 protected:
  DialogPreferencesTest() { preferences.SetDirectory(directory.path()); }

  std::string FileOf(const std::string& repository) const { return directory.path() + "/" + repository + ".pref"; }
  TOVSysPreferenceRepository* Repository(const char* name = "ZOLDuplicate") {
    return TOVSysPreferenceRepository::GetPreferenceRepository(name);
  }

  TempDirectory directory;
  standin::Preferences preferences{world};
};

// ---- The dialog geometry ----------------------------------------------------------------------

TEST_F(DialogPreferencesTest, ADialogNeverSavedOpensWithTheDefaults) {
  TOVVidFraDialogBox dialog("SorvelCopy");
  Shape(dialog, 100, false);

  SorvelBaseServices::ReadDialogBoxPreference(&dialog);

  EXPECT_EQ(GeometryOf(dialog), kNeverSaved);
  EXPECT_EQ(Lines(world.Recorded()), (std::vector<std::string>{
                                         "ReadPreference(ZOLDuplicate,SorvelCopy.float,float,13)",
                                         "ReadPreference(ZOLDuplicate,SorvelCopy.ExtractFlag,int,1)"}));
  EXPECT_TRUE(directory.Entries().empty());
}

TEST_F(DialogPreferencesTest, TheGeometryComesBackFromTheFileAfterAFreshLoad) {
  {
    TOVVidFraDialogBox dialog("SorvelCopy");
    Shape(dialog, 600, true);
    SorvelBaseServices::WriteDialogBoxPreference(&dialog);
  }
  EXPECT_EQ(Lines(world.Recorded()),
            (std::vector<std::string>{
                "WritePreference(ZOLDuplicate,SorvelCopy.float,float,600.5 600.25 601 602 603 604 605 606 607 608 11 "
                "-12 1)",
                "WritePreference(ZOLDuplicate,SorvelCopy.ExtractFlag,int,1)", "SaveRepository(ZOLDuplicate)"}));
  ASSERT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"});

  preferences.Unload();  // as after a restart: the repository is read from its file again
  TOVVidFraDialogBox reopened("SorvelCopy");
  SorvelBaseServices::ReadDialogBoxPreference(&reopened);
  EXPECT_EQ(GeometryOf(reopened), RestoredFrom(600, true));

  // All 13 values are stored, although only some of them are restored.
  float stored[13] = {};
  EXPECT_EQ(Repository()->ReadPreference("SorvelCopy.float", stored, 13), S_OK);
  EXPECT_EQ(std::vector<float>(stored, stored + 13),
            (std::vector<float>{600.5f, 600.25f, 601, 602, 603, 604, 605, 606, 607, 608, 11, -12, 1}));
}

TEST_F(DialogPreferencesTest, TwoDialogsKeepSeparateRecords) {
  TOVVidFraDialogBox first("SorvelCopy"), second("SorvelCopyOptions");
  Shape(first, 100, true);
  Shape(second, 200, false);
  SorvelBaseServices::WriteDialogBoxPreference(&first);
  SorvelBaseServices::WriteDialogBoxPreference(&second);
  preferences.Unload();

  TOVVidFraDialogBox first2("SorvelCopy"), second2("SorvelCopyOptions"), other("SorvelCopyReport");
  SorvelBaseServices::ReadDialogBoxPreference(&second2);
  SorvelBaseServices::ReadDialogBoxPreference(&first2);
  SorvelBaseServices::ReadDialogBoxPreference(&other);
  EXPECT_EQ(GeometryOf(first2), RestoredFrom(100, true));
  EXPECT_EQ(GeometryOf(second2), RestoredFrom(200, false));
  EXPECT_EQ(GeometryOf(other), kNeverSaved);
}

TEST_F(DialogPreferencesTest, EveryWriteSavesTheWholeRepository) {
  // A value another part of the client wrote and did not save goes out with the dialog.
  const int unsaved = 7;
  Repository()->WritePreference("Other.value", &unsaved, 1);
  TOVVidFraDialogBox first("SorvelCopy"), second("SorvelCopyOptions");
  Shape(first, 100, false);
  Shape(second, 200, false);
  SorvelBaseServices::WriteDialogBoxPreference(&first);
  const std::string afterFirst = ReadFile(FileOf("ZOLDuplicate"));
  SorvelBaseServices::WriteDialogBoxPreference(&second);
  EXPECT_EQ(world.Recorded("SaveRepository").size(), 2u);
  EXPECT_NE(ReadFile(FileOf("ZOLDuplicate")), afterFirst);

  preferences.Unload();
  int value = 0;
  EXPECT_EQ(Repository()->ReadPreference("Other.value", &value, 1), S_OK);
  EXPECT_EQ(value, 7);
  TOVVidFraDialogBox first2("SorvelCopy"), second2("SorvelCopyOptions");
  SorvelBaseServices::ReadDialogBoxPreference(&first2);
  SorvelBaseServices::ReadDialogBoxPreference(&second2);
  EXPECT_EQ(GeometryOf(first2), RestoredFrom(100, false));
  EXPECT_EQ(GeometryOf(second2), RestoredFrom(200, false));
}

TEST_F(DialogPreferencesTest, ANullDialogOrNoRepositoryDoesNothing) {
  SorvelBaseServices::ReadDialogBoxPreference(nullptr);
  SorvelBaseServices::WriteDialogBoxPreference(nullptr);
  EXPECT_TRUE(world.Recorded().empty());

  world.FailByName("GetPreferenceRepository", "ZOLDuplicate");
  TOVVidFraDialogBox dialog("SorvelCopy");
  Shape(dialog, 100, true);
  const std::vector<float> before = GeometryOf(dialog);
  SorvelBaseServices::ReadDialogBoxPreference(&dialog);
  SorvelBaseServices::WriteDialogBoxPreference(&dialog);
  EXPECT_EQ(GeometryOf(dialog), before);
  EXPECT_TRUE(world.Recorded().empty());
  EXPECT_TRUE(directory.Entries().empty());
}

// The dialog's name goes into the key only: a name that looks like a path writes
// nothing but the repository's own file.
TEST_F(DialogPreferencesTest, ADialogNameNeverBecomesAPath) {
  TOVVidFraDialogBox dialog("../../outside/Copy dialog\nsecond line");
  Shape(dialog, 100, true);
  SorvelBaseServices::WriteDialogBoxPreference(&dialog);
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"});

  preferences.Unload();
  TOVVidFraDialogBox reopened("../../outside/Copy dialog\nsecond line");
  SorvelBaseServices::ReadDialogBoxPreference(&reopened);
  EXPECT_EQ(GeometryOf(reopened), RestoredFrom(100, true));
}

// ---- The store ------------------------------------------------------------------------------

using PreferenceStoreTest = DialogPreferencesTest;

TEST_F(PreferenceStoreTest, ARepositoryNameStaysInsideTheDirectory) {
  const int value = 1;
  for (const char* name : {"../escape", "/etc/sorvel", ".hidden", "a/b"}) {
    TOVSysPreferenceRepository* repository = Repository(name);
    ASSERT_NE(repository, nullptr) << name;
    repository->WritePreference("k", &value, 1);
    EXPECT_EQ(repository->SaveRepository(), S_OK) << name;
  }
  EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"%2E%2E%2Fescape.pref", "%2Ehidden.pref",
                                                            "%2Fetc%2Fsorvel.pref", "a%2Fb.pref"}));
  EXPECT_EQ(Repository(""), nullptr);
  EXPECT_EQ(Repository(std::string(300, 'x').c_str()), nullptr);
}

TEST_F(PreferenceStoreTest, ValuesAreTypedAndFillOnlyWhatIsStored) {
  const float floats[3] = {0.1f, 1e-7f, 3.40282347e38f};
  const int ints[2] = {-2147483647 - 1, 2147483647};
  Repository()->WritePreference("floats", floats, 3);
  Repository()->WritePreference("ints", ints, 2);
  ASSERT_EQ(Repository()->SaveRepository(), S_OK);
  preferences.Unload();

  float readFloats[4] = {9, 9, 9, 9};
  EXPECT_EQ(Repository()->ReadPreference("floats", readFloats, 4), S_FALSE);
  EXPECT_EQ(std::vector<float>(readFloats, readFloats + 4), (std::vector<float>{0.1f, 1e-7f, 3.40282347e38f, 9}));
  int readInts[2] = {5, 5};
  EXPECT_EQ(Repository()->ReadPreference("ints", readInts, 2), S_OK);
  EXPECT_EQ(std::vector<int>(readInts, readInts + 2), (std::vector<int>{-2147483647 - 1, 2147483647}));
  // The other type, or a key never written, fills nothing.
  float asFloat = 9;
  int asInt = 5;
  EXPECT_EQ(Repository()->ReadPreference("ints", &asFloat, 1), E_FAIL);
  EXPECT_EQ(Repository()->ReadPreference("missing", &asInt, 1), E_FAIL);
  EXPECT_EQ(asFloat, 9);
  EXPECT_EQ(asInt, 5);
}

TEST_F(PreferenceStoreTest, ADamagedRecordCostsOnlyItself) {
  WriteFile(FileOf("ZOLDuplicate"),
            "sorvel-preferences 1\n"
            "i good.before 1 4\n"
            "f SorvelCopy.float 13 1 2 3 4\n"         // fewer values than its count
            "i wrong.value 1 four\n"
            "i too.large 1 99999999999\n"
            "x unknown.type 1 1\n"
            "f bad%ZZkey 1 1\n"
            "f good.after 2 1.5 -2.5\n");
  int before = 0;
  float after[2] = {};
  EXPECT_EQ(Repository()->ReadPreference("good.before", &before, 1), S_OK);
  EXPECT_EQ(Repository()->ReadPreference("good.after", after, 2), S_OK);
  EXPECT_EQ(before, 4);
  EXPECT_EQ(after[1], -2.5f);
  EXPECT_EQ(preferences.DamagedRecords("ZOLDuplicate"), 5);

  // The dialog whose record is damaged opens with the defaults.
  TOVVidFraDialogBox dialog("SorvelCopy");
  SorvelBaseServices::ReadDialogBoxPreference(&dialog);
  EXPECT_EQ(GeometryOf(dialog), kNeverSaved);
}

TEST_F(PreferenceStoreTest, AFileThatCannotBeParsedIsKeptAsideBeforeTheNextSave) {
  const std::string garbage = "\x01\x02 not a preference file\n";
  WriteFile(FileOf("ZOLDuplicate"), garbage);
  TOVVidFraDialogBox dialog("SorvelCopy");
  SorvelBaseServices::ReadDialogBoxPreference(&dialog);
  EXPECT_EQ(GeometryOf(dialog), kNeverSaved);
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"});  // reading moves nothing

  Shape(dialog, 100, false);
  SorvelBaseServices::WriteDialogBoxPreference(&dialog);
  const std::vector<std::string> entries = directory.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "ZOLDuplicate.pref");
  EXPECT_EQ(entries[1].rfind("ZOLDuplicate.pref.damaged-", 0), 0u) << entries[1];
  EXPECT_EQ(ReadFile(directory.path() + "/" + entries[1]), garbage);
  EXPECT_EQ(ReadFile(FileOf("ZOLDuplicate")).rfind("sorvel-preferences 1\n", 0), 0u);

  // A second save writes over the new, sound file and sets nothing more aside.
  SorvelBaseServices::WriteDialogBoxPreference(&dialog);
  EXPECT_EQ(directory.Entries().size(), 2u);
}

TEST_F(PreferenceStoreTest, ASaveThatCannotReplaceTheFileFailsAndLeavesNoTemporaryFile) {
  const int value = 1;
  TOVSysPreferenceRepository* repository = Repository();
  repository->WritePreference("k", &value, 1);
  // The repository's file name is taken by a directory: the rename cannot happen.
  std::filesystem::create_directories(FileOf("ZOLDuplicate") + "/occupied");
  EXPECT_EQ(repository->SaveRepository(), E_FAIL);
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"});
  EXPECT_TRUE(std::filesystem::is_directory(FileOf("ZOLDuplicate") + "/occupied"));

  // A save into a missing directory makes it.
  preferences.SetDirectory(directory.path() + "/made/below");
  preferences.Unload();
  repository = Repository();
  repository->WritePreference("k", &value, 1);
  EXPECT_EQ(repository->SaveRepository(), S_OK);
  EXPECT_TRUE(std::filesystem::is_regular_file(directory.path() + "/made/below/ZOLDuplicate.pref"));
}

// Sets or removes an environment variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(PreferenceStoreTest, TheDirectoryComesFromTheSettingThenTheUsersConfiguration) {
  preferences.SetDirectory("");
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv own("SORVEL_PREFERENCES_DIR", "/srv/prefs");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(preferences.Directory(), "/srv/prefs");
  }
  ScopedEnv own("SORVEL_PREFERENCES_DIR", nullptr);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(preferences.Directory(), "/xdg/sorvel");
    EXPECT_EQ(preferences.FileOf("ZOLDuplicate"), "/xdg/sorvel/ZOLDuplicate.pref");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(preferences.Directory(), "/home/someone/.config/sorvel");
  }
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(preferences.Directory(), "");
  // Without a directory a repository still answers, and cannot be saved.
  TOVSysPreferenceRepository* repository = Repository();
  ASSERT_NE(repository, nullptr);
  EXPECT_EQ(repository->SaveRepository(), E_FAIL);
  preferences.SetDirectory(directory.path());
  EXPECT_EQ(preferences.Directory(), directory.path());
}

}  // namespace
}  // namespace sorvel_test
