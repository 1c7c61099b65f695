#include "ScaleStructures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "StandinTypes.h"
#include "StandinWorld.h"

namespace sorvel_bench {

namespace {

// A small generator of our own (SplitMix64), so that a seed gives the same structure
// with every standard library.
class Random {
 public:
  explicit Random(unsigned long long seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high].
  int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1)); }
  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Next() % i]);
  }

 private:
  std::uint64_t state_;
};

// Builds a description reference by reference, naming each instance after its
// reference and the count of its uses ("Part.12.3": the third use of Part.12).
class Writer {
 public:
  explicit Writer(StructureDescription& d) : d_(d) {}
  int Reference(const std::string& alias, bool standard = false) {
    d_.references.push_back({alias, standard, false, 0});
    uses_.push_back(0);
    return static_cast<int>(d_.references.size()) - 1;
  }
  int Representation(const std::string& alias, int nature) {
    d_.references.push_back({alias, false, true, nature});
    uses_.push_back(0);
    return static_cast<int>(d_.references.size()) - 1;
  }
  int Use(int of, int in) {
    const int n = ++uses_[static_cast<std::size_t>(of)];
    d_.instances.push_back({of, in, d_.references[static_cast<std::size_t>(of)].alias + "." + std::to_string(n)});
    return static_cast<int>(d_.instances.size()) - 1;
  }

 private:
  StructureDescription& d_;
  std::vector<int> uses_;
};

// Assigns `uses` slots to `count` references: each reference at least once (when there
// are enough uses), the rest at random, in a shuffled order.
std::vector<int> Spread(std::size_t uses, int count, Random& random) {
  std::vector<int> chosen;
  chosen.reserve(uses);
  for (std::size_t i = 0; i < uses; ++i)
    chosen.push_back(i < static_cast<std::size_t>(count) ? static_cast<int>(i) : random.Between(0, count - 1));
  random.Shuffle(chosen);
  return chosen;
}

void DescribeA(StructureDescription& d, long occurrences) {
  int depth = 1;
  long total = 6;  // 1 + 5
  // The depth whose total is nearest on a log scale: go one deeper while that halves
  // the distance at least as well.
  while (true) {
    const long deeper = total * 5 + 1;
    if (std::fabs(std::log(static_cast<double>(deeper) / occurrences)) >
        std::fabs(std::log(static_cast<double>(total) / occurrences)))
      break;
    total = deeper;
    ++depth;
  }
  Writer w(d);
  std::vector<int> levels{w.Reference("Top")};
  for (int level = 1; level <= depth; ++level) levels.push_back(w.Reference("L" + std::to_string(level), level == depth));
  for (int level = 1; level <= depth; ++level)
    for (int i = 0; i < 5; ++i) {
      const int use = w.Use(levels[static_cast<std::size_t>(level)], levels[static_cast<std::size_t>(level - 1)]);
      if (level == 1 && i == 0) d.subAssemblyInstance = use;
      if (level == depth && i == 0) d.leafInstance = d.ordinaryLeafInstance = use;
    }
  d.depth = depth;
}

