#include "JsonPlace.h"

#include "Text.h"

#include <cstdlib>
#include <unordered_set>

namespace plan {

namespace {

// Where the document starts: after a UTF-8 byte-order mark, which the parser skips too.
std::size_t DocumentStart(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// A forward scanner over a JSON text that has already parsed: it only finds places,
// so it trusts the text to be well formed and stops quietly where it is not.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : at(DocumentStart(text)), t_(text) {}

  // The callers step over brackets, colons and commas by moving this themselves. It may run past
  // the end on broken text, which Done() allows for.
  std::size_t at;

  bool Done() const { return at >= t_.size(); }
  char Peek() const { return Done() ? '\0' : t_[at]; }

  void SkipSpace() {
    while (!Done() && (t_[at] == ' ' || t_[at] == '\t' || t_[at] == '\n' || t_[at] == '\r')) ++at;
  }

  // Reads the string at `at` (which is '"'), decoding escapes.
  std::string ReadString() {
    std::string out;
    ++at;
    while (!Done() && t_[at] != '"') {
      if (t_[at] != '\\') {
        out += t_[at++];
        continue;
      }
      ++at;
      const char e = Peek();
      // Steps over the escape letter first, so that for 'u' the hex digits are next to be read.
      ++at;
      switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': AppendCodePoint(out, ReadEscapedCodePoint()); break;
        default: out += e; break;
      }
    }
    ++at;
    return out;
  }

  // Skips one value of any kind without recursion.
  void SkipValue() {
    // Counts open brackets: for [1,{"a":2}] it goes 1, 2, 1, 0 and the loop ends. A string or
    // number leaves it at 0, so one round is enough and a comma after the value is not taken.
    int depth = 0;
    do {
      SkipSpace();
      if (Done()) return;
      const char c = t_[at];
      if (c == '"') {
        SkipString();
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at;
      } else if (c == '}' || c == ']') {
        --depth;
        ++at;
      } else if (c == ',' || c == ':') {
        ++at;
      } else {
        while (!Done() && std::string(",:]} \t\r\n").find(t_[at]) == std::string::npos) ++at;
      }
    } while (depth > 0);
  }

 private:
  // A backslash takes the next character with it, so an escaped quote does not end the string.
  // Nothing is decoded, as the text is not needed.
  void SkipString() {
    ++at;
    while (!Done() && t_[at] != '"') at += t_[at] == '\\' ? 2 : 1;
    ++at;
  }

  // Reads up to four digits, the highest first: 00e9 gives 0xE9.
  unsigned ReadHex4() {
    unsigned value = 0;
    for (int k = 0; k < 4 && !Done(); ++k, ++at) {
      const char c = t_[at];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
    }
    return value;
  }

