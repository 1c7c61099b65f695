// The causes sorvel-plan gives, checked on generated structures and commands: for every
// change a command made, its cause changed earlier in the same command (or is the
// command's target, or the pass's row), the relation it names holds in the structure,
// every earlier change one relation away is kept among its causes, and its chain is as
// short as any over those causes. The relations and the shortest lengths are worked out
// here again, from the structure file's model, by brute force. The trial runs of
// why-not, mixed in, must leave every stored status as it was; and every run ends with
// the tool's release check.
#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Commands.h"
#include "GeneratedPlans.h"
#include "CopySession.h"
#include "Names.h"
#include "PlanPrinter.h"
#include "Runner.h"
#include "StandinDesk.h"
#include "StandinObject.h"
#include "Status.h"
#include "StructureFile.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace {

using plantest::Generate;
using plantest::Generated;
using plantest::Stored;
using plan::CauseRelation;
using standin::Object;
using standin::ObjectKind;

// The relations, again, from the objects the scene built and the model's flags.
class Relations {
 public:
  Relations(const plan::StructureModel& model, const plan::Scene& scene) : model_(model), scene_(scene) {}

  std::optional<CauseRelation> Between(const Object* written, const Object* from) const {
    if (!written || !from) return std::nullopt;
    if (written != from && Group(written) == Group(from)) return CauseRelation::Use;
    if (Father(written) && Father(written) == Group(from))
      return Follows(written) ? CauseRelation::Representation : CauseRelation::Child;
    if (Father(from) && Father(from) == Group(written))
      return Follows(from) ? CauseRelation::Representation : CauseRelation::Father;
    return std::nullopt;
  }

 private:
  static bool Used(const Object* o) {
    return o->Kind() == ObjectKind::Instance || o->Kind() == ObjectKind::RepInstance ||
           o->Kind() == ObjectKind::Occurrence;
  }
  static const Object* Group(const Object* o) { return Used(o) && o->reference ? o->reference : o; }
  static const Object* Father(const Object* o) {
    if (o->Kind() == ObjectKind::Occurrence) return o->fatherOccurrence ? Group(o->fatherOccurrence) : nullptr;
    if (o->Kind() == ObjectKind::Instance || o->Kind() == ObjectKind::RepInstance) return o->FatherReference();
    return nullptr;
  }
  bool Follows(const Object* o) const {
    if (o->Kind() != ObjectKind::RepInstance) return false;
    auto it = scene_.indexOf.find(o->reference);
    if (it == scene_.indexOf.end()) return false;
    const plan::ComponentEntry& reference = model_.At(it->second);
    return reference.mandatory || reference.onceInstantiable;
  }
  const plan::StructureModel& model_;
  const plan::Scene& scene_;
};

struct Totals {
  long cases = 0, changes = 0, trials = 0;
};

