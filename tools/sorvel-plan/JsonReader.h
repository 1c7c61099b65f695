// A typed reader of one JSON document that keeps places: every value is taken with the
// JSON pointer it stands at, and a value of the wrong kind, out of range or missing is
// refused with one message naming the file, the line and column, the pointer and the
// problem (JsonPlace.h finds the places). It knows no structure file: the schema that
// uses it does (StructureSchema.h).
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonPlace.h"
#include "StructureFile.h"

namespace plan {

class JsonReader {
 public:
  using json = nlohmann::json;

  // `text` must outlive the reader; an empty text (a STEP file alone) has no places, and
  // its messages name the file only.
  JsonReader(const std::string& text, const std::string& fileName) : text_(text), fileName_(fileName) {}

  // The document; a text that is not JSON, or that repeats a key, is refused at its place.
  json Parse();

  const std::string& FileName() const { return fileName_; }

  // ---- Refusals ---------------------------------------------------------------------------
  [[noreturn]] void FailAt(const TextPlace& place, const std::string& pointer, const std::string& problem) const;
  [[noreturn]] void Fail(const std::string& pointer, const std::string& problem) const;
  // "line L, column C" of the value at `pointer`.
  std::string Where(const std::string& pointer) const;
  // The places of the elements of the array at `pointer`.
  std::vector<TextPlace> PlacesOfElements(const std::string& pointer) const;

  // ---- Typed values -----------------------------------------------------------------------
  // Refuses a member of `object` that is not among `known`, naming `what` and its fields.
  void CheckFields(const json& object, const std::string& pointer, const std::string& what,
                   std::initializer_list<const char*> known) const;
  const json& Require(const json& object, const std::string& pointer, const char* key) const;
  [[noreturn]] void WrongType(const json& value, const std::string& pointer, const std::string& name,
                              const std::string& expected) const;
  std::string String(const json& value, const std::string& pointer, const std::string& name) const;
  bool Bool(const json& value, const std::string& pointer, const std::string& name) const;
  long long Integer(const json& value, const std::string& pointer, const std::string& name, long long low,
                    long long high) const;
  // A flag stored as a short: true, false or an integer.
  short Flag(const json& value, const std::string& pointer, const std::string& name) const;
  // A status: a status word or an integer within a short; never -0.
  short StatusValue(const json& value, const std::string& pointer) const;
  // A key that names a short (a selector, an option).
  short ShortKey(const std::string& key, const std::string& pointer, const std::string& what) const;
  const json& Array(const json& value, const std::string& pointer, const std::string& name) const;
  const json& Object(const json& value, const std::string& pointer, const std::string& name) const;

  // What a value is, for a message ("a string", "an integer").
  static const char* KindOfValue(const json& value);

 private:
  [[noreturn]] void OutOfRange(const std::string& pointer, const std::string& name, long long low,
                               long long high) const;

  const std::string& text_;
  const std::string fileName_;
  std::unordered_set<std::string> negativeZeros_;  // values written -0, by pointer
};

}  // namespace plan