  // Characters above U+FFFF are escaped as two halves that must be joined: D83D and DE00 give
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  unsigned ReadEscapedCodePoint() {
    unsigned cp = ReadHex4();
    if (cp >= 0xD800 && cp <= 0xDBFF && at + 1 < t_.size() && t_[at] == '\\' && t_[at + 1] == 'u') {
      at += 2;
      const unsigned low = ReadHex4();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    return cp;
  }

  // Encodes as UTF-8, the form in which the parser delivers keys, so that a key written with
  // escapes compares equal: 0xE9 becomes the bytes C3 A9.
  static void AppendCodePoint(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Held by reference: the text must outlive the scanner.
  const std::string& t_;
};

// The inverse of PointerToken: "/a~1b/0" gives "a/b" and "0". An empty pointer gives no tokens and
// means the whole document, while "/" gives one empty token, a member with an empty key.
std::vector<std::string> PointerTokens(const std::string& pointer) {
  std::vector<std::string> tokens;
  if (pointer.empty()) return tokens;
  std::string token;
  // Starts after the leading '/' and runs one step past the end, so the last token is stored as
  // well.
  for (std::size_t i = 1; i <= pointer.size(); ++i) {
    if (i == pointer.size() || pointer[i] == '/') {
      tokens.push_back(token);
      token.clear();
    } else if (pointer[i] == '~' && i + 1 < pointer.size()) {
      token += pointer[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      token += pointer[i];
    }
  }
  return tokens;
}

// The byte offset of the value at `tokens`; with `keyOfSecond`, the offset of the
// second member named by the last token (a duplicate key) instead.
std::size_t Locate(const std::string& text, const std::vector<std::string>& tokens, bool keyOfSecond) {
  Scanner s(text);
  s.SkipSpace();
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& token = tokens[k];
    // The fallback answer: when a key or index is not there, the place of the value that should
    // have held it is returned.
    const std::size_t container = s.at;
    const bool last = k + 1 == tokens.size();
    if (s.Peek() == '{') {
      ++s.at;
      int seen = 0;
      bool found = false;
      while (!s.Done()) {
        s.SkipSpace();
        if (s.Peek() != '"') return container;
        const std::size_t keyAt = s.at;
        const std::string key = s.ReadString();
        s.SkipSpace();
        if (s.Peek() != ':') return container;
        ++s.at;
        s.SkipSpace();
        if (key == token) {
          ++seen;
          if (last && keyOfSecond) {
            // For {"a":1,"a":2} this is offset 7, the quote that opens the second key. The first
            // match falls through and its value is skipped like any other.
            if (seen == 2) return keyAt;
          } else {
            // Taking the first match on the way down suits a duplicate's pointer too: KeyChecker
            // records the earliest duplicate, so no key above it has been repeated by then.
            found = true;
            break;
          }
        }
        s.SkipValue();
        s.SkipSpace();
        if (s.Peek() != ',') return container;
        ++s.at;
      }
      if (!found) return container;
    } else if (s.Peek() == '[') {
      ++s.at;
      // A token that is not a number reads as 0.
      const long index = std::strtol(token.c_str(), nullptr, 10);
      for (long n = 0; n < index; ++n) {
        s.SkipSpace();
        if (s.Peek() == ']') return container;
        s.SkipValue();
        s.SkipSpace();
        if (s.Peek() != ',') return container;
        ++s.at;
      }
      // The loop checks for the end before each element it skips, but not before the one wanted;
      // this covers an empty array.
      s.SkipSpace();
      if (s.Peek() == ']') return container;
    } else {
      // Tokens are left but this is a plain value, so its own place is the closest there is.
      return container;
    }
  }
  return s.at;
}

// Turns increasing byte offsets into places, counting each byte once.
class PlaceCounter {
 public:
  // Beginning after the byte-order mark keeps it out of the columns.
  explicit PlaceCounter(const std::string& text) : text_(text), at_(DocumentStart(text)) {}

  // Offsets must not decrease from one call to the next, because the count never goes back. One
  // beyond the text, npos included, gives the end of the text.
  TextPlace At(std::size_t offset) {
    const std::size_t end = offset < text_.size() ? offset : text_.size();
    for (; at_ < end; ++at_) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '\n') {
        ++place_.line;
        place_.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte letter moves the
        // column by one.
        ++place_.column;
      }
    }
    return place_;
  }

 private:
  const std::string& text_;
  std::size_t at_;
  TextPlace place_;
};

}  // namespace

TextPlace PlaceOfOffset(const std::string& text, std::size_t offset) { return PlaceCounter(text).At(offset); }

TextPlace PlaceOfPointer(const std::string& text, const std::string& pointer) {
  return PlaceOfOffset(text, Locate(text, PointerTokens(pointer), false));
}

// One scanner and one counter serve the whole array, so the text is not counted again from its
// start for each element. The result is empty if the place found holds no array.
std::vector<TextPlace> PlacesOfElements(const std::string& text, const std::string& pointer) {
  std::vector<TextPlace> places;
  Scanner s(text);
  s.at = Locate(text, PointerTokens(pointer), false);
  if (s.Peek() != '[') return places;
  PlaceCounter counter(text);
  ++s.at;
  for (;;) {
    s.SkipSpace();
    if (s.Done() || s.Peek() == ']') break;
    places.push_back(counter.At(s.at));
    s.SkipValue();
    s.SkipSpace();
    if (s.Peek() != ',') break;
    ++s.at;
  }
  return places;
}

