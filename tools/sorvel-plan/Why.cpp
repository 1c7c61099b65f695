#include "Why.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "Names.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "StandinObject.h"
#include "StandinTypes.h"
#include "Status.h"
#include "SubStructure.h"
#include "Text.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

namespace {

constexpr const char* kStatusName = "duplicationStatus";

// Occurrences count as uses along with both kinds of instance; UseText chooses its words by this
// split.
bool IsUse(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

// The reference a component is a use of; a reference is its own.
const Object* GroupOf(const Object* component) {
  return IsUse(component) && component->reference ? component->reference : component;
}

// The reference a component lies in: an instance's aggregating reference, an
// occurrence's father occurrence's reference; none for anything else.
const Object* FatherGroupOf(const Object* component) {
  switch (component->Kind()) {
    case ObjectKind::Instance:
    case ObjectKind::RepInstance: return component->FatherReference();
    case ObjectKind::Occurrence: return component->fatherOccurrence ? GroupOf(component->fatherOccurrence) : nullptr;
    default: return nullptr;
  }
}

// A representation instance of a reference that goes with its father.
bool Follows(const Object* component) {
  if (!component || component->Kind() != ObjectKind::RepInstance || !component->reference) return false;
  const unsigned bits = component->reference->flagBits;
  return ((bits >> static_cast<unsigned>(standin::TypeFlag::Mandatory)) & 1u) != 0 ||
         ((bits >> static_cast<unsigned>(standin::TypeFlag::OnceInstanciable)) & 1u) != 0;
}

// How a change of `written` can follow from one of `from`, if they are one relation apart.
std::optional<CauseRelation> RelationBetween(const Object* written, const Object* from) {
  if (!written || !from) return std::nullopt;
  if (from != written && GroupOf(from) == GroupOf(written)) return CauseRelation::Use;
  const Object* fatherGroup = FatherGroupOf(written);
  if (fatherGroup && GroupOf(from) == fatherGroup)
    return Follows(written) ? CauseRelation::Representation : CauseRelation::Child;
  const Object* fromFather = FatherGroupOf(from);
  if (fromFather && fromFather == GroupOf(written))
    return Follows(from) ? CauseRelation::Representation : CauseRelation::Father;
  return std::nullopt;
}

std::size_t IdOf(const Object* object) { return static_cast<std::size_t>(object->Id()); }

template <class T>
T& Grown(std::vector<T>& column, std::size_t id, const T& fill) {
  if (id >= column.size()) column.resize(id + 1 + id / 2, fill);
  return column[id];
}

}  // namespace

// The shortest changes so far of a segment on a set of components (the uses of one
// reference, or the components lying in one): the best one, and the best one on another
// component, so that a change never finds itself. Better: fewer lines, then a change
// before the origin (which counts as changed first but gives way to its own change),
// then the earlier change.
struct CauseRecord::Best {
  struct Entry {
    int lines = INT_MAX;
    int change = kOriginCause;
    const Object* component = nullptr;
  };
  Entry first, other;
  int head = -1;     // the segment's latest change on the set, heading its list
  int serial = -1;   // the segment they belong to (its serial); any other leaves them empty

  static bool Better(const Entry& a, const Entry& b) {
    if (a.lines != b.lines) return a.lines < b.lines;
    const long rankA = a.change < 0 ? LONG_MAX : a.change, rankB = b.change < 0 ? LONG_MAX : b.change;
    return rankA < rankB;
  }
  void Add(const Entry& entry) {
    if (entry.component == first.component) {
      if (Better(entry, first)) first = entry;
    } else if (Better(entry, first)) {
      other = first;
      first = entry;
    } else if (Better(entry, other)) {
      other = entry;
    }
  }
  const Entry* Excluding(const Object* component) const {
    const Entry& pick = first.component != component ? first : other;
    return pick.lines == INT_MAX ? nullptr : &pick;
  }
};

// A plan element's path: each level's holder and reference, from the copy root down.
struct CauseRecord::PathIndex {
  std::vector<const Object*> holders, references;
  std::vector<int> elements;

