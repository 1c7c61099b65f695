// The stand-in's preference repositories, persisted per user, and its dialog toolkit.
// The store's model (directory, file names, format, damaged files, atomic saves) is
// described in StandinPreferences.h.
#include "StandinPreferences.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "StandinFaults.h"

namespace standin {
namespace {

// Load compares a file's whole first line with this text and Serialize writes it, so any change to
// it makes every file saved before fail that comparison and be set aside on its next save.
constexpr const char* kHeader = "sorvel-preferences 1";
// The limit counts encoded bytes and includes ".pref", which leaves 195 bytes for the encoded
// name: 195 plain characters, or 65 that each become "%XX". A save adds further suffixes to this
// name for its temporary and set-aside files.
constexpr std::size_t kMaxFileNameBytes = 200;

// ---- Names and paths ------------------------------------------------------------------------

bool PlainByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The percent sign is not a plain byte, so it is encoded too and Decode can take every "%" as the
// start of an escape. Spaces and line breaks are encoded as well, which keeps a key one token on
// one line of the file.
std::string Encode(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte of 0x80 or more held in a signed char would give a negative
  // index after the shift. For '/' (0x2F) the two digits are '2' and 'F', giving "%2F".
  for (unsigned char c : text) {
    if (PlainByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Encode, and answers false for a cut-off or non-hex escape. The output may then hold the
// part decoded so far, so it is only good after true.
bool Decode(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      // Written keys encode every byte but the plain ones; a hand-edited file may hold
      // any other visible character as it is.
      const unsigned char b = static_cast<unsigned char>(c);
      if (b <= 0x20 || b == 0x7F) return false;
      out += c;
      continue;
    }
    // Both digits must lie inside the text. In "%41" at i = 0 the last digit is at index 2, below
    // the size of 3, while "%4" is refused here.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own increment then steps past the percent sign.
    i += 2;
  }
  return true;
}

// An empty answer means the name is refused, and callers test for just that. The name ".." becomes
// "%2E%2E.pref", an ordinary file name inside the directory.
std::string FileNameOf(const std::string& repository) {
  if (repository.empty()) return "";
  std::string name = Encode(repository) + ".pref";
  return name.size() > kMaxFileNameBytes ? std::string() : name;
}

// A variable that is set but empty counts as unset. A relative XDG_CONFIG_HOME is passed over and
// HOME is tried next, while SORVEL_PREFERENCES_DIR is taken as it stands, relative or not.
std::string EnvironmentDirectory() {
  const char* own = std::getenv("SORVEL_PREFERENCES_DIR");
  if (own && *own) return own;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/sorvel";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/sorvel";
  return "";
}

// Used for the file, where the value must survive a round trip: 0.1f is written as "0.100000001".
std::string FormatFloat(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Used for the recorded calls only, where brevity matters more than exactness: 0.1f shows as
// "0.1". Saving through this would lose digits.
std::string FormatShort(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// ---- The file systems ----------------------------------------------------------------------

class PosixFileSystem final : public FileSystem {
 public:
  // On an error the contents may hold the part read so far, so a caller must look at the result
  // first. Opening a directory this way can succeed; the read then fails, and the path is reported
  // as unreadable.
  int ReadFile(const std::string& path, std::string& contents) override {
    contents.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        // Kept before the close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
      }
      contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
  }
  bool Exists(const std::string& path) override {
    struct stat info;
    // lstat looks at the link itself, so a dangling link exists here although ReadFile answers
    // ENOENT for it. Load relies on the difference to keep such an entry rather than treat it as
    // missing.
    return ::lstat(path.c_str(), &info) == 0;
  }
  // Works upwards by recursion until it meets a directory that exists, then makes each level on
  // the way back. An existing directory ends it at once, with its mode unchanged.
  int MakeDirectories(const std::string& path) override {
    if (path.empty()) return ENOENT;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const std::size_t slash = path.find_last_of('/');
    // For "/x" the slash is at 0 and there is no parent to make; without the check the recursion
    // would get an empty path and fail with ENOENT.
    if (slash != std::string::npos && slash > 0)
      if (const int error = MakeDirectories(path.substr(0, slash))) return error;
    // EEXIST counts as success because the directory may have appeared since the stat. It also
    // covers a trailing slash: "a/b/" first makes "a/b" as its own parent, and then finds it
    // there.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
  }
  int Create(const std::string& path, int& handle) override {
    // O_EXCL makes the open fail when the name is taken, even by a link, so a save never writes
    // into a file it did not make.
    handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return handle < 0 ? errno : 0;
  }
  int Write(int handle, const char* data, std::size_t size, std::size_t& written) override {
    written = 0;
    for (;;) {
      const ssize_t n = ::write(handle, data, size);
      if (n >= 0) {
        written = static_cast<std::size_t>(n);
        // No progress on a non-empty request becomes an error; WriteAll would otherwise repeat the
        // same call for ever.
        return n == 0 && size > 0 ? EIO : 0;
      }
      if (errno != EINTR) return errno;
    }
  }
  int Sync(int handle) override { return ::fsync(handle) == 0 ? 0 : errno; }
  int Close(int handle) override { return ::close(handle) == 0 ? 0 : errno; }
  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  void SyncDirectory(const std::string& path) override {
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
  }
};

// ---- The repository ------------------------------------------------------------------------

struct Stored {
  // Tells which of the two vectors holds the values; the other stays empty.
  bool isFloat = false;
  std::vector<float> floats;
  std::vector<int> ints;
};

// What the repository knows of its own file: Fine was read or saved, Missing is not there, and
// SetAside is there but must be renamed away before a save may use its name.
enum class FileState { Fine, Missing, SetAside };

class Repository final : public TOVSysPreferenceRepository {
 public:
  // The directory is fixed here for the repository's life. A later SetDirectory reaches only
  // repositories made after it.
  Repository(World& world, std::string name, std::string directory)
      : world_(world), name_(std::move(name)), directory_(std::move(directory)) {}
  ~Repository() override = default;

  // Called once, straight after construction and before anyone else holds the repository; it adds
  // to the values and to the damaged count without clearing either.
  void Load();
  int damaged = 0;

  HRESULT ReadPreference(const TOVString& key, float* values, int count) override {
    // The null test travels as a separate argument because Read sees only the lambda, which must
    // not run with null values.
    return Read(key, count, true, [&](const Stored& s, int n) {
      for (int i = 0; i < n; ++i) values[i] = s.floats[static_cast<std::size_t>(i)];
    }, values != nullptr);
  }
  HRESULT ReadPreference(const TOVString& key, int* values, int count) override {
    return Read(key, count, false, [&](const Stored& s, int n) {
      for (int i = 0; i < n; ++i) values[i] = s.ints[static_cast<std::size_t>(i)];
    }, values != nullptr);
  }
  HRESULT WritePreference(const TOVString& key, const float* values, int count) override {
    // A call that a fault answers returns before Record, so it leaves no trace in the recorded
    // calls and changes no value.
    if (const Fault* fault = world_.EnterByName("WritePreference", name_)) return fault->result;
    std::string shown;
    for (int i = 0; values && i < count; ++i) shown += (i ? " " : "") + FormatShort(values[i]);
    // Recorded ahead of the argument check, so a refused call is recorded too, with an empty value
    // list when the pointer is null.
    world_.Record("WritePreference", name_ + "," + key.str() + ",float," + shown);
    if (!values || count <= 0) return E_INVALIDARG;
    Stored stored;
    stored.isFloat = true;
    stored.floats.assign(values, values + count);
    // Replaces the whole entry, type included: writing one integer over three floats leaves a
    // single integer, and float reads of that key then fail.
    values_[key.str()] = std::move(stored);
    return S_OK;
  }
  HRESULT WritePreference(const TOVString& key, const int* values, int count) override {
    if (const Fault* fault = world_.EnterByName("WritePreference", name_)) return fault->result;
    std::string shown;
    for (int i = 0; values && i < count; ++i) shown += (i ? " " : "") + std::to_string(values[i]);
    world_.Record("WritePreference", name_ + "," + key.str() + ",int," + shown);
    if (!values || count <= 0) return E_INVALIDARG;
    Stored stored;
    stored.ints.assign(values, values + count);
    values_[key.str()] = std::move(stored);
    return S_OK;
  }
  HRESULT SaveRepository(const char* name) override;

 private:
  template <class Fill>
  HRESULT Read(const TOVString& key, int count, bool asFloat, Fill fill, bool haveValues) {
    // Same order as in the writes: fault, record, argument check, lookup.
    if (const Fault* fault = world_.EnterByName("ReadPreference", name_)) return fault->result;
    world_.Record("ReadPreference", name_ + "," + key.str() + "," + (asFloat ? "float," : "int,") +
                                        std::to_string(count));
    if (!haveValues || count <= 0) return E_INVALIDARG;
    auto it = values_.find(key.str());
    // A key of the other type answers just like an absent key; nothing is converted.
    if (it == values_.end() || it->second.isFloat != asFloat) return E_FAIL;
    const std::size_t stored = asFloat ? it->second.floats.size() : it->second.ints.size();
    // The smaller of the two counts. With 2 values stored and 4 asked for, n is 2: two are filled,
    // the caller's last two stay untouched, and the answer is S_FALSE. With 3 stored and 2 asked
    // for, the answer is S_OK.
    const int n = static_cast<int>(std::min<std::size_t>(stored, static_cast<std::size_t>(count)));
    fill(it->second, n);
    return n == count ? S_OK : S_FALSE;
  }

  bool ParseRecord(const std::string& line);
  std::string Serialize() const;
  bool SetAsideDamagedFile(const std::string& path);

  FileSystem& Files() const;

  World& world_;
  std::string name_;
  std::string directory_;
  FileState fileState_ = FileState::Missing;
  std::map<std::string, Stored> values_;  // sorted: a save writes keys in order
};

// Builds the value aside and puts it in the map only when the whole line has passed, so a damaged
// record never leaves half a value or disturbs an earlier one. "i size 2 640 480" is accepted; "i
// size 2 640" and "i size 1 640 480" are not.
bool Repository::ParseRecord(const std::string& line) {
  std::istringstream in(line);
  std::string type, encodedKey, countText;
  if (!(in >> type >> encodedKey >> countText)) return false;
  if (type != "f" && type != "i") return false;
  std::string key;
  if (!Decode(encodedKey, key)) return false;
  char* end = nullptr;
  errno = 0;
  const long count = std::strtol(countText.c_str(), &end, 10);
  // A token is never empty, so a non-zero *end catches both text with no digits and trailing
  // characters as in "2x". The upper bound keeps a damaged count from driving a huge loop.
  if (errno || *end || count <= 0 || count > 4096) return false;
  Stored stored;
  stored.isFloat = type == "f";
  std::string token;
  for (long i = 0; i < count; ++i) {
    if (!(in >> token)) return false;
    errno = 0;
    end = nullptr;
    if (stored.isFloat) {
      const float value = std::strtof(token.c_str(), &end);
      if (*end || errno == ERANGE) return false;
      stored.floats.push_back(value);
    } else {
      const long value = std::strtol(token.c_str(), &end, 10);
      // long can be wider than 32 bits, so ERANGE alone would let 3000000000 through to the
      // narrowing cast.
      if (*end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
      stored.ints.push_back(static_cast<int>(value));
    }
  }
  if (in >> token) return false;  // more values than the count says
  // When a key occurs twice in a file, the later record wins, whatever its type.
  values_[key] = std::move(stored);
  return true;
}

void Repository::Load() {
  const std::string file = FileNameOf(name_);
  // Without a path there is nothing to read; the state stays Missing, and SaveRepository makes the
  // same test and fails.
  if (directory_.empty() || file.empty()) return;
  const std::string path = directory_ + "/" + file;
  std::string contents;
  if (Files().ReadFile(path, contents) != 0) {
    // A file that is there but cannot be read whole is kept, never written over.
    fileState_ = Files().Exists(path) ? FileState::SetAside : FileState::Missing;
    return;
  }
  // Set before the header is checked, so an empty file counts as Fine and a save simply replaces
  // it.
  fileState_ = FileState::Fine;
  std::istringstream in(contents);
  std::string line;
  if (!std::getline(in, line)) return;  // an empty file holds nothing
  if (line != kHeader) {
    fileState_ = FileState::SetAside;
    return;
  }
  while (std::getline(in, line)) {
    // Blank lines and '#' lines are passed over without counting as damage. They are not kept in
    // memory, so the next save drops them.
    if (line.empty() || line[0] == '#') continue;
    if (!ParseRecord(line)) ++damaged;
  }
}

// Writes what ParseRecord reads. A key "a b" holding 1 and 2 as integers gives the line "i a%20b 2
// 1 2".
std::string Repository::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [key, stored] : values_) {
    const std::size_t count = stored.isFloat ? stored.floats.size() : stored.ints.size();
    out += (stored.isFloat ? "f " : "i ") + Encode(key) + " " + std::to_string(count);
    for (std::size_t i = 0; i < count; ++i)
      out += " " + (stored.isFloat ? FormatFloat(stored.floats[i]) : std::to_string(stored.ints[i]));
    out += "\n";
  }
  return out;
}

// Answers true when the path is free afterwards, including when nothing was there to begin with.
bool Repository::SetAsideDamagedFile(const std::string& path) {
  if (!Files().Exists(path)) return true;
  const std::string stem = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  // A rename would silently replace an existing target, so it looks for an unused name: the stem,
  // then "-1" up to "-999". Only the first free name is tried; if that rename fails, or no name is
  // free, the answer is false and the save stops.
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? stem : stem + "-" + std::to_string(n);
    if (Files().Exists(aside)) continue;
    return Files().Rename(path, aside) == 0;
  }
  return false;
}

// A write may take only part of the data, so it goes on from where the last one stopped: 10 bytes
// with at most 4 per call take 4, 4 and 2. Empty data needs no call.
bool WriteAll(FileSystem& files, int handle, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t written = 0;
    if (files.Write(handle, data.data() + done, data.size() - done, written) != 0) return false;
    done += written;
  }
  return true;
}

// A null or empty name means the repository's own. Another name writes a copy of the values to
// that name's file; the repository keeps its own name and its own file state.
HRESULT Repository::SaveRepository(const char* name) {
  const std::string savedAs = name && *name ? std::string(name) : name_;
  if (const Fault* fault = world_.EnterByName("SaveRepository", name_)) return fault->result;
  world_.Record("SaveRepository", savedAs);
  const std::string file = FileNameOf(savedAs);
  if (directory_.empty() || file.empty()) return E_FAIL;
  FileSystem& files = Files();
  if (files.MakeDirectories(directory_) != 0) return E_FAIL;
  const std::string path = directory_ + "/" + file;

  // The state describes the repository's own file only, hence the name check. This must come
  // before the final rename, which would otherwise destroy the file that is to be kept.
  if (savedAs == name_ && fileState_ == FileState::SetAside) {
    if (!SetAsideDamagedFile(path)) return E_FAIL;
    // Noted at once, so that if a later step fails, the next save does not try to set the file
    // aside again.
    fileState_ = FileState::Missing;
  }

  // Shared by all repositories of the process. With the process id it gives every save its own
  // temporary name, even when two saves are for the same file.
  static unsigned long sequence = 0;
  const std::string temporary =
      path + ".tmp-" + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(++sequence);
  int handle = -1;
  if (files.Create(temporary, handle) != 0) return E_FAIL;
  // The sync runs only after all bytes were written, and must succeed before the rename; otherwise
  // the new name could reach the disk ahead of its contents.
  const bool written = WriteAll(files, handle, Serialize()) && files.Sync(handle) == 0;
  // Closed whether or not the writing worked, so a failed save does not leak the descriptor. Its
  // result counts as well, since close can report a write error late.
  const bool closed = files.Close(handle) == 0;
  // The rename comes last, so up to this point the file under the real name is untouched and a
  // failure costs only the temporary.
  if (!written || !closed || files.Rename(temporary, path) != 0) {
    files.Remove(temporary);
    return E_FAIL;
  }
  // Makes the rename itself durable; a failure here loses nothing already written.
  files.SyncDirectory(directory_);
  if (savedAs == name_) fileState_ = FileState::Fine;
  return S_OK;
}

// ---- The world's repositories ------------------------------------------------------------------

struct PreferencesState : World::Extension {
  std::string directoryOverride;
  FileSystem* files = nullptr;  // null: the real one
  // Keyed by the unencoded repository name. The map owns the repositories, and
  // GetPreferenceRepository hands out plain pointers into it, which stay good as the map grows but
  // end with their entry.
  std::unordered_map<std::string, std::unique_ptr<Repository>> loaded;
};

PreferencesState& State(World& world) { return world.Ext<PreferencesState>(); }

// Looked up afresh at each use, so installing another file system also takes effect for
// repositories already loaded.
FileSystem& Repository::Files() const {
  FileSystem* files = State(world_).files;
  return files ? *files : RealFileSystem();
}

// A set directory wins outright. Otherwise the environment is read anew on each call, so a changed
// variable counts for the next repository made.
std::string DirectoryFor(World& world) {
  const PreferencesState& state = State(world);
  return state.directoryOverride.empty() ? EnvironmentDirectory() : state.directoryOverride;
}

// Null means "carry on", either because no fault is due or because there is no world. Callers test
// only for its presence, since window methods have no result code to pass its value on.
const Fault* EnterWindow(const char* operation, const TOVString& name) {
  World* world = World::Current();
  return world ? world->EnterByName(operation, name.str()) : nullptr;
}

}  // namespace

