// The preference files under I/O faults: a full disk, a read-only directory, the
// process ending between the write and the rename, a damaged or truncated file. In
// every case the records already on disk survive, the save answers a failure, and
// nothing crashes. Faults are injected at the store's file seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SorvelBaseServices.h"
#include "SorvelTestSupport.h"
#include "StandinPreferences.h"
#include "TempDirectory.h"

namespace sorvel_test {
namespace {

using Step = standin::FaultingFileSystem::Step;

// A dialog's restored size and minimized state: what tells one saved geometry from
// another here.
struct Restored {
  float width, height;
  int minimized;
  bool operator==(const Restored& o) const {
    return width == o.width && height == o.height && minimized == o.minimized;
  }
};
void PrintTo(const Restored& r, std::ostream* os) { *os << r.width << "x" << r.height << " min " << r.minimized; }

constexpr Restored kDefaults{310, 160, 0};

Restored Read(const char* dialogName) {
  TOVVidFraDialogBox dialog(dialogName);
  SorvelBaseServices::ReadDialogBoxPreference(&dialog);
  TOVMathPoint2Df dimension;
  dialog.GetDimension(dimension);
  return {dimension.x, dimension.y, dialog.GetMinimizeFlag()};
}

void Write(const char* dialogName, float width, float height, int minimized) {
  TOVVidFraDialogBox dialog(dialogName);
  dialog.SetDimension(TOVMathPoint2Df(width, height));
  dialog.SetMinimizeFlag(static_cast<unsigned char>(minimized));
  SorvelBaseServices::WriteDialogBoxPreference(&dialog);
}

class PreferenceFaultsTest : public SorvelTest {
 protected:
  PreferenceFaultsTest() { preferences.SetDirectory(directory.path()); }
  std::string File() const { return directory.path() + "/ZOLDuplicate.pref"; }
  TOVSysPreferenceRepository* Repository() {
    return TOVSysPreferenceRepository::GetPreferenceRepository("ZOLDuplicate");
  }
  // Two dialogs saved without faults: the records that must survive.
  void SaveTwoDialogs() {
    Write("SorvelCopy", 400, 300, 1);
    Write("SorvelOther", 500, 200, 0);
    saved = ReadFile(File());
    ASSERT_NE(saved.find("SorvelOther%2Efloat"), std::string::npos);
  }
  // As after a restart, with the real file system.
  void Restart() {
    preferences.SetFileSystem(nullptr);
    preferences.Unload();
  }

  TempDirectory directory;
  standin::Preferences preferences{world};
  standin::FaultingFileSystem files;
  std::string saved;
};

// ---- Saves that fail ---------------------------------------------------------------------------

struct SaveFault {
  const char* name;
  std::function<void(standin::FaultingFileSystem&)> install;
};
void PrintTo(const SaveFault& c, std::ostream* os) { *os << c.name; }

class SaveFaultTest : public PreferenceFaultsTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFaultTest, TheOldFileStaysWholeAndTheSaveFails) {
  SaveTwoDialogs();
  preferences.SetFileSystem(&files);
  GetParam().install(files);

  Write("SorvelCopy", 111, 222, 0);  // the copy dialog's own save fails without a word
  EXPECT_EQ(Repository()->SaveRepository(), E_FAIL);
  EXPECT_EQ(ReadFile(File()), saved);
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"}) << "a temporary file was left";
  // What was written stays in memory.
  EXPECT_EQ(Read("SorvelCopy"), (Restored{111, 222, 0}));

