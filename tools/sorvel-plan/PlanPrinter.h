// The plan as text: one line per element under each copy root, indented by depth, with
// its alias (and its reference's alias for an instance) and its status in words, then
// a count per status. Status words are coloured only when the painter says so. Past 40
// levels the indentation stops growing and a line names its level instead, so that a
// very deep structure does not print a quadratic amount of blanks.
#pragma once

#include <ostream>
#include <string>

#include "CopySession.h"

namespace plan {

struct Painter {
  bool colour = false;
  std::string Status(short status) const;
  std::string Dim(const std::string& text) const;
};

// Whether standard output takes colours: a terminal, NO_COLOR unset or empty, and a
// TERM other than "dumb".
bool ColourWanted();

void PrintPlan(std::ostream& out, const CopySession& session, const Painter& painter);

// "label<blanks>" padded to `column` visible characters (at least two blanks).
std::string PadTo(const std::string& label, std::size_t column);

}  // namespace plan
