/*
 * Turns the values of a parsed JSON text into checked C++ values, or throws a FileError saying
 * where the text is wrong. Parse comes first: it gives the tree that callers walk and records
 * which values were written -0, which StatusValue looks up later. The typed readers take a value
 * together with its pointer and test its kind before converting it. When one refuses, Fail
 * searches the text for that pointer to get the line and column, so a caller that passes the wrong
 * pointer gets the right problem at the wrong place.
 */
#include "JsonReader.h"

#include <algorithm>
#include <cmath>

#include "Status.h"
#include "Text.h"

namespace plan {

using nlohmann::json;

namespace {

// A whole number beyond every integer type, which the parser keeps as a floating-point
// value (2^64 and above, below -2^63): out of range wherever an integer is expected.
bool IsHugeInteger(const json& value) {
  // 18446744073709551616 (2^64) arrives here as a double and passes the test below; 1.5 fails it
  // for not being whole, and 3.0 for being below 2^63, so both stay ordinary fractions.
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  return std::isfinite(number) && std::floor(number) == number && std::fabs(number) >= 9223372036854775808.0;
}

// Takes in the huge values so that they reach Integer and are refused as out of range, not as the
// wrong kind.
bool IsInteger(const json& value) { return value.is_number_integer() || IsHugeInteger(value); }

std::string Join(std::initializer_list<const char*> words) {
  std::string out;
  for (const char* word : words) out += (out.empty() ? "" : ", ") + std::string(word);
  return out;
}

}  // namespace

// The stored type decides, not the value, so 3.0 is also "a number with a fraction". The default
// covers the library's binary and discarded kinds.
const char* JsonReader::KindOfValue(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "true or false";
    case json::value_t::string: return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

// A failure is reported as precisely as the problem allows: the file alone without an offset, line
// and column with one, and the pointer too for a duplicate key.
json JsonReader::Parse() {
  ParseProblem problem;
  json document = ParseJson(text_, problem, &negativeZeros_);
  if (!problem.failed) return document;
  // Must come before PlaceOfOffset, since npos is no position in the text.
  if (problem.offset == std::string::npos) throw FileError(fileName_ + ": " + Printable(problem.message));
  const TextPlace place = PlaceOfOffset(text_, problem.offset);
  if (problem.pointer.empty())
    throw FileError(fileName_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                    Printable(problem.message));
  // The place comes from the byte offset, because the pointer of a repeated key fits more than one
  // value.
  FailAt(place, problem.pointer, problem.message);
}

void JsonReader::FailAt(const TextPlace& place, const std::string& pointer, const std::string& problem) const {
  std::string message =
      fileName_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " + problem;
  message += pointer.empty() ? " (at the top of the document)" : " (at " + Printable(pointer) + ")";
  throw FileError(message);
}

// The pointer may name something that does not exist: PlaceOfPointer then gives the deepest value
// that does. With an empty text the pointer is left out of the message as well.
void JsonReader::Fail(const std::string& pointer, const std::string& problem) const {
  if (text_.empty()) throw FileError(fileName_ + ": " + problem);
  FailAt(PlaceOfPointer(text_, pointer), pointer, problem);
}

std::string JsonReader::Where(const std::string& pointer) const {
  const TextPlace place = PlaceOfPointer(text_, pointer);
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// The plan:: is needed: inside the class the bare name finds this member, which takes one
// argument.
std::vector<TextPlace> JsonReader::PlacesOfElements(const std::string& pointer) const {
  return plan::PlacesOfElements(text_, pointer);
}

// Expects an object, because key() throws on the elements of an array. It stops at the first
// unknown field, in the order the library iterates the members.
void JsonReader::CheckFields(const json& object, const std::string& pointer, const std::string& what,
                             std::initializer_list<const char*> known) const {
  for (auto it = object.begin(); it != object.end(); ++it) {
    // One side is a std::string, so this compares characters and not addresses.
    const bool isKnown = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
    if (!isKnown)
      Fail(pointer + "/" + PointerToken(it.key()),
           "unknown field " + Quoted(it.key()) + " in " + what + "; its fields are " + Join(known));
  }
}

// Gives a reference into `object`, which must outlive it. A member that is null counts as present
// and is left to the typed readers. A missing one has no place of its own, so the pointer of the
// object is reported.
const json& JsonReader::Require(const json& object, const std::string& pointer, const char* key) const {
  auto it = object.find(key);
  if (it == object.end()) Fail(pointer, "missing field \"" + std::string(key) + "\"");
  return *it;
}

void JsonReader::WrongType(const json& value, const std::string& pointer, const std::string& name,
                           const std::string& expected) const {
  Fail(pointer, "\"" + name + "\" must be " + expected + ", not " + KindOfValue(value));
}

std::string JsonReader::String(const json& value, const std::string& pointer, const std::string& name) const {
  if (!value.is_string()) WrongType(value, pointer, name, "a string");
  return value.get<std::string>();
}

bool JsonReader::Bool(const json& value, const std::string& pointer, const std::string& name) const {
  if (!value.is_boolean()) WrongType(value, pointer, name, "true or false");
  return value.get<bool>();
}

void JsonReader::OutOfRange(const std::string& pointer, const std::string& name, long long low,
                            long long high) const {
  Fail(pointer, "\"" + name + "\" is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
}

// Both bounds are inclusive. `high` must not be negative, as the unsigned comparison below would
// turn it into a huge limit.
long long JsonReader::Integer(const json& value, const std::string& pointer, const std::string& name, long long low,
                              long long high) const {
  // Has to precede the type test, which would call such a value a number with a fraction.
  if (IsHugeInteger(value)) OutOfRange(pointer, name, low, high);
  if (!value.is_number_integer()) WrongType(value, pointer, name, "an integer");
  // Checked before the conversion to long long, which would wrap: 18446744073709551615 would
  // become -1 and pass a range of -32768 to 32767.
  if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high))
    OutOfRange(pointer, name, low, high);
  const long long number = value.get<long long>();
  if (number < low || number > high) OutOfRange(pointer, name, low, high);
  return number;
}

// Integers other than 0 and 1 are kept as they are. The kind is tested here, ahead of Integer, so
// that the message also offers true and false.
short JsonReader::Flag(const json& value, const std::string& pointer, const std::string& name) const {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (!IsInteger(value)) WrongType(value, pointer, name, "true, false or an integer");
  return static_cast<short>(Integer(value, pointer, name, -32768, 32767));
}

short JsonReader::StatusValue(const json& value, const std::string& pointer) const {
  // The value itself reads as plain 0, so only the pointer recorded by Parse tells -0 from 0. The
  // pointer must be spelled as the parser spelled it, escapes included.
  if (value.is_number_integer() && negativeZeros_.count(pointer))
    Fail(pointer, "unknown status -0; use " + std::string(StatusChoices()));
  if (IsInteger(value)) return static_cast<short>(Integer(value, pointer, "duplicationStatus", -32768, 32767));
  if (!value.is_string()) WrongType(value, pointer, "duplicationStatus", std::string("a status word or an integer"));
  const std::string word = value.get<std::string>();
  const std::optional<short> status = ParseStatus(word);
  // ParseStatus gives nothing for either kind of bad word, so an integer text is singled out first
  // and gets the range message; the next line takes the rest.
  if (!status && IsIntegerText(word)) Fail(pointer, "status " + Quoted(word) + " is out of range " + ShortRange());
  if (!status) Fail(pointer, "unknown status " + Quoted(word) + "; use " + StatusChoices());
  return *status;
}

// JSON keys are strings, so the number is read from text. "40000" is an integer beyond a short and
// gets the range message, while "abc" is told that an integer is expected.
short JsonReader::ShortKey(const std::string& key, const std::string& pointer, const std::string& what) const {
  const std::optional<short> number = ParseShort(key);
  if (!number && IsIntegerText(key)) Fail(pointer, what + " " + Quoted(key) + " is out of range " + ShortRange());
  if (!number) Fail(pointer, what + " is an integer, not " + Quoted(key));
  return *number;
}

// Hands back the same reference, so a caller can check and iterate in one expression; nothing is
// copied.
const json& JsonReader::Array(const json& value, const std::string& pointer, const std::string& name) const {
  if (!value.is_array()) WrongType(value, pointer, name, "an array");
  return value;
}

const json& JsonReader::Object(const json& value, const std::string& pointer, const std::string& name) const {
  if (!value.is_object()) WrongType(value, pointer, name, "an object");
  return value;
}

}  // namespace plan
