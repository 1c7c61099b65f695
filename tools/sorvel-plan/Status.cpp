#include "Status.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace plan {

namespace {
struct Named {
  const char* word;
  short status;
};
constexpr Named kStatuses[] = {{"unset", -1}, {"none", 0},    {"duplicate", 1},
                               {"reuse", 2},  {"exclude", 3}, {"reused-in-place", 4}};
}  // namespace

std::optional<short> ParseShort(const std::string& text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value < SHRT_MIN || value > SHRT_MAX) return std::nullopt;
  return static_cast<short>(value);
}

std::optional<short> ParseStatus(const std::string& word) {
  for (const Named& named : kStatuses)
    if (word == named.word) return named.status;
  return ParseShort(word);
}

std::string StatusWord(short status) {
  for (const Named& named : kStatuses)
    if (status == named.status) return named.word;
  return "status " + std::to_string(status);
}

const char* StatusColour(short status) {
  switch (status) {
    case 1: return "\033[32m";      // duplicate: green
    case 2: return "\033[34m";      // reuse: blue
    case 3: return "\033[31m";      // exclude: red
    case 4: return "\033[36m";      // reused in place: cyan
    case -1: return "\033[2m";      // unset: dim
    default: return "\033[33m";     // none and other values: yellow
  }
}

const char* StatusChoices() { return "duplicate, reuse, exclude, reused-in-place, none, unset or a number"; }

}  // namespace plan