// ---- Setup API ------------------------------------------------------------------------------

FileSystem::~FileSystem() = default;

FileSystem& RealFileSystem() {
  static PosixFileSystem real;
  return real;
}

// Counts the call before testing it, so the first call is number 1 and failing calls are counted
// too. An error of 0 means that the step has no fault.
int FaultingFileSystem::Enter(Step step) {
  const int index = static_cast<int>(step);
  ++calls_[index];
  if (error_[index] != 0 && calls_[index] >= from_[index]) return error_[index];
  return 0;
}

void FaultingFileSystem::Fail(Step step, int error, int from) {
  const int index = static_cast<int>(step);
  error_[index] = error;
  // Turns a count from now into an absolute call number. After 2 calls, a `from` of 1 gives 3, so
  // the very next call fails, and so does each one after it until Fail is called again for that
  // step.
  from_[index] = calls_[index] + from;
}

void FaultingFileSystem::ReadOnly() {
  // Read is left out, so stored values still load. Write, Sync and Close work on an open handle,
  // and with Create failing a save never gets one.
  for (Step step : {Step::MakeDirectories, Step::Create, Step::Rename, Step::Remove}) Fail(step, EROFS);
}

int FaultingFileSystem::ReadFile(const std::string& path, std::string& contents) {
  if (ended_) return 0;
  if (const int error = Enter(Step::Read)) return error;
  return RealFileSystem().ReadFile(path, contents);
}

