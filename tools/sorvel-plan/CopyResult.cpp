#include "CopyResult.h"

#include <algorithm>

#include "Names.h"
#include "SorvelStatus.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::Object;

const char* ActionWord(CopyAction action) {
  switch (action) {
    case CopyAction::Duplicate: return "duplicate";
    case CopyAction::Reuse: return "reuse";
    case CopyAction::Exclude: return "exclude";
    case CopyAction::Replace: return "replace";
    case CopyAction::Undecided: return "undecided";
  }
  return "reuse";
}

namespace {

CopyAction ActionOf(short status) {
  switch (status) {
    case sorvel::kStatusDuplicate: return CopyAction::Duplicate;
    case sorvel::kStatusReuse:
    case sorvel::kStatusReusedInPlace: return CopyAction::Reuse;
    case sorvel::kStatusExclude: return CopyAction::Exclude;
    default: return CopyAction::Undecided;
  }
}

// How strongly an original's row is named by its uses: the first of these that one of
// its uses has.
int Rank(CopyAction action) {
  switch (action) {
    case CopyAction::Reuse: return 0;
    case CopyAction::Undecided: return 1;
    case CopyAction::Replace: return 2;
    default: return 3;
  }
}

}  // namespace

// The reference a use points at in the loaded structure: an instance's reference, or
// the root reference itself.
const Object* ReferenceOfUse(const CopySession& session, const Object* use) {
  const Scene& scene = session.GetScene();
  const auto area = std::find(scene.areaInstances.begin(), scene.areaInstances.end(), use);
  if (area != scene.areaInstances.end())
    return scene.objects[static_cast<std::size_t>(
        session.Model().window.references[static_cast<std::size_t>(area - scene.areaInstances.begin())])];
  auto it = scene.indexOf.find(use);
  if (it == scene.indexOf.end()) return use;
  const ComponentEntry& c = session.Model().At(it->second);
  return c.isInstance ? scene.objects[static_cast<std::size_t>(c.of)] : use;
}

CopyResult::CopyResult(const CopySession& session, const CopyEdits& edits) : session_(session), edits_(edits) {
  for (const Element& element : session.Elements())
    ++originalPlaces_[element.reference];
  std::vector<const Object*> path;
  std::unordered_set<const Object*> undecided;
  for (const Element& element : session.Elements()) {
    if (element.folder || element.instance || element.parent >= 0) continue;
    Walk(element.reference, element.reference, -1, 0, path);
  }
  if (truncated_)
    problems_.push_back({"too large", nullptr,
                         "the copy has more than " + Thousands(static_cast<long>(kMaxCopyPlaces)) +
                             " places: its tree is cut there; drop the replacement that makes it grow"});
  for (const CopyNode& node : nodes_)
    if (node.action == CopyAction::Undecided && undecided.insert(node.holder).second)
      problems_.push_back({"undecided", node.holder,
                           Quoted(ElementNames(session_).Label(node.holder)) + " is " + StatusWord(node.status) +
                               " inside the copy: the copy keeps the original; set it to duplicate, reuse or "
                               "exclude"});
  std::unordered_set<const Object*> seen;
  for (const CopyNode& node : nodes_)
    if (node.action == CopyAction::Reuse) CheckHeldByReuse(node.holder, node.original, seen);
  for (const auto& replacement : edits_.replacements) {
    const Object* use = replacement.first;
    const bool placed = std::any_of(nodes_.begin(), nodes_.end(), [&](const CopyNode& n) { return n.holder == use; });
    if (!placed)
      problems_.push_back({"replacement unused", use,
                           "the replacement of " + Quoted(ElementNames(session_).Label(use)) +
                               " changes nothing: that use is not in the copy's own data (it is excluded, or lies "
                               "in a reused or excluded component); duplicate its father, or drop the replacement"});
  }
  Name();
}

int CopyResult::RowFor(const Object* reference, CopyAction action) {
  const bool isNew = action == CopyAction::Duplicate;
  const auto key = std::make_pair(reference, isNew ? CopyAction::Duplicate : CopyAction::Reuse);
  auto it = rowOf_.find(key);
  if (it != rowOf_.end()) {
    BomRow& row = rows_[static_cast<std::size_t>(it->second)];
    if (!isNew && Rank(action) < Rank(row.action)) row.action = action;
    return it->second;
  }
  BomRow row;
  row.original = reference;
  row.action = action;
  auto places = originalPlaces_.find(reference);
  row.originalQuantity = places == originalPlaces_.end() ? 0 : places->second;
  rows_.push_back(row);
  rowOf_.emplace(key, static_cast<int>(rows_.size()) - 1);
  return static_cast<int>(rows_.size()) - 1;
}

