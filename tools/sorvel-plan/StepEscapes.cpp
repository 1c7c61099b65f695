#include "StepEscapes.h"

#include <algorithm>
#include <cstdio>

#include "Text.h"

namespace plan {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsControl(unsigned long point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

std::string CodePoint(unsigned long point) {
  char buffer[24];  // "U+" and up to 16 hex digits
  std::snprintf(buffer, sizeof buffer, "U+%04lX", point);
  return buffer;
}

// What is wrong with the characters a group encodes, `width` hex digits each (4: UTF-16
// code units; 8: UCS-4); empty when they are all printable characters.
std::string GroupProblem(const std::string& digits, std::size_t width) {
  if (digits.empty()) return "holds no character";
  for (char c : digits)
    if (HexValue(c) < 0) return "holds " + Quoted(std::string(1, c)) + ", which is no hex digit";
  if (digits.size() % width != 0)
    return "has " + std::to_string(digits.size()) + " hex digits, not a whole number of characters (" +
           std::to_string(width) + " each)";
  std::vector<unsigned long> units;
  for (std::size_t k = 0; k < digits.size(); k += width) {
    unsigned long value = 0;
    for (std::size_t d = 0; d < width; ++d) value = value * 16 + static_cast<unsigned long>(HexValue(digits[k + d]));
    units.push_back(value);
  }
  for (std::size_t k = 0; k < units.size(); ++k) {
    unsigned long point = units[k];
    const bool high = point >= 0xD800 && point <= 0xDBFF, low = point >= 0xDC00 && point <= 0xDFFF;
    if (width == 4 && high && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++k] - 0xDC00);
    } else if (high || low) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%04lX", point);
      return std::string("encodes a lone surrogate, ") + buffer;
    }
    if (point > 0x10FFFF) return "encodes " + CodePoint(point) + ", beyond Unicode";
    if (IsControl(point)) return "encodes the control character " + CodePoint(point);
  }
  return std::string();
}

// The escape as written, for a message: not too long.
std::string Shown(const std::string& escape) { return escape.size() > 40 ? escape.substr(0, 40) + "..." : escape; }

// Outside strings, a comment is skipped and an entity's name read (it opens the entity's
// record when '=' follows; `entity` then becomes its number). Gives whether `i` was moved
// past one of them.
bool SkipOutsideStrings(const std::string& text, std::size_t& i, long& entity) {
  const std::size_t n = text.size();
  if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
    const std::size_t end = text.find("*/", i + 2);
    i = end == std::string::npos ? n : end + 2;
    return true;
  }
  if (text[i] != '#') return false;
  std::size_t j = i + 1;
  long long number = 0;  // read up to a cap, so that no number of digits overflows it
  while (j < n && text[j] >= '0' && text[j] <= '9' && number < 1000000000000LL) number = number * 10 + (text[j++] - '0');
  std::size_t k = j;
  while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n')) ++k;
  if (j > i + 1 && k < n && text[k] == '=') entity = static_cast<long>(number);
  i = j;
  return true;
}

}  // namespace

bool RepairEscapes(const std::string& text, EscapeRepair& repair) {
  const std::size_t n = text.size();
  long entity = 0;          // the entity whose record is being read (#N=)
  std::size_t copied = 0;   // text before this is in repair.text
  bool found = false;
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (SkipOutsideStrings(text, i, entity)) continue;
    if (c != '\'') {
      ++i;
      continue;
    }
    // A string: '' is a quote in it; its escapes begin with a backslash.
    for (++i; i < n;) {
      if (text[i] == '\'') {
        if (i + 1 < n && text[i + 1] == '\'') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      if (text[i] != '\\') {
        ++i;
        continue;
      }
      if (text.compare(i, 2, "\\\\") == 0) {
        i += 2;
        continue;
      }
      std::size_t length = 0;
      std::string problem;
      if (text.compare(i, 4, "\\X2\\") == 0 || text.compare(i, 4, "\\X4\\") == 0) {
        std::size_t j = i + 4;
        while (j < n && text[j] != '\\' && text[j] != '\'') ++j;
        const bool ended = text.compare(j, 4, "\\X0\\") == 0;
        length = (ended ? j + 4 : j) - i;
        problem = ended ? GroupProblem(text.substr(i + 4, j - i - 4), text[i + 2] == '2' ? 4 : 8)
                        : "is not ended by \\X0\\";
      } else if (text.compare(i, 3, "\\X\\") == 0) {
        length = std::min<std::size_t>(5, n - i);
        const int high = length == 5 ? HexValue(text[i + 3]) : -1, low = length == 5 ? HexValue(text[i + 4]) : -1;
        if (high < 0 || low < 0) problem = "is not followed by two hex digits";
        else if (IsControl(static_cast<unsigned long>(high * 16 + low)))
          problem = "encodes the control character " + CodePoint(static_cast<unsigned long>(high * 16 + low));
      } else {
        ++i;  // \S\, \P?\ and the rest: read as they are
        continue;
      }
      if (!problem.empty()) {
        found = true;
        repair.text.append(text, copied, i - copied);
        repair.text += "\\X2\\FFFD\\X0\\";
        copied = i + length;
        repair.problems.push_back("#" + std::to_string(entity) + ": the escape " + Quoted(Shown(text.substr(i, length))) +
                                  " " + problem + "; it is read as U+FFFD");
      }
      i += length;
    }
  }
  if (!found) return false;
  repair.text.append(text, copied, std::string::npos);
  return true;
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is none (a stray continuation
// byte, an overlong form, a surrogate, a value beyond Unicode, a cut sequence).
std::size_t Utf8Length(const std::string& text, std::size_t at, std::size_t end) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned long point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
  else return 0;
  if (at + length > end) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF))) return 0;
  if (point >= 0xD800 && point <= 0xDFFF) return 0;
  return length;
}

bool IsUtf8(const std::string& text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end;) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(text, i, end);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

bool KeepEightBitBytes(const std::string& text, EightBitRepair& repair) {
  const std::size_t n = text.size();
  long entity = 0, lastCounted = -1;
  std::size_t copied = 0;
  bool found = false;
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (SkipOutsideStrings(text, i, entity)) continue;
    if (c != '\'') {
      ++i;
      continue;
    }
    // A string, to its closing quote ('' is a quote in it).
    const std::size_t begin = ++i;
    while (i < n && !(text[i] == '\'' && !(i + 1 < n && text[i + 1] == '\''))) i += text[i] == '\'' ? 2 : 1;
    const std::size_t end = std::min(i, n);
    if (!IsUtf8(text, begin, end)) {
      found = true;
      if (entity != lastCounted) {
        if (repair.entities++ == 0) repair.firstEntity = entity;
        lastCounted = entity;
      }
      repair.text.append(text, copied, begin - copied);
      for (std::size_t k = begin; k < end; ++k) {
        const unsigned char byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x80) {
          repair.text += text[k];
          continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        repair.text += escaped;
      }
      copied = end;
    }
    ++i;  // the closing quote
  }
  if (!found) return false;
  repair.text.append(text, copied, std::string::npos);
  return true;
}

}  // namespace plan
