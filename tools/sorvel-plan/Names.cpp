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

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::string> ElementNames::AliasTextOf(const Object* object) const {
  if (!object || !object->Answers(IID_TOVIAlias)) return std::nullopt;
  auto it = scene_.indexOf.find(object);
  if (it != scene_.indexOf.end()) return model_.At(it->second).alias;
  // Made by the scene or the platform for the window (folder, set, node), or an occurrence.
  if (!object->Alias()) return std::nullopt;
  return *object->Alias();
}

std::string ElementNames::AliasOf(const Object* object) const {
  if (!object) return "-";
  if (std::optional<std::string> alias = AliasTextOf(object)) return *alias;
  const std::string id = IdOf(object);
  return id.empty() ? object->DebugName() : "[" + id + "]";
}

std::string ElementNames::Label(const Object* object) const {
  if (!object) return "-";
  if (object->Kind() == standin::ObjectKind::Occurrence) return OccurrencePath(object);
  const bool instance =
      object->Kind() == standin::ObjectKind::Instance || object->Kind() == standin::ObjectKind::RepInstance;
  if (instance && object->reference) return AliasOf(object) + " (" + AliasOf(object->reference) + ")";
  return AliasOf(object);
}

std::string ElementNames::IdOf(const Object* object) const {
  auto it = scene_.indexOf.find(object);
  return it == scene_.indexOf.end() ? std::string() : model_.At(it->second).id;
}

std::string ElementNames::DocumentIdOf(const Object* object) const {
  std::string id = IdOf(object);
  if (!id.empty()) return id;
  id = "#" + std::to_string(object->Id());
  while (model_.IndexOf(id) >= 0) id = "#" + id;
  return id;
}

std::string ElementNames::OccurrencePath(const Object* occurrence) const {
  std::vector<const Object*> chain;
  for (const Object* at = occurrence; at; at = at->fatherOccurrence) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Object* shown = (*it)->instance ? (*it)->instance : (*it)->reference;
    path += (path.empty() ? "" : "/") + PathSegment(AliasOf(shown));
  }
  return path;
}

std::string ElementNames::PathOf(int element) const {
  // Each element's segment is its holder's alias, made here rather than kept per element.
  std::vector<const Element*> segments;
  for (int at = element; at >= 0; at = elements_[static_cast<std::size_t>(at)].parent)
    segments.push_back(&elements_[static_cast<std::size_t>(at)]);
  const std::size_t count = segments.size();
  const std::size_t kept = static_cast<std::size_t>(kFullPathSegments);
  std::string path;
  for (std::size_t k = count; k-- > 0;) {
    const std::size_t position = count - 1 - k;  // from the root
    if (count > kept && position > 0 && k >= kept - 1) {
      if (position == 1) path += "/...";
      continue;
    }
    path += (path.empty() ? "" : "/") + PathSegment(AliasOf(segments[k]->Holder()));
  }
  return path;
}

std::string NameResolver::Candidate(const Object* object, const std::string& path) const {
  const std::string id = names_.IdOf(object);
  return Printable(path) + (id.empty() ? "" : "  (id " + Quoted(id) + ")");
}

Resolution NameResolver::Resolve(const std::string& name) const {
  Resolution resolution;
  std::vector<Step> found;
  std::unordered_set<const Object*> seen;
  auto add = [&](Object* object, const std::string& path) {
    if (seen.insert(object).second) found.push_back({object, path});
  };

  const int byId = session_.Model().IndexOf(name);
  if (byId >= 0) {
    Object* object = session_.GetScene().objects[static_cast<std::size_t>(byId)];
    const int element = session_.ElementOf(object);
    add(object, element >= 0 ? names_.PathOf(element) : names_.Label(object));
  }

  // The alias path, level by level; a level may hold several components that share an
  // alias, each followed.
  std::vector<std::string> segments;
  std::vector<Step> level, previous;
  std::size_t reached = 0;
  const bool isPath = SplitPath(name, segments) &&
                      std::none_of(segments.begin(), segments.end(), [](const std::string& s) { return s.empty(); });
  if (isPath) {
    std::unordered_set<const Object*> roots;
    for (Object* root : session_.CopyRoots())
      if (names_.AliasOf(root) == segments[0] && roots.insert(root).second)
        level.push_back({root, PathSegment(segments[0])});
    for (std::size_t k = 1; k < segments.size() && !level.empty(); ++k) {
      reached = k;
      previous = level;
      level.clear();
      std::unordered_set<const Object*> next;
      for (const Step& step : previous)
        for (Object* child : session_.ChildrenOf(step.object))
          if (names_.AliasOf(child) == segments[k] && next.insert(child).second)
            level.push_back({child, step.path + "/" + PathSegment(segments[k])});
    }
    if (!level.empty()) reached = segments.size();
    if (reached == segments.size())
      for (const Step& step : level) add(step.object, step.path);
  }

  // Ids keep the blanks around them as the file has them ("M3x25 SHCS "): a name that
  // fits nothing is tried once more with the blanks around it and around each id left out.
  if (found.empty()) {
    const std::string trimmed = Trimmed(name);
    for (int index : session_.Model().IdsInOrder()) {
      const std::string& id = session_.Model().At(index).id;
      if (id != name && !trimmed.empty() && Trimmed(id) == trimmed) {
        Object* object = session_.GetScene().objects[static_cast<std::size_t>(index)];
        const int element = session_.ElementOf(object);
        add(object, element >= 0 ? names_.PathOf(element) : names_.Label(object));
      }
    }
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
  if (isPath && reached >= 1 && reached < segments.size() && !previous.empty()) {
    // The path went as far as `previous`: what lies below it.
    resolution.error += "; below " + Quoted(previous.front().path) + " there are:";
    for (const Step& step : previous)
      for (Object* child : session_.ChildrenOf(step.object))
        lines.push_back(Candidate(child, step.path + "/" + PathSegment(names_.AliasOf(child))));
    if (lines.empty()) resolution.error = "unknown name " + Quoted(name) + "; " + Quoted(previous.front().path) + " has no child";
  } else {
    const std::string lowered = Lower(name);
    CloseNames close(lowered, std::max<std::size_t>(2, name.size() / 3));
    for (int index : session_.Model().IdsInOrder()) {
      const std::string& id = session_.Model().At(index).id;
      const std::string candidate = Lower(id);
      if (close.Within(candidate) || Contains(candidate, lowered))
        lines.push_back("id " + Quoted(id) + "  " +
                        Printable(names_.Label(session_.GetScene().objects[static_cast<std::size_t>(index)])));
    }
    std::vector<std::string> roots;
    for (Object* root : session_.CopyRoots()) roots.push_back(Candidate(root, PathSegment(names_.AliasOf(root))));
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
