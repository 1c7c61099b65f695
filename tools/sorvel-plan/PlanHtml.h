// The plan as one self-contained HTML page to browse: the plan elements as a tree that
// opens and closes, coloured by status with a legend, the totals per status, a filter by
// status and by "changed by the commands" (a status other than the one it had right
// after the start), a search by alias or id, and a side panel with the selected
// component's id, reference, statuses, what the rules allow, why it changed and why
// it could not take another status; a closed row says when what lies under it holds
// other statuses than its own.
//
// The page loads nothing: its style and script are inline and a content security
// policy forbids every fetch. The plan goes in as JSON data, with '<', '>' and '&'
// written as \u escapes so that no text from the file can end the data block or open a
// comment, and the script puts text in the page through textContent only. It renders
// only the rows in view (a flat list of the visible rows, a window of which is in the
// document), so that a plan of 100,000 elements stays quick to scroll, open and filter.
//
// What the rules allow is asked once per component, when the page is written: the page
// is static, so nothing can be asked later.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CopySession.h"
#include "PlanHtmlDesk.h"
#include "PlanState.h"

namespace plan {

// Why a component has its status goes in as the changes that explain it, each with its
// cause as the index of another change (Why.h's record, when the session keeps one):
// the page builds the chain when an element is selected.
// `desk`: the desk's pieces (PlanHtmlDesk.h), or empty for a static page. The page's
// data is gathered before the desk's pieces are waited for.
void PrintHtml(std::ostream& out, const CopySession& session, const StartStatuses& start,
               const DeskPage& desk = DeskPage());

// A JSON text made safe inside an HTML script element: '<', '>' and '&' (which JSON only
// has inside strings) written as \u003c, \u003e and \u0026.
std::string ScriptSafe(const std::string& json);
// The same, written to `out` as it goes.
void WriteScriptSafe(std::ostream& out, const std::string& json);

}  // namespace plan
