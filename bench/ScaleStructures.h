// The structures of the scale benchmarks, as flat descriptions (references once,
// instances with the reference they use and the one that aggregates them), so that the
// same structure can be built in a stand-in world (ScaleBench.cpp) or written as a
// sorvel-plan structure file (make_structure.cpp). Every description is deterministic:
// the same family, size and seed give the same structure on every machine.
//
// The families:
//   A  one reference per level, each used 5 times in the one above: 5^depth occurrences
//      at the bottom. The depth is the one whose total is nearest the size asked (on a
//      log scale): 10k -> 6 levels (19,531 occurrences), 100k -> 7 (97,656),
//      500k -> 8 (488,281). The bottom reference is the standard part.
//   B  a realistic assembly: 4 levels below 30k occurrences, 5 below 220k, else 6;
//      fan-out 5 to 12; sub-assemblies shared a little at every level; the leaf
//      references are 90% ordinary parts used about once each and 10% standard parts
//      taking half the leaf uses, spread over every sub-assembly. About one reference
//      per five occurrences.
//   C  one standard bolt reference with many instances spread evenly under 2,000
//      sub-assembly references, each used once under the top. The bolt count is the
//      size asked rounded to a multiple of 2,000 (20k -> 20,000 bolts, 22,001
//      occurrences; 100k -> 100,000 bolts, 102,001 occurrences).
//
// The structures of the quadratic cases (QuadraticBench.cpp), where the size asked is
// the count of what grows (N, exactly):
//   BoltPerSub          one standard bolt used once in each of N sub-assembly
//                       references, each used once under the top (2N + 1 occurrences).
//   SharedMandatoryRep  N part references, each used once under the top and each
//   SharedOnceRep       holding one instance of the same representation reference,
//                       mandatory (nature 1) or once-instanciable (nature 2)
//                       (N + 1 occurrences: representation instances are no occurrences).
//   FlatRoots           N product references without instances, each a root shown in
//                       the window (a component set of the N root occurrences), as a flat
//                       export of N products loads (N occurrences).
#pragma once

#include <string>
#include <vector>

namespace standin {
class Object;
class World;
}  // namespace standin

namespace sorvel_bench {

enum class Family { A, B, C, BoltPerSub, SharedMandatoryRep, SharedOnceRep, FlatRoots };

const char* FamilyName(Family family);
// 'A', 'B' or 'C' (either case), or a quadratic case's name as FamilyName gives it;
// false for anything else.
bool ParseFamily(const std::string& text, Family& family);

struct StructureDescription {
  struct Reference {
    std::string alias;
    bool standard = false;
    // A representation reference: its instances are representation instances, which
    // are no occurrences. Its nature: 1 mandatory, 2 once-instanciable, else 0.
    bool representation = false;
    int nature = 0;
  };
  struct Use {
    int of = 0;  // index into references
    int in = 0;  // index into references
    std::string alias;
  };
  std::vector<Reference> references;  // references[0] is the top
  // Top-down: an instance comes after every instance of the reference it lies in, so
  // that a world can build them in this order without any cycle search of substance.
  std::vector<Use> instances;
  // The references shown as window roots, in the window's order: the top alone unless
  // the family says otherwise.
  std::vector<int> roots{0};
  long occurrences = 0;  // of the roots' expanded trees, the root occurrences included
  int depth = 0;         // levels of instances below the top
  // The instances the single changes are measured on (indices into instances): a leaf
  // instance whose reference has the most occurrences, a leaf instance of an ordinary
  // part whose reference has the fewest (its cost must not grow with the structure),
  // and a sub-assembly instance directly under the top. -1 where the family has none.
  int leafInstance = -1;
  int ordinaryLeafInstance = -1;
  int subAssemblyInstance = -1;
};

// The structure of `family` nearest to `size` occurrences (A, B, C), or with `size` of
// what grows (the quadratic cases' structures).
StructureDescription Describe(Family family, long size, unsigned long long seed = 1);

// The occurrences of the roots' expanded trees (one per path), the roots included.
long CountOccurrences(const StructureDescription& description);

// A description built in a world: objects by the description's indices.
struct BuiltStructure {
  std::vector<standin::Object*> references;
  std::vector<standin::Object*> instances;
  std::vector<standin::Object*> roots;  // the root occurrences, in the description's order
  standin::Object* root = nullptr;      // the first of them (the top's)
};

// Builds every reference and instance (knowledge types PLMCoreReference,
// PLMCoreInstance, PLMCoreRepReference and PLMCoreRepInstance and the representation
// flags, as the copy-plan tool gives them) and makes the description's roots roots.
BuiltStructure Build(standin::World& world, const StructureDescription& description);

}  // namespace sorvel_bench
