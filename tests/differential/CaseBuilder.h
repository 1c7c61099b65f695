// Hand-written cases for the differential machinery: a structure named by ids, as a
// structure file names it, and the calls to run on it, so that a fixture reads like the
// shrunk reproducer it came from.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "differential/StatusCase.h"

namespace sorvel_diff {

class CaseBuilder {
 public:
  // A reference (a representation reference with `representation`).
  CaseBuilder& Reference(const std::string& id, std::vector<std::string> types = {}) {
    Component k;
    k.id = id;
    k.alias = id;
    k.types = std::move(types);
    Add(std::move(k));
    return *this;
  }
  CaseBuilder& Representation(const std::string& id, int nature) {
    Reference(id, nature == 4 ? std::vector<std::string>{"LPPrivateRepReference"} : std::vector<std::string>{});
    Component& k = (*this)[id];
    k.representation = true;
    k.mandatory = nature == 1;
    k.onceInstantiable = nature == 2;
    return *this;
  }
  CaseBuilder& Instance(const std::string& id, const std::string& of, const std::string& in,
                        std::vector<std::string> types = {}) {
    Component k;
    k.id = id;
    k.alias = id;
    k.isInstance = true;
    k.of = at_.at(of);
    k.in = at_.at(in);
    k.types = std::move(types);
    Add(std::move(k));
    return *this;
  }
  CaseBuilder& Status(const std::string& id, short value) {
    (*this)[id].duplicationStatus = value;
    return *this;
  }
  CaseBuilder& Standard(const std::string& id, short value) {
    (*this)[id].isStandard = value;
    return *this;
  }
  // The window: one root, several roots as a component set, or a plain folder root
  // holding a working area's selection.
  CaseBuilder& Window(WindowKind kind, const std::vector<std::string>& references, bool expanded = true) {
    c_.window.kind = kind;
    c_.window.references.clear();
    for (const std::string& id : references) c_.window.references.push_back(at_.at(id));
    c_.window.alias = kind == WindowKind::WorkingArea ? "Plain folder" : "Shown set";
    c_.window.expanded = expanded;
    return *this;
  }
  CaseBuilder& Rows(short selector, const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [first, second] : rows) c_.rows[selector].push_back(Row{Of(first), Of(second)});
    return *this;
  }
  CaseBuilder& ReuseStandard(short value) {
    c_.reuseStandard = value;
    return *this;
  }
  CaseBuilder& Fault(const std::string& operation, const Target& target, HRESULT result,
                     std::vector<Target> gives = {}) {
    FaultSpec f;
    f.by = FaultSpec::ByObject;
    f.operation = operation;
    f.target = target;
    f.result = result;
    f.gives = std::move(gives);
    c_.faults.push_back(std::move(f));
    c_.withFaults = true;
    return *this;
  }
  CaseBuilder& Call(Op op, const Target& target, short status = 1, short selector = 1) {
    sorvel_diff::Call call;
    call.op = op;
    call.target = target;
    call.status = status;
    call.selector = selector;
    c_.calls.push_back(call);
    return *this;
  }

  // A component by id ("" for none), or the occurrence below the first window root
  // through these instances.
  Target Of(const std::string& id) const {
    if (id.empty()) return Target{};
    return Target{Target::Component, at_.at(id), {}};
  }
  Target Path(const std::vector<std::string>& instances) const {
    Target t{Target::Occurrence, -1, {0}};
    for (const std::string& id : instances) t.path.push_back(at_.at(id));
    return t;
  }
  Component& operator[](const std::string& id) { return c_.components[static_cast<std::size_t>(at_.at(id))]; }
  int Index(const std::string& id) const { return at_.at(id); }
  const Case& Get() const { return c_; }

 private:
  void Add(Component k) {
    at_[k.id] = static_cast<int>(c_.components.size());
    c_.components.push_back(std::move(k));
  }
  Case c_;
  std::map<std::string, int> at_;
};

}  // namespace sorvel_diff
