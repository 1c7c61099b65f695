#include "StatusCase.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "LiteralStatusSteps.h"
#include "PropagationPeer.h"
#include "SorvelPropagationServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinObject.h"
#include "StandinTypes.h"
#include "StatusTestSupport.h"

namespace sorvel_diff {

using standin::Object;
using standin::ObjectKind;
using standin::World;

// The position in this array is what Case::environment and Call::variable index, so swapping the
// two names changes what a given seed does.
const char* const kEnvironmentVariables[2] = {"SORVEL_ExcludeDocument", "SORVEL_Varnek_forbidExclusion"};

namespace {

// Name given to the navigator windows in Build. The by-name faults on GetRoot and IsAKindOf use it
// too, so the two uses have to stay the same text.
const char* const kWindowName = "Navigator";
// A third selector beside 1 and 10. Setup draws rows for these three and Calls draws
// SetDuplicateStatusAfterStdOption from the same three, so a call can meet listings the case
// filled in.
const short kFixtureSelector = 7;

// Pick takes a raw draw modulo the list's size, so adding, removing or reordering an entry in this
// list or those after it changes the cases that existing seeds give.
const std::vector<std::string> kSimulationTypes{
    "SIMObjSimulationRepReference", "SIMObjSimulationV5RepInstanceGeneric", "SIMObjSimulationObjectGeneric",
    "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryInstance"};
const std::vector<std::string> kValidationTypes{
    "DMUValidationContext",        "DMUValidationExposedPresentation", "DMUValidationValidation",
    "DMUValidationReviewInstance", "DMUValidationReviewRepInstance",   "DMUValidationCheck",
    "DMUValidationParticipants",   "DMUValidationValidated"};
const std::vector<std::string> kDocumentTypes{"DOCUMENTS", "PLMDMTDocument", "Requirement Specification"};
const std::vector<std::string> kOtherTypes{"PLMCoreRepReference", "PLMCoreRepInstance", "PLMCoreReference",
                                           "PLMCoreInstance", "LPPrivateRepReference", "OSKFLD_FolderReference",
                                           "OSKFLD_FolderInstance", "OSKFLD_FolderRootReference"};
const std::vector<std::string> kRefusalKeys{
    "NoExclusionAllowedForSimuObj",          "NoExclusionOrReusedAllowedForSimuObj", "NoDuplicationOrExcludeAllowedForValObj",
    "NoReuseAllowedForValObj",               "NoExclusionOrReusedAllowedForValObj",  "NoDuplicateForDECObj"};

// mt19937's sequence is fixed by the standard; the draws below use only its raw output,
// so that a seed gives the same case with every standard library.
class Rng {
 public:
  // The whole case comes from this one engine. Each draw moves it on, so a draw added or moved
  // anywhere changes what follows it for the same seed.
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1. For n of 1 or less it answers 0 without drawing, so the engine does not
  // advance: the first product placed below the top, with a single possible father, costs no draw.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
  // Takes one draw whatever the percentage: 0 gives false each time, 100 gives true each time, and
  // 18 is true for remainders 0 to 17.
  bool Chance(int percent) { return static_cast<int>(engine_() % 100u) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& values) {
    // The list must not be empty: Below(0) answers 0, and element 0 would then be read from
    // nothing. The result refers into the caller's list.
    return values[static_cast<std::size_t>(Below(static_cast<int>(values.size())))];
  }
  // An index drawn by weight.
  int Weighted(const std::vector<int>& weights) {
    // Walks the weights, taking each off the roll until the roll falls inside one. With {5, 8, 4,
    // 1} the total is 18; a roll of 6 is not below 5, becomes 1, and 1 is below 8, so the answer
    // is index 1.
    int total = 0;
    for (int w : weights) total += w;
    int roll = Below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (roll < weights[i]) return static_cast<int>(i);
      roll -= weights[i];
    }
    // Reached when the weights add up to zero or the list is empty; otherwise the roll is below
    // the total and one of the weights has caught it.
    return 0;
  }

 private:
  std::mt19937 engine_;
};

// ---- The structure seen as a tree of occurrences ------------------------------------------

// The product instances aggregated by each reference, in file order (the order the
// stand-in lists their occurrences in).
std::vector<std::vector<int>> ProductChildren(const Case& c) {
  // Indexed by component, holding indices of instances rather than of the references they
  // instantiate. Entries that belong to instances stay empty, and instances of representations are
  // left out because Build hangs representations in the navigation tree separately.
  std::vector<std::vector<int>> children(c.components.size());
  for (std::size_t i = 0; i < c.components.size(); ++i) {
    const Component& k = c.components[i];
    if (k.isInstance && !c.components[static_cast<std::size_t>(k.of)].representation)
      children[static_cast<std::size_t>(k.in)].push_back(static_cast<int>(i));
  }
  return children;
}

// The number of occurrences below (and including) each reference's occurrence.
long TreeSize(const Case& c, const std::vector<std::vector<int>>& children, int reference, std::map<int, long>& memo) {
  // Counts a shared reference once per use. If r0 holds two instances of r1 and r1 holds one of
  // r2, the sizes are 1 for r2, 2 for r1 and 1 + 2 + 2 = 5 for r0. The memo keeps the work to one
  // visit per reference, and the recursion relies on an acyclic structure.
  auto it = memo.find(reference);
  if (it != memo.end()) return it->second;
  long size = 1;
  for (int instance : children[static_cast<std::size_t>(reference)]) {
    size += TreeSize(c, children, c.components[static_cast<std::size_t>(instance)].of, memo);
    // Past a million the sum stops early and the memo keeps a lower bound instead of the exact
    // size, which is enough for a comparison with a much smaller limit and keeps repeated sharing
    // from running the number up without end.
    if (size > 1000000) break;
  }
  memo[reference] = size;
  return size;
}

// Longest-path levels of the references from the tops, as sorvel-plan orders its builds.
std::vector<int> Levels(const Case& c) {
  // Works through the references in topological order: one is taken up when all its uses have been
  // counted off. Here `inside` includes representation instances, unlike ProductChildren, so
  // representations get a level too; the entries of instances stay 0.
  const std::size_t n = c.components.size();
  std::vector<std::vector<int>> inside(n);
  std::vector<int> fathers(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Component& k = c.components[i];
    if (!k.isInstance) continue;
    inside[static_cast<std::size_t>(k.in)].push_back(static_cast<int>(i));
    ++fathers[static_cast<std::size_t>(k.of)];
  }
  std::vector<int> level(n, 0), pending;
  // References that no instance uses are the tops; they keep level 0 and start the walk.
  for (std::size_t i = 0; i < n; ++i)
    if (!c.components[i].isInstance && fathers[i] == 0) pending.push_back(static_cast<int>(i));
  while (!pending.empty()) {
    const int reference = pending.back();
    pending.pop_back();
    for (int instance : inside[static_cast<std::size_t>(reference)]) {
      const std::size_t of = static_cast<std::size_t>(c.components[static_cast<std::size_t>(instance)].of);
      // The deepest father decides. If r0 holds r1 and r2, and r1 also holds r2, then r2 gets 1
      // from r0 and 2 from r1, and ends at 2.
      level[of] = std::max(level[of], level[static_cast<std::size_t>(reference)] + 1);
      // A reference waits until its last use has been counted, so its level is final before it is
      // passed on to what it contains.
      if (--fathers[of] == 0) pending.push_back(static_cast<int>(of));
    }
  }
  return level;
}

// ---- Generation ------------------------------------------------------------------------------

class Generator {
 public:
  // A scale below 1 is raised to 1, since the scale multiplies the product count and the size
  // limits.
  Generator(std::uint32_t seed, bool withFaults, int scale) : rng_(seed), scale_(std::max(1, scale)) {
    c_.seed = seed;
    c_.withFaults = withFaults;
  }

  // The steps depend on each other as well as on the order of draws: occurrence targets in Setup,
  // Faults and Calls start from the window's references, and Faults reads leaves_. Up to 21
  // structures are drawn, attempts 0 to 20, and the last is kept even if it is over the limits.
  // The engine runs on between attempts, so each differs from the one before.
  Case Make() {
    for (int attempt = 0;; ++attempt) {
      Structure(attempt);
      if (SmallEnough() || attempt >= 20) break;
    }
    WindowSetup();
    leaves_ = Leaves();
    Setup();
    if (c_.withFaults) Faults();
    Calls();
    return c_;
  }

 private:
  // The returned index is how instances, windows and targets refer to the component from here on,
  // so a component must not move within the vector once others refer to it.
  int AddReference(const std::string& id, bool representation) {
    Component k;
    k.id = id;
    k.alias = id;
    k.representation = representation;
    c_.components.push_back(k);
    return static_cast<int>(c_.components.size()) - 1;
  }
  int AddInstance(int of, int in) {
    Component k;
    // Numbers the instances of one reference from 1 across all fathers, so the third use of r2 is
    // "r2.3" wherever it sits, and ids stay unique within the case.
    const int number = ++instanceCount_[of];
    k.id = c_.components[static_cast<std::size_t>(of)].id + "." + std::to_string(number);
    k.alias = k.id;
    k.isInstance = true;
    k.of = of;
    k.in = in;
    c_.components.push_back(k);
    return static_cast<int>(c_.components.size()) - 1;
  }