int CopyResult::NewRowOf(const Object* reference) const {
  auto it = rowOf_.find({reference, CopyAction::Duplicate});
  return it == rowOf_.end() ? -1 : it->second;
}

void CopyResult::Walk(const Object* holder, const Object* reference, int parent, int depth,
                      std::vector<const Object*>& path) {
  if (nodes_.size() >= kMaxCopyPlaces) {
    truncated_ = true;
    return;
  }
  CopyNode node;
  node.holder = holder;
  node.original = reference;
  node.status = session_.StatusOf(holder);
  node.action = ActionOf(node.status);
  node.parent = parent;
  node.depth = depth;
  const Object* expand = nullptr;  // the reference whose uses the node's children are
  auto replaced = edits_.replacements.find(holder);
  if (replaced != edits_.replacements.end() && parent >= 0) {
    node.action = CopyAction::Replace;
    const Object* replacing = replaced->second;
    // The replacing reference as the copy has it: new where the copy duplicates it.
    // Whether it does is known from the plan's statuses: one of its uses at duplicate.
    bool duplicated = session_.StatusOf(replacing) == sorvel::kStatusDuplicate;
    for (const Object* use : session_.InstancesOf(replacing))
      duplicated = duplicated || session_.StatusOf(use) == sorvel::kStatusDuplicate;
    node.row = RowFor(replacing, duplicated ? CopyAction::Duplicate : CopyAction::Replace);
    if (duplicated) {
      if (std::find(path.begin(), path.end(), replacing) != path.end()) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), replacing); it != path.end(); ++it)
          cycle += Quoted(ElementNames(session_).AliasOf(*it)) + " -> ";
        problems_.push_back({"cycle", holder,
                             "the replacement of " + Quoted(ElementNames(session_).Label(holder)) + " by " +
                                 Quoted(ElementNames(session_).AliasOf(replacing)) +
                                 " makes a cycle in the copy: " + cycle +
                                 Quoted(ElementNames(session_).AliasOf(replacing)) +
                                 "; replace it by a reference that does not hold its father"});
      } else {
        expand = replacing;
      }
    }
  } else if (node.action != CopyAction::Exclude) {
    node.row = RowFor(reference, node.action);
    if (node.action == CopyAction::Duplicate) expand = reference;
  }
  if (node.row >= 0) ++rows_[static_cast<std::size_t>(node.row)].copyQuantity;
  if (node.action == CopyAction::Exclude) RowFor(reference, CopyAction::Exclude);
  nodes_.push_back(node);
  if (!expand) return;
  const int index = static_cast<int>(nodes_.size()) - 1;
  path.push_back(expand);
  for (const Object* child : session_.ChildrenOf(expand))
    Walk(child, ReferenceOfUse(session_, child), index, depth + 1, path);
  path.pop_back();
}

void CopyResult::CheckHeldByReuse(const Object* reused, const Object* reference,
                                  std::unordered_set<const Object*>& seen) {
  if (!seen.insert(reference).second) return;
  const ElementNames names(session_);
  // Every use below the reused reference, at any depth, each reference looked into once.
  std::vector<const Object*> stack{reference};
  std::unordered_set<const Object*> looked{reference};
  while (!stack.empty()) {
    const Object* at = stack.back();
    stack.pop_back();
    for (const Object* child : session_.ChildrenOf(at)) {
      const short status = session_.StatusOf(child);
      if (status == sorvel::kStatusExclude || status == sorvel::kStatusDuplicate) {
        const bool excluded = status == sorvel::kStatusExclude;
        problems_.push_back(
            {"held by a reuse", child,
             Quoted(names.Label(reused)) + " is " + StatusWord(session_.StatusOf(reused)) + " and holds " +
                 Quoted(names.Label(child)) + " (id " + names.IdOf(child) + "), " + StatusWord(status) +
                 ": the copy keeps the original " + Quoted(names.AliasOf(reference)) + " as it is, " +
                 (excluded ? "with it" : "and makes no new one") + "; duplicate " + Quoted(names.Label(reused)) +
                 (excluded ? " to leave it out there" : " to copy it") + ", or set " + names.IdOf(child) +
                 " to reuse"});
        continue;
      }
      const Object* below = ReferenceOfUse(session_, child);
      if (looked.insert(below).second) stack.push_back(below);
    }
  }
}

