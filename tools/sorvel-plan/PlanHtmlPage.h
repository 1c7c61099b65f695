// The page that PrintHtml writes, around the plan's JSON data: everything before the
// data (the markup and the style, up to the opening of the data block) and everything
// after it (the end of the data block and the script that renders the plan).
#pragma once

namespace plan {

extern const char kPlanPageHead[];
extern const char kPlanPageTail[];

}  // namespace plan
