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

OrderedJson BomRowJson(const ElementNames& names, const BomRow& row) {
  const std::optional<std::string> name = names.AliasTextOf(row.original);
  return {{"originalId", names.DocumentIdOf(row.original)},
          {"originalName", name ? OrderedJson(*name) : OrderedJson(nullptr)},
          {"newId", row.newId},
          {"newName", row.newName},
          {"action", ActionWord(row.action)},
          {"copyQuantity", row.copyQuantity},
          {"originalQuantity", row.originalQuantity}};
}

OrderedJson CopyNodeJson(const ElementNames& names, const CopyNode& node) {
  return {{"component", names.DocumentIdOf(node.holder)},
          {"action", ActionWord(node.action)},
          {"row", node.row >= 0 ? OrderedJson(node.row) : OrderedJson(nullptr)},
          {"parent", node.parent >= 0 ? OrderedJson(node.parent) : OrderedJson(nullptr)}};
}

OrderedJson CopyProblemJson(const ElementNames& names, const CopyProblem& problem) {
  return {{"kind", problem.kind}, {"component", IdOrNull(names, problem.component)}, {"text", problem.text}};
}

}  // namespace plan