void CheckCase(const Generated& generated, Totals& totals) {
  const plan::StructureModel model = plan::LoadStructureText(generated.file, "generated.json");
  plan::Scene scene = plan::BuildScene(model);
  plan::CopySession session(model, scene);
  session.Start();
  ASSERT_EQ(session.Failures(), 0);
  plan::RecordCauses(session);
  const plan::NameResolver names(session);
  const plan::Painter painter{false};
  std::ostringstream answers;
  plan::Runner runner(session, painter, answers);
  for (const std::string& line : generated.commands) {
    const plan::ParsedLine parsed = plan::ParseCommand(line, "generated", names);
    ASSERT_TRUE(parsed.command) << parsed.error;
    const std::vector<std::optional<short>> before = Stored(session.World());
    const std::size_t recorded = plan::Causes(session)->Changes().size();
    runner.Run(*parsed.command, false);
    if (parsed.command->verb == plan::Verb::WhyNot) {
      ++totals.trials;
      // Objects the platform made meanwhile (navigator nodes loaded on demand) store nothing.
      std::vector<std::optional<short>> after = Stored(session.World());
      ASSERT_GE(after.size(), before.size());
      EXPECT_TRUE(std::all_of(after.begin() + static_cast<long>(before.size()), after.end(),
                              [](const std::optional<short>& value) { return !value; }));
      after.resize(before.size());
      EXPECT_EQ(after, before) << line << "\n" << answers.str();
      EXPECT_EQ(plan::Causes(session)->Changes().size(), recorded) << line << ": the trial's changes stay out of the record";
    }
  }

  const plan::CauseRecord& record = *plan::Causes(session);
  const std::vector<plan::StatusChange>& changes = record.Changes();
  const Relations relations(model, scene);
  // The shortest lengths, by brute force: the origin counts as one line; a change of the
  // origin is one line; any other is one more than its shortest earlier change one
  // relation away (or the origin, one relation away), and two (one without an origin)
  // when there is none.
  std::vector<int> shortest(changes.size(), 0);
  for (std::size_t e = 0; e < changes.size(); ++e) {
    const plan::StatusChange& change = changes[e];
    const plan::CauseSegment& segment = record.Segments()[static_cast<std::size_t>(change.segment)];
    const std::string where = "change " + std::to_string(e) + " in: " + generated.commands[0] + " ...\n" + generated.file;
    ASSERT_TRUE(change.before != change.value) << where << ": a write that changed nothing is no change";
    int best = INT_MAX;
    std::set<const Object*> adjacent;
    if (change.component == segment.origin) {
      best = 1;
    } else {
      if (relations.Between(change.component, segment.origin)) {
        best = 1 + 1;
        adjacent.insert(segment.origin);
      }
      for (std::size_t c = static_cast<std::size_t>(segment.firstChange); c < e; ++c)
        if (relations.Between(change.component, changes[c].component)) {
          best = std::min(best, shortest[c] + 1);
          adjacent.insert(changes[c].component);
        }
      if (best == INT_MAX) best = segment.origin ? 2 : 1;
    }
    shortest[e] = best;
    EXPECT_EQ(change.lines, best) << where;

    // Every cause kept is an earlier change of the segment (or the origin), one relation
    // away, and every such one is kept.
    std::set<const Object*> kept;
    for (const plan::Cause& cause : record.CausesOf(static_cast<int>(e))) {
      if (cause.change >= 0) {
        EXPECT_LT(cause.change, static_cast<int>(e)) << where;
        EXPECT_EQ(changes[static_cast<std::size_t>(cause.change)].segment, change.segment) << where;
        EXPECT_EQ(changes[static_cast<std::size_t>(cause.change)].component, cause.component) << where;
      } else {
        EXPECT_EQ(cause.component, segment.origin) << where;
      }
      if (cause.relation != CauseRelation::Command && cause.relation != CauseRelation::Row) {
        EXPECT_EQ(relations.Between(change.component, cause.component), cause.relation) << where;
      }
      kept.insert(cause.component);
    }
    for (const Object* component : adjacent) EXPECT_TRUE(kept.count(component)) << where;

    // The chain at the first place: each link follows from the one before, by a
    // relation that holds, and it is as short as can be.
    const std::vector<plan::CauseRecord::Link> chain = record.Chain(static_cast<int>(e));
    ASSERT_FALSE(chain.empty()) << where;
    EXPECT_EQ(chain.back().change, static_cast<int>(e)) << where;
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const plan::Cause& cause = chain[k].cause;
      const Object* component = changes[static_cast<std::size_t>(chain[k].change)].component;
      if (k == 0) {
        EXPECT_EQ(cause.change, plan::kOriginCause) << where;
      } else {
        EXPECT_EQ(cause.change, chain[k - 1].change) << where;
        EXPECT_LT(cause.change, chain[k].change) << where;
      }
      if (cause.relation == CauseRelation::Command || cause.relation == CauseRelation::Row) {
        EXPECT_TRUE(component == segment.origin || cause.through || !segment.origin) << where;
      } else {
        EXPECT_EQ(relations.Between(component, cause.component), cause.relation) << where;
      }
    }
    const bool originLine = segment.origin && changes[static_cast<std::size_t>(chain.front().change)].component != segment.origin;
    EXPECT_EQ(static_cast<int>(chain.size()) + (originLine ? 1 : 0), best) << where;
    // A change line's cause is its chain's last step.
    const plan::Cause cause = record.CauseOf(static_cast<int>(e));
    EXPECT_EQ(cause.change, chain.back().cause.change) << where;
    ++totals.changes;
  }
  EXPECT_EQ(session.ReleaseProblems(), std::vector<std::string>{});
  ++totals.cases;
}

TEST(WhyChains, EveryCauseChangedEarlierIsOneRelationAwayAndEveryChainIsShortest) {
  std::mt19937 random(20270103);
  Totals totals;
  for (int k = 0; k < 3000 && !HasFailure(); ++k) CheckCase(Generate(random), totals);
  // The generator must reach what it is for: changes with causes, and trial runs.
  EXPECT_GT(totals.changes, 10 * totals.cases);
  EXPECT_GT(totals.trials, 100);
  std::cout << totals.cases << " cases, " << totals.changes << " changes, " << totals.trials << " trials\n";
}

}  // namespace
