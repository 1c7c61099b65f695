// The page that PrintHtml writes, around the plan's JSON data: everything before the
// data (the markup and the style, up to the opening of the data block), then the end of
// the data block and the script that renders the plan (kPlanPageTail), the desk's part
// of that script (kPlanDeskScript, PlanHtmlDeskScript.cpp: deciding in the page when the rules
// run in it, through window.sorvelDesk), and the script's end (kPlanPageEnd). The
// script's parts share one scope: the desk calls the view's functions.
#pragma once

namespace plan {

extern const char kPlanPageHead[];
extern const char kPlanPageTail[];
extern const char kPlanDeskScript[];
extern const char kPlanPageEnd[];

}  // namespace plan