void DescribeB(StructureDescription& d, long occurrences, unsigned long long seed) {
  Random random(seed);
  const int depth = occurrences < 30000 ? 4 : occurrences < 220000 ? 5 : 6;
  const double mean = std::clamp(std::pow(static_cast<double>(occurrences), 1.0 / depth), 5.0, 12.0);
  const int low = std::max(5, static_cast<int>(std::floor(mean)) - 2);
  const int high = std::min(12, static_cast<int>(std::ceil(mean)) + 2);
  // Each sub-assembly level shares its references by this factor, so that the last
  // one's references have about three occurrences each: with parts used about once,
  // that gives about one reference per five occurrences.
  const double sharing = std::pow(3.0, 1.0 / (depth - 1));

  Writer w(d);
  std::vector<long> occ{1};  // occurrences per reference
  std::vector<int> level{w.Reference("Top")};
  long placed = 1;
  for (int l = 1; l < depth; ++l) {
    std::vector<int> fathers;
    for (int father : level)
      for (int k = random.Between(low, high); k > 0; --k) fathers.push_back(father);
    const int count = std::max(1, static_cast<int>(std::ceil(fathers.size() / sharing)));
    const int first = static_cast<int>(d.references.size());
    for (int j = 0; j < count; ++j) w.Reference("Asm" + std::to_string(l) + "." + std::to_string(j + 1));
    occ.resize(d.references.size(), 0);
    const std::vector<int> chosen = Spread(fathers.size(), count, random);
    // Instances in father order, so each father's children are contiguous and in order.
    for (std::size_t u = 0; u < fathers.size(); ++u) {
      const int of = first + chosen[u];
      const int use = w.Use(of, fathers[u]);
      if (l == 1 && d.subAssemblyInstance < 0) d.subAssemblyInstance = use;
      occ[static_cast<std::size_t>(of)] += occ[static_cast<std::size_t>(fathers[u])];
      placed += occ[static_cast<std::size_t>(fathers[u])];
    }
    level.clear();
    for (int j = 0; j < count; ++j) level.push_back(first + j);
  }

  // The leaf uses of the last sub-assemblies, fan-outs chosen so that the total comes
  // near the size asked.
  long remaining = std::max(0L, occurrences - placed);
  long weight = 0;
  for (int father : level) weight += occ[static_cast<std::size_t>(father)];
  std::vector<int> fathers;
  for (int father : level) {
    const long o = occ[static_cast<std::size_t>(father)];
    const double ideal = weight > 0 ? static_cast<double>(remaining) / weight : mean;
    const int fanout = std::clamp(static_cast<int>(std::lround(ideal)) + random.Between(-2, 2), 5, 12);
    for (int k = 0; k < fanout; ++k) fathers.push_back(father);
    remaining -= o * fanout;
    weight -= o;
  }

  // Half the leaf uses go to the standard parts (10% of the leaf references), half to
  // ordinary parts; both spread over every sub-assembly.
  const std::size_t uses = fathers.size();
  std::vector<char> standardUse(uses, 0);
  for (std::size_t u = 0; u < uses / 2; ++u) standardUse[u] = 1;
  random.Shuffle(standardUse);
  const std::size_t standardUses = uses / 2, ordinaryUses = uses - standardUses;
  const long wantedReferences = occurrences / 5 - static_cast<long>(d.references.size());
  long leafReferences = std::max(10L, wantedReferences);
  int standardCount = std::max(1, static_cast<int>(std::lround(leafReferences * 0.1)));
  int ordinaryCount = static_cast<int>(std::min<long>(leafReferences - standardCount, static_cast<long>(ordinaryUses)));
  ordinaryCount = std::max(1, ordinaryCount);
  standardCount = std::max(1, std::min(standardCount, static_cast<int>(std::max<std::size_t>(1, standardUses))));
  const int firstStandard = static_cast<int>(d.references.size());
  for (int j = 0; j < standardCount; ++j) w.Reference("Std." + std::to_string(j + 1), true);
  const int firstOrdinary = static_cast<int>(d.references.size());
  for (int j = 0; j < ordinaryCount; ++j) w.Reference("Part." + std::to_string(j + 1));
  occ.resize(d.references.size(), 0);
  const std::vector<int> standardChoice = Spread(standardUses, standardCount, random);
  const std::vector<int> ordinaryChoice = Spread(ordinaryUses, ordinaryCount, random);
  std::size_t nextStandard = 0, nextOrdinary = 0;
  std::vector<int> leafUses;
  for (std::size_t u = 0; u < uses; ++u) {
    const int of = standardUse[u] ? firstStandard + standardChoice[nextStandard++]
                                  : firstOrdinary + ordinaryChoice[nextOrdinary++];
    leafUses.push_back(w.Use(of, fathers[u]));
    occ[static_cast<std::size_t>(of)] += occ[static_cast<std::size_t>(fathers[u])];
  }
  // The leaf instance of the single changes: the first use of the standard part with
  // the most occurrences.
  int busiest = firstStandard;
  for (int j = firstStandard; j < firstOrdinary; ++j)
    if (occ[static_cast<std::size_t>(j)] > occ[static_cast<std::size_t>(busiest)]) busiest = j;
  for (int use : leafUses)
    if (d.instances[static_cast<std::size_t>(use)].of == busiest) {
      d.leafInstance = use;
      break;
    }
  // The ordinary leaf: the first use of the ordinary part with the fewest occurrences.
  int quietest = firstOrdinary;
  for (int j = firstOrdinary; j < static_cast<int>(d.references.size()); ++j)
    if (occ[static_cast<std::size_t>(j)] > 0 && occ[static_cast<std::size_t>(j)] < occ[static_cast<std::size_t>(quietest)])
      quietest = j;
  for (int use : leafUses)
    if (d.instances[static_cast<std::size_t>(use)].of == quietest) {
      d.ordinaryLeafInstance = use;
      break;
    }
  d.depth = depth;
}

