#include "Prompt.h"

#include <fcntl.h>
#include <histedit.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "Text.h"

namespace plan {

namespace {

constexpr int kHistoryLines = 1000;

// ---- The history file ---------------------------------------------------------------

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* user = getpwuid(getuid());
  if (user && user->pw_dir && user->pw_dir[0] == '/') return user->pw_dir;
  return "";
}

// Empty without a home directory. A relative XDG_STATE_HOME does not count.
std::string HistoryPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/sorvel/history";
  const std::string home = HomeDirectory();
  return home.empty() ? "" : home + "/.local/state/sorvel/history";
}

std::string Reason() { return std::strerror(errno); }

// `directory` and its missing parents, each made 0700.
bool MakeDirectories(const std::string& directory, std::string& problem) {
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = "cannot make the directory " + Printable(part) + ": " + Reason();
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat info;
  if (stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  problem = Printable(directory) + " is not a directory";
  return false;
}

struct EndEditor {
  void operator()(EditLine* editor) const { el_end(editor); }
};
struct EndHistory {
  void operator()(History* history) const { history_end(history); }
};

// The file a path names once its symbolic links are followed (a link that leads
// nowhere yet names the file it would make); the path itself when it is no link.
std::string LinkTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return target;
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = target.rfind('/');
    target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
  }
  return target;
}

// An exclusive lock, held while it lives, on a lock file beside the history file
// (the history itself is replaced by a rename, so a lock on it would not hold).
class HistoryLock {
 public:
  explicit HistoryLock(const std::string& target)
      : descriptor_(open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (descriptor_ < 0) return;
    while (flock(descriptor_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(descriptor_);
      descriptor_ = -1;
      return;
    }
  }
  ~HistoryLock() {
    if (descriptor_ >= 0) close(descriptor_);  // closing releases the lock
  }
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

  bool Held() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

// A file written beside `path` that replaces it whole, or is removed: the history file
// is never seen half written. Made 0600, as the history is the user's own.
class Replacement {
 public:
  explicit Replacement(const std::string& path) : path_(path), name_(path + ".XXXXXX") {
    const int descriptor = mkstemp(name_.data());
    if (descriptor < 0) return;
    file_ = fdopen(descriptor, "w");
    if (!file_) close(descriptor);
  }
  ~Replacement() {
    if (file_) std::fclose(file_);
    if (!done_) unlink(name_.c_str());
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  std::FILE* File() const { return file_; }

  // Flushes the file to the disk and puts it in the place of `path`.
  bool Commit() {
    const bool written = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed || rename(name_.c_str(), path_.c_str()) != 0) return false;
    done_ = true;
    return true;
  }

 private:
  std::string path_;
  std::string name_;
  std::FILE* file_ = nullptr;
  bool done_ = false;
};

// The history's file: read when the prompt opens, and after each line written whole
// again with that line added. Several sessions may share it: each save re-reads the
// file under a lock, adds the lines this session has not saved yet, keeps the last
// kHistoryLines, and replaces the file through a temporary one beside it, so that the
// sessions' lines merge rather than the last writer's alone surviving. A history file
// that is a symbolic link is written through it: the link stays, and the file it
// points to takes the lines.
class HistoryFile {
 public:
  explicit HistoryFile(History* history) : history_(history), path_(HistoryPath()) {}

  // A line entered, to be saved.
  void Add(const std::string& line) {
    if (keep_) unsaved_.push_back(line);
  }

  void Load() {
    if (path_.empty()) return Refuse("there is no home directory to keep the history in");
    struct stat info;
    if (stat(path_.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return;  // nothing kept yet; writing says why it cannot
      return Unreadable(Reason());
    }
    if (!S_ISREG(info.st_mode)) return Unreadable("it is not a file");
    if (info.st_size == 0) return;
    HistEvent event;
    errno = 0;
    if (history(history_, &event, H_LOAD, path_.c_str()) < 0)
      Unreadable(errno ? Reason() : "it is not a history file of this prompt");
  }

  void Save() {
    if (!keep_) return;
    std::string problem;
    if (!Write(problem)) Warn("cannot write the history file " + Printable(path_) + ": " + problem);
  }

 private:
  bool Write(std::string& problem) {
    const std::string target = LinkTarget(path_);
    if (!MakeDirectories(target.substr(0, target.rfind('/')), problem)) return false;
    const HistoryLock lock(target);
    if (!lock.Held()) {
      problem = "cannot lock it: " + Reason();
      return false;
    }
    // What the file holds now (other sessions' lines too), then this session's new ones.
    const std::unique_ptr<History, EndHistory> merged(history_init());
    if (!merged) {
      problem = Reason();
      return false;
    }
    HistEvent event;
    history(merged.get(), &event, H_SETSIZE, kHistoryLines);
    history(merged.get(), &event, H_SETUNIQUE, 1);
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && info.st_size > 0 &&
        history(merged.get(), &event, H_LOAD, target.c_str()) < 0) {
      problem = "it is no longer a history file of this prompt, and is left as it is";
      return false;
    }
    for (const std::string& line : unsaved_) history(merged.get(), &event, H_ENTER, line.c_str());
    Replacement replacement(target);
    if (!replacement.File() || history(merged.get(), &event, H_SAVE_FP, replacement.File()) < 0 ||
        !replacement.Commit()) {
      problem = Reason();
      return false;
    }
    unsaved_.clear();
    return true;
  }

  // A file that is there but cannot be read is not written over: it may hold what the
  // user wants to keep.
  void Unreadable(const std::string& reason) {
    Refuse("cannot read the history file " + Printable(path_) + " (" + reason +
           "); it is left as it is, and this session's lines are not kept");
  }
  void Refuse(const std::string& message) {
    keep_ = false;
    Warn(message);
  }
  void Warn(const std::string& message) {
    if (warned_) return;
    warned_ = true;
    std::cerr << "sorvel-plan: warning: " << message << "\n";
  }

  History* history_;
  std::string path_;
  std::vector<std::string> unsaved_;  // entered since the last save
  bool keep_ = true;
  bool warned_ = false;
};

// ---- The prompts --------------------------------------------------------------------

// LC_CTYPE from the environment while it lives, so that the editor reads and shows the
// user's characters (a name in UTF-8); nothing else the program does depends on it.
class CharacterLocale {
 public:
  CharacterLocale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    saved_ = current ? current : "C";
    std::setlocale(LC_CTYPE, "");
  }
  ~CharacterLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  CharacterLocale(const CharacterLocale&) = delete;
  CharacterLocale& operator=(const CharacterLocale&) = delete;

 private:
  std::string saved_;
};

class EditorPrompt final : public LineSource {
 public:
  explicit EditorPrompt(const std::string& prompt);
  EditorPrompt(const EditorPrompt&) = delete;
  EditorPrompt& operator=(const EditorPrompt&) = delete;