  // Starts again from nothing, since an earlier attempt may have been rejected. At scale 1 this
  // gives 2 to 10 products; from the seventh attempt on the range narrows to 2 to 6, and
  // references are shared less, so that an acceptable size becomes likelier. References are all
  // added before the first instance.
  void Structure(int attempt) {
    c_.components.clear();
    instanceCount_.clear();
    products_.clear();
    reps_.clear();
    const int productCount = 2 + rng_.Below((attempt > 5 ? 5 : 9) * scale_);
    const int repCount = rng_.Below(4);
    for (int i = 0; i < productCount; ++i) products_.push_back(AddReference("r" + std::to_string(i), false));
    for (int i = 0; i < repCount; ++i) reps_.push_back(AddReference("p" + std::to_string(i), true));

    // Folders among the references below the top.
    for (std::size_t i = 1; i < products_.size(); ++i) {
      // Here 18 in 100 become folder references, and 6 in 100 of the rest, nearly 5 in 100
      // overall, become folder roots. The top is left out of the loop and can only become a root,
      // by the draw that follows.
      Component& k = c_.components[static_cast<std::size_t>(products_[i])];
      if (rng_.Chance(18)) k.folder = FolderKind::Reference;
      else if (rng_.Chance(6)) k.folder = FolderKind::Root;
    }
    if (rng_.Chance(5)) c_.components[static_cast<std::size_t>(products_[0])].folder = FolderKind::Root;

    // Every reference below the top is used once or more, each time in a reference above
    // it, so that the structure is acyclic; a reference used several times is shared
    // under fathers at different depths.
    for (std::size_t j = 1; j < products_.size(); ++j) {
      // One use is the base. Four times in ten there are 2 to 4 instead, or exactly 2 in the late
      // attempts, where Below(1) adds nothing. The later draw for an extra top overrides either
      // count with zero.
      int uses = 1;
      if (rng_.Chance(40)) uses += 1 + rng_.Below(attempt > 5 ? 1 : 3);
      if (rng_.Chance(8)) uses = 0;  // an extra top
      // The father is drawn from the products with a lower index than this one. That rule is what
      // rules out cycles, and TreeSize and the occurrence trees depend on it.
      for (int u = 0; u < uses; ++u) AddInstance(products_[j], products_[static_cast<std::size_t>(rng_.Below(static_cast<int>(j)))]);
    }
    // A second use may land in the same product as the first, which gives one father two instances
    // of the same representation.
    for (int rep : reps_) {
      const int uses = 1 + (rng_.Chance(30) ? 1 : 0);
      for (int u = 0; u < uses; ++u) AddInstance(rep, rng_.Pick(products_));
    }

    // Natures of the representations: mandatory, once-instanciable, ordinary, private.
    for (std::size_t i = 0; i < c_.components.size(); ++i) {
      Component& k = c_.components[i];
      if (k.isInstance || !k.representation) continue;
      // The flags are allowed to overlap: 15 in 100 once-instanciable representations are also
      // mandatory, and 30 in 100 mandatory ones are also once-instanciable, so cases arise where
      // the order of the two tests matters.
      const int nature = 1 + rng_.Below(4);
      k.mandatory = nature == 1 || (nature == 2 && rng_.Chance(15));
      k.onceInstantiable = nature == 2 || (nature == 1 && rng_.Chance(30));
      // The private nature is recorded as a type on each instance and leaves the reference
      // unmarked; NoteCase looks for it in the same place.
      if (nature == 4)
        for (auto& instance : c_.components)
          if (instance.isInstance && instance.of == static_cast<int>(i)) instance.types.push_back("LPPrivateRepReference");
    }

    // Kinds and types.
    for (auto& k : c_.components) {
      const bool isFolderRef = k.folder == FolderKind::Reference;
      // The remaining 15 in 100 stay plain instances of a folder reference, so that an instance
      // and its reference can disagree about being a folder.
      if (k.isInstance && c_.components[static_cast<std::size_t>(k.of)].folder == FolderKind::Reference && rng_.Chance(85))
        k.folder = FolderKind::Instance;
      // Folder references get no further types, flags or missing alias. Folder roots and folder
      // instances do go on to the draws below.
      if (isFolderRef) continue;
      const int typeChance = k.isInstance ? 30 : 12;
      if (rng_.Chance(typeChance)) AddType(k);
      // A second, independent draw, so a component may carry types of two families at once, or
      // have one type even when the first draw failed.
      if (rng_.Chance(4)) AddType(k);
      if (rng_.Chance(k.isInstance ? 6 : 5)) k.dec = true;
      if (rng_.Chance(4)) k.entityRelation = true;
      // Without an alias the object is still created under its id, and DescribeObject removes the
      // alias afterwards.
      if (rng_.Chance(6)) k.alias.reset();
    }
  }

  // The weights add up to 18: simulation types come up 5 times in 18, validation 8, document 4 and
  // the others once.
  void AddType(Component& k) {
    std::string type;
    switch (rng_.Weighted({5, 8, 4, 1})) {
      case 0: type = rng_.Pick(kSimulationTypes); break;
      case 1: type = rng_.Pick(kValidationTypes); break;
      case 2:
        type = rng_.Pick(kDocumentTypes);
        // The test on the type comes first, so no chance is drawn when it is already the
        // requirement type. Otherwise one document in five carries both, with the requirement type
        // listed first.
        if (type != "Requirement Specification" && rng_.Chance(20)) k.types.push_back("Requirement Specification");
        break;
      default: type = rng_.Pick(kOtherTypes); break;
    }
    // AddType can run twice on one component, and a type it already has is not listed again.
    if (std::find(k.types.begin(), k.types.end(), type) == k.types.end()) k.types.push_back(type);
  }

  // Counts occurrences as well as components, because sharing multiplies: ten products in a chain,
  // each used twice in the one above, are only 28 components but give the top 1023 occurrences.
  // The total adds up the trees of all products, as any of them may be shown as a root.
  bool SmallEnough() {
    if (c_.components.size() > 60u * static_cast<unsigned>(scale_)) return false;
    const auto children = ProductChildren(c_);
    std::map<int, long> memo;
    long total = 0;
    for (int product : products_) total += TreeSize(c_, children, product, memo);
    return total <= 400L * scale_ * scale_;
  }

  void WindowSetup() {
    Window& w = c_.window;
    // The drawn index is cast straight to WindowKind, so the weights follow the order of the
    // enumerators. They add up to 100 and read as percentages.
    w.kind = static_cast<WindowKind>(rng_.Weighted({35, 15, 15, 25, 10}));
    w.expanded = rng_.Chance(50);
    // The first product is in the window in each case. Up to two more may join it, fewer when a
    // draw repeats one already there; a Root window shows just the one.
    w.references = {products_[0]};
    if (w.kind != WindowKind::Root) {
      const int extra = rng_.Below(3);
      for (int e = 0; e < extra; ++e) {
        const int candidate = rng_.Pick(products_);
        if (std::find(w.references.begin(), w.references.end(), candidate) == w.references.end())
          w.references.push_back(candidate);
      }
    }
    switch (w.kind) {
      case WindowKind::ComponentSet:
        // A node name is given to 40 in 100 component sets; the others leave it unset, and Build
        // then does not call SetNodeName.
        w.alias = "Shown set";
        if (rng_.Chance(40)) w.nodeName = "PPR";
        break;
      // Both folders are built alike and differ in the name alone. NoteCase tells them apart by
      // looking for "_Working_Area" in the alias.
      case WindowKind::WorkingArea: w.alias = rng_.Chance(75) ? "My_Working_Area" : "Plain folder"; break;
      default: break;
    }
  }

  // Components whose occurrences have no children: what a fault may give without
  // making a walk come back to where it started.
  std::vector<Target> Leaves() {
    // A reference is a leaf when nothing at all sits in it, so a product holding just a
    // representation is not one. An instance is a leaf when its reference is. The window plays no
    // part: a leaf need not be visible.
    std::vector<bool> leafReference(c_.components.size(), false);
    for (std::size_t i = 0; i < c_.components.size(); ++i) {
      const Component& k = c_.components[i];
      if (k.isInstance) continue;
      bool hasAny = false;
      for (const auto& other : c_.components)
        if (other.isInstance && other.in == static_cast<int>(i)) hasAny = true;
      leafReference[i] = !hasAny;
    }
    std::vector<Target> leaves;
    for (std::size_t i = 0; i < c_.components.size(); ++i) {
      const Component& k = c_.components[i];
      const bool leaf = k.isInstance ? leafReference[static_cast<std::size_t>(k.of)] : leafReference[i];
      if (leaf) leaves.push_back(Target{Target::Component, static_cast<int>(i), {}});
    }
    return leaves;
  }
  // An object counts as a leaf when its reference has no children: a component of
  // `leaves_`, or an occurrence of such a reference. Children found below a leaf come
  // from the occurrences of its reference, so a leaf must not give either.
  bool IsLeaf(const Target& t) const {
    // The last step of an occurrence path is an instance, except in a path of length 1, which
    // names a window root and so stands for the reference at that position. Targets of other kinds
    // leave the index at -1 and do not count as leaves.
    int component = -1;
    if (t.kind == Target::Component) component = t.component;
    if (t.kind == Target::Occurrence)
      component = t.path.size() > 1 ? t.path.back() : c_.window.references[static_cast<std::size_t>(t.path[0])];
    if (component < 0) return false;
    for (const Target& leaf : leaves_)
      if (leaf.component == component) return true;
    return false;
  }

  Target ComponentTarget() { return Target{Target::Component, rng_.Below(static_cast<int>(c_.components.size())), {}}; }
  // The first path element is a position in window.references; those after it are component
  // indices of instances. So {0, 5} means the first root shown, then its child occurrence for
  // component 5.
  Target OccurrenceTarget() {
    const auto children = ProductChildren(c_);
    Target t;
    t.kind = Target::Occurrence;
    const int position = rng_.Below(static_cast<int>(c_.window.references.size()));
    t.path.push_back(position);
    int reference = c_.window.references[static_cast<std::size_t>(position)];
    // Goes one level down with a chance of 70 in 100 each time, as long as there are children: a
    // third level is reached about 49 times in 100 where the structure is deep enough.
    while (!children[static_cast<std::size_t>(reference)].empty() && rng_.Chance(70)) {
      const int instance = rng_.Pick(children[static_cast<std::size_t>(reference)]);
      t.path.push_back(instance);
      reference = c_.components[static_cast<std::size_t>(instance)].of;
    }
    return t;
  }
  // Any object a call may be given: mostly components and occurrences.
  Target AnyTarget() {
    // The weights add up to 100. The last case gives a default Target, which the callers use as a
    // null object.
    switch (rng_.Weighted({62, 26, 4, 2, 1, 2, 3})) {
      case 0: return ComponentTarget();
      case 1: return OccurrenceTarget();
      case 2: return Target{Target::WindowTop, -1, {}};
      case 3: return Target{Target::DeskRoot, -1, {}};
      case 4: return Target{Target::DeskRootOccurrence, -1, {}};
      case 5: return Target{Target::DeskResults, -1, {}};
      default: return Target{};
    }
  }

  // Repeats in the list act as weights: 1 comes up 3 times in 11. The value 7 lies outside the
  // statuses that StatusWord has words for, so a store holding an unknown status is covered too.
  short PresetStatus() {
    static const std::vector<short> values{-1, 0, 1, 1, 1, 2, 2, 3, 4, 4, 7};
    return rng_.Pick(values);
  }
  // Kept apart from the preset list because the mix differs: requests put 2 on a par with 1, at 3
  // in 13 each, and ask for 3 and 4 twice each.
  short RequestedStatus() {
    static const std::vector<short> values{-1, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 7};
    return rng_.Pick(values);
  }

  // Draws what the desk session holds before the first call. The loops draw their count once, in
  // the initialiser, so Below(4) means 0 to 3 entries and not a new draw per round.
  void Setup() {
    for (auto& k : c_.components) {
      if (rng_.Chance(30)) k.duplicationStatus = PresetStatus();
      if (rng_.Chance(20)) k.isStandard = static_cast<short>(rng_.Below(3));
    }
    // A braced list is evaluated left to right, so the target is drawn before the value with any
    // compiler. Function arguments in parentheses carry no such guarantee and could make one seed
    // give different cases.
    for (int i = rng_.Below(4); i > 0; --i) c_.extraStatuses.push_back({AnyTarget(), PresetStatus()});
    for (int i = rng_.Below(3); i > 0; --i) c_.extraStandard.push_back({AnyTarget(), static_cast<short>(rng_.Below(3))});
    for (int i = rng_.Below(3); i > 0; --i) c_.modelChildren.push_back(rng_.Chance(70) ? ComponentTarget() : OccurrenceTarget());
    for (int i = rng_.Below(3); i > 0; --i) c_.pprChildren.push_back(rng_.Chance(70) ? ComponentTarget() : OccurrenceTarget());
    // Three equal outcomes: the attribute absent, stored as 0, or stored as 1. Absent differs from
    // 0 because Build then stores nothing.
    switch (rng_.Below(3)) {
      case 0: break;
      case 1: c_.reuseStandard = 0; break;
      default: c_.reuseStandard = 1; break;
    }
    for (short selector : {short(1), short(10), kFixtureSelector}) {
      if (!rng_.Chance(45)) continue;
      // Indexing creates the entry even when no rows are drawn next, so a selector can have an
      // empty listing, which Build sets, as well as no listing at all.
      std::vector<Row>& rows = c_.rows[selector];
      for (int r = rng_.Below(7); r > 0; --r) {
        Row row;
        // One first entry in five stays a default Target, and more than half of the second ones
        // do, so rows with a gap on either side turn up often.
        if (!rng_.Chance(20)) row.first = rng_.Chance(75) ? ComponentTarget() : AnyTarget();
        if (rng_.Chance(45)) row.second = rng_.Chance(75) ? ComponentTarget() : AnyTarget();
        rows.push_back(row);
      }
    }
    for (int i = rng_.Below(3); i > 0; --i)
      c_.forStatus.push_back({ComponentTarget(), rng_.Chance(30) ? Target{} : AnyTarget()});
    // Just the state at the start; setenv and unsetenv calls may change either variable between
    // the other calls.
    c_.environment[0] = rng_.Chance(30);
    c_.environment[1] = rng_.Chance(30);
  }

