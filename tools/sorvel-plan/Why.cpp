#include "Why.h"

#include <algorithm>

#include "Names.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::CauseRelation;
using standin::Object;
using standin::ObjectKind;
using standin::WriteCause;

namespace {

constexpr const char* kStatusName = "duplicationStatus";

bool IsUse(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

// Where a component is: its path in the plan (with its id when the path names another
// component or several), else its label and what it is ("Arm (reference)", "Top
// (occurrence)").
std::string Place(const CopySession& session, const Object* object) {
  const ElementNames names(session);
  const int element = session.ElementOf(object);
  if (element >= 0) {
    const std::string path = names.PathOf(element);
    const std::string id = names.IdOf(object);
    if (id.empty() || NameResolver(session).Resolve(path).object == object) return Printable(path);
    return Printable(path) + " (id " + Printable(id) + ")";
  }
  const ObjectKind kind = object->Kind();
  const bool reference = kind == ObjectKind::Reference || kind == ObjectKind::RepReference;
  const char* what = reference ? " (reference)" : kind == ObjectKind::Occurrence ? " (occurrence)" : "";
  return Printable(names.Label(object)) + what;
}

// A cause's component in a short form: its alias ("occurrence Top" for an occurrence,
// which shares its alias with its instance).
std::string ShortName(const CopySession& session, const Object* object) {
  const std::string alias = Printable(ElementNames(session).AliasOf(object));
  return object && object->Kind() == ObjectKind::Occurrence ? "occurrence " + alias : alias;
}

std::string UseText(const CopySession& session, const Object* component, const Object* from) {
  const std::string name = ShortName(session, from);
  if (!IsUse(component) && IsUse(from)) return "reference of " + name;
  if (IsUse(component) && !IsUse(from)) return "instance of " + name;
  return "another use of " + name;
}

}  // namespace

void RecordCauses(CopySession& session) {
  if (standin::HasDesk(session.World())) standin::RecordWriteCauses(session.World(), kStatusName);
}

const std::vector<WriteCause>* Causes(CopySession& session) {
  if (!standin::HasDesk(session.World()) || !standin::RecordsWriteCauses(session.World())) return nullptr;
  return &standin::WriteCauses(session.World());
}

bool IsCommandTarget(const Object* component, const WriteCause& cause) {
  return cause.relation == CauseRelation::Command && (!cause.from || cause.from == component);
}

const char* RelationName(CauseRelation relation) {
  switch (relation) {
    case CauseRelation::Command: return "command";
    case CauseRelation::Row: return "row";
    case CauseRelation::Use: return "use";
    case CauseRelation::Father: return "father";
    case CauseRelation::Child: return "child";
    case CauseRelation::Representation: return "representation";
  }
  return "command";
}

std::string CauseText(const CopySession& session, const Object* component, const WriteCause& cause) {
  if (IsCommandTarget(component, cause)) return "the command";
  const std::string name = ShortName(session, cause.from);
  switch (cause.relation) {
    case CauseRelation::Command: return "the command, through " + name;
    case CauseRelation::Row: return cause.from == component ? "a row of the pass" : "the pass's row " + name;
    case CauseRelation::Use: return UseText(session, component, cause.from);
    case CauseRelation::Father: return "father of " + name;
    case CauseRelation::Child: return "child of " + name;
    case CauseRelation::Representation:
      return component->Kind() == ObjectKind::RepInstance ? "follows its father " + name : "followed by " + name;
  }
  return "";
}

LastChanges::LastChanges(CopySession& session) {
  if (!standin::HasDesk(session.World())) return;
  const std::vector<WriteCause>& causes = standin::WriteCauses(session.World());
  for (std::size_t i = 0; i < causes.size(); ++i)
    if (causes[i].changed) last_[causes[i].component] = static_cast<int>(i);
}

int LastChanges::Of(const Object* component) const {
  const auto found = last_.find(component);
  return found == last_.end() ? -1 : found->second;
}

WhyChain ExplainStatus(CopySession& session, const Object* component, const LastChanges* index) {
  WhyChain chain;
  standin::World& world = session.World();
  if (!component || !standin::HasDesk(world)) return chain;
  const std::vector<WriteCause>& causes = standin::WriteCauses(world);
  // The last write that changed it: later ones wrote the same value again.
  int at = -1;
  if (index) {
    at = index->Of(component);
  } else {
    for (std::size_t i = causes.size(); i-- > 0;)
      if (causes[i].component == component && causes[i].changed) {
        at = static_cast<int>(i);
        break;
      }
  }
  if (at < 0 || causes[static_cast<std::size_t>(at)].command < 0) return chain;
  chain.command = standin::CauseCommands(world)[static_cast<std::size_t>(causes[static_cast<std::size_t>(at)].command)];
  // Each cause is an earlier write, so the walk ends. A write that changed nothing is a
  // step of the walk but no link: the link after it names its component.
  for (int i = at; i >= 0; i = causes[static_cast<std::size_t>(i)].write) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (causes[k].changed || i == at) chain.links.push_back({causes[k].component, causes[k].value, causes[k]});
    if (causes[k].write < 0) {
      chain.origin = causes[k].from;
      chain.originRelation = causes[k].relation;
    }
  }
  std::reverse(chain.links.begin(), chain.links.end());
  return chain;
}

std::vector<std::string> WhyLines(CopySession& session, const Object* component, const LastChanges* index) {
  return WhyLines(session, component, ExplainStatus(session, component, index));
}

std::vector<std::string> WhyLines(CopySession& session, const Object* component, const WhyChain& chain) {
  std::vector<std::string> lines;
  const std::string head = Place(session, component) + " is " + StatusWord(session.StatusOf(component));
  if (!chain.command) {
    lines.push_back(head + (session.StatusOf(component) == -1 ? ": no command set it"
                                                               : ": the structure file stored it, no command set it"));
    return lines;
  }
  lines.push_back(head + ", from " + Printable(chain.command->text) + ":");
  // Rows: the command's target when the chain starts elsewhere, then each link.
  std::vector<std::string> places, values, causes;
  const WhyLink& first = chain.links.front();
  if (chain.origin && first.component != chain.origin) {
    places.push_back("  " + Place(session, chain.origin));
    values.push_back("");
    const bool row = chain.originRelation == standin::CauseRelation::Row;
    causes.push_back(row ? "a row of the pass" : "the command's target");
  }
  for (const WhyLink& link : chain.links) {
    places.push_back("  " + Place(session, link.component));
    values.push_back(StatusWord(link.value));
    causes.push_back(CauseText(session, link.component, link.cause));
  }
  std::size_t column = 0, valueColumn = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    column = std::max(column, Width(places[i]) + 2);
    valueColumn = std::max(valueColumn, Width(values[i]) + 2);
  }
  column = std::min<std::size_t>(column, 60);
  auto pad = [](const std::string& text, std::size_t to) {
    return text + std::string(Width(text) + 2 <= to ? to - Width(text) : 2, ' ');
  };
  for (std::size_t i = 0; i < places.size(); ++i)
    lines.push_back(pad(places[i], column) + pad(values[i], valueColumn) + "(" + causes[i] + ")");
  return lines;
}

}  // namespace plan
