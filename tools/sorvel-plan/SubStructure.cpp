#include "SubStructure.h"

#include <vector>

namespace plan {

std::unordered_set<const standin::Object*> AtOrBelow(const CopySession& session, const standin::Object* target) {
  std::unordered_set<const standin::Object*> within;
  if (!target) return within;
  // Elements come in pre-order: a parent is decided before its children.
  const std::vector<Element>& elements = session.Elements();
  std::vector<char> inside(elements.size(), 0);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    inside[i] = element.Holder() == target || element.reference == target ||
                (element.parent >= 0 && inside[static_cast<std::size_t>(element.parent)]);
    if (!inside[i]) continue;
    within.insert(element.Holder());
    within.insert(element.reference);
  }
  return within;
}

}  // namespace plan