  // Once the fault is gone the next save stores it, and the other dialog is still there.
  preferences.SetFileSystem(nullptr);
  EXPECT_EQ(Repository()->SaveRepository(), S_OK);
  Restart();
  EXPECT_EQ(Read("SorvelCopy"), (Restored{111, 222, 0}));
  EXPECT_EQ(Read("SorvelOther"), (Restored{500, 200, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, SaveFaultTest,
    ::testing::Values(SaveFault{"DiskFullAtTheFirstWrite", [](auto& f) { f.Fail(Step::Write, ENOSPC); }},
                      SaveFault{"DiskFullAfterPartOfTheFile",
                                [](auto& f) {
                                  f.ShortWrites(8);
                                  f.Fail(Step::Write, ENOSPC, 3);
                                }},
                      SaveFault{"DiskFullAtTheFlush", [](auto& f) { f.Fail(Step::Sync, ENOSPC); }},
                      SaveFault{"CloseFails", [](auto& f) { f.Fail(Step::Close, EIO); }},
                      SaveFault{"RenameFails", [](auto& f) { f.Fail(Step::Rename, EIO); }},
                      SaveFault{"ReadOnlyDirectory", [](auto& f) { f.ReadOnly(); }}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

TEST_F(PreferenceFaultsTest, AReadOnlyDirectoryThatIsMissingCannotBeMade) {
  preferences.SetDirectory(directory.path() + "/not/yet");
  preferences.SetFileSystem(&files);
  files.ReadOnly();
  Write("SorvelCopy", 400, 300, 1);
  EXPECT_EQ(Repository()->SaveRepository(), E_FAIL);
  EXPECT_TRUE(directory.Entries().empty());
}

// A damaged file is set aside before a save; in a read-only directory it cannot be, and
// then it is neither written over nor lost.
TEST_F(PreferenceFaultsTest, ADamagedFileInAReadOnlyDirectoryIsLeftAlone) {
  const std::string damaged = "sorvel-pref";
  WriteFile(File(), damaged);
  preferences.SetFileSystem(&files);
  files.ReadOnly();
  Write("SorvelCopy", 400, 300, 1);
  EXPECT_EQ(Repository()->SaveRepository(), E_FAIL);
  EXPECT_EQ(ReadFile(File()), damaged);
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{"ZOLDuplicate.pref"});
}

// ---- The process ending between the write and the rename -----------------------------------

TEST_F(PreferenceFaultsTest, AnEndBeforeTheRenameLeavesTheOldFileComplete) {
  SaveTwoDialogs();
  preferences.SetFileSystem(&files);
  files.EndBeforeRename();
  Write("SorvelCopy", 111, 222, 0);
  ASSERT_TRUE(files.Ended());

  Restart();
  EXPECT_EQ(ReadFile(File()), saved);
  EXPECT_EQ(Read("SorvelCopy"), (Restored{400, 300, 1}));
  EXPECT_EQ(Read("SorvelOther"), (Restored{500, 200, 0}));
  // The new file was written whole beside it, and is what the process would have renamed.
  const std::vector<std::string> entries = directory.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].rfind("ZOLDuplicate.pref.tmp-", 0), 0u) << entries[1];

  // The left-over file is in no one's way: the next save replaces the file.
  Write("SorvelCopy", 111, 222, 0);
  Restart();
  EXPECT_EQ(Read("SorvelCopy"), (Restored{111, 222, 0}));
  EXPECT_EQ(Read("SorvelOther"), (Restored{500, 200, 0}));
}

// The same, with a real process killed at that point.
TEST(PreferenceKilledSaveTest, AProcessKilledBeforeTheRenameLeavesTheOldFileComplete) {
  TempDirectory directory;
  std::string saved;
  {
    World world;
    standin::Preferences preferences(world);
    preferences.SetDirectory(directory.path());
    Write("SorvelCopy", 400, 300, 1);
    saved = ReadFile(directory.path() + "/ZOLDuplicate.pref");
  }
  ASSERT_FALSE(saved.empty());

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    World world;
    standin::Preferences preferences(world);
    preferences.SetDirectory(directory.path());
    standin::FaultingFileSystem files;
    files.EndBeforeRename(/*kill=*/true);
    preferences.SetFileSystem(&files);
    Write("SorvelCopy", 111, 222, 0);
    ::_exit(3);  // not reached: the save kills the process before its rename
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not killed; exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  World world;
  standin::Preferences preferences(world);
  preferences.SetDirectory(directory.path());
  EXPECT_EQ(ReadFile(directory.path() + "/ZOLDuplicate.pref"), saved);
  EXPECT_EQ(Read("SorvelCopy"), (Restored{400, 300, 1}));
  EXPECT_TRUE(NoReferencesHeld(world));
}

// ---- Damaged and truncated files --------------------------------------------------------------

// A file of two dialogs, damaged one way or another; what a read gives for each dialog
// afterwards; whether the next save sets the file aside first.
struct DamagedFile {
  const char* name;
  std::string text;
  Restored copy;
  Restored other;
  bool setAside;
};
void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.name; }

const std::string kHeaderLine = "sorvel-preferences 1\n";
const std::string kOther = "f SorvelOther.float 13 500 200 -1 -1 -1 -1 -1 -1 -1 -1 0 0 0\ni SorvelOther.ExtractFlag 1 0\n";
const std::string kCopyFloat = "f SorvelCopy.float 13 400 300 -1 -1 -1 -1 -1 -1 -1 -1 0 0 0\n";
const std::string kCopyFlag = "i SorvelCopy.ExtractFlag 1 1\n";

class DamagedFileTest : public PreferenceFaultsTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedFileTest, WhatCanBeReadIsKeptAndTheRestIsNotWrittenOver) {
  const DamagedFile& c = GetParam();
  WriteFile(File(), c.text);
  EXPECT_EQ(Read("SorvelCopy"), c.copy);
  EXPECT_EQ(Read("SorvelOther"), c.other);