  // ---- Faults --------------------------------------------------------------------------------

  enum class Shape { Value, Pointer, List };
  // The sort of object on which a fault on the operation can take effect. TargetOn turns it into a
  // target, and Operation and NullObject need no search.
  enum class On { Any, Instance, Occurrence, Reference, RepReference, Operation, NullObject };
  // One row of the table of faults by object. The shape decides what the fault may hand out
  // besides its result: nothing for a value, at most one object for a pointer, up to three for a
  // list.
  struct FaultOp {
    const char* name;
    Shape shape;
    On on;
  };

  // Draws until the target fits, at most 30 times, then settles for any component. In a case
  // without representations a fault meant for a representation reference therefore lands on an
  // arbitrary component instead of looping for ever.
  Target TargetOn(On on) {
    for (int tries = 0; tries < 30; ++tries) {
      Target t;
      switch (on) {
        case On::Any: t = AnyTarget(); break;
        case On::Occurrence: t = OccurrenceTarget(); break;
        case On::Operation: return Target{Target::Operation, -1, {}};
        case On::NullObject: return Target{};
        default: t = ComponentTarget(); break;
      }
      // Targets that are not components leave at once; the filters that follow concern components
      // alone.
      if (t.kind != Target::Component) return t;
      const Component& k = c_.components[static_cast<std::size_t>(t.component)];
      const bool rep = k.isInstance ? c_.components[static_cast<std::size_t>(k.of)].representation : k.representation;
      if (on == On::Instance && !k.isInstance) continue;
      if (on == On::Reference && k.isInstance) continue;
      if (on == On::RepReference && (k.isInstance || !rep)) continue;
      return t;
    }
    return ComponentTarget();
  }

  // Two of the four outcomes, 40 in 100 together, are success codes: a fault may also say that all
  // went well while handing out other objects than the real ones, or none. The weights add up to
  // 100.
  HRESULT FaultResult() {
    static const std::vector<HRESULT> negatives{static_cast<HRESULT>(0x80004001), static_cast<HRESULT>(0x80070057),
                                                static_cast<HRESULT>(0x80004002), static_cast<HRESULT>(0x8007000E)};
    switch (rng_.Weighted({35, 25, 25, 15})) {
      case 0: return E_FAIL;
      case 1: return rng_.Pick(negatives);
      case 2: return S_FALSE;
      default: return S_OK;
    }
  }

  // Adds one to four faults: 70 in 100 bound to an object, 17 to a name and 13 to an operation
  // everywhere. Both implementations get the same list, so what is compared is how each one copes.
  void Faults() {
    // The last column keeps a fault from landing where it could hardly matter, such as a
    // father-reference fault on a reference. Being a static list that Pick draws from, its order
    // and length are part of what a seed means.
    static const std::vector<FaultOp> byObject{
        {"GetComponentAttribute", Shape::Value, On::Any},    {"SetComponentAttribute", Shape::Value, On::Any},
        {"GetReferenceOfInstance", Shape::Pointer, On::Instance}, {"GetFatherReference", Shape::Pointer, On::Instance},
        {"GetReferenceOfOccurrence", Shape::Pointer, On::Occurrence},
        {"GetInstanceOfOccurrence", Shape::Pointer, On::Occurrence},
        {"GetFatherOccurrence", Shape::Pointer, On::Occurrence}, {"ListInstances", Shape::List, On::Reference},
        {"ListRepInstances", Shape::List, On::RepReference},  {"ListOccurrences", Shape::List, On::Reference},
        {"ListChildEntities", Shape::List, On::Reference},   {"ListChildOccurrences", Shape::List, On::Occurrence},
        {"ListChildNodes", Shape::List, On::Occurrence},     {"GetTreeChildren", Shape::Value, On::Occurrence},
        {"PrepareNode", Shape::Value, On::Occurrence},       {"QueryInterface", Shape::Pointer, On::Any},
        {"IsPPRCategoryChild", Shape::Value, On::Any},       {"IsModelCategoryChild", Shape::Value, On::Any},
        {"IsZOLDEC", Shape::Value, On::Any},                 {"IsItEntiteRelation", Shape::Value, On::Any},
        {"IsMandatory", Shape::Value, On::RepReference},     {"IsOnceInstanciable", Shape::Value, On::RepReference},
        {"GetAliasText", Shape::Value, On::Any},             {"GetComponentForStatus", Shape::Pointer, On::Any},
        {"ListOperationComponents", Shape::List, On::Operation},
        {"GetCurrentPLMOperation", Shape::Pointer, On::NullObject}};
    static const std::vector<std::string> allOperations{
        "GetCurrentPLMOperation", "IsPPRCategoryChild",   "IsModelCategoryChild",  "GetFatherOccurrence",
        "GetInstanceOfOccurrence", "GetReferenceOfOccurrence", "GetFatherReference", "ListChildEntities",
        "ListOccurrences",         "ListInstances",        "GetComponentForStatus", "GetComponentAttribute",
        "TOVLumoFrmWindow::GetCurrentWindow", "GetAliasText", "IsZOLDEC",            "TOVPLMDeskSession::Get"};

    for (int n = 1 + rng_.Below(4); n > 0; --n) {
      FaultSpec f;
      f.result = FaultResult();
      switch (rng_.Weighted({70, 17, 13})) {
        case 0: {
          const FaultOp& op = rng_.Pick(byObject);
          f.by = FaultSpec::ByObject;
          f.operation = op.name;
          f.target = TargetOn(op.on);
          // These two may hand out any component. The navigation operations are held to leaves,
          // because an inner component given as a child could lead a walk back to where it began.
          const bool entriesAnywhere = op.on == On::Operation || f.operation == "GetComponentForStatus";
          // A fault on a leaf gives nothing, so that two faults never hand each other on.
          if (op.shape != Shape::Value && !IsLeaf(f.target) && rng_.Chance(45)) {
            // A pointer gets one entry and a list one to three. Each is null one time in five; the
            // others depend on the operation.
            const int count = op.shape == Shape::List ? 1 + rng_.Below(3) : 1;
            for (int g = 0; g < count; ++g) {
              if (rng_.Chance(20)) f.gives.push_back(Target{});
              else if (f.operation == "GetCurrentPLMOperation") f.gives.push_back(Target{Target::Operation, -1, {}});
              else if (entriesAnywhere) f.gives.push_back(ComponentTarget());
              else if (!leaves_.empty()) f.gives.push_back(rng_.Pick(leaves_));
            }
          }
          break;
        }
        // The name has to be one the operation can be asked for, so each case pairs an operation
        // with the matching list: types for the type tests, a message key for BuildMessage, the
        // window's name for GetRoot and IsAKindOf.
        case 1: {
          f.by = FaultSpec::ByName;
          switch (rng_.Below(6)) {
            case 0:
              f.operation = "RetrieveKnowledgeType";
              f.name = rng_.Chance(50) ? rng_.Pick(kOtherTypes) : rng_.Pick(kValidationTypes);
              break;
            case 1:
              f.operation = "DoesObjectSupportsType";
              f.name = rng_.Chance(50) ? rng_.Pick(kSimulationTypes) : rng_.Pick(kOtherTypes);
              break;
            case 2:
              f.operation = "IsA";
              f.name = rng_.Chance(50) ? rng_.Pick(kDocumentTypes) : rng_.Pick(kValidationTypes);
              break;
            case 3: f.operation = "GetOperationAttribute"; f.name = "reuseStandard"; break;
            case 4: f.operation = "BuildMessage"; f.name = rng_.Pick(kRefusalKeys); break;
            default: f.operation = rng_.Chance(50) ? "GetRoot" : "IsAKindOf"; f.name = kWindowName; break;
          }
          break;
        }
        default:
          f.by = FaultSpec::All;
          f.operation = rng_.Pick(allOperations);
          // Makes a desk session that fails everywhere rare: it is one of 16 operations, and 40 in
          // 100 of those draws stay, so 2.5 in 100 of the faults on an operation everywhere.
          // GetFatherOccurrence takes over the others.
          if (f.operation == "TOVPLMDeskSession::Get" && rng_.Chance(60)) f.operation = "GetFatherOccurrence";
          // Reads that succeed everywhere without reading leave no stored value to end
          // the literal recursion on, which then walks every path of the structure again
          // and again: such a case never ends, whatever the library does.
          if (f.operation == "GetComponentAttribute" && SUCCEEDED(f.result)) f.result = E_FAIL;
          break;
      }
      c_.faults.push_back(f);
    }
  }

  // ---- Calls ---------------------------------------------------------------------------------

  void Calls() {
    // One to fourteen calls, made one after another on the same world, so later ones meet the
    // statuses that earlier ones left.
    for (int n = 1 + rng_.Below(14); n > 0; --n) {
      Call call;
      // The weights follow the order of the Op enumerators and add up to 100. An enumerator added
      // or moved needs its weight in the same place.
      call.op = static_cast<Op>(rng_.Weighted({26, 14, 10, 10, 8, 8, 5, 7, 5, 4, 3}));
      // The target, status, message and representation flag are drawn whether or not the operation
      // reads them; Run picks out what it needs and Describe prints just that.
      call.target = rng_.Chance(4) ? Target{} : AnyTarget();
      call.status = RequestedStatus();
      call.presetMessage = rng_.Chance(15);
      call.isRepresentation = static_cast<unsigned char>(rng_.Chance(50) ? 1 : 0);
      // This operation has no target but a selector, and its status is drawn again from 1 to 4,
      // replacing the general draw above with its -1, 0 and 7.
      if (call.op == Op::StdOption) {
        static const std::vector<short> selectors{1, 10, kFixtureSelector};
        call.selector = rng_.Pick(selectors);
        call.status = static_cast<short>(1 + rng_.Below(4));
      }
      call.variable = rng_.Below(2);
      c_.calls.push_back(call);
    }
  }

