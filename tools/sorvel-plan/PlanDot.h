// The plan as a Graphviz picture: a node per plan element labelled with its alias and
// status and filled by status, an edge from each element to the elements below it, and
// a legend of the fills.
#pragma once

#include <ostream>
#include <string>

#include "CopySession.h"

namespace plan {

void PrintDot(std::ostream& out, const CopySession& session);

// `text` as the inside of a Graphviz quoted string: '"' and '\' escaped, control
// characters and bytes that are not UTF-8 written out as \xNN (with the '\' itself
// escaped), so that a label shows exactly the text and can never end the string.
std::string DotEscaped(const std::string& text);

}  // namespace plan
