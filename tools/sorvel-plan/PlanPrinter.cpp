/*
 * Prints the plan in two passes over the session's elements. The first builds the labels and finds
 * the widest; the second pads each label to that common column, adds the status and counts it. The
 * totals come last, from those counts. A folder gets a line but no status, and stays out of the
 * total.
 */
#include "PlanPrinter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unistd.h>

#include "Names.h"
#include "SorvelStatus.h"
#include "Status.h"
#include "Text.h"

namespace plan {

namespace {
// Caps the status column, so that one very long label moves only its own status to the right.
constexpr std::size_t kMaxColumn = 60;
// Deeper lines are indented as this level, their label headed by their own level.
constexpr int kMaxIndent = 40;
// The statuses the total always counts, in this order; any other value follows when
// some element has it.
constexpr short kCounted[] = {sorvel::kStatusDuplicate, sorvel::kStatusReuse, sorvel::kStatusReusedInPlace,
                              sorvel::kStatusExclude, sorvel::kStatusUnset};
}

std::string Painter::Status(short status) const {
  const std::string word = StatusWord(status);
  return colour ? StatusColour(status) + word + "\033[0m" : word;
}

std::string Painter::Dim(const std::string& text) const { return colour ? "\033[2m" + text + "\033[0m" : text; }

bool ColourWanted() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::strcmp(term, "dumb") == 0);
}

// At column 60 a label of width 50 gets 10 blanks; one of width 59 would leave a single blank, so
// it gets 2 and its status starts further right.
std::string PadTo(const std::string& label, std::size_t column) {
  const std::size_t width = Width(label);
  return label + std::string(width + 2 <= column ? column - width : 2, ' ');
}

void PrintPlan(std::ostream& out, const CopySession& session, const Painter& painter) {
  const ElementNames names(session);
  const auto& elements = session.Elements();
  // No return here: the total line still follows, with every count at 0.
  if (elements.empty()) {
    out << "(no copy root: the window shows nothing to copy)\n";
  }
  std::vector<std::string> labels;
  labels.reserve(elements.size());
  std::size_t column = 0;
  for (const Element& element : elements) {
    // Two blanks a level: depth 3 gives 6, depth 41 gives 80 and then "[level 41] ".
    std::string label = std::string(static_cast<std::size_t>(std::min(element.depth, kMaxIndent)) * 2, ' ');
    if (element.depth > kMaxIndent) label += "[level " + std::to_string(element.depth) + "] ";
    label += Printable(element.instance ? names.Label(element.instance) : names.AliasOf(element.reference));
    column = std::max(column, Width(label) + 2);
    labels.push_back(std::move(label));
  }
  column = std::min(column, kMaxColumn);

  std::map<short, long> counts;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    if (element.folder) {
      out << PadTo(labels[i], column) << painter.Dim("(folder: not listed)") << "\n";
      continue;
    }
    const short status = session.StatusOf(element.Holder());
    // Counts elements, not objects: a holder met under several elements counts once for each.
    ++counts[status];
    out << PadTo(labels[i], column) << painter.Status(status) << "\n";
  }

  long total = 0;
  for (const auto& [status, count] : counts) total += count;
  out << "\ntotal " << total << ":";
  const char* separator = " ";
  for (short status : kCounted) {
    // Indexing the map gives 0 for a status no element has, so these are printed even at zero.
    out << separator << painter.Status(status) << " " << counts[status];
    separator = ", ";
  }
  for (const auto& [status, count] : counts)
    if (count > 0 && std::find(std::begin(kCounted), std::end(kCounted), status) == std::end(kCounted))
      out << ", " << painter.Status(status) << " " << count;
  out << "\n";
}

}  // namespace plan