  Rng rng_;
  int scale_;
  Case c_;
  // Keyed by the index of the reference; Structure empties it so that numbering starts at 1 again
  // in each attempt.
  std::map<int, int> instanceCount_;
  // Indices into c_.components. The first product is the structure's top, and for each of the
  // others the possible fathers are those before it.
  std::vector<int> products_, reps_;
  // Filled once the structure is settled. Structure does not reset it, so it must not be read
  // before Make has set it.
  std::vector<Target> leaves_;
};

// ---- Building ----------------------------------------------------------------------------------

struct Scene {
  // Holds the objects that the raw pointers below refer to, so those are good for as long as the
  // Scene lives.
  std::unique_ptr<World> world;
  std::vector<Object*> objects;  // by component
  // In the order of window.references, since the first element of an occurrence path is used as an
  // index here.
  std::vector<Object*> rootOccurrences;
  Object* top = nullptr;  // what the window shows at its top
};

// The order instances are made in: level by level from the top, in file order within a
// level, as sorvel-plan makes them, so that instance listings come in the same order.
std::vector<int> CreationOrder(const Case& c) {
  // Sorts by the level of the reference an instance sits in, not of the one it instantiates. The
  // stable sort is what keeps the file order among instances of one level: with r4.1 in the top
  // and r2.1 in a level-1 product, r4.1 comes first wherever the two stand in the case.
  const std::vector<int> level = Levels(c);
  std::vector<int> order;
  for (std::size_t i = 0; i < c.components.size(); ++i)
    if (c.components[i].isInstance) order.push_back(static_cast<int>(i));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return level[static_cast<std::size_t>(c.components[static_cast<std::size_t>(a)].in)] <
           level[static_cast<std::size_t>(c.components[static_cast<std::size_t>(b)].in)];
  });
  return order;
}

// Gives a new object the types and flags of its component. Whether it is a representation is
// passed in, because for an instance that is known from its reference and not from the component
// itself.
void DescribeObject(World& world, Object* object, const Component& k, bool representation) {
  const char* core = k.isInstance ? (representation ? "PLMCoreRepInstance" : "PLMCoreInstance")
                                  : (representation ? "PLMCoreRepReference" : "PLMCoreReference");
  standin::SetKnowledgeTypes(world, object, {core});
  // The object had to be created under some name, its id, so both the alias text and the alias are
  // taken away here.
  if (!k.alias) {
    world.ClearAliasText(object);
    world.RemoveAlias(object);
  }
  if (!k.types.empty()) standin::SetTypes(world, object, k.types);
  switch (k.folder) {
    case FolderKind::Root: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderRootReference"}); break;
    case FolderKind::Reference: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderReference"}); break;
    case FolderKind::Instance: standin::SetKnowledgeTypes(world, object, {"OSKFLD_FolderInstance"}); break;
    case FolderKind::None: break;
  }
  if (k.mandatory) standin::SetFlag(world, object, standin::TypeFlag::Mandatory);
  if (k.onceInstantiable) standin::SetFlag(world, object, standin::TypeFlag::OnceInstanciable);
  if (k.dec) standin::SetFlag(world, object, standin::TypeFlag::Dec);
  if (k.entityRelation) standin::SetFlag(world, object, standin::TypeFlag::EntityRelation);
}

template <class Visit>
void EachOccurrence(Object* root, Visit visit) {
  // Visits fathers before their children and siblings in order. Children are pushed in reverse, so
  // with children A and B, B goes in first and A comes out next. The children are read after the
  // visit, and an explicit stack takes the place of recursion.
  std::vector<Object*> pending{root};
  while (!pending.empty()) {
    Object* occurrence = pending.back();
    pending.pop_back();
    visit(occurrence);
    pending.insert(pending.end(), occurrence->childOccurrences.rbegin(), occurrence->childOccurrences.rend());
  }
}

// Turns a target of the case into the object of this scene. The targets that stand for desk
// objects ask the world for them, so Build opens the desk before it resolves its first target.
Object* Resolve(const Scene& scene, const Target& t) {
  World& world = *scene.world;
  switch (t.kind) {
    case Target::Null: return nullptr;
    case Target::Component: return scene.objects.at(static_cast<std::size_t>(t.component));
    case Target::Occurrence: {
      // Follows the path from a shown root, matching at each step the child occurrence whose
      // instance is the named component. An instance index alone would not do: a shared
      // reference's instance has one occurrence for each occurrence of its father.
      Object* occurrence = scene.rootOccurrences.at(static_cast<std::size_t>(t.path[0]));
      for (std::size_t k = 1; k < t.path.size() && occurrence; ++k) {
        Object* instance = scene.objects.at(static_cast<std::size_t>(t.path[k]));
        Object* next = nullptr;
        for (Object* child : occurrence->childOccurrences)
          if (child->instance == instance) next = child;
        occurrence = next;
      }
      // A path is made from the same structure it is resolved in, so a missing step means the case
      // itself is inconsistent, and an exception tells that apart from a difference between the
      // implementations.
      if (!occurrence) throw std::logic_error("differential case: an occurrence path that the structure lacks");
      return occurrence;
    }
    case Target::WindowTop: return scene.top;
    case Target::DeskRoot: return standin::DeskRoot(world);
    case Target::DeskRootOccurrence: return standin::DeskRootOccurrence(world);
    case Target::DeskResults: return standin::DeskResultFolder(world);
    case Target::Operation: return standin::DeskOperation(world);
  }
  return nullptr;
}

// Builds in a fixed order: structure, occurrences, window, desk session, stored values, faults.
// Object ids follow from the order of creation, and Compare relies on two builds of one case
// giving the same ids.
Scene Build(const Case& c) {
  Scene scene;
  scene.world = std::make_unique<World>();
  World& world = *scene.world;
  standin::Frame frame(world);

  scene.objects.resize(c.components.size(), nullptr);
  // Makes the object for one component. For an instance the two references it names must already
  // be in scene.objects, which is why the references are made in a pass of their own first.
  auto make = [&](std::size_t index) {
    const Component& k = c.components[index];
    const std::string name = k.alias ? *k.alias : k.id;
    Object* object = nullptr;
    bool representation = k.representation;
    if (!k.isInstance) {
      object = k.representation ? world.RepReference(name) : world.Reference(name);
    } else {
      Object* of = scene.objects[static_cast<std::size_t>(k.of)];
      Object* in = scene.objects[static_cast<std::size_t>(k.in)];
      representation = c.components[static_cast<std::size_t>(k.of)].representation;
      object = representation ? world.RepInstance(of, in, name) : world.Instance(of, in, name);
    }
    DescribeObject(world, object, k, representation);
    scene.objects[index] = object;
  };
  for (std::size_t i = 0; i < c.components.size(); ++i)
    if (!c.components[i].isInstance) make(i);
  for (int i : CreationOrder(c)) make(static_cast<std::size_t>(i));

  const Window& w = c.window;
  Object* area = nullptr;
  if (w.kind == WindowKind::WorkingArea) {
    // The working area is a folder that is no component of the case: each selected reference gets
    // an instance in it, under the reference's own name. These extra objects are the ones NameOf
    // has to name by other means.
    Object* folder = world.Reference(w.alias);
    standin::SetKnowledgeTypes(world, folder, {"OSKFLD_FolderRootReference"});
    for (int index : w.references) {
      Object* selected = scene.objects[static_cast<std::size_t>(index)];
      world.Instance(selected, folder, selected->DebugName());
    }
    area = world.Root(folder);
    // The shown roots are the folder's child occurrences here, so unlike the roots of the other
    // windows they have a father occurrence. They come in the order their instances were made,
    // that of window.references.
    scene.rootOccurrences = area->childOccurrences;
  } else {
    for (int index : w.references) scene.rootOccurrences.push_back(world.Root(scene.objects[static_cast<std::size_t>(index)]));
  }
  // Hangs the representations under each occurrence of their father, because the occurrence tree
  // does not hold them. Each occurrence is collapsed as well unless the window is meant to be
  // expanded.
  for (Object* root : scene.rootOccurrences) {
    EachOccurrence(root, [&](Object* occurrence) {
      for (Object* rep : occurrence->reference->AggregatedReps()) frame.AddTreeChild(occurrence, rep);
      if (!w.expanded) world.SetExpanded(occurrence, false);
    });
  }
  TOVFrmWindow* window = nullptr;
  switch (w.kind) {
    case WindowKind::Root:
      scene.top = scene.rootOccurrences.front();
      window = frame.NavigatorWindow(kWindowName, scene.top);
      break;
    case WindowKind::Roots:
    case WindowKind::ComponentSet: {
      // Roots and ComponentSet both show their members through a component set; they differ in its
      // alias and in the node name that only the second may have.
      Object* set = world.ComponentSet(w.kind == WindowKind::Roots ? "Roots" : w.alias, scene.rootOccurrences);
      if (w.nodeName) frame.SetNodeName(set, *w.nodeName);
      scene.top = set;
      window = frame.NavigatorWindow(kWindowName, set);
      break;
    }
    case WindowKind::WorkingArea: {
      // Puts a node between the area and the selection, so the navigation tree has one level more
      // than the occurrence tree: area, "Selected Objects", root.
      Object* selected = frame.TreeNode("Selected Objects");
      frame.AddTreeChild(area, selected);
      for (Object* root : scene.rootOccurrences) frame.AddTreeChild(selected, root);
      scene.top = area;
      window = frame.NavigatorWindow(kWindowName, area);
      break;
    }
    case WindowKind::LayoutEditor:
      scene.top = scene.rootOccurrences.front();
      // The layout window shows an editor holding all the roots, and there is no single object
      // above them, so the first root stands in as the window's top.
      window = frame.LayoutWindow("Layout", frame.Editor("Structure", nullptr, scene.rootOccurrences));
      break;
  }
  frame.MakeCurrent(window);

  // The statuses belong to the desk's current operation, so the session has to be open before any
  // value is stored, and before desk targets can be resolved.
  standin::OpenDesk(world);
  for (std::size_t i = 0; i < c.components.size(); ++i) {
    const Component& k = c.components[i];
    if (k.duplicationStatus) standin::StoreAttribute(world, scene.objects[i], "duplicationStatus", *k.duplicationStatus);
    if (k.isStandard) standin::StoreAttribute(world, scene.objects[i], "isStandard", *k.isStandard);
  }
  // A target that resolves to null is passed over here and in the next three loops.
  for (const auto& [target, value] : c.extraStatuses)
    if (Object* object = Resolve(scene, target)) standin::StoreAttribute(world, object, "duplicationStatus", value);
  for (const auto& [target, value] : c.extraStandard)
    if (Object* object = Resolve(scene, target)) standin::StoreAttribute(world, object, "isStandard", value);
  for (const Target& t : c.modelChildren)
    if (Object* object = Resolve(scene, t)) standin::RecordModelCategoryChild(world, object);
  for (const Target& t : c.pprChildren)
    if (Object* object = Resolve(scene, t)) standin::RecordPPRCategoryChild(world, object);
  if (c.reuseStandard) standin::SetOperationAttribute(world, "reuseStandard", *c.reuseStandard);
  // Null entries are kept here, unlike in the loops above: a row with a missing first or second
  // entry is one of the inputs to be covered.
  for (const auto& [selector, rows] : c.rows) {
    std::vector<standin::OperationRow> built;
    for (const Row& row : rows) built.push_back({Resolve(scene, row.first), Resolve(scene, row.second)});
    standin::SetOperationRows(world, selector, built);
  }
  for (const auto& [listed, target] : c.forStatus)
    if (Object* object = Resolve(scene, listed)) standin::SetComponentForStatus(world, object, Resolve(scene, target));

  // Faults go in last, so that none of the building above runs into them and each world is
  // complete before anything fails.
  for (const FaultSpec& f : c.faults) {
    standin::Fault fault{f.result, {}};
    for (const Target& t : f.gives) fault.gives.push_back(Resolve(scene, t));
    switch (f.by) {
      case FaultSpec::ByObject: world.Fail(f.operation, Resolve(scene, f.target), fault); break;
      case FaultSpec::ByName: world.FailByName(f.operation, f.name, fault); break;
      case FaultSpec::All: world.FailAll(f.operation, fault); break;
    }
  }
  return scene;
}

