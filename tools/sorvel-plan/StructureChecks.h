// The checks of a structure's graph, once its components are read: ids that name
// nothing (with the closest id), instances whose "of" or "in" name the wrong kind, a
// reference that contains itself, and a window too large or too deep to expand. Each
// refusal goes through the document's reader, so that it names its place.
#pragma once

#include <string>
#include <vector>

#include "JsonReader.h"
#include "StructureFile.h"

namespace plan {

// "; did you mean "X"?" for the closest candidate within SuggestionLimit, or nothing.
std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates);
// How far a name may be from the one it most likely meant.
std::size_t SuggestionLimit(const std::string& name);

class GraphChecks {
 public:
  GraphChecks(const JsonReader& reader, const StructureModel& model) : reader_(reader), model_(model) {}

  // The component with this id; else refused at `pointer` with the closest id, or
  // `what` when none is close.
  int ResolveId(const std::string& id, const std::string& pointer, const char* what) const;
  // An instance's "of" and "in", given by id (at its "/of" and "/in"): they must name
  // references, and "in" a product reference.
  void ResolveInstance(ComponentEntry& c, const std::string& ofId, const std::string& inId) const;

  // A reference may not contain itself: the first cycle found is refused, blamed on
  // its instance that comes last in the file.
  void CheckCycles();
  // The elements the window's roots expand to, and their depth, within the limits.
  void CheckSize(long long maxElements);

 private:
  const std::vector<std::vector<int>>& Children();
  template <class Stack>
  [[noreturn]] void ReportCycle(const Stack& stack, int closing, int target) const;

  const JsonReader& reader_;
  const StructureModel& model_;
  std::vector<std::vector<int>> children_;  // reference -> its product instances, in file order
};

}  // namespace plan
