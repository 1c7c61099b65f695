// The names of a copy session's objects, both ways.
// - ElementNames: what an object is called in the output: its alias, or "[id]" for a
//   component the file gives no alias; the alias the platform gives an object the file
//   does not name (a root occurrence its reference's, an occurrence its instance's, the
//   window's sets and folders, the desk's own objects); its file id, and its id in the
//   JSON document and the page; the alias path of an element or an occurrence.
// - NameResolver: names in commands: an id from the structure file, or an alias path
//   from a copy root ("Bike/Front wheel/Rim", '/' and '\' in an alias escaped with
//   '\'). A name that fits nothing, or fits more than one component, is refused with
//   the candidates.
#pragma once

#include <optional>
#include <string>

#include "CopySession.h"

namespace plan {

class ElementNames {
 public:
  explicit ElementNames(const CopySession& session)
      : model_(session.Model()), scene_(session.GetScene()), elements_(session.Elements()) {}

  // The alias text an object gives; none when it has none or answers no alias.
  std::optional<std::string> AliasTextOf(const standin::Object* object) const;
  // The displayed name of an object: its alias, "[id]" when it has none.
  std::string AliasOf(const standin::Object* object) const;
  // "alias (reference alias)" for an instance, the alias for anything else.
  std::string Label(const standin::Object* object) const;
  // The file id of an object, or "".
  std::string IdOf(const standin::Object* object) const;
  // The id of an object in the JSON document and the html page: its file id; for an
  // object the file does not name, "#" and its stand-in object number, with more '#' in
  // front should the file use that id.
  std::string DocumentIdOf(const standin::Object* object) const;
  // The alias path of an occurrence from its root occurrence.
  std::string OccurrencePath(const standin::Object* occurrence) const;
  // The alias path of an element from its copy root; a path of more than
  // kFullPathSegments segments is shortened to its first and last ones around "...".
  std::string PathOf(int element) const;

 private:
  const StructureModel& model_;
  const Scene& scene_;
  const std::vector<Element>& elements_;
};

// Alias paths longer than this are shortened in the output.
constexpr int kFullPathSegments = 12;

struct Resolution {
  standin::Object* object = nullptr;  // null when refused
  std::string error;                  // the refusal, with its candidates, one per line
};

class NameResolver {
 public:
  explicit NameResolver(const CopySession& session) : session_(session), names_(session) {}
  Resolution Resolve(const std::string& name) const;

 private:
  std::string Candidate(const standin::Object* object, const std::string& path) const;
  const CopySession& session_;
  const ElementNames names_;
};

}  // namespace plan
