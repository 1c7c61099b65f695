#include "StepInstanceNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace plan {

namespace {

// A character-by-character scanner, so that the file is read in blocks of any size and
// a string, a comment or a name may straddle two blocks.
class NameScanner {
 public:
  // False once a name is defined twice (then `found` says which).
  bool Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      if (!Step(data[i])) return false;
    return true;
  }
  RedefinedName found;

 private:
  enum class State { Text, Slash, Comment, CommentStar, String, StringQuote, Name, AfterName };

  // One character; a character that ends a string quote, a lone slash or a name is
  // then read again as text.
  bool Step(char c) {
    if (c == '\n') ++line_;
    for (;;) {
      switch (state_) {
        case State::Text:
          if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
          if ((c == ',' || c == ')') && (previous_ == ',' || (c == ',' && previous_ == '('))) {
            found.emptyElementLine = line_;
            return false;
          }
          if (c != '/') previous_ = c;
          if (c == '\'') state_ = State::String;
          else if (c == '/') state_ = State::Slash;
          else if (c == '#') StartName();
          return true;
        case State::String:
          if (c == '\'') state_ = State::StringQuote;
          return true;
        case State::StringQuote:  // '' inside a string is a quote; anything else ends it
          if (c == '\'') {
            state_ = State::String;
            return true;
          }
          break;
        case State::Slash:
          if (c == '*') {
            state_ = State::Comment;
            return true;
          }
          break;
        case State::Comment:
          if (c == '*') state_ = State::CommentStar;
          return true;
        case State::CommentStar:
          state_ = c == '/' ? State::Text : c == '*' ? State::CommentStar : State::Comment;
          return true;
        case State::Name:
          if (c >= '0' && c <= '9') {
            if (c != '0' || !digits_.empty()) digits_ += c;
            sawDigit_ = true;
            return true;
          }
          if (sawDigit_) {
            state_ = State::AfterName;
            continue;
          }
          break;
        case State::AfterName:
          if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
          if (c == '=') {
            state_ = State::Text;
            return Define();
          }
          break;
      }
      state_ = State::Text;
    }
  }

  void StartName() {
    state_ = State::Name;
    digits_.clear();
    sawDigit_ = false;
    nameLine_ = line_;
  }

  bool Define() {
    const std::string name = "#" + (digits_.empty() ? std::string("0") : digits_);
    const auto [at, added] = lines_.emplace(name, nameLine_);
    if (added) return true;
    found = RedefinedName{name, at->second, nameLine_};
    return false;
  }

  State state_ = State::Text;
  char previous_ = 0;  // the last character outside strings and comments, blanks aside
  long line_ = 1;
  long nameLine_ = 1;
  std::string digits_;
  bool sawDigit_ = false;
  std::unordered_map<std::string, long> lines_;
};

}  // namespace

RedefinedName FirstRedefinedName(const std::string& path, std::string& error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return {};
  }
  NameScanner scanner;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::strerror(errno);
    if (n <= 0 || !scanner.Feed(buffer, static_cast<std::size_t>(n))) break;
  }
  close(descriptor);
  return error.empty() ? scanner.found : RedefinedName{};
}

}  // namespace plan