  bool Ready() const { return history_ && editor_; }
  std::optional<std::string> Next() override;

 private:
  static EditorPrompt& Of(EditLine* editor);
  static char* PromptText(EditLine* editor);
  static unsigned char CancelLine(EditLine* editor, int key);

  CharacterLocale locale_;  // before the editor starts, after it ends
  std::string prompt_;
  std::unique_ptr<History, EndHistory> history_;
  std::unique_ptr<EditLine, EndEditor> editor_;
  HistoryFile file_;
  bool cancelled_ = false;
};

EditorPrompt::EditorPrompt(const std::string& prompt)
    : prompt_(prompt),
      history_(history_init()),
      editor_(el_init("sorvel-plan", stdin, stderr, stderr)),
      file_(history_.get()) {
  if (!Ready()) return;
  HistEvent event;
  history(history_.get(), &event, H_SETSIZE, kHistoryLines);
  history(history_.get(), &event, H_SETUNIQUE, 1);
  EditLine* editor = editor_.get();
  el_set(editor, EL_CLIENTDATA, this);
  el_set(editor, EL_PROMPT, &EditorPrompt::PromptText);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_HIST, history, history_.get());
  // The terminal is set right again when a signal stops or ends the program mid-line.
  el_set(editor, EL_SIGNAL, 1);
  el_source(editor, nullptr);
  // While a line is typed, Ctrl-C is a key (the terminal sends no interrupt for it)
  // that drops the line, in every key map. The function's name and help are given
  // wide: libedit keeps them as they are, where it copies narrow ones for good.
  el_set(editor, EL_SETTY, "-d", "-intr", nullptr);
  el_wset(editor, EL_ADDFN, L"sorvel-cancel-line", L"drop the line being typed", &EditorPrompt::CancelLine);
  el_set(editor, EL_BIND, "^C", "sorvel-cancel-line", nullptr);
  el_set(editor, EL_BIND, "-a", "^C", "sorvel-cancel-line", nullptr);
  file_.Load();
}

EditorPrompt& EditorPrompt::Of(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return *static_cast<EditorPrompt*>(data);
}

char* EditorPrompt::PromptText(EditLine* editor) { return Of(editor).prompt_.data(); }

// The line stays shown, ended by "^C", and is given back as cancelled.
unsigned char EditorPrompt::CancelLine(EditLine* editor, int) {
  Of(editor).cancelled_ = true;
  const LineInfo* line = el_line(editor);
  el_cursor(editor, static_cast<int>(line->lastchar - line->cursor));
  el_insertstr(editor, "^C");
  el_push(editor, "\n");
  return CC_REFRESH;
}

std::optional<std::string> EditorPrompt::Next() {
  for (;;) {
    cancelled_ = false;
    int count = 0;
    const char* line = el_gets(editor_.get(), &count);
    if (!line) {
      if (count < 0 && errno == EINTR) continue;
      return std::nullopt;
    }
    if (cancelled_) continue;
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.find_first_not_of(" \t\r") != std::string::npos) {
      HistEvent event;
      history(history_.get(), &event, H_ENTER, text.c_str());
      file_.Add(text);
      file_.Save();
    }
    return text;
  }
}

// The prompt on standard error, and lines as the terminal itself edits them: for a
// terminal whose standard error goes elsewhere, where an editor's display would not be
// seen.
class PlainPrompt final : public LineSource {
 public:
  explicit PlainPrompt(const std::string& prompt) : prompt_(prompt) {}

  std::optional<std::string> Next() override {
    std::cerr << prompt_ << std::flush;
    std::string text;
    if (!std::getline(std::cin, text)) return std::nullopt;
    return text;
  }

 private:
  std::string prompt_;
};

}  // namespace

std::unique_ptr<LineSource> OpenPrompt(const std::string& prompt) {
  if (isatty(STDERR_FILENO)) {
    auto editor = std::make_unique<EditorPrompt>(prompt);
    if (editor->Ready()) return editor;
  }
  return std::make_unique<PlainPrompt>(prompt);
}

}  // namespace plan
