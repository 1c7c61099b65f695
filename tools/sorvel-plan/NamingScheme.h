// How the copy names the references it duplicates: a find and replace on the original,
// then a pattern, then a prefix and a suffix. The same scheme gives the new id (from the
// original id) and the new name (from the original name).
//
// A pattern's placeholders: {name} the original (its name for the new name, its id for
// the new id), {id} the original id, {n} the new reference's number (1 for the first
// duplicated reference of the bill of materials, in the copy's order), {n:0W} that number
// written with at least W digits (`{n:03}`: 007). `{{` and `}}` write a brace.
#pragma once

#include <string>

namespace plan {

struct NamingScheme {
  std::string prefix;
  std::string suffix = "-copy";
  std::string find;         // empty: no find and replace
  std::string replaceWith;
  std::string pattern = "{name}";

  bool operator==(const NamingScheme& other) const {
    return prefix == other.prefix && suffix == other.suffix && find == other.find &&
           replaceWith == other.replaceWith && pattern == other.pattern;
  }
};

// "" when `pattern` can be used, else why not: an unknown placeholder, an unclosed
// brace, a width beyond 9, or a pattern that gives an empty text.
std::string CheckPattern(const std::string& pattern);

// The new text for `base` (an original name or id) of the reference numbered `n`.
// The pattern has been checked.
std::string ApplyScheme(const NamingScheme& scheme, const std::string& base, const std::string& id, long n);

// The scheme in one line, as `naming` shows it.
std::string DescribeScheme(const NamingScheme& scheme);

}  // namespace plan
