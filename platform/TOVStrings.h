// The platform's string classes: TOVString (narrow) and TOVUnicodeString (unicode).
// Both keep UTF-8 text; the unicode class is a distinct type so that the two are
// never mixed up silently in a signature.
#pragma once

#include <string>

#include "TOVResult.h"

class TOV_PLATFORM_API TOVString {
 public:
  TOVString() = default;
  TOVString(const char* text) : text_(text ? text : "") {}
  TOVString(std::string text) : text_(std::move(text)) {}

  const char* CastToCharPtr() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  int GetLengthInChar() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }

  TOVString& operator+=(const TOVString& other) { text_ += other.text_; return *this; }
  friend TOVString operator+(TOVString a, const TOVString& b) { a += b; return a; }
  friend bool operator==(const TOVString& a, const TOVString& b) { return a.text_ == b.text_; }
  friend bool operator!=(const TOVString& a, const TOVString& b) { return !(a == b); }
  friend bool operator<(const TOVString& a, const TOVString& b) { return a.text_ < b.text_; }

 private:
  std::string text_;
};

class TOV_PLATFORM_API TOVUnicodeString {
 public:
  TOVUnicodeString() = default;
  TOVUnicodeString(const char* utf8) : text_(utf8 ? utf8 : "") {}
  TOVUnicodeString(std::string utf8) : text_(std::move(utf8)) {}

  static TOVUnicodeString BuildFromUTF8(const std::string& utf8) { return TOVUnicodeString(utf8); }
  std::string ConvertToUTF8() const { return text_; }
  const std::string& str() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  int GetLengthInChar() const { return static_cast<int>(text_.size()); }

  // The position (0 or more) of the first occurrence of `searched` at or after
  // `start`, or -1 when it is not there. Mode 1 is an exact, case-sensitive search;
  // every mode is answered that way by this platform.
  int SearchSubString(const TOVUnicodeString& searched, int start = 0, int mode = 1) const;

  TOVUnicodeString& Append(const TOVUnicodeString& other) { text_ += other.text_; return *this; }
  TOVUnicodeString& operator+=(const TOVUnicodeString& other) { return Append(other); }
  friend TOVUnicodeString operator+(TOVUnicodeString a, const TOVUnicodeString& b) { a += b; return a; }
  friend bool operator==(const TOVUnicodeString& a, const TOVUnicodeString& b) { return a.text_ == b.text_; }
  friend bool operator!=(const TOVUnicodeString& a, const TOVUnicodeString& b) { return !(a == b); }

 private:
  std::string text_;
};
