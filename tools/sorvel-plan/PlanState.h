// What the plan's views read beside the session's own answers: the statuses as they
// stood right after the start, against which a view tells what the commands changed,
// and what the rules allow for a component.
#pragma once

#include <vector>

#include "CopySession.h"
#include "TOVResult.h"

namespace plan {

// The status of every plan element's holder, taken once, right after the start and
// before any command runs.
class StartStatuses {
 public:
  explicit StartStatuses(const CopySession& session);

  // The status at the start; unset for an object no plan element holds.
  short Of(const standin::Object* holder) const;
  // Whether the holder's status now differs from the one it had at the start.
  bool Changed(const CopySession& session, const standin::Object* holder) const;

 private:
  std::vector<short> statuses_;  // by object id; unset for an object no element holds
};

// What IsAuthorizedToSetStatus answers for an object, asked through its component
// handle (dropped, so released, before this returns).
struct AllowedStatuses {
  HRESULT result = E_FAIL;
  bool component = false;  // false: the object answers no component interface
  short duplicate = 0;
  short reuse = 0;
  short exclude = 0;
};
AllowedStatuses QueryAllowed(standin::Object* object);
// The same for many objects in one call of the list form, which costs about one
// component's work each where one query per object would list a shared reference's
// occurrences again for every use.
std::vector<AllowedStatuses> QueryAllowedOfEach(const std::vector<standin::Object*>& objects);

}  // namespace plan
