/*
 * Turns a copy result into a structure model that stands on its own. CopyModel adds all references
 * first: new ones from the duplicated rows, originals from the other rows, then whatever those
 * originals hold, directly or deeper down. Instances are gathered in a separate list and added
 * last, once the maps from bill rows and model indexes to copy indexes are complete. The window's
 * roots come from the nodes without a parent.
 */
#include "WriteCopy.h"

#include <map>
#include <set>

namespace plan {

using standin::Object;

bool BlocksWriting(const CopyProblem& problem) {
  return problem.kind == "name clash" || problem.kind == "empty name" || problem.kind == "cycle" ||
         problem.kind == "too large";
}

bool CopyModel(const CopySession& session, const CopyResult& result, StructureModel& copy, std::string& error) {
  const StructureModel& model = session.Model();
  const Scene& scene = session.GetScene();
  auto indexOf = [&](const Object* object) {
    auto it = scene.indexOf.find(object);
    return it == scene.indexOf.end() ? -1 : it->second;
  };
  copy = StructureModel();
  copy.fileName = "copy";
  std::set<std::string> ids;
  auto add = [&](ComponentEntry entry) {
    entry.duplicationStatus.reset();
    entry.entity = 0;
    // Positions count separately for references and instances, which holds only while no reference
    // is added after an instance. With 3 references, the first instance lands at index 3 and gets
    // position 0.
    entry.position = entry.isInstance ? static_cast<int>(copy.components.size()) - copy.referenceCount
                                      : copy.referenceCount++;
    ids.insert(entry.id);
    copy.components.push_back(std::move(entry));
    return static_cast<int>(copy.components.size()) - 1;
  };

  // References: the new ones and the originals the copy points at, then what the
  // originals hold, each original once.
  std::map<int, int> rowIndex;        // bill row -> copy index
  std::map<int, int> originalIndex;   // model index -> copy index
  std::vector<int> originals;         // model indexes, in the order added
  auto addOriginal = [&](int index) {
    // An original reached by several rows or holders is added once; this also ends the walk below
    // if references hold each other.
    if (originalIndex.count(index)) return originalIndex[index];
    const int at = add(model.At(index));
    originalIndex[index] = at;
    originals.push_back(index);
    return at;
  };
  for (std::size_t r = 0; r < result.Rows().size(); ++r) {
    const BomRow& row = result.Rows()[r];
    const int index = indexOf(row.original);
    // A row skipped here gets no rowIndex entry, and the later steps use that absence to leave out
    // its uses and roots.
    if (row.copyQuantity == 0 || index < 0) continue;
    if (row.action != CopyAction::Duplicate) {
      rowIndex[static_cast<int>(r)] = addOriginal(index);
      continue;
    }
    ComponentEntry entry = model.At(index);
    entry.id = row.newId;
    entry.alias = row.newName;
    rowIndex[static_cast<int>(r)] = add(std::move(entry));
  }
  // The list grows while it is walked, so the loop goes by index and reaches originals at any
  // depth.
  for (std::size_t k = 0; k < originals.size(); ++k) {
    const Links& links = scene.links[static_cast<std::size_t>(originals[k])];
    for (const std::vector<int>* held : {&links.products, &links.representations})
      for (int instance : *held) addOriginal(model.At(instance).of);
  }
  // Instances: what the originals hold, then the uses of each new reference.
  std::vector<ComponentEntry> instances;
  for (int reference : originals) {
    const Links& links = scene.links[static_cast<std::size_t>(reference)];
    for (const std::vector<int>* held : {&links.products, &links.representations})
      for (int instance : *held) {
        ComponentEntry entry = model.At(instance);
        entry.of = originalIndex[entry.of];
        entry.in = originalIndex[reference];
        instances.push_back(std::move(entry));
      }
  }
  // The originals' instances claim their ids before the new uses pick theirs, so a clash renames
  // the use and not the original's instance.
  for (const ComponentEntry& entry : instances) ids.insert(entry.id);
  const std::vector<CopyNode>& nodes = result.Nodes();
  std::set<int> written;  // new rows whose uses are written
  std::vector<std::vector<int>> children(nodes.size());
  for (std::size_t n = 0; n < nodes.size(); ++n)
    if (nodes[n].parent >= 0) children[static_cast<std::size_t>(nodes[n].parent)].push_back(static_cast<int>(n));
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const CopyNode& node = nodes[n];
    // Childless nodes are passed over before the row is marked as written, so a later node of the
    // same row that has children can still supply the uses.
    if (node.row < 0 || children[n].empty() || !rowIndex.count(node.row)) continue;
    if (result.Rows()[static_cast<std::size_t>(node.row)].action != CopyAction::Duplicate) continue;
    // A new reference with 4 children that appears in two places gets 4 instances, not 8.
    if (!written.insert(node.row).second) continue;
    for (int child : children[n]) {
      const CopyNode& use = nodes[static_cast<std::size_t>(child)];
      const int index = indexOf(use.holder);
      if (use.row < 0 || index < 0 || !rowIndex.count(use.row)) continue;
      ComponentEntry entry = model.At(index);
      std::string id = entry.id;
      // If "i1" and "i1~2" are taken, the use becomes "i1~3".
      for (long k = 2; ids.count(id); ++k) id = entry.id + "~" + std::to_string(k);
      ids.insert(id);
      entry.id = id;
      entry.of = rowIndex[use.row];
      entry.in = rowIndex[node.row];
      instances.push_back(std::move(entry));
    }
  }
  for (ComponentEntry& entry : instances) add(std::move(entry));

  for (const CopyNode& node : nodes)
    if (node.parent < 0 && node.row >= 0 && rowIndex.count(node.row))
      copy.window.references.push_back(rowIndex[node.row]);
  // On this return the copy is already partly filled, so its contents mean nothing to the caller.
  if (copy.window.references.empty()) {
    error = "the copy is empty: every copy root is left out";
    return false;
  }
  copy.window.kind = copy.window.references.size() == 1 ? WindowKind::Root : WindowKind::Roots;
  copy.window.expanded = model.window.expanded;
  for (std::size_t i = 0; i < copy.components.size(); ++i) copy.ids.Assign(copy.components, static_cast<int>(i));
  return true;
}

}  // namespace plan