// Neither counted nor made to fail, and it still looks at the real disk after the simulated end.
bool FaultingFileSystem::Exists(const std::string& path) { return RealFileSystem().Exists(path); }

// Under ReadOnly a save into an existing directory therefore gets past this step and fails at
// Create instead.
int FaultingFileSystem::MakeDirectories(const std::string& path) {
  if (ended_) return 0;
  // A directory already there is found whatever the faults.
  if (const int error = Enter(Step::MakeDirectories)) return RealFileSystem().Exists(path) ? 0 : error;
  return RealFileSystem().MakeDirectories(path);
}

int FaultingFileSystem::Create(const std::string& path, int& handle) {
  handle = -1;
  if (ended_) return 0;
  if (const int error = Enter(Step::Create)) return error;
  return RealFileSystem().Create(path, handle);
}

int FaultingFileSystem::Write(int handle, const char* data, std::size_t size, std::size_t& written) {
  // After the end, a write claims to have taken everything, so WriteAll finishes instead of
  // looping on no progress.
  written = size;
  if (ended_) return 0;
  if (const int error = Enter(Step::Write)) {
    written = 0;
    return error;
  }
  // A shortWrites_ of 0 means no limit.
  return RealFileSystem().Write(handle, data, shortWrites_ ? std::min(size, shortWrites_) : size, written);
}