// ---- Naming ------------------------------------------------------------------------------------

std::string NameOf(const Scene& scene, const std::map<const Object*, int>& index, const Case& c, const Object* o) {
  // Names an object so that reports can be matched with the case: a component by its id, which is
  // known even when it has no alias, and an occurrence by its path. Others get their debug name
  // and object id.
  if (!o) return "<null>";
  auto it = index.find(o);
  if (it != index.end()) return c.components[static_cast<std::size_t>(it->second)].id;
  if (o->Kind() == ObjectKind::Occurrence) {
    std::string path;
    // Climbs to the root, putting each step in front. A step is named by its instance, and a root,
    // which has none, by its reference: "@r0/r2.1/r5.1".
    for (const Object* up = o; up; up = up->fatherOccurrence) {
      const Object* shown = up->instance ? up->instance : up->reference;
      path = NameOf(scene, index, c, shown) + (path.empty() ? "" : "/" + path);
    }
    return "@" + path;
  }
  // An instance in a reference outside the case, such as those of the working-area folder, is
  // shown with its father in front, since its own name is that of the reference it shows.
  if (o->Kind() == ObjectKind::Instance && o->FatherReference() && !index.count(o->FatherReference()))
    return o->FatherReference()->DebugName() + ":" + o->DebugName() + "#" + std::to_string(o->Id());
  return o->DebugName() + "#" + std::to_string(o->Id());
}

// Works from the case alone, without a built scene, so descriptions and structure files can be
// written without running anything. An occurrence in a working area starts with the area's alias,
// as the area is its father.
std::string TargetName(const Case& c, const Target& t) {
  switch (t.kind) {
    case Target::Null: return "<null>";
    case Target::Component: return c.components[static_cast<std::size_t>(t.component)].id;
    case Target::Occurrence: {
      std::string path = "@" + (c.window.kind == WindowKind::WorkingArea ? c.window.alias + "/" : std::string()) +
                         c.components[static_cast<std::size_t>(c.window.references[static_cast<std::size_t>(t.path[0])])].id;
      for (std::size_t k = 1; k < t.path.size(); ++k) path += "/" + c.components[static_cast<std::size_t>(t.path[k])].id;
      return path;
    }
    case Target::WindowTop: return "<the window's top>";
    case Target::DeskRoot: return "<desk root>";
    case Target::DeskRootOccurrence: return "<desk root occurrence>";
    case Target::DeskResults: return "<desk result folder>";
    case Target::Operation: return "<copy operation>";
  }
  return "?";
}

// The cast keeps the bit pattern of a negative result, so E_FAIL prints as 0x80004005. Ten
// characters and the terminator fit the buffer.
std::string Hex(HRESULT result) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(result));
  return buffer;
}

// Writes a JSON string literal; StructureFile depends on that for its output to parse.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(ch));
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// ---- Running -----------------------------------------------------------------------------------

std::string Accounting(const World& world) {
  // Empty text means that nothing is left held or open. Compare takes any text here as a failure,
  // even if both implementations leave the same thing behind.
  std::string problems;
  const ::testing::AssertionResult refs = sorvel_test::NoReferencesHeld(world);
  if (!refs) problems += refs.message();
  if (world.UnlockerDepth() != 0) problems += " an extended-navigation unlocker left open;";
  if (world.OpenPerformanceEvents() != 0) problems += " a performance event left open;";
  return problems;
}

using Store = std::map<std::pair<int, std::string>, short>;

// Both attributes, by object id and name, as they stand at this moment. Run takes one before each
// call as the base for judging its writes.
Store Snapshot(World& world) {
  Store store;
  for (const auto& object : world.Objects())
    for (const char* name : {"duplicationStatus", "isStandard"})
      if (auto value = standin::StoredAttribute(world, object.get(), name)) store[{object->Id(), name}] = *value;
  return store;
}

}  // namespace

// The same three arguments give the same case, so a seed, the fault switch and the scale are
// enough to repeat a failure.
Case Generate(std::uint32_t seed, bool withFaults, int scale) { return Generator(seed, withFaults, scale).Make(); }

// The entries are positional: each must sit in the place of the matching field of Implementation,
// and in the same place as in Library. Some of the functions share a signature, so a swap would
// not always fail to compile.
const Implementation& Oracle() {
  static const Implementation oracle{"oracle",
                                     &sorvel_oracle::SetDuplicationStatus,
                                     &sorvel_oracle::SetDuplicationStatusOnComponent,
                                     &sorvel_oracle::IsAuthorizedToSetStatus,
                                     &sorvel_oracle::_IsAuthorizedToSetStatus,
                                     &sorvel_oracle::_CheckFatherSorvelStatus,
                                     &sorvel_oracle::_IsStatusModificationAllowed,
                                     &sorvel_oracle::PropagateDuplicationStatus,
                                     &sorvel_oracle::SetDuplicateStatusAfterStdOption,
                                     &sorvel_oracle::SetReuseStatusAfterSimulate};
  return oracle;
}

// The entries with a leading underscore and PropagateDuplicationStatus are taken through the test
// peer, the others from the services class itself.
const Implementation& Library() {
  using Peer = SorvelPropagationServicesTestPeer;
  using Services = SorvelPropagationServices;
  static const Implementation library{"library",
                                      &Services::SetDuplicationStatus,
                                      &Services::SetDuplicationStatusOnComponent,
                                      &Services::IsAuthorizedToSetStatus,
                                      &Peer::_IsAuthorizedToSetStatus,
                                      &Peer::_CheckFatherSorvelStatus,
                                      &Peer::_IsStatusModificationAllowed,
                                      &Peer::PropagateDuplicationStatus,
                                      &Services::SetDuplicateStatusAfterStdOption,
                                      &Services::SetReuseStatusAfterSimulate};
  return library;
}

// Plays the calls of a case on a world of its own and notes what can be seen after each. Nothing
// is shared between two runs but the process environment, which is put back at the end, so runs
// must follow one another and not overlap in threads.
Trace Run(const Case& c, const Implementation& impl, const std::function<void(std::size_t)>& beforeCall) {
  // A variable that the case leaves off is removed, not left alone, so a value set in the shell
  // that started the tests cannot decide the outcome.
  sorvel_test::ScopedEnv env0(kEnvironmentVariables[0], c.environment[0] ? "1" : nullptr);
  sorvel_test::ScopedEnv env1(kEnvironmentVariables[1], c.environment[1] ? "1" : nullptr);
  // Lets a setenv or unsetenv call reach a guard by index. The change holds for the calls after
  // it, until the guards restore the old values on return.
  sorvel_test::ScopedEnv* env[2] = {&env0, &env1};

  Trace trace;
  Scene scene = Build(c);
  World& world = *scene.world;
  std::map<const Object*, int> index;
  for (std::size_t i = 0; i < scene.objects.size(); ++i) index[scene.objects[i]] = static_cast<int>(i);
  // Names each object once, by id, and keeps that name for the rest of the run. Ids count from 1
  // in the order of world.Objects(), so id 3 is element 2. The result refers into a map, whose
  // elements do not move when others are added.
  auto name = [&](int id) -> const std::string& {
    auto it = trace.names.find(id);
    if (it == trace.names.end())
      it = trace.names.emplace(id, NameOf(scene, index, c, world.Objects()[static_cast<std::size_t>(id - 1)].get())).first;
    return it->second;
  };
  for (const auto& object : world.Objects()) name(object->Id());
  // Whatever is held before the first call comes from the building, and Compare reports it as a
  // fault of the setup, not of a call.
  trace.setupProblem = Accounting(world);
  for (const auto& object : world.Objects())
    if (auto value = standin::StoredAttribute(world, object.get(), "duplicationStatus"))
      trace.initialStore[object->Id()] = *value;

  for (std::size_t callIndex = 0; callIndex < c.calls.size(); ++callIndex) {
    const Call& call = c.calls[callIndex];
    // The caller's hook runs before the snapshot, so anything it changes in the store is not
    // charged to the call.
    if (beforeCall) beforeCall(callIndex);
    Observation o;
    const Store before = Snapshot(world);
    // The log of writes grows through the whole run, setup included; remembering its length marks
    // off the part that belongs to this call.
    const std::size_t writesBefore = standin::AttributeWrites(world).size();
    Object* object = Resolve(scene, call.target);
    TOVIPLMComponent* component = object ? static_cast<TOVIPLMComponent*>(object) : nullptr;
    // With a text already in place, the comparison shows whether an implementation appends to the
    // message, replaces it or leaves it alone.
    TOVUnicodeString message(call.presetMessage ? "already here: " : "");
    switch (call.op) {
      case Op::Set: o.result = impl.set(component, call.status, message); break;
      case Op::Force: o.result = impl.force(component, call.status); break;
      case Op::Allowed: {
        // The value -7 is none that the cases store or request, so an allowance the function did
        // not write stays recognisable. The text put in the key below serves the same end, and
        // NoteTrace tests for that exact text.
        short allowed[3] = {-7, -7, -7};
        o.result = impl.allowed(component, allowed[0], allowed[1], allowed[2]);
        std::copy(allowed, allowed + 3, o.allowances);
        break;
      }
      case Op::AuthorizedCheck: {
        TOVString key("<untouched>");
        o.result = impl.authorizedCheck(component, call.status, key);
        o.refusalKey = key.str();
        break;
      }
      case Op::FatherCheck: o.result = impl.fatherCheck(component, message); break;
      case Op::ModificationAllowed:
        o.result = impl.modificationAllowed(component, call.status, call.isRepresentation, message);
        break;
      case Op::Propagate: o.result = impl.propagate(component, call.status); break;
      case Op::StdOption: o.result = impl.stdOption(call.selector, call.status); break;
      case Op::AfterSimulate: o.result = impl.afterSimulate(); break;
      // No implementation is called here, so the result keeps its initial value in both runs; the
      // step still yields an observation, which keeps calls and observations in step.
      case Op::SetEnv: env[call.variable]->Set("1"); break;
      case Op::UnsetEnv: env[call.variable]->Set(nullptr); break;
    }
    o.message = message.str();

    // The effective writes: those that created an entry or changed its value.
    Store shadow = before;
    const auto& writes = standin::AttributeWrites(world);
    // Replays the logged writes on a copy of the store from before the call. With 1 stored and the
    // writes 1, 2, 2, 1, the effective ones are 2 and 1: repeats drop out, while a change and its
    // undoing both count. Implementations may thus differ in redundant writes but not in the order
    // of real changes.
    for (std::size_t w = writesBefore; w < writes.size(); ++w) {
      const standin::AttributeWrite& write = writes[w];
      const std::pair<int, std::string> key{write.component->Id(), write.name};
      auto it = shadow.find(key);
      if (it != shadow.end() && it->second == write.value) continue;
      shadow[key] = write.value;
      o.effective.push_back(Write{key.first, write.name, write.value});
      name(key.first);
    }
    // The whole status store after the call, not just what the writes touched. Objects created by
    // the call are named here if they carry a status.
    for (const auto& object : world.Objects())
      if (auto value = standin::StoredAttribute(world, object.get(), "duplicationStatus")) {
        o.store[object->Id()] = *value;
        name(object->Id());
      }
    o.accounting = Accounting(world);
    // One observation for each call, in order; Compare and NoteTrace index them by the call's
    // position.
    trace.observations.push_back(std::move(o));
  }
  return trace;
}

// ---- Comparing -----------------------------------------------------------------------------------