// Works character by character, so a '~' it adds is not escaped again: "a/b~" becomes "a~1b~0".
std::string PointerToken(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

namespace {

std::string WithoutPrefix(const std::string& what) {
  const std::size_t column = what.find("column ");
  if (column != std::string::npos) {
    const std::size_t colon = what.find(": ", column);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  const std::size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

// The ordinals, among the number literals of a well-formed text, of those written -0.
std::vector<long> NegativeZeroLiterals(const std::string& text) {
  // An integer zero has no sign once parsed, so it has to be read from the text. [1,-0,-0.5] gives
  // the one ordinal 1.
  std::vector<long> found;
  long ordinal = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Strings are passed over whole, as digits inside them would upset the count.
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    const auto inNumber = [](char k) {
      return (k >= '0' && k <= '9') || k == '-' || k == '+' || k == '.' || k == 'e' || k == 'E';
    };
    std::size_t end = i;
    while (end < text.size() && inNumber(text[end])) ++end;
    // Compares the whole literal, so -0.0 and -0e1 do not match.
    if (text.compare(i, end - i, "-0") == 0) found.push_back(ordinal);
    ++ordinal;
    // The loop's own step then moves to the first character after the number.
    i = end - 1;
  }
  return found;
}

// The parse, in one pass: it builds the document as the library's own parse would, and
// on the way finds the first key given twice in one object (which the library would
// silently merge), with the pointer to it, and the pointers of the numbers written -0.
// A syntax error stops it, with its byte offset.
class CheckedParse : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;
  explicit CheckedParse(json& document) : document_(document) {}

  bool null() override { return Add(json()); }
  bool boolean(bool value) override { return Add(json(value)); }
  bool number_integer(number_integer_t value) override { return Number(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Number(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Number(json(value)); }
  bool string(string_t& value) override { return Add(json(value)); }
  bool binary(binary_t& value) override { return Add(json(value)); }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override {
    Container& object = open_.back();
    object.key = key;
    json::object_t& members = *object.value->get_ptr<json::object_t*>();
    auto [member, added] = members.emplace(key, json());
    if (!added && duplicate.empty()) duplicate = Pointer();
    member_ = &member->second;
    return true;
  }
  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& error) override {
    failed = true;
    offset = byte > 0 ? byte - 1 : 0;
    message = "not JSON: " + WithoutPrefix(error.what());
    return false;
  }

  bool failed = false;
  std::size_t offset = 0;
  std::string message;
  std::string duplicate;
  std::vector<long> negativeZeroOrdinals;  // in increasing order
  std::unordered_set<std::string> negativeZeros;

 private:
  // An open object or array; its place stays put while it is open, as values are only
  // added to the innermost one.
  struct Container {
    bool object = false;
    long index = -1;  // arrays: the element being read
    std::string key;  // objects: the member being read
    json* value = nullptr;
  };
  // Puts a value where the document stands: the top, the member whose key was read, or
  // the next element of the innermost array.
  json* Place(json&& value) {
    if (open_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    Container& top = open_.back();
    if (top.object) {
      *member_ = std::move(value);
      return member_;
    }
    ++top.index;
    json::array_t& elements = *top.value->get_ptr<json::array_t*>();
    elements.push_back(std::move(value));
    return &elements.back();
  }
  bool Add(json&& value) {
    Place(std::move(value));
    return true;
  }
  bool Number(json&& value) {
    Place(std::move(value));
    if (nextZero_ < negativeZeroOrdinals.size() && negativeZeroOrdinals[nextZero_] == numbers_) {
      negativeZeros.insert(Pointer());
      ++nextZero_;
    }
    ++numbers_;
    return true;
  }
  std::string Pointer() const {
    std::string pointer;
    for (const Container& c : open_) pointer += "/" + (c.object ? PointerToken(c.key) : std::to_string(c.index));
    return pointer;
  }
  bool Open(bool object) {
    json* value = Place(object ? json(json::value_t::object) : json(json::value_t::array));
    open_.push_back(Container{object, -1, {}, value});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  json& document_;
  json* member_ = nullptr;
  std::vector<Container> open_;
  long numbers_ = 0;
  std::size_t nextZero_ = 0;
};

}  // namespace

nlohmann::json ParseJson(const std::string& text, ParseProblem& problem,
                         std::unordered_set<std::string>* negativeZeros) {
  using nlohmann::json;
  json document;
  CheckedParse checker(document);
  if (negativeZeros) checker.negativeZeroOrdinals = NegativeZeroLiterals(text);
  try {
    json::sax_parse(text, &checker);
  } catch (const json::exception& error) {
    problem.failed = true;
    problem.offset = std::string::npos;
    problem.message = "not JSON: " + WithoutPrefix(error.what());
    return json();
  }
  if (checker.failed) {
    problem.failed = true;
    problem.offset = checker.offset;
    problem.message = checker.message;
    return json();
  }
  // The parser takes a NUL byte for the end of the input, so a document that parsed has
  // none before its end: one here follows the document, and so does whatever is after it.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    problem.failed = true;
    problem.offset = nul;
    problem.message = "not JSON: a NUL byte after the document (nothing may follow the document)";
    return json();
  }
  if (!checker.duplicate.empty()) {
    const std::vector<std::string> tokens = PointerTokens(checker.duplicate);
    problem.failed = true;
    problem.offset = Locate(text, tokens, true);
    problem.pointer = checker.duplicate;
    problem.message = "duplicate key " + Quoted(tokens.back()) + " in one object";
    return json();
  }
  if (negativeZeros) *negativeZeros = std::move(checker.negativeZeros);
  return document;
}

}  // namespace plan
