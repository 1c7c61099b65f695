#include "PlanDot.h"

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

void PrintDot(std::ostream& out, const CopySession& session) {
  out << "digraph plan {\n"
         "  rankdir=LR;\n"
         "  node [shape=box, style=\"rounded,filled\", fontname=\"Helvetica\"];\n";
  const auto& elements = session.Elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    const std::string name =
        element.instance ? session.Label(element.instance) : session.AliasOf(element.reference);
    out << "  e" << i << " [label=\"" << DotEscaped(name) << "\\n";
    if (element.folder) {
      out << "folder: not listed\", style=\"rounded,dashed\"];\n";
    } else {
      const short status = session.StatusOf(element.Holder());
      out << DotEscaped(StatusWord(status)) << "\", fillcolor=\"" << StatusFill(status) << "\"];\n";
    }
  }
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].parent >= 0) out << "  e" << elements[i].parent << " -> e" << i << ";\n";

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