int FaultingFileSystem::Sync(int handle) {
  if (ended_) return 0;
  if (const int error = Enter(Step::Sync)) return error;
  return RealFileSystem().Sync(handle);
}

int FaultingFileSystem::Close(int handle) {
  if (ended_) return 0;
  // A failed close still closes: the descriptor is gone either way.
  const int error = Enter(Step::Close);
  const int closed = RealFileSystem().Close(handle);
  return error ? error : closed;
}

int FaultingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (ended_) return 0;
  // Comes before Enter, so this rename is not counted and a fault set for Rename plays no part.
  // The first rename of a save may be the one that sets a damaged file aside; the end then falls
  // there. Without `kill`, the answer of 0 lets the caller run on as if all had worked, while
  // ended_ turns its later steps into no-ops.
  if (endBeforeRename_) {
    if (kill_) ::kill(::getpid(), SIGKILL);
    ended_ = true;
    return 0;
  }
  if (const int error = Enter(Step::Rename)) return error;
  return RealFileSystem().Rename(from, to);
}

int FaultingFileSystem::Remove(const std::string& path) {
  if (ended_) return 0;
  if (const int error = Enter(Step::Remove)) return error;
  return RealFileSystem().Remove(path);
}

void FaultingFileSystem::SyncDirectory(const std::string& path) {
  if (!ended_) RealFileSystem().SyncDirectory(path);
}

