#include "Status.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "SorvelStatus.h"

namespace plan {

namespace {

// Each status with its word and its colours: on a terminal, and as a fill in a drawn
// plan, chosen to match. A value without a row reads as a number in the colours of none.
struct Shown {
  short status;
  const char* word;
  const char* terminal;
  const char* fill;
};
constexpr Shown kStatuses[] = {
    {sorvel::kStatusUnset, "unset", "\033[2m", "#ffffff"},                 // dim; white
    {sorvel::kStatusNone, "none", "\033[33m", "#fee391"},                  // yellow
    {sorvel::kStatusDuplicate, "duplicate", "\033[32m", "#a6dba0"},        // green
    {sorvel::kStatusReuse, "reuse", "\033[34m", "#9ecae1"},                // blue
    {sorvel::kStatusExclude, "exclude", "\033[31m", "#f4a582"},            // red
    {sorvel::kStatusReusedInPlace, "reused-in-place", "\033[36m", "#b2e2e2"},  // cyan
};

const Shown* RowOf(short status) {
  for (const Shown& row : kStatuses)
    if (row.status == status) return &row;
  return nullptr;
}

const Shown& StyleOf(short status) {
  const Shown* row = RowOf(status);
  return row ? *row : *RowOf(sorvel::kStatusNone);
}

}  // namespace

bool IsIntegerText(const std::string& text) {
  const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits == text.size()) return false;
  bool zero = true;
  for (std::size_t k = digits; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    zero = zero && text[k] == '0';
  }
  // A negative zero is no value of ours: "-0" is refused as any other word.
  return !(zero && text[0] == '-');
}

std::optional<short> ParseShort(const std::string& text) {
  if (!IsIntegerText(text) || text.size() > 12) return std::nullopt;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value < SHRT_MIN || value > SHRT_MAX) return std::nullopt;
  return static_cast<short>(value);
}

std::optional<short> ParseStatus(const std::string& word) {
  for (const Shown& row : kStatuses)
    if (word == row.word) return row.status;
  return ParseShort(word);
}

std::string StatusWord(short status) {
  if (const Shown* row = RowOf(status)) return row->word;
  return "status " + std::to_string(status);
}

const char* StatusColour(short status) { return StyleOf(status).terminal; }

const char* StatusFill(short status) { return StyleOf(status).fill; }

const char* ShortRange() { return "(-32768 to 32767)"; }

const char* StatusChoices() { return "duplicate, reuse, exclude, reused-in-place, none, unset or a number"; }

}  // namespace plan
