/*
 * Resolves the ids that tie instances to references, then walks the resulting graph to refuse
 * cycles and windows that expand too far. ResolveInstance turns an instance's two ids into
 * indices, and Children groups instances by the reference that holds them. Both walks keep a stack
 * of their own, so a deep structure does not use up the call stack. Ids must be resolved before
 * the first call of Children, whose lists are then kept, and CheckSize comes to an end only on a
 * graph without cycles, which CheckCycles establishes.
 */
#include "StructureChecks.h"

#include <algorithm>

#include "Text.h"

namespace plan {

std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates) {
  CloseNames close(name, SuggestionLimit(name));
  const std::string* closest = nullptr;
  // The last candidate that Offer accepts is kept, as a pointer into the caller's list.
  for (const std::string& candidate : candidates)
    if (close.Offer(candidate)) closest = &candidate;
  if (!closest) return std::string();
  return "; did you mean " + Quoted(*closest) + "?";
}

// A third of the length, rounded down, but at least 2: 5 bytes give 2, 12 give 4.
std::size_t SuggestionLimit(const std::string& name) { return std::max<std::size_t>(2, name.size() / 3); }

int GraphChecks::ResolveId(const std::string& id, const std::string& pointer, const char* what) const {
  const int index = model_.IndexOf(id);
  if (index >= 0) return index;
  std::string message = "unknown id " + Quoted(id);
  CloseNames close(id, SuggestionLimit(id));
  const std::string* closest = nullptr;
  for (int index : model_.IdsInOrder())
    if (close.Offer(model_.At(index).id)) closest = &model_.At(index).id;
  if (closest)
    message += "; did you mean " + Quoted(*closest) + "?";
  else
    message += std::string("; ") + what;
  // Fail does not return, so an unknown id needs no result here.
  reader_.Fail(pointer, message);
}

void GraphChecks::ResolveInstance(ComponentEntry& c, const std::string& ofId, const std::string& inId) const {
  // The pointers are made for a message only: most files hold no fault.
  const int of = model_.IndexOf(ofId);
  c.of = of >= 0 ? of : ResolveId(ofId, c.Pointer() + "/of", "\"of\" names a reference");
  const int in = model_.IndexOf(inId);
  c.in = in >= 0 ? in : ResolveId(inId, c.Pointer() + "/in", "\"in\" names a reference");
  const ComponentEntry& ofEntry = model_.At(c.of);
  const ComponentEntry& inEntry = model_.At(c.in);
  if (ofEntry.isInstance)
    reader_.Fail(c.Pointer() + "/of", "\"of\" must name a reference, and " + Quoted(ofEntry.id) + " is an instance");
  if (inEntry.isInstance)
    reader_.Fail(c.Pointer() + "/in", "\"in\" must name a reference, and " + Quoted(inEntry.id) + " is an instance");
  // Only "in" is held to this: "of" may name a representation, and CheckSize counts such instances
  // apart.
  if (inEntry.representation)
    reader_.Fail(c.Pointer() + "/in",
                 "\"in\" must name a product reference, and " + Quoted(inEntry.id) + " is a representation");
}

const std::vector<std::vector<int>>& GraphChecks::Children() {
  if (children_.empty()) {
    // One list per component, so that a component's index serves directly; the lists of instances
    // stay empty, since "in" never names one.
    children_.resize(model_.components.size());
    for (int i = 0; i < static_cast<int>(model_.components.size()); ++i) {
      const ComponentEntry& c = model_.At(i);
      if (c.isInstance) children_[static_cast<std::size_t>(c.in)].push_back(i);
    }
  }
  return children_;
}

// An iterative depth-first walk over the references; a back edge is a cycle.
void GraphChecks::CheckCycles() {
  const auto& children = Children();
  // White is not reached yet, Grey is on the current path, Black is finished with no cycle below
  // it.
  enum Colour : unsigned char { White, Grey, Black };
  std::vector<Colour> colour(model_.components.size(), White);
  struct Frame {
    int reference;
    std::size_t next;
    int via;  // the instance that led here
  };
  for (int start = 0; start < model_.referenceCount; ++start) {
    if (colour[static_cast<std::size_t>(start)] != White) continue;
    std::vector<Frame> stack{{start, 0, -1}};
    colour[static_cast<std::size_t>(start)] = Grey;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& below = children[static_cast<std::size_t>(top.reference)];
      if (top.next == below.size()) {
        colour[static_cast<std::size_t>(top.reference)] = Black;
        stack.pop_back();
        continue;
      }
      // Step past the child before the push: push_back may move the frames and leave `top`
      // dangling.
      const int instance = below[top.next++];
      const int target = model_.At(instance).of;
      // A shared reference is walked once, however many instances lead to it.
      if (colour[static_cast<std::size_t>(target)] == Black) continue;
      if (colour[static_cast<std::size_t>(target)] == Grey) ReportCycle(stack, instance, target);
      colour[static_cast<std::size_t>(target)] = Grey;
      stack.push_back({target, 0, instance});
    }
  }
}

