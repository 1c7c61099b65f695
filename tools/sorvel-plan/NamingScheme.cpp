#include "NamingScheme.h"

#include "Text.h"

namespace plan {

namespace {

// Walks a pattern: literal text to `literal`, each placeholder to `placeholder`
// (its text between the braces); false with `error` on a malformed one.
template <class Literal, class Placeholder>
bool Walk(const std::string& pattern, Literal literal, Placeholder placeholder, std::string& error) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      literal(std::string(1, c));
      ++i;
      continue;
    }
    if (c == '}') {
      error = "a '}' at column " + std::to_string(i + 1) + " closes nothing (write }} for a brace)";
      return false;
    }
    if (c != '{') {
      literal(std::string(1, c));
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    if (close == std::string::npos) {
      error = "the '{' at column " + std::to_string(i + 1) + " is not closed (write {{ for a brace)";
      return false;
    }
    if (!placeholder(pattern.substr(i + 1, close - i - 1), error)) return false;
    i = close;
  }
  return true;
}

// The width of {n:0W}, 0 for {n}, -1 for anything else.
int CounterWidth(const std::string& name) {
  if (name == "n") return 0;
  if (name.size() == 4 && name.compare(0, 3, "n:0") == 0 && name[3] >= '1' && name[3] <= '9') return name[3] - '0';
  return -1;
}

bool KnownPlaceholder(const std::string& name, std::string& error) {
  if (name == "name" || name == "id" || CounterWidth(name) >= 0) return true;
  error = "unknown placeholder {" + name + "}; use {name}, {id}, {n} or {n:0W} (W from 1 to 9)";
  return false;
}

}  // namespace

std::string CheckPattern(const std::string& pattern) {
  std::string error;
  bool anything = false;
  if (!Walk(
          pattern, [&](const std::string&) { anything = true; },
          [&](const std::string& name, std::string& why) {
            anything = true;
            return KnownPlaceholder(name, why);
          },
          error))
    return "the pattern " + Quoted(pattern) + ": " + error;
  if (!anything) return "the pattern is empty: it would give every new reference an empty name; use {name} at least";
  return "";
}

std::string ApplyScheme(const NamingScheme& scheme, const std::string& base, const std::string& id, long n) {
  std::string found = base;
  if (!scheme.find.empty()) {
    std::string replaced;
    std::size_t at = 0;
    for (std::size_t hit; (hit = found.find(scheme.find, at)) != std::string::npos; at = hit + scheme.find.size())
      replaced += found.substr(at, hit - at) + scheme.replaceWith;
    found = replaced + found.substr(at);
  }
  std::string out;
  std::string error;
  Walk(
      scheme.pattern, [&](const std::string& text) { out += text; },
      [&](const std::string& name, std::string&) {
        if (name == "name") {
          out += found;
        } else if (name == "id") {
          out += id;
        } else {
          std::string digits = std::to_string(n);
          const int width = CounterWidth(name);
          if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
          out += digits;
        }
        return true;
      },
      error);
  return scheme.prefix + out + scheme.suffix;
}

std::string DescribeScheme(const NamingScheme& scheme) {
  std::string out = "prefix " + Quoted(scheme.prefix) + ", suffix " + Quoted(scheme.suffix);
  if (!scheme.find.empty()) out += ", replace " + Quoted(scheme.find) + " with " + Quoted(scheme.replaceWith);
  return out + ", pattern " + Quoted(scheme.pattern);
}

}  // namespace plan