Preferences::Preferences(World& world) : world_(world) {}

void Preferences::SetDirectory(const std::string& directory) { State(world_).directoryOverride = directory; }

std::string Preferences::Directory() const { return DirectoryFor(world_); }

// Works from the directory now in force, which may differ from the one an already loaded
// repository was made with. It does not look whether the file exists.
std::string Preferences::FileOf(const std::string& repository) const {
  const std::string directory = Directory();
  const std::string file = FileNameOf(repository);
  return directory.empty() || file.empty() ? std::string() : directory + "/" + file;
}

// Destroys the repositories, so pointers obtained earlier from GetPreferenceRepository must not be
// used afterwards.
void Preferences::Unload() { State(world_).loaded.clear(); }

void Preferences::SetFileSystem(FileSystem* files) { State(world_).files = files; }

// A repository that is not loaded gives 0, the same as one read without damage.
int Preferences::DamagedRecords(const std::string& repository) const {
  const PreferencesState& state = State(world_);
  auto it = state.loaded.find(repository);
  return it == state.loaded.end() ? 0 : it->second->damaged;
}

}  // namespace standin

// ---- The platform's preference repositories ---------------------------------------------------

TOVSysPreferenceRepository* TOVSysPreferenceRepository::GetPreferenceRepository(const TOVString& name) {
  standin::World* world = standin::World::Current();
  // The fault check comes before the name check, so a call with a refused name still passes
  // through EnterByName.
  if (!world || world->EnterByName("GetPreferenceRepository", name.str())) return nullptr;
  if (standin::FileNameOf(name.str()).empty()) return nullptr;
  standin::PreferencesState& state = standin::State(*world);
  auto it = state.loaded.find(name.str());
  // Every caller asking for the same name in a world shares one repository and sees the others'
  // unsaved writes.
  if (it != state.loaded.end()) return it->second.get();
  // An empty directory is accepted here: the repository then works in memory, and only its saves
  // fail.
  auto repository = std::make_unique<standin::Repository>(*world, name.str(), standin::DirectoryFor(*world));
  repository->Load();
  // Taken before the move, after which the local owner is null.
  standin::Repository* made = repository.get();
  state.loaded.emplace(name.str(), std::move(repository));
  return made;
}

