/*
 * Tries status commands without lasting effect and explains why one was refused. A TrialRun
 * gathers an undo entry for each write it observes and plays the entries back when it is
 * destroyed. LastRefusal works from the world's record of calls: it finds the newest built
 * message, cuts the rule key out of its arguments, looks the key up in kRules and has Fact
 * describe the component. The caller must therefore take the count of recorded calls before the
 * command and pass it in afterwards.
 */
#include "WhyNot.h"

#include <cstdlib>

#include "Names.h"
#include "StandinObject.h"
#include "Text.h"

namespace plan {

using standin::Object;

TrialRun::TrialRun(CopySession& session) : session_(session) {
  standin::World& world = session_.World();
  // Without a desk observer_ stays -1, which tells the destructor that there is nothing to undo.
  if (!standin::HasDesk(world)) return;
  observer_ = standin::AddWriteObserver(world, [this](const standin::ObservedWrite& write) {
    undo_.push_back({write.component, write.name, write.before});
  });
}

TrialRun::~TrialRun() {
  standin::World& world = session_.World();
  if (observer_ < 0 || !standin::HasDesk(world)) return;
  // The observer goes first, so that the restoring writes below cannot add to undo_ while the loop
  // walks it.
  standin::RemoveWriteObserver(world, observer_);
  // Order matters when one name is written twice: 1 to 2 to 3 notes 1, then 2. Going backwards
  // stores 2, then 1, and ends at 1; going forwards would end at 2.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    const std::string& name = world.NameOf(it->name);
    if (it->before) standin::StoreAttribute(world, it->component, name, *it->before);
    else standin::ForgetAttribute(world, it->component, name);
  }
}

namespace {

struct RuleText {
  const char* key;
  const char* rule;
};

// What each refusal key of the kind rules stands for.
constexpr RuleText kRules[] = {
    {"NoExclusionAllowedForSimuObj",
     "a model child of a simulation, or a child of the desk's PPR category while SORVEL_Varnek_forbidExclusion is "
     "defined, cannot be excluded"},
    {"NoExclusionOrReusedAllowedForSimuObj", "a simulation object can be neither reused nor excluded"},
    {"NoDuplicationOrExcludeAllowedForValObj",
     "a validation object of the kind Context, Validated or Participants can be neither duplicated nor excluded"},
    {"NoReuseAllowedForValObj", "a validation object of the kind Review cannot be reused"},
    {"NoExclusionOrReusedAllowedForValObj",
     "a validation object of the kind Concern or Check can be neither reused nor excluded"},
    {"NoDuplicateForDECObj", "a DEC object, or a component whose reference is one, cannot be duplicated"},
};

std::string TypesOf(const CopySession& session, const Object* object) {
  auto it = session.GetScene().indexOf.find(object);
  if (it == session.GetScene().indexOf.end()) return "";
  const std::vector<std::string>& types = session.Model().At(it->second).types;
  std::string text;
  for (const std::string& type : types) text += (text.empty() ? "" : ", ") + Printable(type);
  return text;
}

bool IsDec(const CopySession& session, const Object* object) {
  auto it = session.GetScene().indexOf.find(object);
  return it != session.GetScene().indexOf.end() && session.Model().At(it->second).dec;
}

std::string Fact(CopySession& session, const std::string& key, const Object* component) {
  const std::string name = Printable(ElementNames(session).Label(component));
  const std::string types = TypesOf(session, component);
  const std::string ofTypes = types.empty() ? "" : " (its types: " + types + ")";
  standin::World& world = session.World();
  if (key == "NoDuplicateForDECObj") {
    // A component that is not DEC itself is refused through its reference, so the reference is
    // named instead.
    if (IsDec(session, component) || !component->reference) return name + " is a DEC object";
    return "its reference " + Printable(ElementNames(session).AliasOf(component->reference)) + " is a DEC object";
  }
  if (key == "NoExclusionAllowedForSimuObj") {
    // One key covers two rules, so the PPR case is tested first and the model category is what
    // remains. The variable counts as defined even when its value is empty.
    if (std::getenv("SORVEL_Varnek_forbidExclusion") && standin::HasDesk(world) &&
        standin::IsRecordedPPRCategoryChild(world, component))
      return "SORVEL_Varnek_forbidExclusion is defined and " + name + " is a child of the desk's PPR category";
    return name + " is a child of the desk's model category: a simulation object of the kind ModelChild" + ofTypes;
  }
  if (key == "NoExclusionOrReusedAllowedForSimuObj") return name + " is a simulation object" + ofTypes;
  if (key == "NoReuseAllowedForValObj") return name + " is a validation object of the kind Review" + ofTypes;
  if (key == "NoExclusionOrReusedAllowedForValObj")
    return name + " is a validation object of the kind Concern or Check" + ofTypes;
  if (key == "NoDuplicationOrExcludeAllowedForValObj")
    return name + " is a validation object of the kind Context, Validated or Participants" + ofTypes;
  return name + ofTypes;
}

}  // namespace

std::optional<Refusal> LastRefusal(CopySession& session, std::size_t recordedBefore, const Object* component) {
  const std::vector<standin::RecordedCall>& calls = session.World().Recorded();
  // The test compares before it decrements: with 5 calls and recordedBefore 3 the body sees 4,
  // then 3.
  for (std::size_t i = calls.size(); i-- > recordedBefore;) {
    if (calls[i].operation != "BuildMessage") continue;
    // "catalog,key,alias"
    const std::string& arguments = calls[i].arguments;
    const std::size_t first = arguments.find(',');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = arguments.find(',', first + 1);
    Refusal refusal;
    // For "Cat,NoReuseAllowedForValObj,P1" the commas are at 3 and 27, so 23 characters are taken
    // from position 4. Without a second comma the key runs to the end.
    refusal.key = arguments.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    for (const RuleText& rule : kRules)
      if (refusal.key == rule.key) refusal.rule = rule.rule;
    refusal.fact = Fact(session, refusal.key, component);
    return refusal;
  }
  return std::nullopt;
}

}  // namespace plan