// A template because the frame type is local to CheckCycles and cannot be named here.
template <class Stack>
void GraphChecks::ReportCycle(const Stack& stack, int closing, int target) const {
  // Ends just above the target's frame, whose own `via` leads into the cycle from outside. With A,
  // B, C on the stack and an instance in C closing on B, `from` is 2: the instances are C's `via`
  // and the closing one, the members B and C.
  std::size_t from = stack.size();
  while (from > 0 && stack[from - 1].reference != target) --from;
  std::vector<int> instances;
  for (std::size_t k = from; k < stack.size(); ++k) instances.push_back(stack[k].via);
  instances.push_back(closing);
  std::vector<std::string> members{model_.At(target).id};
  for (std::size_t k = 0; k + 1 < instances.size(); ++k) members.push_back(model_.At(model_.At(instances[k]).of).id);
  // Indices follow reading order, imported instances first, so the largest is the last one read.
  const int blamed = *std::max_element(instances.begin(), instances.end());
  reader_.Fail(model_.At(blamed).Pointer(), "instance " + Quoted(model_.At(blamed).id) + " closes a cycle: " +
                                                CyclePath(members) + " (a reference may not contain itself)");
}

// The elements each window root expands to, and the depth: refused beyond what one
// process holds comfortably (a shared reference makes one element per path).
void GraphChecks::CheckSize(long long maxElements) {
  const auto& children = Children();
  const std::size_t n = model_.components.size();
  // -1 marks a reference not summed yet; a finished one holds at least 1.
  std::vector<long long> elements(n, -1);
  std::vector<int> depth(n, 0);
  std::vector<int> reps(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ComponentEntry& c = model_.components[i];
    if (c.isInstance && model_.At(c.of).representation) ++reps[static_cast<std::size_t>(c.in)];
  }
  const long long limit = std::min(maxElements, kMaxElements);
  // Sums stop at limit + 1, which is enough to tell "too many" and keeps shared references from
  // overflowing: with a limit of 100, 60 + 60 gives 101.
  auto saturated = [limit](long long a, long long b) { return std::min(a + b, limit + 1); };
  // Post-order over the acyclic graph, without recursion.
  for (int start : model_.window.references) {
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    while (!stack.empty()) {
      auto& [reference, next] = stack.back();
      const auto& below = children[static_cast<std::size_t>(reference)];
      while (next < below.size()) {
        const int of = model_.At(below[next]).of;
        // `next` stays on the unfinished child; once that is summed, the loop passes it.
        if (!model_.At(of).representation && elements[static_cast<std::size_t>(of)] < 0) break;
        ++next;
      }
      if (next < below.size()) {
        // This may move the stack's storage, so `reference` and `next` are not used after it.
        stack.emplace_back(model_.At(below[next]).of, 0);
        continue;
      }
      // One for the reference itself, then its children's sums and its representations. A wheel
      // with one representation makes 2, and a bike with two such wheels 1 + 2 + 2 = 5, at depth
      // 2.
      long long total = 1;
      int deepest = 0;
      for (int instance : below) {
        const ComponentEntry& of = model_.At(model_.At(instance).of);
        if (of.representation) continue;
        const std::size_t k = static_cast<std::size_t>(model_.At(instance).of);
        total = saturated(total, elements[k]);
        deepest = std::max(deepest, depth[k]);
      }
      const std::size_t r = static_cast<std::size_t>(reference);
      elements[r] = saturated(total, reps[r]);
      depth[r] = deepest + 1;
      stack.pop_back();
    }
  }
  long long total = 0;
  int deepest = 0;
  for (int root : model_.window.references) {
    // A root that also lies below another root counts again here.
    total = saturated(total, elements[static_cast<std::size_t>(root)]);
    deepest = std::max(deepest, depth[static_cast<std::size_t>(root)]);
  }
  if (total > limit)
    reader_.Fail("/window", "the window would show more than " + std::to_string(limit) +
                                " structure elements (every path to a shared reference is one); sorvel-plan stops there");
  if (deepest > kMaxDepth)
    reader_.Fail("/window", "the structure is " + std::to_string(deepest) + " levels deep; sorvel-plan handles " +
                                std::to_string(kMaxDepth) + " at most");
}

}  // namespace plan
