#include "PlanDot.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Names.h"
#include "SorvelStatus.h"
#include "Status.h"
#include "Text.h"

namespace plan {

std::string DotEscaped(const std::string& text) {
  // Printable leaves '\' alone and writes what it must hide as \xNN; both need their
  // '\' escaped in a Graphviz string, where '\' starts an escape of its own.
  const std::string printable = Printable(text);
  std::string escaped;
  escaped.reserve(printable.size() + 8);
  for (char c : printable) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

namespace {

// Which plan elements the scope draws; the father of a drawn element is drawn too.
std::vector<bool> DrawnElements(const CopySession& session, const StartStatuses& start, const DotScope& scope) {
  const auto& elements = session.Elements();
  std::vector<bool> drawn(elements.size(), !scope.changedOnly);
  if (scope.changedOnly) {
    // Pre-order: a father comes before its children, so one backward pass marks paths.
    for (std::size_t i = elements.size(); i-- > 0;) {
      const Element& element = elements[i];
      if (!element.folder && start.Changed(session, element.Holder())) drawn[i] = true;
      if (drawn[i] && element.parent >= 0) drawn[static_cast<std::size_t>(element.parent)] = true;
    }
  }
  if (scope.depth >= 0)
    for (std::size_t i = 0; i < elements.size(); ++i)
      if (elements[i].depth > scope.depth) drawn[i] = false;
  return drawn;
}

}  // namespace

void PrintDot(std::ostream& out, const CopySession& session, const StartStatuses& start, const DotScope& scope) {
  out << "digraph plan {\n"
         "  rankdir=LR;\n"
         "  node [shape=box, style=\"rounded,filled\", fontname=\"Helvetica\"];\n";
  const ElementNames names(session);
  const auto& elements = session.Elements();
  const std::vector<bool> drawn = DrawnElements(session, start, scope);
  // Each drawn element's node: the first drawn element with the same holder, so that a
  // component in several places is one node.
  std::unordered_map<const standin::Object*, std::size_t> nodeOfHolder;
  std::unordered_map<const standin::Object*, int> places;
  for (const Element& element : elements) ++places[element.Holder()];
  std::vector<std::size_t> node(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!drawn[i]) continue;
    const Element& element = elements[i];
    const auto [it, first] = nodeOfHolder.emplace(element.Holder(), i);
    node[i] = it->second;
    if (!first) continue;
    std::string name = element.instance ? names.Label(element.instance) : names.AliasOf(element.reference);
    const int uses = places[element.Holder()];
    out << "  e" << i << " [label=\"" << DotEscaped(name) << (uses > 1 ? " \u00d7" + std::to_string(uses) : "")
        << "\\n";
    if (element.folder) {
      out << "folder: not listed\", style=\"rounded,dashed\"];\n";
    } else {
      const short status = session.StatusOf(element.Holder());
      out << DotEscaped(StatusWord(status)) << "\", fillcolor=\"" << StatusFill(status) << "\"];\n";
    }
  }
  std::set<std::pair<std::size_t, std::size_t>> edges;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!drawn[i] || elements[i].parent < 0) continue;
    const std::size_t from = node[static_cast<std::size_t>(elements[i].parent)];
    if (edges.emplace(from, node[i]).second) out << "  e" << from << " -> e" << node[i] << ";\n";
  }

  out << "  subgraph cluster_legend {\n"
         "    label=\"status\";\n"
         "    style=dashed;\n";
  int n = 0;
  for (short status : {sorvel::kStatusDuplicate, sorvel::kStatusReuse, sorvel::kStatusReusedInPlace,
                       sorvel::kStatusExclude, sorvel::kStatusNone, sorvel::kStatusUnset})
    out << "    legend" << n++ << " [label=\"" << StatusWord(status) << "\", fillcolor=\"" << StatusFill(status)
        << "\"];\n";
  out << "    legend" << n << " [label=\"folder\", style=\"rounded,dashed\"];\n";
  out << "  }\n}\n";
}

}  // namespace plan
