// Where things stand in a JSON text: JSON pointers turned into line and column, and a
// parse that refuses duplicate keys (which a JSON library would silently merge).
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace plan {

struct TextPlace {
  long line = 1;
  long column = 1;  // in code points
};

// Places count from the start of the document, after a UTF-8 byte-order mark.
// The place of byte `offset` of `text`.
TextPlace PlaceOfOffset(const std::string& text, std::size_t offset);
// The place of the value at `pointer` ("/instances/3/of"); the deepest value of the
// pointer that exists when the rest does not.
TextPlace PlaceOfPointer(const std::string& text, const std::string& pointer);

// The places of the elements of the array at `pointer`, found in one pass over it;
// empty when there is no array there.
std::vector<TextPlace> PlacesOfElements(const std::string& text, const std::string& pointer);

// Escapes one pointer token ("~" and "/").
std::string PointerToken(const std::string& key);

struct ParseProblem {
  bool failed = false;
  std::size_t offset = 0;   // byte offset of the problem
  std::string pointer;      // where, for a duplicate key
  std::string message;
};

// Parses `text`; on failure fills `problem` and gives null. The parser reads the number
// -0 as 0; `negativeZeros` gets the pointers of the values written so, which a field
// that refuses them can look up.
nlohmann::json ParseJson(const std::string& text, ParseProblem& problem,
                         std::unordered_set<std::string>* negativeZeros = nullptr);

}  // namespace plan