void CopyResult::Name() {
  const StructureModel& model = session_.Model();
  const ElementNames names(session_);
  std::unordered_set<std::string> ids, taken;
  for (const ComponentEntry& c : model.components) {
    ids.insert(c.id);
    if (!c.isInstance && c.alias) taken.insert(*c.alias);
  }
  // Explicit names first, so that generated ones keep clear of them.
  std::map<std::string, const Object*> renamed;
  for (BomRow& row : rows_) {
    if (row.action != CopyAction::Duplicate) continue;
    auto it = edits_.renames.find(row.original);
    if (it == edits_.renames.end()) continue;
    row.newName = it->second;
    row.renamed = true;
    const std::string label = Quoted(names.AliasOf(row.original));
    if (taken.count(row.newName))
      problems_.push_back({"name clash", row.original,
                           "the new name " + Quoted(row.newName) + " of " + label +
                               " is a name of the structure already; rename it to a name not in use"});
    else if (renamed.count(row.newName))
      problems_.push_back({"name clash", row.original,
                           "the new name " + Quoted(row.newName) + " of " + label + " is also the new name of " +
                               Quoted(names.AliasOf(renamed[row.newName])) + "; rename one of them"});
    renamed.emplace(row.newName, row.original);
  }
  for (const auto& entry : renamed) taken.insert(entry.first);
  // A generated id or name already taken gets the first free "~2", "~3", ...
  auto unique = [](std::unordered_set<std::string>& used, const std::string& text) {
    std::string out = text;
    for (long k = 2; used.count(out); ++k) out = text + "~" + std::to_string(k);
    used.insert(out);
    return out;
  };
  long n = 0;
  for (BomRow& row : rows_) {
    if (row.action != CopyAction::Duplicate) {
      row.newId = names.IdOf(row.original);
      row.newName = names.AliasTextOf(row.original).value_or("");
      continue;
    }
    ++n;
    const std::string id = names.IdOf(row.original);
    const std::string label = Quoted(names.AliasOf(row.original));
    const std::string newId = ApplyScheme(edits_.naming, id, id, n);
    if (newId.empty())
      problems_.push_back({"empty name", row.original,
                           "the naming scheme gives " + label + " an empty id; change the scheme (naming)"});
    row.newId = newId.empty() ? newId : unique(ids, newId);
    if (row.renamed) continue;
    const std::string newName = ApplyScheme(edits_.naming, names.AliasTextOf(row.original).value_or(id), id, n);
    if (newName.empty())
      problems_.push_back({"empty name", row.original,
                           "the naming scheme gives " + label +
                               " an empty name; change the scheme (naming) or rename it"});
    row.newName = newName.empty() ? newName : unique(taken, newName);
  }
}

int CopyResult::Creates() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const BomRow& r) {
    return r.action == CopyAction::Duplicate && r.copyQuantity > 0;
  }));
}

int CopyResult::Reuses() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const BomRow& r) {
    return r.action != CopyAction::Duplicate && r.copyQuantity > 0;
  }));
}

int CopyResult::ReuseUses() const {
  int uses = 0;
  for (const BomRow& r : rows_)
    if (r.action != CopyAction::Duplicate) uses += r.copyQuantity;
  return uses;
}

int CopyResult::LeavesOut() const {
  return static_cast<int>(
      std::count_if(nodes_.begin(), nodes_.end(), [](const CopyNode& n) { return n.action == CopyAction::Exclude; }));
}

int CopyResult::Undecided() const {
  return static_cast<int>(
      std::count_if(nodes_.begin(), nodes_.end(), [](const CopyNode& n) { return n.action == CopyAction::Undecided; }));
}

int CopyResult::Replaced() const {
  return static_cast<int>(
      std::count_if(nodes_.begin(), nodes_.end(), [](const CopyNode& n) { return n.action == CopyAction::Replace; }));
}

}  // namespace plan
