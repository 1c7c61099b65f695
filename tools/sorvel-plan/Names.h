// Names in commands: an id from the structure file, or an alias path from a copy root
// ("Bike/Front wheel/Rim", '/' and '\' in an alias escaped with '\'). A name that
// fits nothing, or fits more than one component, is refused with the candidates.
#pragma once

#include <string>

#include "CopySession.h"

namespace plan {

struct Resolution {
  standin::Object* object = nullptr;  // null when refused
  std::string error;                  // the refusal, with its candidates, one per line
};

class NameResolver {
 public:
  explicit NameResolver(const CopySession& session) : session_(session) {}
  Resolution Resolve(const std::string& name) const;

 private:
  std::string Candidate(const standin::Object* object, const std::string& path) const;
  const CopySession& session_;
};

}  // namespace plan