void DescribeC(StructureDescription& d, long occurrences) {
  constexpr int kSubAssemblies = 2000;
  const long bolts = std::max<long>(kSubAssemblies, std::lround(occurrences / double(kSubAssemblies)) * kSubAssemblies);
  Writer w(d);
  const int top = w.Reference("Top");
  const int bolt = w.Reference("Bolt", true);
  std::vector<int> subs;
  for (int j = 0; j < kSubAssemblies; ++j) subs.push_back(w.Reference("Sub." + std::to_string(j + 1)));
  for (int sub : subs) {
    const int use = w.Use(sub, top);
    if (d.subAssemblyInstance < 0) d.subAssemblyInstance = use;
  }
  for (long k = 0; k < bolts; ++k) {
    const int use = w.Use(bolt, subs[static_cast<std::size_t>(k * kSubAssemblies / bolts)]);
    if (d.leafInstance < 0) d.leafInstance = d.ordinaryLeafInstance = use;
  }
  d.depth = 2;
}

// One standard bolt used once in each of n sub-assemblies.
void DescribeBoltPerSub(StructureDescription& d, long n) {
  Writer w(d);
  const int top = w.Reference("Top");
  const int bolt = w.Reference("Bolt", true);
  std::vector<int> subs;
  for (long j = 0; j < n; ++j) subs.push_back(w.Reference("Sub." + std::to_string(j + 1)));
  for (int sub : subs) {
    const int use = w.Use(sub, top);
    if (d.subAssemblyInstance < 0) d.subAssemblyInstance = use;
  }
  for (int sub : subs) {
    const int use = w.Use(bolt, sub);
    if (d.leafInstance < 0) d.leafInstance = d.ordinaryLeafInstance = use;
  }
  d.depth = 2;
}

// n parts under the top, each holding an instance of one representation of `nature`.
void DescribeSharedRep(StructureDescription& d, long n, int nature) {
  Writer w(d);
  const int top = w.Reference("Top");
  const int drawing = w.Representation("Drawing", nature);
  std::vector<int> parts;
  for (long j = 0; j < n; ++j) parts.push_back(w.Reference("Part." + std::to_string(j + 1)));
  for (int part : parts) {
    const int use = w.Use(part, top);
    if (d.subAssemblyInstance < 0) d.subAssemblyInstance = d.leafInstance = d.ordinaryLeafInstance = use;
  }
  for (int part : parts) w.Use(drawing, part);
  d.depth = 1;
}

// n references without instances, each a window root.
void DescribeFlatRoots(StructureDescription& d, long n) {
  Writer w(d);
  d.roots.clear();
  for (long j = 0; j < n; ++j) d.roots.push_back(w.Reference("Product." + std::to_string(j + 1)));
  d.depth = 0;
}

}  // namespace

