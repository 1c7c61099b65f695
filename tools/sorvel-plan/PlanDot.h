// The plan as a Graphviz picture: a node per component a plan element holds, labelled
// with its alias and status and filled by status, an edge from each element to the
// elements below it, and a legend of the fills. A component that stands in several
// places (the contents of a sub-assembly used more than once) is drawn once, its label
// giving its number of places ("Rim (Rim) ×2"), with an edge from each of its fathers:
// its status is the same in every place, so one node says everything. A scope can
// keep the picture to the first levels below the copy roots, or to the elements the
// commands changed and the paths to them.
#pragma once

#include <ostream>
#include <string>

#include "CopySession.h"
#include "Options.h"
#include "PlanState.h"

namespace plan {

void PrintDot(std::ostream& out, const CopySession& session, const StartStatuses& start, const DotScope& scope = {});

// `text` as the inside of a Graphviz quoted string: '"' and '\' escaped, control
// characters and bytes that are not UTF-8 written out as \xNN (with the '\' itself
// escaped), so that a label shows exactly the text and can never end the string.
std::string DotEscaped(const std::string& text);

}  // namespace plan
