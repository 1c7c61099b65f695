/*
 * Looks through the stored isStandard values of the scene's objects and builds a one-line note
 * when references alone carry the flag; the first flagged instance ends the search with an empty
 * string.
 */
#include "StandardFlags.h"

#include <vector>

#include "StandinDesk.h"
#include "Text.h"

namespace plan {

std::string OnlyReferencesFlaggedNote(const CopySession& session) {
  const StructureModel& model = session.Model();
  const Scene& scene = session.GetScene();
  if (!standin::HasDesk(*scene.world)) return std::string();
  std::vector<std::string> references;
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    // Objects and components run in parallel: index i means the same element in both.
    const std::optional<short> flag = standin::StoredAttribute(*scene.world, scene.objects[i], "isStandard");
    if (!flag || *flag == 0) continue;
    if (model.components[i].isInstance) return std::string();
    references.push_back(model.components[i].id);
  }
  if (references.empty()) return std::string();
  std::string named;
  // With five flagged references, three are named and ", ... 2 more" follows.
  for (std::size_t k = 0; k < references.size() && k < 3; ++k) named += (k ? ", " : "") + Quoted(references[k]);
  if (references.size() > 3) named += ", ... " + Thousands(static_cast<long>(references.size() - 3)) + " more";
  return "note: only references are flagged standard (" + named +
         "), and the bulk passes take flagged instances: none is, as each use of them says \"isStandard\": false "
         "or they have none";
}

}  // namespace plan
