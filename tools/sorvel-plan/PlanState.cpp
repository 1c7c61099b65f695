/*
 * Takes the holders' statuses into a table indexed by object id, which later calls compare with
 * the session's current answers. Apart from that, it asks the propagation services which statuses
 * an object may be given, for one object or for a list in a single call.
 */
#include "PlanState.h"

#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"

namespace plan {

using standin::Object;

StartStatuses::StartStatuses(const CopySession& session) {
  for (const Element& element : session.Elements()) {
    const std::size_t id = static_cast<std::size_t>(element.Holder()->Id());
    // Ids may come in any order and with gaps: a first id of 7 makes 8 entries, and 0 to 6 stay
    // unset.
    if (id >= statuses_.size()) statuses_.resize(id + 1, static_cast<short>(sorvel::kStatusUnset));
    statuses_[id] = session.StatusOf(element.Holder());
  }
  statuses_.shrink_to_fit();
}

short StartStatuses::Of(const Object* holder) const {
  // Null takes an index just past the end, so it falls into the same unset answer as an unknown
  // id.
  const std::size_t id = holder ? static_cast<std::size_t>(holder->Id()) : statuses_.size();
  return id < statuses_.size() ? statuses_[id] : static_cast<short>(sorvel::kStatusUnset);
}

bool StartStatuses::Changed(const CopySession& session, const Object* holder) const {
  return session.StatusOf(holder) != Of(holder);
}

AllowedStatuses QueryAllowed(Object* object) {
  AllowedStatuses allowed;
  TOVIPLMComponent_var component = object->Base();
  allowed.component = component.get() != nullptr;
  allowed.result =
      SorvelPropagationServices::IsAuthorizedToSetStatus(component, allowed.duplicate, allowed.reuse, allowed.exclude);
  return allowed;
}

std::vector<AllowedStatuses> QueryAllowedOfEach(const std::vector<Object*>& objects) {
  std::vector<AllowedStatuses> answers(objects.size());
  // The handles keep each component for the call; the list only points at them.
  std::vector<TOVIPLMComponent_var> handles;
  handles.reserve(objects.size());
  TOVListPtrTOVIPLMComponent components;
  for (Object* object : objects) {
    handles.emplace_back(object->Base());
    components.Append(handles.back().get());
  }
  const std::size_t n = objects.size();
  std::vector<short> duplicate(n), reuse(n), exclude(n);
  std::vector<HRESULT> results(n, E_FAIL);
  if (n > 0) {
    const HRESULT listed = SorvelPropagationServices::IsAuthorizedToSetStatusOfEach(
        components, duplicate.data(), reuse.data(), exclude.data(), results.data());
    // When the call as a whole fails, its code replaces every single result, so no entry passes
    // for answered.
    if (FAILED(listed)) results.assign(n, listed);
  }
  // Entry i answers objects[i], as the components were appended in that order. The values must
  // follow the field order of AllowedStatuses: the three shorts would swap without a compile
  // error.
  for (std::size_t i = 0; i < n; ++i)
    answers[i] = {results[i], handles[i].get() != nullptr, duplicate[i], reuse[i], exclude[i]};
  return answers;
}

}  // namespace plan
