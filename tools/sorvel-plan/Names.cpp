/*
 * Turns a name from a command into exactly one component, or into the text of a refusal. Resolve
 * tries the name both as an id and as an alias path, collects the distinct components found either
 * way and decides by their number: one is the answer, several are ambiguous, none is unknown. For
 * a refusal it gathers candidate lines, mostly through Candidate, and AppendCandidates adds them
 * to the error up to a fixed number.
 */
#include "Names.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "StandinObject.h"
#include "Text.h"

namespace plan {

using standin::Object;

namespace {

constexpr std::size_t kMaxCandidates = 20;

struct Step {
  Object* object;
  std::string path;
};

// With 23 lines, 20 are printed and then "... and 3 more". An empty list leaves the message as it
// is, which the refusals without candidates rely on.
void AppendCandidates(std::string& message, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < kMaxCandidates; ++i) message += "\n  " + lines[i];
  if (lines.size() > kMaxCandidates) message += "\n  ... and " + std::to_string(lines.size() - kMaxCandidates) + " more";
}

}  // namespace

std::string NameResolver::Candidate(const Object* object, const std::string& path) const {
  const std::string id = session_.IdOf(object);
  return Printable(path) + (id.empty() ? "" : "  (id " + Quoted(id) + ")");
}

Resolution NameResolver::Resolve(const std::string& name) const {
  Resolution resolution;
  std::vector<Step> found;
  // A component found by its id and again by its alias path counts once, so the name is not
  // ambiguous.
  std::unordered_set<const Object*> seen;
  auto add = [&](Object* object, const std::string& path) {
    if (seen.insert(object).second) found.push_back({object, path});
  };

  const int byId = session_.Model().IndexOf(name);
  if (byId >= 0) {
    Object* object = session_.GetScene().objects[static_cast<std::size_t>(byId)];
    // An object without an element in the plan has no path to show, so its label stands in.
    const int element = session_.ElementOf(object);
    add(object, element >= 0 ? session_.PathOf(element) : session_.Label(object));
  }

  // The alias path, level by level; a level may hold several components that share an
  // alias, each followed.
  std::vector<std::string> segments;
  std::vector<Step> level, previous;
  // The number of leading segments that matched. For "Bike/Front wheel/Rim" without a Rim it ends
  // at 2 and `previous` holds the Front wheel components; it stays 0 when no copy root matches.
  std::size_t reached = 0;
  const bool isPath = SplitPath(name, segments) &&
                      std::none_of(segments.begin(), segments.end(), [](const std::string& s) { return s.empty(); });
  if (isPath) {
    std::unordered_set<const Object*> roots;
    for (Object* root : session_.CopyRoots())
      if (session_.AliasOf(root) == segments[0] && roots.insert(root).second)
        level.push_back({root, PathSegment(segments[0])});
    for (std::size_t k = 1; k < segments.size() && !level.empty(); ++k) {
      reached = k;
      previous = level;
      level.clear();
      // Components on one level may share a child; it is followed once, under the path of the
      // first.
      std::unordered_set<const Object*> next;
      for (const Step& step : previous)
        for (Object* child : session_.ChildrenOf(step.object))
          if (session_.AliasOf(child) == segments[k] && next.insert(child).second)
            level.push_back({child, step.path + "/" + PathSegment(segments[k])});
    }
    if (!level.empty()) reached = segments.size();
    if (reached == segments.size())
      for (const Step& step : level) add(step.object, step.path);
  }

  if (found.size() == 1) {
    resolution.object = found.front().object;
    return resolution;
  }

  if (found.size() > 1) {
    resolution.error = "ambiguous name " + Quoted(name) + "; it names " + std::to_string(found.size()) +
                       " components (give one by its id):";
    std::vector<std::string> lines;
    for (const Step& step : found) lines.push_back(Candidate(step.object, step.path));
    AppendCandidates(resolution.error, lines);
    return resolution;
  }

  resolution.error = "unknown name " + Quoted(name);
  std::vector<std::string> lines;
  // Every step of a level carries the same path text, since all matched the same segments, so the
  // first one's path can speak for all of them.
  if (isPath && reached >= 1 && reached < segments.size() && !previous.empty()) {
    // The path went as far as `previous`: what lies below it.
    resolution.error += "; below " + Quoted(previous.front().path) + " there are:";
    for (const Step& step : previous)
      for (Object* child : session_.ChildrenOf(step.object))
        lines.push_back(Candidate(child, step.path + "/" + PathSegment(session_.AliasOf(child))));
    if (lines.empty()) resolution.error = "unknown name " + Quoted(name) + "; " + Quoted(previous.front().path) + " has no child";
  } else {
    const std::string lowered = Lower(name);
    // The limit grows with the name: 2 up to 8 bytes, 3 from 9, 4 from 12.
    CloseNames close(lowered, std::max<std::size_t>(2, name.size() / 3));
    for (const auto& [id, index] : session_.Model().byId) {
      const std::string candidate = Lower(id);
      if (close.Within(candidate) || Contains(candidate, lowered))
        lines.push_back("id " + Quoted(id) + "  " +
                        Printable(session_.Label(session_.GetScene().objects[static_cast<std::size_t>(index)])));
    }
    std::vector<std::string> roots;
    for (Object* root : session_.CopyRoots()) roots.push_back(Candidate(root, PathSegment(session_.AliasOf(root))));
    if (!lines.empty()) {
      resolution.error += "; close ids:";
    } else if (!roots.empty()) {
      resolution.error += "; give an id from the file or an alias path from a copy root:";
      lines = roots;
    } else {
      resolution.error += "; give an id from the file (there is no copy root to start an alias path from)";
    }
  }
  AppendCandidates(resolution.error, lines);
  return resolution;
}

}  // namespace plan