namespace {

// Entries come in the order of the object ids. A length above 1 means that something already
// follows the opening brace, so a separator is due. An id without a name is shown as "#" and its
// number.
std::string StoreText(const Trace& trace, const std::map<int, short>& store) {
  std::string out = "{";
  for (const auto& [id, value] : store) {
    auto it = trace.names.find(id);
    out += (out.size() > 1 ? ", " : "") + (it == trace.names.end() ? "#" + std::to_string(id) : it->second) + ": " +
           std::to_string(value);
  }
  return out + "}";
}

// The attribute is named only when it is not the usual one: a status of 2 on r1 reads "r1=2",
// while isStandard reads "r1.isStandard=1".
std::string WritesText(const Trace& trace, const std::vector<Write>& writes) {
  std::string out = "[";
  for (const Write& w : writes) {
    auto it = trace.names.find(w.object);
    out += (out.size() > 1 ? ", " : "") + (it == trace.names.end() ? "#" + std::to_string(w.object) : it->second) +
           (w.name == "duplicationStatus" ? std::string() : "." + w.name) + "=" + std::to_string(w.value);
  }
  return out + "]";
}

}  // namespace

// The text up to the first parenthesis doubles as the name of the operation in the coverage notes,
// so a change of wording here changes those keys as well.
std::string Describe(const Case& c, const Call& call) {
  const std::string target = TargetName(c, call.target);
  const std::string status = std::to_string(call.status);
  const std::string preset = call.presetMessage ? ", message \"already here: \"" : "";
  switch (call.op) {
    case Op::Set: return "SetDuplicationStatus(" + target + ", " + status + preset + ")";
    case Op::Force: return "SetDuplicationStatusOnComponent(" + target + ", " + status + ")";
    case Op::Allowed: return "IsAuthorizedToSetStatus(" + target + ")";
    case Op::AuthorizedCheck: return "_IsAuthorizedToSetStatus(" + target + ", " + status + ")";
    case Op::FatherCheck: return "_CheckFatherSorvelStatus(" + target + preset + ")";
    case Op::ModificationAllowed:
      return "_IsStatusModificationAllowed(" + target + ", " + status + ", isRepresentation " +
             std::to_string(call.isRepresentation) + preset + ")";
    case Op::Propagate: return "PropagateDuplicationStatus(" + target + ", " + status + ")";
    case Op::StdOption:
      return "SetDuplicateStatusAfterStdOption(" + std::to_string(call.selector) + ", " + status + ")";
    case Op::AfterSimulate: return "SetReuseStatusAfterSimulate()";
    case Op::SetEnv: return std::string("setenv ") + kEnvironmentVariables[call.variable];
    case Op::UnsetEnv: return std::string("unsetenv ") + kEnvironmentVariables[call.variable];
  }
  return "?";
}

// Prints the message, allowances or refusal key only for the operations that produce them, though
// Compare looks at all the fields.
std::string DescribeObservation(const Trace& trace, const Call& call, const Observation& o) {
  std::ostringstream out;
  out << "result " << Hex(o.result);
  if (call.op == Op::Set || call.op == Op::FatherCheck || call.op == Op::ModificationAllowed)
    out << ", message " << Quote(o.message);
  if (call.op == Op::Allowed)
    out << ", allowed duplicate " << o.allowances[0] << " reuse " << o.allowances[1] << " exclude " << o.allowances[2];
  if (call.op == Op::AuthorizedCheck) out << ", refusal key " << Quote(o.refusalKey);
  out << "\n      effective writes " << WritesText(trace, o.effective) << "\n      store " << StoreText(trace, o.store);
  if (!o.accounting.empty()) out << "\n      accounting: " << o.accounting;
  return out.str();
}

// Returns the first difference, or nothing when the traces agree. A call index of -1 means that
// the two builds cannot be compared at all. Both traces must come from the given case, since its
// calls are used to index the observations.
std::optional<Mismatch> Compare(const Case& c, const Trace& expected, const Trace& actual) {
  if (!expected.setupProblem.empty() || !actual.setupProblem.empty())
    return Mismatch{-1, "the build holds references: " + expected.setupProblem + actual.setupProblem};
  // Stores and writes are compared by object id, which means something only if an id stands for
  // the same object in both worlds. This check comes first so that a difference in the building is
  // not reported as a wrong status.
  for (const auto& [id, name] : expected.names) {
    auto it = actual.names.find(id);
    if (it != actual.names.end() && it->second != name)
      return Mismatch{-1, "the two builds differ: object " + std::to_string(id) + " is " + name + " in one and " +
                              it->second + " in the other"};
  }
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    const Observation& e = expected.observations[i];
    const Observation& a = actual.observations[i];
    std::string what;
    if (e.result != a.result) what += " result;";
    if (e.message != a.message) what += " message;";
    if (!std::equal(e.allowances, e.allowances + 3, a.allowances)) what += " allowances;";
    if (e.refusalKey != a.refusalKey) what += " refusal key;";
    if (e.effective != a.effective) what += " effective writes;";
    if (e.store != a.store) what += " store;";
    // Held references are reported for either side on their own, without comparing the two texts.
    if (!e.accounting.empty()) what += " the oracle's reference accounting;";
    if (!a.accounting.empty()) what += " the library's reference accounting;";
    if (what.empty()) continue;
    std::ostringstream out;
    out << "call " << i + 1 << " of " << c.calls.size() << ": " << Describe(c, c.calls[i]) << "\n  differs in:" << what
        << "\n  store before the call: "
        << (i == 0 ? StoreText(expected, expected.initialStore) : StoreText(expected, expected.observations[i - 1].store))
        << "\n  oracle:  " << DescribeObservation(expected, c.calls[i], e) << "\n  library: "
        << DescribeObservation(actual, c.calls[i], a);
    // Stops at the first call that differs: the calls after it would start from stores that may
    // already be unlike, and their differences would say little.
    return Mismatch{static_cast<int>(i), out.str()};
  }
  return std::nullopt;
}

// Each side is run on its own freshly built world, so this costs two builds and two full replays;
// the shrinking budget counts these checks.
std::optional<Mismatch> Check(const Case& c) {
  const Trace expected = Run(c, Oracle());
  const Trace actual = Run(c, Library());
  return Compare(c, expected, actual);
}

// ---- Shrinking -----------------------------------------------------------------------------------

namespace {

// Moves a target over to the new numbering: paths start with a window position and go on with
// component indices. On false the target may be half changed, so callers drop or replace it. Kinds
// without an index pass unchanged.
bool Remap(Target& t, const std::vector<int>& newIndex, const std::vector<int>& newPosition) {
  if (t.kind == Target::Component) {
    const int n = newIndex[static_cast<std::size_t>(t.component)];
    if (n < 0) return false;
    t.component = n;
  } else if (t.kind == Target::Occurrence) {
    const int p = newPosition[static_cast<std::size_t>(t.path[0])];
    if (p < 0) return false;
    t.path[0] = p;
    for (std::size_t k = 1; k < t.path.size(); ++k) {
      const int n = newIndex[static_cast<std::size_t>(t.path[k])];
      if (n < 0) return false;
      t.path[k] = n;
    }
  }
  return true;
}

// The case without component `removed` and what depends on it; none when the window
// would show nothing.
std::optional<Case> WithoutComponent(const Case& c, int removed) {
  // One pass is enough, because instances hang on references alone and the one reference that can
  // be gone is marked beforehand. If component 1 goes and 3 is an instance of it, the new indices
  // of 0 to 3 are 0, -1, 1 and -1.
  std::vector<bool> gone(c.components.size(), false);
  gone[static_cast<std::size_t>(removed)] = true;
  for (std::size_t i = 0; i < c.components.size(); ++i) {
    const Component& k = c.components[i];
    if (k.isInstance && (gone[static_cast<std::size_t>(k.of)] || gone[static_cast<std::size_t>(k.in)])) gone[i] = true;
  }
  std::vector<int> newIndex(c.components.size(), -1);
  Case out = c;
  out.components.clear();
  for (std::size_t i = 0; i < c.components.size(); ++i) {
    if (gone[i]) continue;
    newIndex[i] = static_cast<int>(out.components.size());
    out.components.push_back(c.components[i]);
  }
  // Surviving instances have both references among the survivors, so neither lookup can give -1.
  for (Component& k : out.components) {
    if (!k.isInstance) continue;
    k.of = newIndex[static_cast<std::size_t>(k.of)];
    k.in = newIndex[static_cast<std::size_t>(k.in)];
  }
  std::vector<int> newPosition(c.window.references.size(), -1);
  out.window.references.clear();
  for (std::size_t p = 0; p < c.window.references.size(); ++p) {
    const int n = newIndex[static_cast<std::size_t>(c.window.references[p])];
    if (n < 0) continue;
    newPosition[p] = static_cast<int>(out.window.references.size());
    out.window.references.push_back(n);
  }
  // The window's first reference is not special here: as long as one shown reference is left, the
  // case goes on with those.
  if (out.window.references.empty()) return std::nullopt;

  auto keep = [&](Target& t) { return Remap(t, newIndex, newPosition); };
  // A row keeps its place when an entry is lost and the entry turns null, so the other rows keep
  // their positions. The lists further down drop the whole element instead.
  for (auto& [selector, rows] : out.rows)
    for (Row& row : rows) {
      if (!keep(row.first)) row.first = Target{};
      if (!keep(row.second)) row.second = Target{};
    }
  auto prunePairs = [&](auto& pairs) {
    decltype(out.forStatus) kept;
    // Iterates over copies, because Remap changes the target it is given even when it then fails.
    for (auto p : pairs)
      if (keep(p.first) && keep(p.second)) kept.push_back(p);
    pairs = kept;
  };
  prunePairs(out.forStatus);
  auto pruneValues = [&](std::vector<std::pair<Target, short>>& pairs) {
    std::vector<std::pair<Target, short>> kept;
    for (auto p : pairs)
      if (keep(p.first)) kept.push_back(p);
    pairs = kept;
  };
  pruneValues(out.extraStatuses);
  pruneValues(out.extraStandard);
  auto pruneTargets = [&](std::vector<Target>& targets) {
    std::vector<Target> kept;
    for (Target t : targets)
      if (keep(t)) kept.push_back(t);
    targets = kept;
  };
  pruneTargets(out.modelChildren);
  pruneTargets(out.pprChildren);
  std::vector<FaultSpec> faults;
  // A fault whose target is gone goes with it. A fault that only loses objects it gives stays and
  // gives fewer.
  for (FaultSpec f : out.faults) {
    if (!keep(f.target)) continue;
    pruneTargets(f.gives);
    faults.push_back(f);
  }
  out.faults = faults;
  std::vector<Call> calls;
  for (Call call : out.calls)
    if (keep(call.target)) calls.push_back(call);
  out.calls = calls;
  // A case without calls cannot show a difference in a call, so there is nothing left to try.
  if (out.calls.empty()) return std::nullopt;
  return out;
}

template <class List>
bool TryRemovals(Case& best, List Case::*list, int& budget) {
  // Goes from the last element to the first, so that removing one leaves the indices still to come
  // as they are. Works on any vector member of Case through a pointer to member.
  bool progress = false;
  for (std::size_t i = (best.*list).size(); i-- > 0 && budget > 0;) {
    Case candidate = best;
    (candidate.*list).erase((candidate.*list).begin() + static_cast<long>(i));
    if (candidate.calls.empty()) continue;
    --budget;
    // Any mismatch keeps the candidate, not just the one that started the shrinking, so the final
    // case may show a different symptom from the first.
    if (Check(candidate)) {
      best = candidate;
      progress = true;
    }
  }
  return progress;
}

// Tries each simplification of one part of the case (a component's types, flags and
// stored values, an environment variable, a call's preset message, an empty listing)
// and keeps those under which the case still fails.
bool Simplify(Case& best, int& budget) {
  bool progress = false;
  // Applies one change to a copy and keeps the copy if it still fails. A change that answers false
  // had nothing to simplify, and no budget is spent on it.
  auto attempt = [&](const std::function<bool(Case&)>& change) {
    if (budget <= 0) return;
    Case candidate = best;
    if (!change(candidate)) return;
    --budget;
    if (Check(candidate)) {
      best = candidate;
      progress = true;
    }
  };
  for (std::size_t i = 0; i < best.components.size(); ++i) {
    // Looks the component up in whichever case it is given, since the change is applied to a
    // candidate and best may be replaced between two attempts. No attempt here adds or removes
    // components, so the index stays good.
    auto component = [i](Case& c) -> Component& { return c.components[i]; };
    // The comma expression clears the list and then yields true. In the same way the flag lines
    // below assign false and negate the result, so that they answer true after a change.
    attempt([&](Case& c) { return !component(c).types.empty() && (component(c).types.clear(), true); });
    attempt([&](Case& c) { return component(c).dec && !(component(c).dec = false); });
    attempt([&](Case& c) { return component(c).entityRelation && !(component(c).entityRelation = false); });
    attempt([&](Case& c) {
      if (!component(c).duplicationStatus) return false;
      component(c).duplicationStatus.reset();
      return true;
    });
    attempt([&](Case& c) {
      if (!component(c).isStandard) return false;
      component(c).isStandard.reset();
      return true;
    });
    attempt([&](Case& c) {
      if (component(c).folder == FolderKind::None) return false;
      component(c).folder = FolderKind::None;
      return true;
    });
    attempt([&](Case& c) {
      if (component(c).alias) return false;
      component(c).alias = component(c).id;
      return true;
    });
  }
  for (int v = 0; v < 2; ++v) attempt([&](Case& c) { return c.environment[v] && !(c.environment[v] = false); });
  attempt([&](Case& c) {
    if (!c.reuseStandard) return false;
    c.reuseStandard.reset();
    return true;
  });
  // Walks a copy of the rows, because a successful attempt replaces best while the loop is
  // running. The key goes into a plain variable, as a lambda cannot capture a structured binding
  // before C++20.
  for (auto& [selector, rows] : std::map<short, std::vector<Row>>(best.rows)) {
    const short key = selector;
    attempt([&](Case& c) { return c.rows.erase(key) > 0; });
  }
  for (std::size_t i = 0; i < best.calls.size(); ++i)
    attempt([&](Case& c) { return c.calls[i].presetMessage && !(c.calls[i].presetMessage = false); });
  for (std::size_t i = 0; i < best.faults.size(); ++i)
    attempt([&](Case& c) { return !c.faults[i].gives.empty() && (c.faults[i].gives.clear(), true); });
  return progress;
}

}  // namespace