const char* FamilyName(Family family) {
  switch (family) {
    case Family::A: return "A";
    case Family::B: return "B";
    case Family::C: return "C";
    case Family::BoltPerSub: return "BoltPerSub";
    case Family::SharedMandatoryRep: return "SharedMandatoryRep";
    case Family::SharedOnceRep: return "SharedOnceRep";
    case Family::FlatRoots: return "FlatRoots";
  }
  return "?";
}

bool ParseFamily(const std::string& text, Family& family) {
  if (text == "A" || text == "a") family = Family::A;
  else if (text == "B" || text == "b") family = Family::B;
  else if (text == "C" || text == "c") family = Family::C;
  else {
    for (Family named : {Family::BoltPerSub, Family::SharedMandatoryRep, Family::SharedOnceRep, Family::FlatRoots})
      if (text == FamilyName(named)) {
        family = named;
        return true;
      }
    return false;
  }
  return true;
}

StructureDescription Describe(Family family, long size, unsigned long long seed) {
  if (size < 1) throw std::invalid_argument("a structure needs at least one occurrence");
  StructureDescription d;
  switch (family) {
    case Family::A: DescribeA(d, size); break;
    case Family::B: DescribeB(d, size, seed); break;
    case Family::C: DescribeC(d, size); break;
    case Family::BoltPerSub: DescribeBoltPerSub(d, size); break;
    case Family::SharedMandatoryRep: DescribeSharedRep(d, size, 1); break;
    case Family::SharedOnceRep: DescribeSharedRep(d, size, 2); break;
    case Family::FlatRoots: DescribeFlatRoots(d, size); break;
  }
  d.occurrences = CountOccurrences(d);
  return d;
}

long CountOccurrences(const StructureDescription& d) {
  // The paths below a reference, one per occurrence, summed bottom-up: the instances are
  // top-down, so walking them backwards sees every child reference complete.
  // Representation instances are no occurrences.
  std::vector<long> below(d.references.size(), 1);
  for (auto it = d.instances.rbegin(); it != d.instances.rend(); ++it)
    if (!d.references[static_cast<std::size_t>(it->of)].representation)
      below[static_cast<std::size_t>(it->in)] += below[static_cast<std::size_t>(it->of)];
  long total = 0;
  for (int root : d.roots) total += below[static_cast<std::size_t>(root)];
  return total;
}

BuiltStructure Build(standin::World& world, const StructureDescription& d) {
  BuiltStructure built;
  built.references.reserve(d.references.size());
  built.instances.reserve(d.instances.size());
  for (const auto& reference : d.references) {
    standin::Object* object =
        reference.representation ? world.RepReference(reference.alias) : world.Reference(reference.alias);
    standin::SetKnowledgeTypes(world, object, {reference.representation ? "PLMCoreRepReference" : "PLMCoreReference"});
    if (reference.nature == 1) standin::SetFlag(world, object, standin::TypeFlag::Mandatory);
    if (reference.nature == 2) standin::SetFlag(world, object, standin::TypeFlag::OnceInstanciable);
    built.references.push_back(object);
  }
  for (const auto& use : d.instances) {
    standin::Object* of = built.references[static_cast<std::size_t>(use.of)];
    standin::Object* in = built.references[static_cast<std::size_t>(use.in)];
    const bool representation = d.references[static_cast<std::size_t>(use.of)].representation;
    standin::Object* object = representation ? world.RepInstance(of, in, use.alias) : world.Instance(of, in, use.alias);
    standin::SetKnowledgeTypes(world, object, {representation ? "PLMCoreRepInstance" : "PLMCoreInstance"});
    built.instances.push_back(object);
  }
  for (int root : d.roots) built.roots.push_back(world.Root(built.references[static_cast<std::size_t>(root)]));
  built.root = built.roots.front();
  return built;
}

}  // namespace sorvel_bench
