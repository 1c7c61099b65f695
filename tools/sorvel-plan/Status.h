// Duplication statuses as sorvel-plan reads and writes them: the words of the command
// language and of the plan, and their colours on a terminal.
#pragma once

#include <optional>
#include <string>

namespace plan {

// -1 unset, 0 none, 1 duplicate, 2 reuse, 3 exclude, 4 reused-in-place; any other
// short value is a status too and reads as a number.
std::optional<short> ParseStatus(const std::string& word);
// The word for a status ("status 7" for a value without one).
std::string StatusWord(short status);
// The ANSI colour of a status word on a terminal.
const char* StatusColour(short status);
// The fill of a status in a drawn plan (Graphviz), matching its terminal colour.
const char* StatusFill(short status);
// The status words, for messages.
const char* StatusChoices();

// An integer written in decimal, with an optional sign, of any size; a negative zero
// ("-0") is not one.
bool IsIntegerText(const std::string& text);
// An integer that fits a short; nullopt for anything else.
std::optional<short> ParseShort(const std::string& text);
// The range of a short, for messages: "(-32768 to 32767)".
const char* ShortRange();

}  // namespace plan