// Makes a failing case smaller as long as it still fails. The budget bounds the number of checks
// after the first one, and a case that does not fail comes back unchanged.
Case Shrink(const Case& failing, int budget) {
  Case best = failing;
  const std::optional<Mismatch> first = Check(best);
  if (!first) return best;
  // Calls after the first one that differs cannot have caused it: a failure at index 2 leaves
  // three calls. A mismatch in the setup, with index -1, leaves them all.
  if (first->call >= 0) best.calls.resize(static_cast<std::size_t>(first->call) + 1);
  // Runs in rounds, because one removal can make another possible that failed before. It ends
  // after a round in which nothing could be taken away, or when the budget is used up.
  for (bool progress = true; progress && budget > 0;) {
    progress = false;
    progress |= TryRemovals(best, &Case::calls, budget);
    progress |= TryRemovals(best, &Case::faults, budget);
    for (std::size_t i = best.components.size(); i-- > 0 && budget > 0;) {
      // Taking out a reference also takes out its instances, so the list may have shrunk by more
      // than one and the index may now lie past its end.
      if (i >= best.components.size()) continue;
      std::optional<Case> candidate = WithoutComponent(best, static_cast<int>(i));
      if (!candidate) continue;
      --budget;
      if (Check(*candidate)) {
        best = *candidate;
        progress = true;
      }
    }
    progress |= Simplify(best, budget);
    progress |= TryRemovals(best, &Case::forStatus, budget);
    progress |= TryRemovals(best, &Case::extraStatuses, budget);
    progress |= TryRemovals(best, &Case::extraStandard, budget);
    progress |= TryRemovals(best, &Case::modelChildren, budget);
    progress |= TryRemovals(best, &Case::pprChildren, budget);
    for (auto& [selector, rows] : best.rows) {
      for (std::size_t r = rows.size(); r-- > 0 && budget > 0;) {
        Case candidate = best;
        auto& candidateRows = candidate.rows[selector];
        candidateRows.erase(candidateRows.begin() + static_cast<long>(r));
        --budget;
        if (Check(candidate)) {
          best = candidate;
          progress = true;
          break;  // `rows` belongs to the old best
        }
      }
      // Leaves the walk over best.rows too, since best may just have been replaced. Progress made
      // earlier in the round has the same effect; the selectors not reached get their turn in the
      // next round.
      if (progress) break;
    }
  }
  return best;
}

// ---- The structure file --------------------------------------------------------------------------

namespace {

// The words used in the commands of the structure file. A status without a word is written as its
// number, so 7 gives "7".
std::string StatusWord(short status) {
  switch (status) {
    case -1: return "unset";
    case 0: return "none";
    case 1: return "duplicate";
    case 2: return "reuse";
    case 3: return "exclude";
    case 4: return "reused-in-place";
    default: return std::to_string(status);
  }
}

// Gives a phrase such as "GetFatherReference on r1.1 answers 0x80004005 giving [r2]"; the last
// part is left out when the fault gives nothing.
std::string FaultText(const Case& c, const FaultSpec& f) {
  std::string where;
  switch (f.by) {
    case FaultSpec::ByObject: where = "on " + TargetName(c, f.target); break;
    case FaultSpec::ByName: where = "for the name " + Quote(f.name); break;
    case FaultSpec::All: where = "on every object"; break;
  }
  std::string gives;
  for (const Target& t : f.gives) gives += (gives.empty() ? "" : ", ") + TargetName(c, t);
  return f.operation + " " + where + " answers " + Hex(f.result) + (f.gives.empty() ? "" : " giving [" + gives + "]");
}

// The command sorvel-plan runs for a call, when it has one.
std::optional<std::string> Command(const Case& c, const Call& call) {
  // A command names its object by component id, so a call on an occurrence, a desk object or null
  // has none. Neither has a call with a preset message, nor the checks and the propagation that
  // fall to the default.
  const bool named = call.target.kind == Target::Component;
  const std::string name = named ? c.components[static_cast<std::size_t>(call.target.component)].id : "";
  switch (call.op) {
    case Op::Set:
      if (named && !call.presetMessage) return "set " + name + " " + StatusWord(call.status);
      return std::nullopt;
    case Op::Force:
      if (named) return "force " + name + " " + StatusWord(call.status);
      return std::nullopt;
    case Op::Allowed:
      if (named) return "allowed " + name;
      return std::nullopt;
    case Op::StdOption: return "std-option " + std::to_string(call.selector) + " " + StatusWord(call.status);
    case Op::AfterSimulate: return std::string("after-simulate");
    case Op::SetEnv: return std::string("setenv ") + kEnvironmentVariables[call.variable];
    case Op::UnsetEnv: return std::string("unsetenv ") + kEnvironmentVariables[call.variable];
    default: return std::nullopt;
  }
}

}  // namespace

