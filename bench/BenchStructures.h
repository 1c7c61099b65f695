// Large product structures for the benchmarks: a balanced assembly in which every level
// reuses one reference under many fathers, so that occurrences grow much faster than
// references (as in real assemblies with standard parts).
#pragma once

#include <string>
#include <vector>

#include "StandinWorld.h"

namespace sorvel_bench {

struct Assembly {
  standin::Object* top = nullptr;
  standin::Object* root = nullptr;               // root occurrence
  std::vector<standin::Object*> levels;          // levels[d]: the reference used at depth d
  std::vector<standin::Object*> leafInstances;   // instances of the deepest reference
  standin::Object* deepOccurrence = nullptr;     // an occurrence at the deepest level
};

// depth levels below the top, each reference used `breadth` times in the one above:
// breadth^depth occurrences at the bottom, depth+1 references.
inline Assembly BuildAssembly(standin::World& world, int depth, int breadth) {
  Assembly a;
  a.levels.push_back(world.Reference("Top"));
  for (int d = 1; d <= depth; ++d) a.levels.push_back(world.Reference("Level" + std::to_string(d)));
  for (int d = depth; d >= 1; --d)
    for (int i = 0; i < breadth; ++i) {
      standin::Object* inst =
          world.Instance(a.levels[d], a.levels[d - 1], "L" + std::to_string(d) + "." + std::to_string(i + 1));
      if (d == depth) a.leafInstances.push_back(inst);
    }
  a.top = a.levels[0];
  a.root = world.Root(a.top);
  standin::Object* at = a.root;
  while (!at->childOccurrences.empty()) at = at->childOccurrences.back();
  a.deepOccurrence = at;
  return a;
}

}  // namespace sorvel_bench
