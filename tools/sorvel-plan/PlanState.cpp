/*
 * Keeps the status that each holder had when the session had just started, for comparing with the
 * session's present answer, and asks the propagation service which statuses the rules allow an
 * object.
 */
#include "PlanState.h"

#include "SorvelPropagationServices.h"
#include "SorvelStatus.h"
#include "StandinObject.h"

namespace plan {

using standin::Object;

StartStatuses::StartStatuses(const CopySession& session) {
  // emplace keeps the first entry, so a holder shared by several elements is stored once.
  for (const Element& element : session.Elements())
    statuses_.emplace(element.Holder(), session.StatusOf(element.Holder()));
}

short StartStatuses::Of(const Object* holder) const {
  auto it = statuses_.find(holder);
  return it == statuses_.end() ? static_cast<short>(sorvel::kStatusUnset) : it->second;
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

}  // namespace plan
