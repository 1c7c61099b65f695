// Support for the duplication-status suites: a fixture with a desk session and a
// navigator window, representations of a given nature, and the dump of every stored
// "duplicationStatus" as one readable map, so that a test states the whole outcome of a
// call and not only the value it set.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinTypes.h"

namespace sorvel_test {

// Stored statuses by name: an object's alias, or for an occurrence "@" followed by the
// path of aliases from its root ("@Top/A.1/B.1"), since an occurrence shares its
// instance's alias.
using StatusMap = std::map<std::string, short>;

inline std::string StatusKey(const Object* object) {
  if (object->Kind() != standin::ObjectKind::Occurrence) return object->DebugName();
  std::string path = object->DebugName();
  for (const Object* up = object->fatherOccurrence; up; up = up->fatherOccurrence) path = up->DebugName() + "/" + path;
  return "@" + path;
}

// Every "duplicationStatus" the current operation holds; empty without a desk session.
inline StatusMap StoredStatuses(World& world) {
  StatusMap stored;
  if (!standin::HasDesk(world)) return stored;
  for (const auto& object : world.Objects()) {
    const std::optional<short> value = standin::StoredAttribute(world, object.get(), "duplicationStatus");
    if (!value) continue;
    const auto inserted = stored.emplace(StatusKey(object.get()), *value);
    if (!inserted.second) ADD_FAILURE() << "two objects with a status dump as '" << inserted.first->first << "'";
  }
  return stored;
}

// Platform operations whose failure cannot be told: they answer a value, not a result
// code, and a failed one gives its empty answer (no window, no root, no session, no tree
// children, "not of that type"), which is also a true answer. The sweeps of single
// faults accept a difference after one of them.
inline bool AnswersNoResult(const std::string& operation) {
  for (const char* name : {"TOVLumoFrmWindow::GetCurrentWindow", "TOVPLMDeskSession::Get", "GetTreeChildren",
                           "GetRoot", "GetNodeName", "IsA", "IsZOLDEC", "IsItEntiteRelation", "GetAliasText"})
    if (operation == name) return true;
  return false;
}

// Sets or removes an environment variable for the lifetime of the guard, then puts back
// what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    Set(value);
  }
  ~ScopedEnv() { Set(before_ ? before_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // null removes the variable.
  void Set(const char* value) {
    if (value) ::setenv(name_.c_str(), value, 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// A fixture with a desk session, a navigator window to show structures in, and helpers
// for the status store.
class StatusTest : public SorvelTest {
 protected:
  StatusTest() : frame(world) {}

  void OpenDesk() { standin::OpenDesk(world); }

  // Shows one root, or several as the members of a component set, in the current
  // navigator window.
  void Show(const std::vector<Object*>& roots) {
    Object* top = roots.size() == 1 ? roots.front() : world.ComponentSet("Shown", roots);
    frame.MakeCurrent(frame.NavigatorWindow("Navigator", top));
  }

  void Store(Object* component, short value) { standin::StoreAttribute(world, component, "duplicationStatus", value); }
  StatusMap Statuses() { return StoredStatuses(world); }

  // A representation instance "<name>.1" of a new representation reference "<name>" in
  // `father`, of nature 1 (mandatory), 2 (once-instanciable), 3 (ordinary) or 4
  // (private), typed so that the classification sees a representation.
  Object* Representation(const std::string& name, Object* father, int nature) {
    Object* reference = world.RepReference(name);
    Object* instance = world.RepInstance(reference, father, name + ".1");
    standin::SetKnowledgeTypes(world, reference, {"PLMCoreRepReference"});
    standin::SetKnowledgeTypes(world, instance, {"PLMCoreRepInstance"});
    if (nature == 1) standin::SetFlag(world, reference, standin::TypeFlag::Mandatory);
    if (nature == 2) standin::SetFlag(world, reference, standin::TypeFlag::OnceInstanciable);
    if (nature == 4) standin::SetKnowledgeTypes(world, instance, {"LPPrivateRepReference"});
    return instance;
  }

  // A folder reference and one instance of it in `father`.
  Object* FolderInstance(const std::string& name, Object* father, Object*& reference) {
    reference = world.Reference(name);
    standin::SetKnowledgeTypes(world, reference, {"OSKFLD_FolderReference"});
    Object* instance = world.Instance(reference, father, name + ".1");
    standin::SetKnowledgeTypes(world, instance, {"OSKFLD_FolderInstance"});
    return instance;
  }

  standin::Frame frame;
};

}  // namespace sorvel_test