  PathIndex(const CopySession& session, int element) {
    for (int at = element; at >= 0; at = session.Elements()[static_cast<std::size_t>(at)].parent) {
      const Element& e = session.Elements()[static_cast<std::size_t>(at)];
      holders.push_back(e.Holder());
      references.push_back(e.reference);
      elements.push_back(at);
    }
    std::reverse(holders.begin(), holders.end());
    std::reverse(references.begin(), references.end());
    std::reverse(elements.begin(), elements.end());
  }
  // The deepest level the component stands on, as its holder or its reference; -1.
  int Level(const Object* component) const {
    for (std::size_t k = holders.size(); k-- > 0;)
      if (holders[k] == component || references[k] == component) return static_cast<int>(k);
    return -1;
  }
  int ElementOf(const Object* component) const {
    for (std::size_t k = holders.size(); k-- > 0;)
      if (holders[k] == component) return elements[k];
    return -1;
  }
};

CauseRecord::CauseRecord(CopySession& session) : session_(session) {
  standin::World& world = session_.World();
  statusName_ = world.InternFrequent(kStatusName);
  writeObserver_ = standin::AddWriteObserver(world, [this](const standin::ObservedWrite& write) { Written(write); });
  rowObserver_ = standin::AddStatusComponentObserver(world, [this](Object*, Object* given) {
    if (open_ && given) BeginSegment(given, true);
  });
}

CauseRecord::~CauseRecord() {
  standin::World& world = session_.World();
  if (!standin::HasDesk(world)) return;
  standin::RemoveWriteObserver(world, writeObserver_);
  standin::RemoveStatusComponentObserver(world, rowObserver_);
}

int CauseRecord::BeginCommand(const Object* target, std::string text) {
  commands_.push_back({target, std::move(text), static_cast<int>(changes_.size())});
  open_ = true;
  BeginSegment(target, false);
  return static_cast<int>(commands_.size()) - 1;
}

void CauseRecord::EndCommand() { open_ = false; }

void CauseRecord::DropFrom(const Mark& mark) {
  while (changes_.size() > mark.changes) {
    const StatusChange& change = changes_.back();
    lastChange_[IdOf(change.component)] = change.previousOfComponent;
    changes_.pop_back();
  }
  segments_.resize(std::min(segments_.size(), mark.segments));
  commands_.resize(std::min(commands_.size(), mark.commands));
  open_ = false;
  ++serial_;  // the best entries may name dropped changes
}

int CauseRecord::LastChangeOf(const Object* component) const {
  if (!component) return -1;
  const std::size_t id = IdOf(component);
  return id < lastChange_.size() ? lastChange_[id] : -1;
}

CauseRecord::Best* CauseRecord::UseBest(const Object* group) {
  Best& best = Grown(useBest_, IdOf(group), Best{});
  if (best.serial != serial_) best = Best{{}, {}, -1, serial_};
  return &best;
}

CauseRecord::Best* CauseRecord::LyingBest(const Object* group) {
  Best& best = Grown(lyingBest_, IdOf(group), Best{});
  if (best.serial != serial_) best = Best{{}, {}, -1, serial_};
  return &best;
}

void CauseRecord::BeginSegment(const Object* origin, bool row) {
  segments_.push_back({static_cast<int>(commands_.size()) - 1, origin, row, static_cast<int>(changes_.size())});
  ++serial_;  // every best entry of an earlier segment is now out of date
  if (!origin) return;
  // The origin counts as changed first, in one line of its own.
  UseBest(GroupOf(origin))->Add({1, kOriginCause, origin});
  if (const Object* father = FatherGroupOf(origin)) LyingBest(father)->Add({1, kOriginCause, origin});
}

void CauseRecord::Written(const standin::ObservedWrite& write) {
  if (!open_ || write.name != statusName_ || !write.Changed() || segments_.empty()) return;
  const Object* component = write.component;
  const CauseSegment& segment = segments_.back();
  const int index = static_cast<int>(changes_.size());
  StatusChange change;
  change.component = component;
  change.value = write.value;
  change.before = write.before;
  change.segment = static_cast<int>(segments_.size()) - 1;
  const CauseRelation originRelation = segment.row ? CauseRelation::Row : CauseRelation::Command;
  const Object* group = GroupOf(component);
  const Object* fatherGroup = FatherGroupOf(component);

  if (component == segment.origin) {
    change.lines = 1;
    change.relation = originRelation;
  } else {
    // Entries are copied: looking up the next set may grow the columns.
    std::optional<Best::Entry> chosen;
    CauseRelation relation = CauseRelation::Use;
    auto consider = [&](const Best::Entry* entry, CauseRelation as) {
      if (entry && (!chosen || Best::Better(*entry, *chosen))) {
        chosen = *entry;
        relation = as;
      }
    };
    consider(UseBest(group)->Excluding(component), CauseRelation::Use);
    if (fatherGroup)
      consider(UseBest(fatherGroup)->Excluding(nullptr),
               Follows(component) ? CauseRelation::Representation : CauseRelation::Child);
    if (const Best::Entry* lying = LyingBest(group)->Excluding(component))
      consider(lying, Follows(lying->component) ? CauseRelation::Representation : CauseRelation::Father);
    if (chosen) {
      change.lines = chosen->lines + 1;
      change.cause = chosen->change;
      change.relation = relation;
    } else {
      change.through = true;
      change.relation = originRelation;
      change.lines = segment.origin ? 2 : 1;
    }
  }

  // Each set is looked up just before its use: a lookup may grow its column. The change
  // is in place before anything points at it, so that an allocation that fails (out of
  // memory) leaves nothing pointing past the record: DropFrom then takes back whatever
  // the change had been given.
  change.childHead = fatherGroup ? UseBest(fatherGroup)->head : -1;
  change.fatherHead = LyingBest(group)->head;
  change.nextUse = UseBest(group)->head;
  if (fatherGroup) change.nextLying = LyingBest(fatherGroup)->head;
  int& last = Grown(lastChange_, IdOf(component), -1);
  change.previousOfComponent = last;
  changes_.push_back(change);
  last = index;
  Best* uses = UseBest(group);
  uses->head = index;
  uses->Add({change.lines, index, component});
  if (fatherGroup) {
    Best* lying = LyingBest(fatherGroup);
    lying->head = index;
    lying->Add({change.lines, index, component});
  }
}

// One step back from a change: a cause with one line fewer. The component's own path
// wins ties: where the change's component stands on the path, its father on the path
// first, then the father's reference, then the level's other object (an instance's
// reference, a reference's instance), then the level below (a father reached from its
// child); anywhere else, and when none of these is a cause of that length, the earliest
// such cause.
Cause CauseRecord::Step(int at, const PathIndex* path) const {
  const StatusChange& change = changes_[static_cast<std::size_t>(at)];
  const CauseSegment& segment = segments_[static_cast<std::size_t>(change.segment)];
  Cause fallback;
  fallback.change = change.cause;
  fallback.component = change.cause >= 0 ? changes_[static_cast<std::size_t>(change.cause)].component : segment.origin;
  fallback.relation = change.relation;
  fallback.through = change.through;
  if (!path || change.through || change.component == segment.origin) return fallback;
  const int level = path->Level(change.component);
  if (level < 0) return fallback;
  const int wanted = change.lines - 1;
  std::vector<const Object*> preferred;
  auto prefer = [&](int k, bool holder) {
    if (k < 0 || k >= static_cast<int>(path->holders.size())) return;
    const Object* object = holder ? path->holders[static_cast<std::size_t>(k)] : path->references[static_cast<std::size_t>(k)];
    if (object && object != change.component &&
        std::find(preferred.begin(), preferred.end(), object) == preferred.end())
      preferred.push_back(object);
  };
  prefer(level - 1, true);
  prefer(level - 1, false);
  prefer(level, true);
  prefer(level, false);
  prefer(level + 1, true);
  prefer(level + 1, false);
  for (const Object* candidate : preferred) {
    const std::optional<CauseRelation> relation = RelationBetween(change.component, candidate);
    if (!relation) continue;
    for (int i = LastChangeOf(candidate); i >= segment.firstChange; i = changes_[static_cast<std::size_t>(i)].previousOfComponent) {
      const StatusChange& earlier = changes_[static_cast<std::size_t>(i)];
      if (i >= at) continue;
      if (earlier.segment != change.segment) break;
      if (earlier.lines == wanted) return {i, candidate, *relation, false};
    }
    if (candidate == segment.origin && wanted == 1) return {kOriginCause, candidate, *relation, false};
  }
  return fallback;
}

Cause CauseRecord::CauseOf(int change, int element) const {
  const Object* component = changes_[static_cast<std::size_t>(change)].component;
  if (element < 0) element = session_.ElementOf(component);
  if (element < 0) return Step(change, nullptr);
  const PathIndex path(session_, element);
  return Step(change, &path);
}

std::vector<Cause> CauseRecord::CausesOf(int at, std::size_t limit, bool* more) const {
  const StatusChange& change = changes_[static_cast<std::size_t>(at)];
  const CauseSegment& segment = segments_[static_cast<std::size_t>(change.segment)];
  const CauseRelation originRelation = segment.row ? CauseRelation::Row : CauseRelation::Command;
  if (more) *more = false;
  std::vector<Cause> causes;
  if (limit == 0) {
    if (more) *more = true;
    return causes;
  }
  if (change.component == segment.origin || change.through) {
    causes.push_back({kOriginCause, segment.origin, originRelation, change.through});
    return causes;
  }
  std::unordered_set<const Object*> seen;
  bool full = false;
  auto add = [&](int i, const Object* component, CauseRelation relation) {
    if (component == change.component || seen.count(component)) return;
    if (causes.size() == limit) {
      full = true;
      return;
    }
    seen.insert(component);
    causes.push_back({i, component, relation, false});
  };
  auto of = [&](int i) { return changes_[static_cast<std::size_t>(i)].component; };
  for (int i = change.nextUse; i >= 0 && !full; i = changes_[static_cast<std::size_t>(i)].nextUse)
    add(i, of(i), CauseRelation::Use);
  const CauseRelation childRelation = Follows(change.component) ? CauseRelation::Representation : CauseRelation::Child;
  for (int i = change.childHead; i >= 0 && !full; i = changes_[static_cast<std::size_t>(i)].nextUse)
    add(i, of(i), childRelation);
  for (int i = change.fatherHead; i >= 0 && !full; i = changes_[static_cast<std::size_t>(i)].nextLying)
    add(i, of(i), Follows(of(i)) ? CauseRelation::Representation : CauseRelation::Father);
  if (!full)
    if (const std::optional<CauseRelation> relation = RelationBetween(change.component, segment.origin))
      add(kOriginCause, segment.origin, *relation);
  if (more) *more = full;
  return causes;
}

std::vector<CauseRecord::Link> CauseRecord::Chain(int change, int element) const {
  const Object* component = changes_[static_cast<std::size_t>(change)].component;
  if (element < 0) element = session_.ElementOf(component);
  std::optional<PathIndex> path;
  if (element >= 0) path.emplace(session_, element);
  std::vector<Link> links;
  for (int at = change;;) {
    const Cause cause = Step(at, path ? &*path : nullptr);
    const Object* here = changes_[static_cast<std::size_t>(at)].component;
    links.push_back({at, cause, path ? path->ElementOf(here) : -1});
    if (cause.change < 0) break;
    at = cause.change;
  }
  std::reverse(links.begin(), links.end());
  return links;
}

void RecordCauses(CopySession& session) {
  if (standin::HasDesk(session.World()) && !session.causes_) session.causes_ = std::make_unique<CauseRecord>(session);
}

CauseRecord* Causes(CopySession& session) { return session.causes_.get(); }
const CauseRecord* Causes(const CopySession& session) { return session.causes_.get(); }

namespace {

// A cause's component in a short form: its alias ("occurrence Top" for an occurrence,
// which shares its alias with its instance).
std::string ShortName(const CopySession& session, const Object* object) {
  const std::string alias = Printable(ElementNames(session).AliasOf(object));
  return object && object->Kind() == ObjectKind::Occurrence ? "occurrence " + alias : alias;
}

// The wording depends on which side is the use: a reference written because of instance "Arm" is
// "reference of Arm", the opposite case is "instance of Arm", and two of the same side are
// "another use of Arm".
std::string UseText(const CopySession& session, const Object* component, const Object* from) {
  const std::string name = ShortName(session, from);
  if (!IsUse(component) && IsUse(from)) return "reference of " + name;
  if (IsUse(component) && !IsUse(from)) return "instance of " + name;
  return "another use of " + name;
}

}  // namespace

std::string PlaceOf(const CopySession& session, const Object* object, int element) {
  if (element < 0) element = session.ElementOf(object);
  if (element >= 0) {
    const std::string path = ElementNames(session).PathOf(element);
    const std::string id = ElementNames(session).IdOf(object);
    if (id.empty() || NameResolver(session).Resolve(path).object == object) return Printable(path);
    return Printable(path) + " (id " + Printable(id) + ")";
  }
  const ObjectKind kind = object->Kind();
  const bool reference = kind == ObjectKind::Reference || kind == ObjectKind::RepReference;
  const char* what = reference ? " (reference)" : kind == ObjectKind::Occurrence ? " (occurrence)" : "";
  return Printable(ElementNames(session).Label(object)) + what;
}

int ElementNamed(const CopySession& session, const Object* object, const std::string& name) {
  const int first = session.ElementOf(object);
  if (first < 0 || session.PlacesOf(object) == 1) return first;
  const int byId = session.Model().IndexOf(name);
  if (byId >= 0 && session.GetScene().objects[static_cast<std::size_t>(byId)] == object) return first;
  std::vector<std::string> segments;
  if (!SplitPath(name, segments)) return first;
  const std::vector<Element>& elements = session.Elements();
  for (std::size_t i = static_cast<std::size_t>(first); i < elements.size(); ++i) {
    if (elements[i].folder || elements[i].Holder() != object) continue;
    std::size_t k = segments.size();
    int at = static_cast<int>(i);
    for (; at >= 0 && k > 0; at = elements[static_cast<std::size_t>(at)].parent)
      if (ElementNames(session).AliasOf(elements[static_cast<std::size_t>(at)].Holder()) != segments[--k]) break;
    if (at < 0 && k == 0) return static_cast<int>(i);
  }
  return first;
}

bool IsCommandTarget(const Object* component, const Cause& cause) {
  return cause.relation == CauseRelation::Command && !cause.through && (!cause.component || cause.component == component);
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

std::string CauseText(const CopySession& session, const Object* component, const Cause& cause) {
  if (IsCommandTarget(component, cause)) return "the command";
  const std::string name = cause.component ? ShortName(session, cause.component) : std::string();
  switch (cause.relation) {
    case CauseRelation::Command:
      return cause.component ? "the command on " + name + ", through writes that changed nothing"
                             : "the command, through writes that changed nothing";
    case CauseRelation::Row:
      if (cause.component == component) return "a row of the pass";
      return "the pass's row " + name + (cause.through ? ", through writes that changed nothing" : "");
    case CauseRelation::Use: return UseText(session, component, cause.component);
    case CauseRelation::Father: return "father of " + name;
    case CauseRelation::Child: return "child of " + name;
    case CauseRelation::Representation:
      return component->Kind() == ObjectKind::RepInstance ? "follows its father " + name : "followed by " + name;
  }
  return "";
}

WhyChain ExplainStatus(const CopySession& session, const Object* component, int element) {
  WhyChain chain;
  const CauseRecord* record = Causes(session);
  if (!component || !record) return chain;
  const int last = record->LastChangeOf(component);
  if (last < 0) return chain;
  const CauseSegment& segment = record->Segments()[static_cast<std::size_t>(record->Changes()[static_cast<std::size_t>(last)].segment)];
  chain.command = record->Commands()[static_cast<std::size_t>(segment.command)].text;
  for (const CauseRecord::Link& link : record->Chain(last, element)) {
    const StatusChange& change = record->Changes()[static_cast<std::size_t>(link.change)];
    chain.links.push_back({change.component, change.value, link.cause, link.element});
  }
  // A link off the path asked is shown at the place next to the link before it, where
  // there is one: a child below its father's place, a father above its child's.
  const std::vector<Element>& elements = session.Elements();
  for (std::size_t k = 1; k < chain.links.size(); ++k) {
    WhyLink& link = chain.links[k];
    const int before = chain.links[k - 1].element;
    if (link.element >= 0 || before < 0) continue;
    const CauseRelation relation = link.cause.relation;
    const bool child = relation == CauseRelation::Child ||
                       (relation == CauseRelation::Representation && link.component->Kind() == ObjectKind::RepInstance);
    if (child) {
      const int depth = elements[static_cast<std::size_t>(before)].depth;
      for (std::size_t i = static_cast<std::size_t>(before) + 1; i < elements.size() && elements[i].depth > depth; ++i)
        if (elements[i].parent == before && elements[i].Holder() == link.component) {
          link.element = static_cast<int>(i);
          break;
        }
    } else if (relation == CauseRelation::Father || relation == CauseRelation::Representation) {
      const int parent = elements[static_cast<std::size_t>(before)].parent;
      if (parent >= 0 && elements[static_cast<std::size_t>(parent)].Holder() == link.component) link.element = parent;
    }
  }
  chain.origin = segment.origin;
  chain.row = segment.row;
  chain.originLine = segment.origin && chain.links.front().component != segment.origin;
  // The origin's place on the path asked, when it stands on it.
  if (element < 0) element = session.ElementOf(component);
  for (int at = element; chain.originLine && at >= 0; at = session.Elements()[static_cast<std::size_t>(at)].parent)
    if (session.Elements()[static_cast<std::size_t>(at)].Holder() == segment.origin) chain.originElement = at;
  return chain;
}

std::vector<std::string> WhyLines(const CopySession& session, const Object* component, int element) {
  return WhyLines(session, component, element, ExplainStatus(session, component, element));
}

std::vector<std::string> WhyLines(const CopySession& session, const Object* component, int element,
                                  const WhyChain& chain) {
  std::vector<std::string> lines;
  std::string head = PlaceOf(session, component, element) + " is " + StatusWord(session.StatusOf(component));
  const int places = session.PlacesOf(component);
  if (places > 1) head += " at its " + Thousands(places) + " places";
  if (!chain.command) {
    lines.push_back(head + (session.StatusOf(component) == -1 ? ": no command set it"
                                                               : ": the structure file stored it, no command set it"));
    return lines;
  }
  lines.push_back(head + ", from " + Printable(*chain.command) + ":");
  std::vector<std::string> placesText, values, causes;
  if (chain.originLine) {
    placesText.push_back("  " + PlaceOf(session, chain.origin, chain.originElement));
    values.push_back("");
    causes.push_back(chain.row ? "a row of the pass" : "the command's target");
  }
  for (const WhyLink& link : chain.links) {
    placesText.push_back("  " + PlaceOf(session, link.component, link.element));
    values.push_back(StatusWord(link.value));
    causes.push_back(CauseText(session, link.component, link.cause));
  }
  std::size_t column = 0, valueColumn = 0;
  for (std::size_t i = 0; i < placesText.size(); ++i) {
    column = std::max(column, Width(placesText[i]) + 2);
    valueColumn = std::max(valueColumn, Width(values[i]) + 2);
  }
  column = std::min<std::size_t>(column, 60);
  auto pad = [](const std::string& text, std::size_t to) {
    return text + std::string(Width(text) + 2 <= to ? to - Width(text) : 2, ' ');
  };
  for (std::size_t i = 0; i < placesText.size(); ++i)
    lines.push_back(pad(placesText[i], column) + pad(values[i], valueColumn) + "(" + causes[i] + ")");
  return lines;
}

}  // namespace plan

namespace plan {

namespace {

// How a change left the target's sub-structure, for the reach note: the relation of the
// first step of its chain onto a component outside, and, for another use, the reference.
struct Exit {
  CauseRelation relation;
  bool through;
  const Object* reference;
  bool operator<(const Exit& other) const {
    if (relation != other.relation) return relation < other.relation;
    if (through != other.through) return through < other.through;
    return reference < other.reference;
  }
};

std::string Counted(std::size_t count, const char* one, const char* many) {
  return Thousands(static_cast<long>(count)) + " " + (count == 1 ? one : many);
}

}  // namespace

ReachNote NoteReach(const CopySession& session, const CauseRecord& record, const Object* target,
                    const std::string& named, short status, const std::vector<const Object*>& changed) {
  ReachNote note;
  if (!target) return note;
  std::unordered_set<const Object*> within = AtOrBelow(session, target);
  const std::vector<Element>& elements = session.Elements();
  // A duplicate always takes the fathers of the target's places up to the roots: the way
  // up is no reach. For any other status a father that follows is one.
  if (status == sorvel::kStatusDuplicate)
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].Holder() != target && elements[i].reference != target) continue;
      for (int at = elements[i].parent; at >= 0; at = elements[static_cast<std::size_t>(at)].parent) {
        within.insert(elements[static_cast<std::size_t>(at)].Holder());
        within.insert(elements[static_cast<std::size_t>(at)].reference);
      }
    }
  for (const Object* holder : changed)
    if (!within.count(holder)) note.outside.push_back(holder);
  if (note.outside.empty()) return note;

  // The ways out in the order their first component comes in the plan.
  std::vector<std::pair<Exit, std::vector<const Object*>>> exits;
  auto wayOut = [&exits](const Exit& exit) -> std::vector<const Object*>& {
    for (auto& [known, holders] : exits)
      if (!(known < exit) && !(exit < known)) return holders;
    exits.emplace_back(exit, std::vector<const Object*>{});
    return exits.back().second;
  };
  for (const Object* holder : note.outside) {
    const int change = record.LastChangeOf(holder);
    if (change < 0) continue;
    for (const CauseRecord::Link& link : record.Chain(change)) {
      const Object* component = record.Changes()[static_cast<std::size_t>(link.change)].component;
      if (within.count(component)) continue;
      const Exit exit{link.cause.relation, link.cause.through,
                      link.cause.relation == CauseRelation::Use ? GroupOf(component) : nullptr};
      wayOut(exit).push_back(holder);
      break;
    }
  }
  // Each way out: how many it reached, what they are (uses of a part, fathers, or
  // components), the way ("through other uses of Nut"), and why.
  struct Part {
    std::string what, way, reason;
  };
  std::vector<Part> parts;
  for (const auto& [exit, holders] : exits) {
    Part part;
    part.what = Counted(holders.size(), "component", "components");
    switch (exit.relation) {
      case CauseRelation::Use: {
        const std::string name = Printable(ElementNames(session).AliasOf(exit.reference));
        // (a structured binding is not captured: C++17 does not allow it, clang refuses it)
        const Object* used = exit.reference;
        if (std::all_of(holders.begin(), holders.end(), [used](const Object* h) { return GroupOf(h) == used; }))
          part.what = Counted(holders.size(), "use", "uses") + " of " + name;
        else
          part.way = " through other uses of " + name;
        part.reason = "another use of the same part";
        break;
      }
      case CauseRelation::Father:
        part.what = Counted(holders.size(), "father", "fathers");
        part.reason = "the fathers of changed components";
        break;
      case CauseRelation::Child: part.reason = "children of changed components"; break;
      case CauseRelation::Representation: part.reason = "representations that go with their fathers"; break;
      case CauseRelation::Command:
      case CauseRelation::Row: part.reason = "reached through writes that changed nothing"; break;
    }
    parts.push_back(part);
  }
  const std::string outside = " outside " + Printable(named);
  note.text = "note: " + StatusWord(status) + " reached ";
  if (parts.size() == 1) {
    note.text += parts[0].what + outside + parts[0].way + " (" + parts[0].reason + ")";
  } else {
    note.text += Counted(note.outside.size(), "component", "components") + outside + ": ";
    for (std::size_t k = 0; k < parts.size(); ++k)
      note.text += (k ? ", " : "") + parts[k].what + parts[k].way + " (" + parts[k].reason + ")";
  }
  return note;
}

}  // namespace plan
