#include "CopyCheck.h"

#include <unordered_set>

#include "Names.h"
#include "SorvelStatus.h"
#include "SubStructure.h"
#include "Text.h"

namespace plan {

using standin::Object;

void RecordExclusion(CopyEdits& edits, const Object* target, const std::string& text,
                     const std::vector<const Object*>& holders, const std::vector<short>& before,
                     const std::vector<short>& after) {
  Exclusion exclusion{target, text, {}};
  for (std::size_t i = 0; i < holders.size() && i < before.size() && i < after.size(); ++i)
    if (after[i] == sorvel::kStatusExclude && before[i] != sorvel::kStatusExclude)
      exclusion.excluded.push_back(holders[i]);
  if (!exclusion.excluded.empty()) edits.exclusions.push_back(std::move(exclusion));
}

std::vector<CopyProblem> CheckCopy(const CopySession& session, const CopyResult& result) {
  std::vector<CopyProblem> problems = result.Problems();
  const ElementNames names(session);
  for (const Exclusion& exclusion : result.Edits().exclusions) {
    std::unordered_set<const Object*> inside;
    bool built = false;
    std::vector<const Object*> outside;
    for (const Object* holder : exclusion.excluded) {
      if (session.StatusOf(holder) != sorvel::kStatusExclude) continue;
      if (!built) inside = AtOrBelow(session, exclusion.target), built = true;
      if (!inside.count(holder)) outside.push_back(holder);
    }
    if (outside.empty()) continue;
    std::string list;
    for (std::size_t i = 0; i < outside.size() && i < 10; ++i)
      list += (i ? ", " : "") + Quoted(names.Label(outside[i])) + " (id " + names.IdOf(outside[i]) + ")";
    if (outside.size() > 10) list += ", and " + std::to_string(outside.size() - 10) + " more";
    problems.push_back({"reach", exclusion.target,
                        Quoted(exclusion.text) + " also left out " + std::to_string(outside.size()) +
                            (outside.size() == 1 ? " use" : " uses") + " outside " +
                            Quoted(names.Label(exclusion.target)) + ": " + list +
                            " (an exclusion reaches every use of its reference); if they are to stay, set them "
                            "to reuse or duplicate after it, or replace the use to leave out by another reference"});
  }
  return problems;
}

}  // namespace plan
