#include "Text.h"

#include <algorithm>
#include <cstdio>


namespace plan {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when there is none.
std::size_t SequenceLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte has a narrower range after some leads: below E0 A0 the form is overlong, and
    // above ED 9F it encodes a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // In the same way, below F0 90 is overlong and above F4 8F lies past U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this also keeps the loop below inside
  // the string.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
  out += buffer;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) {
      // Only the lead is escaped, and the scan resumes at the next byte, which may start a good
      // sequence: E2 followed by "A" gives \xe2A.
      AppendEscaped(out, lead);
      ++i;
    } else if (length == 1) {
      if (lead < 0x20 || lead == 0x7F) AppendEscaped(out, lead);
      else out += static_cast<char>(lead);
      ++i;
    } else {
      // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
      if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        AppendEscaped(out, lead);
        AppendEscaped(out, static_cast<unsigned char>(text[i + 1]));
      } else {
        out.append(text, i, length);
      }
      i += length;
    }
  }
  return out;
}

std::string JsonControlsEscaped(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  char buffer[8];
  for (std::size_t i = 0; i < json.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(json[i]);
    const unsigned char next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
    if (byte == 0x7F) {
      out += "\\u007f";
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", next);
      out += buffer;
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

std::string PathSegment(const std::string& alias) {
  std::string out;
  for (char c : alias) {
    if (c == '/' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// There is always at least one segment: an empty path gives one empty segment, and "a//b" gives
// "a", "" and "b". On false, `segments` holds what was read so far.
bool SplitPath(const std::string& path, std::vector<std::string>& segments) {
  segments.assign(1, std::string());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\') {
      if (i + 1 == path.size()) return false;
      segments.back() += path[++i];
    } else if (c == '/') {
      segments.emplace_back();
    } else {
      segments.back() += c;
    }
  }
  return true;
}

std::string CyclePath(const std::vector<std::string>& members) {
  std::string path;
  for (std::size_t k = 0; k < members.size() && k < kCycleShown; ++k) path += Quoted(members[k]) + " -> ";
  if (members.size() > kCycleShown)
    path += "... " + Thousands(static_cast<long>(members.size() - kCycleShown)) + " more -> ";
  return path + (members.empty() ? std::string() : Quoted(members.front()));
}

std::string Thousands(long count) {
  const std::string digits = std::to_string(count < 0 ? -count : count);
  std::string out = count < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 has 6 left at i = 1
    // and 3 left at i = 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Hex(std::int32_t code) {
  char buffer[16];
  // The cast to unsigned gives a negative code its two's complement digits: -1 prints as
  // 0xffffffff.
  std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(code));
  return buffer;
}

std::size_t BoundedDistance(const std::string& a, const std::string& b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size(), over = limit + 1;
  // Each missing character costs at least one edit, so the difference in length alone can settle
  // it.
  if ((n > m ? n - m : m - n) > limit) return over;
  // One row of the table over b; cells outside the band hold `over`.
  std::vector<std::size_t> row(m + 1, over);
  for (std::size_t j = 0; j <= m && j <= limit; ++j) row[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t low = i > limit ? i - limit : 0, high = std::min(m, i + limit);
    // `row` still holds the previous row here, so the cell up and to the left of the band's first
    // cell must be saved before anything is overwritten.
    std::size_t diagonal = row[low == 0 ? 0 : low - 1];
    std::size_t left = over, best = over;
    std::size_t j = low;
    if (low == 0) {
      row[0] = std::min(i, over);
      left = best = row[0];
      j = 1;
    } else {
      row[low - 1] = over;
    }
    for (; j <= high; ++j) {
      // At the right edge, j = i + limit, the previous row's band did not reach this cell, so it
      // still holds the initial `over`.
      const std::size_t above = row[j];
      const std::size_t value =
          std::min({above + 1, left + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1), over});
      diagonal = above;
      row[j] = left = value;
      best = std::min(best, value);
    }
    // Later rows are built from this one and add no negative cost, so the distance can't come back
    // under the limit.
    if (best > limit) return over;
  }
  return std::min(row[m], over);
}

bool Contains(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  // Knuth-Morris-Pratt: `fallback[k]` is the longest proper border of part[0..k].
  std::vector<std::size_t> fallback(part.size(), 0);
  for (std::size_t k = 1, border = 0; k < part.size(); ++k) {
    while (border > 0 && part[k] != part[border]) border = fallback[border - 1];
    if (part[k] == part[border]) ++border;
    fallback[k] = border;
  }
  // The text index never moves back; only `matched` does. For "aab" the fallbacks are 0, 1, 0: in
  // "aaab" the third a fails against b, `matched` drops from 2 to 1 and rises to 2 again, and the
  // b completes it.
  for (std::size_t i = 0, matched = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != part[matched]) matched = fallback[matched - 1];
    if (text[i] == part[matched]) ++matched;
    if (matched == part.size()) return true;
  }
  return false;
}

std::size_t CloseNames::Compare(const std::string& candidate, std::size_t limit) {
  const std::size_t n = name_.size(), m = candidate.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  // An upper bound on the cells: n + 1 rows, each no wider than the band or the whole candidate.
  const std::size_t cells = (n + 1) * std::min(m + 1, 2 * limit + 1);
  // work_ never exceeds kWork, so the subtraction can't wrap. A refused candidate spends nothing,
  // and a shorter one may still fit later.
  if (cells > kWork - work_) return limit + 1;
  work_ += cells;
  return BoundedDistance(name_, candidate, limit);
}

bool CloseNames::Offer(const std::string& candidate) {
  // A later candidate must be strictly closer to take the place of the one found.
  if (found_ && best_ == 0) return false;
  // best_ is at least 1 here, since a distance of 0 has returned already. With a find at distance
  // 2, the next candidate must be within 1.
  const std::size_t limit = found_ ? best_ - 1 : limit_;
  const std::size_t distance = Compare(candidate, limit);
  if (distance > limit) return false;
  found_ = true;
  best_ = distance;
  return true;
}

// Only ASCII letters change, whatever the locale, so the bytes of longer UTF-8 sequences stay
// intact.
std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace plan
