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
// Printable text between double quotes.
std::string Quoted(const std::string& text);
// Display width of printable UTF-8 text, in terminal cells (utf8proc's character
// widths: a combining mark takes none, a wide East Asian character two).
std::size_t Width(const std::string& text);

// An alias as one segment of an alias path: '/' and '\' escaped with '\'.
std::string PathSegment(const std::string& alias);
// The segments of an alias path, unescaped; false when it ends with a lone '\'.
bool SplitPath(const std::string& path, std::vector<std::string>& segments);

// A count with its thousands separated by commas ("50,003").
std::string Thousands(long count);

// A result code as 0x%08x.
std::string Hex(std::int32_t code);

// Edit distance, for "did you mean" suggestions.
std::size_t Distance(const std::string& a, const std::string& b);
std::string Lower(const std::string& text);

}  // namespace plan