// ---- The dialog toolkit ------------------------------------------------------------------------

TOVVidFraWindow::TOVVidFraWindow(const TOVString& name) : name_(name) {}
TOVVidFraWindow::~TOVVidFraWindow() = default;

void TOVVidFraWindow::GetDimension(TOVMathPoint2Df& dimension) const {
  if (standin::EnterWindow("GetDimension", name_)) {
    // The caller's point is overwritten even on a fault, so no earlier value can pass for an
    // answer.
    dimension = TOVMathPoint2Df();
    return;
  }
  dimension = dimension_;
}

void TOVVidFraWindow::SetDimension(const TOVMathPoint2Df& dimension) {
  // The fault check comes before the assignment, so the old value stays and a later getter still
  // gives it.
  if (standin::EnterWindow("SetDimension", name_)) return;
  dimension_ = dimension;
}

unsigned char TOVVidFraWindow::GetMinimizeFlag() const {
  if (standin::EnterWindow("GetMinimizeFlag", name_)) return 0;
  return minimized_;
}

void TOVVidFraWindow::SetMinimizeFlag(unsigned char minimized) {
  if (standin::EnterWindow("SetMinimizeFlag", name_)) return;
  minimized_ = minimized;
}

TOVVidFraDialogBox::TOVVidFraDialogBox(const TOVString& name) : TOVVidFraWindow(name) {}
TOVVidFraDialogBox::~TOVVidFraDialogBox() = default;

// The fault check itself uses WindowName(), so a fault aimed at this window is found by its real
// name even though the answer is then empty.
TOVString TOVVidFraDialogBox::GetName() const {
  if (standin::EnterWindow("GetName", WindowName())) return TOVString();
  return WindowName();
}

TOVVidLaySideAttachConstraints TOVVidFraDialogBox::GetFloatConstraints() const {
  if (standin::EnterWindow("GetFloatConstraints", WindowName())) return TOVVidLaySideAttachConstraints();
  return floatConstraint_;
}

void TOVVidFraDialogBox::SetFloatConstraint(const TOVVidLaySideAttachConstraints& constraint) {
  if (standin::EnterWindow("SetFloatConstraint", WindowName())) return;
  floatConstraint_ = constraint;
}