// Writes the case as JSON text. What the file has no field for, such as faults, stored values on
// other targets or calls without a command, goes into the description, so that a reader still sees
// the whole case.
std::string StructureFile(const Case& c) {
  std::vector<std::string> notes;
  notes.push_back("Differential case, seed " + std::to_string(c.seed) + (c.withFaults ? " with faults" : "") +
                  ". The test opens the desk directly (no StartPLMDesk, no retrieval, nothing attached).");
  auto targetsText = [&](const std::vector<Target>& targets) {
    std::string out;
    for (const Target& t : targets) out += (out.empty() ? "" : ", ") + TargetName(c, t);
    return out;
  };
  if (!c.modelChildren.empty()) notes.push_back("Model-category children: " + targetsText(c.modelChildren) + ".");
  if (!c.pprChildren.empty()) notes.push_back("PPR-category children: " + targetsText(c.pprChildren) + ".");
  for (const auto& [t, value] : c.extraStatuses)
    notes.push_back("Stored duplicationStatus " + std::to_string(value) + " on " + TargetName(c, t) + ".");
  for (const auto& [t, value] : c.extraStandard)
    notes.push_back("Stored isStandard " + std::to_string(value) + " on " + TargetName(c, t) + ".");
  for (const auto& [listed, target] : c.forStatus)
    notes.push_back("GetComponentForStatus(" + TargetName(c, listed) + ") gives " + TargetName(c, target) + ".");
  for (const FaultSpec& f : c.faults) notes.push_back("Fault: " + FaultText(c, f) + ".");

  // The commands run in order, so variables set from the start become setenv commands ahead of the
  // first call.
  std::vector<std::string> commands;
  for (int v = 0; v < 2; ++v)
    if (c.environment[v]) commands.push_back(std::string("setenv ") + kEnvironmentVariables[v]);
  // Lists all the calls by number, marking those without a command, so it shows where the command
  // list leaves a gap.
  std::string sequence;
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    const std::optional<std::string> command = Command(c, c.calls[i]);
    if (command) commands.push_back(*command);
    sequence += " " + std::to_string(i + 1) + ". " + Describe(c, c.calls[i]) + (command ? "" : " [no command]") + ";";
  }
  notes.push_back("Calls:" + sequence);

  // Rows with an entry that is no component of the file go to the description.
  std::map<short, std::vector<Row>> fileRows;
  // The file can name null and components in a row, nothing else. One entry of another kind sends
  // the whole listing of that selector to the description, so the file does not hold part of a
  // listing.
  for (const auto& [selector, rows] : c.rows) {
    bool expressible = true;
    std::string text;
    for (const Row& row : rows) {
      for (const Target* t : {&row.first, &row.second})
        if (t->kind != Target::Null && t->kind != Target::Component) expressible = false;
      text += (text.empty() ? "" : ", ") + std::string("[") + TargetName(c, row.first) + ", " + TargetName(c, row.second) + "]";
    }
    if (expressible) fileRows[selector] = rows;
    else notes.push_back("Rows of selector " + std::to_string(selector) + ": " + text + ".");
  }

  std::string description;
  for (const std::string& note : notes) description += (description.empty() ? "" : " ") + note;

  std::ostringstream out;
  out << "{\n  \"description\": " << Quote(description) << ",\n";
  // Writes one component on one line. Flags and stored values appear only when set, while a
  // missing alias is written as an explicit null, and an instance names its two references by id.
  auto component = [&](const Component& k) {
    std::ostringstream o;
    o << "{\"id\": " << Quote(k.id) << ", \"alias\": " << (k.alias ? Quote(*k.alias) : "null");
    if (k.isInstance)
      o << ", \"of\": " << Quote(c.components[static_cast<std::size_t>(k.of)].id)
        << ", \"in\": " << Quote(c.components[static_cast<std::size_t>(k.in)].id);
    if (!k.types.empty()) {
      o << ", \"types\": [";
      for (std::size_t t = 0; t < k.types.size(); ++t) o << (t ? ", " : "") << Quote(k.types[t]);
      o << "]";
    }
    if (k.representation) o << ", \"representation\": true";
    if (k.mandatory) o << ", \"mandatory\": true";
    if (k.onceInstantiable) o << ", \"onceInstantiable\": true";
    if (k.dec) o << ", \"dec\": true";
    if (k.entityRelation) o << ", \"entityRelation\": true";
    switch (k.folder) {
      case FolderKind::Root: o << ", \"folder\": \"root\""; break;
      case FolderKind::Reference: o << ", \"folder\": \"reference\""; break;
      case FolderKind::Instance: o << ", \"folder\": \"instance\""; break;
      case FolderKind::None: break;
    }
    if (k.isStandard) o << ", \"isStandard\": " << *k.isStandard;
    if (k.duplicationStatus) o << ", \"duplicationStatus\": " << *k.duplicationStatus;
    o << "}";
    return o.str();
  };
  // Two passes over the same list, references and then instances, each in case order. Build relies
  // on file order within a level, so that order has to survive in the file.
  for (bool instances : {false, true}) {
    out << "  " << (instances ? "\"instances\"" : "\"references\"") << ": [";
    bool any = false;
    for (const Component& k : c.components) {
      if (k.isInstance != instances) continue;
      out << (any ? ",\n    " : "\n    ") << component(k);
      any = true;
    }
    out << (any ? "\n  ],\n" : "],\n");
  }
  auto idList = [&](const std::vector<int>& indices) {
    std::string o = "[";
    for (std::size_t i = 0; i < indices.size(); ++i)
      o += (i ? ", " : "") + Quote(c.components[static_cast<std::size_t>(indices[i])].id);
    return o + "]";
  };
  const Window& w = c.window;
  out << "  \"window\": {";
  // The key inside the window object tells its kind, and each kind has its own fields. Root shows
  // a single id, the others a list.
  switch (w.kind) {
    case WindowKind::Root: out << "\"root\": " << Quote(c.components[static_cast<std::size_t>(w.references[0])].id); break;
    case WindowKind::Roots: out << "\"roots\": " << idList(w.references); break;
    case WindowKind::ComponentSet:
      out << "\"componentSet\": {\"alias\": " << Quote(w.alias)
          << (w.nodeName ? ", \"nodeName\": " + Quote(*w.nodeName) : std::string()) << ", \"members\": " << idList(w.references)
          << "}";
      break;
    case WindowKind::WorkingArea:
      out << "\"workingArea\": {\"alias\": " << Quote(w.alias) << ", \"selected\": " << idList(w.references) << "}";
      break;
    case WindowKind::LayoutEditor: out << "\"layoutEditor\": {\"roots\": " << idList(w.references) << "}"; break;
  }
  if (w.expanded) out << ", \"expanded\": true";
  out << "},\n";
  // The whole operation object is left out when it would be empty; the comma flag covers the case
  // where the attribute comes before the rows.
  if (c.reuseStandard || !fileRows.empty()) {
    out << "  \"operation\": {";
    bool comma = false;
    if (c.reuseStandard) {
      out << "\"reuseStandard\": " << *c.reuseStandard;
      comma = true;
    }
    if (!fileRows.empty()) {
      out << (comma ? ", " : "") << "\"rows\": {";
      bool firstSelector = true;
      for (const auto& [selector, rows] : fileRows) {
        // JSON object keys are strings, so the selector is quoted although it is a number.
        out << (firstSelector ? "" : ", ") << Quote(std::to_string(selector)) << ": [";
        for (std::size_t r = 0; r < rows.size(); ++r) {
          auto id = [&](const Target& t) {
            return t.kind == Target::Null ? std::string("null") : Quote(c.components[static_cast<std::size_t>(t.component)].id);
          };
          out << (r ? ", " : "") << "[" << id(rows[r].first) << ", " << id(rows[r].second) << "]";
        }
        out << "]";
        firstSelector = false;
      }
      out << "}";
    }
    out << "},\n";
  }
  // Written last and without condition, so each section before it can end in a comma.
  out << "  \"commands\": [";
  for (std::size_t i = 0; i < commands.size(); ++i) out << (i ? ", " : "") << Quote(commands[i]);
  out << "]\n}\n";
  return out.str();
}

// ---- Coverage --------------------------------------------------------------------------------------

void NoteCase(const Case& c, Coverage& coverage) {
  // Notes what a case contains, whether or not a call ever touches it; NoteTrace covers what the
  // calls then did.
  const std::vector<int> level = Levels(c);
  std::map<int, std::set<int>> fatherLevels;
  std::map<int, int> uses;
  for (const Component& k : c.components) {
    if (k.isInstance) {
      // A set of the fathers' levels, so three uses in level-1 references count as one depth,
      // while uses at levels 0 and 2 count as two and mark the reference as shared across depths.
      fatherLevels[k.of].insert(level[static_cast<std::size_t>(k.in)]);
      ++uses[k.of];
    }
    for (const std::string& type : k.types) coverage.Note("type " + type);
    if (k.dec) coverage.Note("DEC object");
    if (k.entityRelation) coverage.Note("entity-relation object");
    if (k.folder == FolderKind::Root) coverage.Note("folder root reference");
    if (k.folder == FolderKind::Reference) coverage.Note("folder reference");
    if (k.folder == FolderKind::Instance) coverage.Note("folder instance");
    if (!k.alias) coverage.Note("no alias");
    if (k.duplicationStatus) coverage.Note("stored status " + std::to_string(*k.duplicationStatus));
    if (k.isStandard) coverage.Note("isStandard " + std::to_string(*k.isStandard));
    if (!k.isInstance && k.representation) {
      // Mandatory goes before once-instanciable when both flags are set. The private nature is
      // found on the instances, and only for a representation with neither flag. A private type
      // that AddType happened to draw counts as well.
      int nature = k.mandatory ? 1 : k.onceInstantiable ? 2 : 3;
      for (const Component& i : c.components)
        if (nature == 3 && i.isInstance && &c.components[static_cast<std::size_t>(i.of)] == &k &&
            std::find(i.types.begin(), i.types.end(), "LPPrivateRepReference") != i.types.end())
          nature = 4;
      coverage.Note("representation nature " + std::to_string(nature));
    }
  }
  for (const auto& [reference, levels] : fatherLevels)
    if (levels.size() >= 2) coverage.Note("shared under fathers at different depths");
  for (const auto& [reference, n] : uses)
    if (n >= 3) coverage.Note("reference used three times or more");
  // Indexed by the numeric value of the window's kind, so the names must follow the order of the
  // enumerators. The same holds for the target names further down.
  static const char* const windows[] = {"root window", "roots window", "component-set window", "working-area window",
                                        "layout-editor window"};
  coverage.Note(windows[static_cast<int>(c.window.kind)]);
  if (c.window.kind == WindowKind::WorkingArea)
    coverage.Note(c.window.alias.find("_Working_Area") != std::string::npos ? "working area" : "plain folder-root window");
  if (c.window.nodeName) coverage.Note("PPR component set");
  if (!c.modelChildren.empty()) coverage.Note("model-category children");
  if (!c.pprChildren.empty()) coverage.Note("PPR-category children");
  if (!c.extraStatuses.empty()) coverage.Note("status stored on a non-component target");
  if (c.reuseStandard) coverage.Note("reuseStandard " + std::to_string(*c.reuseStandard));
  for (const auto& [selector, rows] : c.rows) {
    coverage.Note("rows of selector " + std::to_string(selector));
    for (const Row& row : rows) {
      if (row.first.kind == Target::Null) coverage.Note("row with a null first entry");
      if (row.second.kind == Target::Null) coverage.Note("row with a null second entry");
    }
  }
  for (const auto& [listed, target] : c.forStatus)
    coverage.Note(target.kind == Target::Null ? "component for status: null" : "component for status: another");
  for (int v = 0; v < 2; ++v)
    if (c.environment[v]) coverage.Note(std::string("initially set ") + kEnvironmentVariables[v]);
  for (const FaultSpec& f : c.faults) {
    coverage.Note("fault " + f.operation);
    // Separates the two success codes and E_FAIL by name; the negatives left over share one note,
    // so coverage does not ask for each of them.
    coverage.Note(f.result == S_OK ? "fault S_OK" : f.result == S_FALSE ? "fault S_FALSE" : f.result == E_FAIL ? "fault E_FAIL" : "fault other negative");
    if (!f.gives.empty()) coverage.Note("fault that gives");
  }
  static const char* const targets[] = {"null", "component", "occurrence", "window top", "desk root",
                                        "desk root occurrence", "desk results", "operation"};
  for (const Call& call : c.calls) {
    // Cuts the description at the first parenthesis to get the operation's name. The setenv and
    // unsetenv texts have none, so find gives npos and the whole text, variable included, is kept.
    coverage.Note("call " + Describe(c, call).substr(0, Describe(c, call).find('(')));
    coverage.Note(std::string("target ") + targets[static_cast<int>(call.target.kind)]);
    if (call.target.kind == Target::Component) {
      const Component& k = c.components[static_cast<std::size_t>(call.target.component)];
      // An instance does not carry the representation flag itself, so it is read from its
      // reference.
      const bool rep = k.isInstance ? c.components[static_cast<std::size_t>(k.of)].representation : k.representation;
      coverage.Note(std::string("target ") + (rep ? "representation " : "") + (k.isInstance ? "instance" : "reference"));
    }
    if (call.op == Op::Set || call.op == Op::Force) coverage.Note("requested status " + std::to_string(call.status));
  }
}

// Notes the answers of one run, indexed like the calls, so the trace must come from this case. It
// may be the trace of either implementation.
void NoteTrace(const Case& c, const Trace& trace, Coverage& coverage) {
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    const Call& call = c.calls[i];
    const Observation& o = trace.observations[i];
    const std::string op = Describe(c, call).substr(0, Describe(c, call).find('('));
    coverage.Note("answer " + op + " " + Hex(o.result));
    // The text compared with is the one Run puts in the key before the call; anything else means
    // that the function wrote a key.
    if (call.op == Op::AuthorizedCheck && o.refusalKey != "<untouched>") coverage.Note("refusal key " + o.refusalKey);
    if (call.op == Op::Set && o.result == 1 && !o.message.empty()) coverage.Note("held back by a father");
    if (call.op == Op::Set && o.result == static_cast<HRESULT>(0x80004001) && !o.message.empty())
      coverage.Note("refusal message");
    // The numbers 0, 1 and 2 stand for duplicate, reuse and exclude, in the order
    // DescribeObservation prints them. The -7 of an allowance left unwritten is not taken for a
    // refusal.
    if (call.op == Op::Allowed)
      for (int a = 0; a < 3; ++a)
        if (o.allowances[a] == 0) coverage.Note("allowance " + std::to_string(a) + " refused");
    if (!o.effective.empty()) coverage.Note("effective writes");
    for (const Write& w : o.effective) coverage.Note("written status " + std::to_string(w.value));
  }
}

}  // namespace sorvel_diff
