#include "CopyJson.h"

#include "CopyCommands.h"

namespace plan {

using OrderedJson = nlohmann::ordered_json;

namespace {

OrderedJson IdOrNull(const ElementNames& names, const standin::Object* object) {
  if (!object) return nullptr;
  return names.DocumentIdOf(object);
}

}  // namespace

OrderedJson CopyNamingJson(const NamingScheme& scheme) {
  return {{"prefix", scheme.prefix},
          {"suffix", scheme.suffix},
          {"find", scheme.find},
          {"replace", scheme.replaceWith},
          {"pattern", scheme.pattern}};
}

OrderedJson CopySummaryJson(const CopyResult& result) {
  return {{"creates", result.Creates()},     {"reuses", result.Reuses()},     {"reuseUses", result.ReuseUses()},
          {"leavesOut", result.LeavesOut()}, {"replaced", result.Replaced()}, {"undecided", result.Undecided()},
          {"text", SummaryLine(result)}};
}

OrderedJson CopyProblemJson(const ElementNames& names, const CopyProblem& problem) {
  return {{"kind", problem.kind}, {"component", IdOrNull(names, problem.component)}, {"text", problem.text}};
}

OrderedJson CopyProblemsJson(const ElementNames& names, const std::vector<CopyProblem>& problems) {
  OrderedJson out = OrderedJson::array();
  for (const CopyProblem& problem : problems) out.push_back(CopyProblemJson(names, problem));
  return out;
}

}  // namespace plan