  // A save keeps every record that was read, and sets a file it could not read aside.
  Write("SorvelThird", 600, 100, 0);
  Restart();
  EXPECT_EQ(Read("SorvelCopy"), c.copy);
  EXPECT_EQ(Read("SorvelOther"), c.other);
  EXPECT_EQ(Read("SorvelThird"), (Restored{600, 100, 0}));
  const std::vector<std::string> entries = directory.Entries();
  ASSERT_EQ(entries.size(), c.setAside ? 2u : 1u);
  if (c.setAside) {
    EXPECT_EQ(ReadFile(directory.path() + "/" + entries[1]), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, DamagedFileTest,
    ::testing::Values(
        DamagedFile{"TruncatedInTheLastRecord", kHeaderLine + kOther + "f SorvelCopy.float 13 400 3",
                    {kDefaults.width, kDefaults.height, 0}, {500, 200, 0}, false},
        DamagedFile{"TruncatedBetweenRecords", kHeaderLine + kOther + kCopyFloat, {400, 300, 0}, {500, 200, 0}, false},
        DamagedFile{"GarbageInTheMiddle", kHeaderLine + kCopyFloat + "\x01\xff garbage\n" + kCopyFlag + kOther,
                    {400, 300, 1}, {500, 200, 0}, false},
        DamagedFile{"TruncatedInTheHeader", "sorvel-pref", kDefaults, kDefaults, true},
        DamagedFile{"Empty", "", kDefaults, kDefaults, false}),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// A file whose reading fails (an I/O error) is kept as it is: the next save sets it
// aside rather than writing over the records it could not read.
TEST_F(PreferenceFaultsTest, AFileThatCannotBeReadWholeIsSetAsideNotWrittenOver) {
  const std::string text = kHeaderLine + kCopyFloat + kCopyFlag + kOther;
  WriteFile(File(), text);
  preferences.SetFileSystem(&files);
  files.Fail(Step::Read, EIO);
  EXPECT_EQ(Read("SorvelCopy"), kDefaults);
  Write("SorvelThird", 600, 100, 0);

  const std::vector<std::string> entries = directory.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].rfind("ZOLDuplicate.pref.damaged-", 0), 0u) << entries[1];
  EXPECT_EQ(ReadFile(directory.path() + "/" + entries[1]), text);
  Restart();
  EXPECT_EQ(Read("SorvelThird"), (Restored{600, 100, 0}));
}

}  // namespace
}  // namespace sorvel_test
