// Text helpers of sorvel-plan: display-safe text (a structure file is untrusted input,
// and its aliases must never reach a terminal as control sequences), visible width for
// column alignment, alias-path segments and result codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plan {

// `text` with every control character (C0, DEL, C1) and every byte that is not UTF-8
// written as \xNN, so that it prints as one visible line.
std::string Printable(const std::string& text);
// A JSON text (as nlohmann's dump writes it, which escapes C0 controls only) with DEL
// and the C1 controls written \u007f and \u0080 to \u009f as well: the same data, and
// no control character in the bytes. Outside its strings a JSON text holds none of
// these bytes, so each one found is inside a string.
std::string JsonControlsEscaped(const std::string& json);
// Printable text between double quotes.
std::string Quoted(const std::string& text);
// Display width of printable UTF-8 text, in terminal cells (utf8proc's character
// widths: a combining mark takes none, a wide East Asian character two).
std::size_t Width(const std::string& text);

// An alias as one segment of an alias path: '/' and '\' escaped with '\'.
std::string PathSegment(const std::string& alias);
// The segments of an alias path, unescaped; false when it ends with a lone '\'.
bool SplitPath(const std::string& path, std::vector<std::string>& segments);

// The members of a cycle shown as a path back to the first ("A" -> "B" -> "A"), each
// name quoted: at most kCycleShown of them, then how many more there are, so that a
// refusal stays one readable line however long the cycle.
inline constexpr std::size_t kCycleShown = 10;
std::string CyclePath(const std::vector<std::string>& members);

// A count with its thousands separated by commas ("50,003").
std::string Thousands(long count);

// A result code as 0x%08x.
std::string Hex(std::int32_t code);

// The edit distance of `a` and `b` when it is at most `limit`, else limit + 1: only the
// band of cells within `limit` of the diagonal is computed, and the computation stops
// as soon as every cell of a row is beyond the limit.
std::size_t BoundedDistance(const std::string& a, const std::string& b, std::size_t limit);
// Whether `text` contains `part`, in time linear in both.
bool Contains(const std::string& text, const std::string& part);
std::string Lower(const std::string& text);

// "Did you mean": the candidates within a limit of edits of one name. Only candidates
// of a length within the limit are compared, each with the banded distance, and one
// name spends at most kWork cells on all of them (a candidate that would take more is
// not compared), so that no file and no command line makes a refusal slow.
class CloseNames {
 public:
  static constexpr std::size_t kWork = 50000000;

  CloseNames(std::string name, std::size_t limit) : name_(std::move(name)), limit_(limit) {}

  // Whether `candidate` is within the limit.
  bool Within(const std::string& candidate) { return Compare(candidate, limit_) <= limit_; }
  // Keeps the first candidate at the least distance within the limit; true when this is
  // it now.
  bool Offer(const std::string& candidate);
  bool Found() const { return found_; }

 private:
  std::size_t Compare(const std::string& candidate, std::size_t limit);

  std::string name_;
  std::size_t limit_;
  std::size_t work_ = 0;
  bool found_ = false;
  std::size_t best_ = 0;  // the distance of the one found
};

}  // namespace plan
