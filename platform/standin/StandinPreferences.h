// The setup API of the stand-in's preference repositories and dialog toolkit. Sorvel
// itself never includes this header.
//
// The store (one consistent model, really persisted):
// - One file per repository, "<name>.pref", in the preferences directory: the
//   directory a fixture sets for the world (SetDirectory), else the environment
//   variable SORVEL_PREFERENCES_DIR, else "$XDG_CONFIG_HOME/sorvel" (an absolute
//   XDG_CONFIG_HOME only), else "$HOME/.config/sorvel". Without any of these a
//   repository lives in memory and cannot be saved.
// - A repository name becomes a file name byte for byte where it is a letter, a digit,
//   '_' or '-', and as "%XX" for every other byte, so no name can reach outside the
//   directory ("..", "/", a leading '.' are all encoded). An empty name, or one whose
//   file name would exceed 200 bytes, gives no repository.
// - A repository is loaded from its file on the first GetPreferenceRepository of a
//   world, and stays loaded until the world ends or the fixture unloads it (Unload:
//   unsaved changes are lost, as in a restart). Writes change memory only;
//   SaveRepository writes the whole repository to a temporary file in the same
//   directory, flushes it to disk, then renames it over the file, so a crash leaves
//   either the old file or the new one, never half a file. The directory is made
//   (0700) when missing; files are 0600.
// - File format, text: the first line is "sorvel-preferences 1"; then one record per
//   line, "f <key> <count> <value>..." for floats (9 significant digits, which gives a
//   float back exactly) or "i <key> <count> <value>..." for integers. Keys are written
//   with the same %XX encoding, so a key holds any text (a hand-edited file may also
//   give other visible characters as they are). Records are written sorted by key.
// - A missing or unreadable file reads as nothing stored. A record that cannot be read
//   (unknown type, bad key, wrong count, a value that is no number or out of range) is
//   skipped and costs only itself. A file that cannot be parsed at all (its first line
//   is not the header), or that exists but cannot be read, is kept: the next save first
//   renames it to "<name>.pref.damaged-<seconds>[-<n>]", then writes a new file. When
//   it cannot be renamed, the save fails and the file is left alone.
// - Values are typed: a float read of a key stored as integers (or the reverse) finds
//   nothing. A read fills at most as many values as are stored.
//
// The file seam: every file operation of the store goes through a FileSystem, the real
// one unless a fixture installs another for the world (SetFileSystem). The stand-in's
// FaultingFileSystem passes to the real one and fails as a test tells it: any step with
// an errno value (a full disk: Write with ENOSPC; a read-only directory: ReadOnly()),
// short writes, and the process ending just before the rename.
//
// Operation names for fault injection, by repository name (EnterByName):
//   GetPreferenceRepository (gives null), ReadPreference, WritePreference,
//   SaveRepository (answer the code, with no effect).
// Dialog toolkit, by the window's name: GetName, GetDimension, SetDimension,
//   GetMinimizeFlag, SetMinimizeFlag, GetFloatConstraints, SetFloatConstraint (a failed
//   getter gives its empty answer: an empty name, a zero dimension, 0, a default
//   constraint; a failed setter changes nothing). Counted only while a world exists.
//
// Recorded, in call order:
//   ReadPreference "repository,key,float|int,count"
//   WritePreference "repository,key,float|int,value value ..." (values as %g)
//   SaveRepository "repository" (the name saved under)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "StandinWorld.h"
#include "TOVPreferences.h"

namespace standin {

// The file operations of the preference store. Each answers 0 or an errno value.
class TOV_PLATFORM_API FileSystem {
 public:
  virtual ~FileSystem();
  // The whole file's contents (ENOENT when there is none).
  virtual int ReadFile(const std::string& path, std::string& contents) = 0;
  // Whether anything exists at the path (a dangling link counts).
  virtual bool Exists(const std::string& path) = 0;
  // Makes the directory and those above it (0700) where missing; ENOTDIR when the
  // path is something else.
  virtual int MakeDirectories(const std::string& path) = 0;
  // A new file (never an existing one), 0600, open for writing.
  virtual int Create(const std::string& path, int& handle) = 0;
  // Writes some of the bytes (at least one unless it fails).
  virtual int Write(int handle, const char* data, std::size_t size, std::size_t& written) = 0;
  virtual int Sync(int handle) = 0;
  virtual int Close(int handle) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Makes a rename in the directory durable; best effort.
  virtual void SyncDirectory(const std::string& path) = 0;
};

// The process's real file system.
TOV_PLATFORM_API FileSystem& RealFileSystem();

// The real file system, failing as told.
class TOV_PLATFORM_API FaultingFileSystem : public FileSystem {
 public:
  enum class Step { Read, MakeDirectories, Create, Write, Sync, Close, Rename, Remove, Count };
  // The step answers `error` from its `from`-th call on (1: the next), doing nothing.
  void Fail(Step step, int error, int from = 1);
  // A read-only directory: nothing can be made, renamed or removed in it (EROFS).
  void ReadOnly();
  // Each write takes at most `bytes` bytes.
  void ShortWrites(std::size_t bytes) { shortWrites_ = bytes; }
  // The process ends just before the first rename: the rename never happens, and
  // nothing after it reaches the disk (every operation answers 0 and does nothing).
  // With `kill`, the process is really killed there (SIGKILL).
  void EndBeforeRename(bool kill = false) {
    endBeforeRename_ = true;
    kill_ = kill;
  }
  bool Ended() const { return ended_; }
  // The calls each step has had.
  int Calls(Step step) const { return calls_[static_cast<int>(step)]; }

  int ReadFile(const std::string& path, std::string& contents) override;
  bool Exists(const std::string& path) override;
  int MakeDirectories(const std::string& path) override;
  int Create(const std::string& path, int& handle) override;
  int Write(int handle, const char* data, std::size_t size, std::size_t& written) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  void SyncDirectory(const std::string& path) override;

 private:
  // The error of a step's next call, or 0.
  int Enter(Step step);
  static constexpr int kSteps = static_cast<int>(Step::Count);
  int calls_[kSteps] = {};
  int error_[kSteps] = {};
  int from_[kSteps] = {};
  std::size_t shortWrites_ = 0;
  bool endBeforeRename_ = false;
  bool kill_ = false;
  bool ended_ = false;
};

class TOV_PLATFORM_API Preferences {
 public:
  explicit Preferences(World& world);

  // The preferences directory for this world, over the environment.
  void SetDirectory(const std::string& directory);
  // The directory now in force ("" when none can be found).
  std::string Directory() const;
  // The file of a repository in the directory now in force ("" when the name is
  // refused or there is no directory).
  std::string FileOf(const std::string& repository) const;
  // Forgets every loaded repository; the next GetPreferenceRepository reads the file.
  void Unload();
  // Records of the loaded repository skipped as damaged when it was read.
  int DamagedRecords(const std::string& repository) const;
  // The file system the store uses from now on (null: the real one); the caller keeps
  // it alive while the world lives.
  void SetFileSystem(FileSystem* files);

 private:
  World& world_;
};

}  // namespace standin
