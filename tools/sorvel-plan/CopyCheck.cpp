#include "CopyCheck.h"

#include <set>
#include <unordered_map>

#include "Names.h"
#include "SorvelStatus.h"
#include "StandinDesk.h"
#include "Text.h"

namespace plan {

using standin::Object;

namespace {

// The components at or below `target`: itself, its reference and every use below.
std::set<const Object*> SubStructure(const CopySession& session, const Object* target) {
  std::set<const Object*> inside{target};
  std::vector<const Object*> stack{target};
  std::set<const Object*> looked;
  while (!stack.empty()) {
    const Object* at = stack.back();
    stack.pop_back();
    if (!looked.insert(at).second) continue;
    for (const Object* child : session.ChildrenOf(at)) {
      inside.insert(child);
      stack.push_back(child);
    }
  }
  // The target's reference, written with it.
  for (const Element& element : session.Elements())
    if (element.instance == target) inside.insert(element.reference);
  return inside;
}

}  // namespace

std::vector<CopyProblem> CheckCopy(const CopySession& session, const CopyResult& result) {
  std::vector<CopyProblem> problems = result.Problems();
  standin::World& world = const_cast<CopySession&>(session).World();
  if (!standin::HasDesk(world) || !standin::RecordsWriteCauses(world)) return problems;
  const std::vector<standin::WriteCause>& writes = standin::WriteCauses(world);
  const std::vector<standin::CauseCommand>& commands = standin::CauseCommands(world);
  // The command of each component's last write.
  std::unordered_map<const Object*, int> last;
  for (const standin::WriteCause& write : writes) last[write.component] = write.command;
  const ElementNames names(session);
  // The plan's lines, each component once: the uses an exclusion can reach.
  std::vector<const Object*> holders;
  std::set<const Object*> listed;
  for (const Element& element : session.Elements())
    if (!element.folder && listed.insert(element.Holder()).second) holders.push_back(element.Holder());
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const standin::CauseCommand& command = commands[k];
    if (!command.target || session.StatusOf(command.target) != sorvel::kStatusExclude) continue;
    std::set<const Object*> inside;
    bool built = false;
    std::vector<const Object*> outside;
    for (const Object* holder : holders) {
      auto it = last.find(holder);
      if (it == last.end() || it->second != static_cast<int>(k)) continue;
      if (session.StatusOf(holder) != sorvel::kStatusExclude) continue;
      if (!built) inside = SubStructure(session, command.target), built = true;
      if (!inside.count(holder)) outside.push_back(holder);
    }
    if (outside.empty()) continue;
    std::string list;
    for (std::size_t i = 0; i < outside.size() && i < 10; ++i)
      list += (i ? ", " : "") + Quoted(names.Label(outside[i])) + " (id " + names.IdOf(outside[i]) + ")";
    if (outside.size() > 10) list += ", and " + std::to_string(outside.size() - 10) + " more";
    problems.push_back({"reach", command.target,
                        Quoted(command.text) + " also left out " + std::to_string(outside.size()) +
                            (outside.size() == 1 ? " use" : " uses") + " outside " +
                            Quoted(names.Label(command.target)) + ": " + list +
                            " (an exclusion reaches every use of its reference); if they are to stay, set them "
                            "to reuse or duplicate after it, or replace the use to leave out by another reference"});
  }
  return problems;
}

}  // namespace plan
