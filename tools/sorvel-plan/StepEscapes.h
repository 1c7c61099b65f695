// The escapes of a STEP file's strings that decode to no printable character, found in
// the Part 21 text before Open CASCADE reads it and written as U+FFFD instead.
//
// Open CASCADE decodes the escapes of a string itself (\X2\...\X0\ and \X4\...\X0\,
// UTF-16 and UCS-4 in hexadecimal; \X\hh, one character of ISO 8859-1) and, where one
// is malformed, gives whatever its decoder makes of it, without a word: three digits of
// \X2\ became the control character U+000E, and a lone surrogate \X2\D800\X0\ nothing
// at all (a name that was only that became an empty alias). So each escape group is
// checked here first. One that is not whole (digits not a multiple of 4, or 8), holds a
// character that is no hex digit, is not ended by \X0\, holds no character, encodes a
// lone surrogate or a value beyond Unicode, or encodes a control character (C0, DEL,
// C1) is replaced by \X2\FFFD\X0\, the replacement character, and a warning says where
// (the entity, #N) and what was wrong. Everything else of the text is left as it is.
#pragma once

#include <string>
#include <vector>

namespace plan {

struct EscapeRepair {
  std::string text;                   // the text with each bad escape replaced
  std::vector<std::string> problems;  // "#N: ...", one per bad escape, in file order
};

// False when the text holds no bad escape (`repair` is then left empty).
bool RepairEscapes(const std::string& text, EscapeRepair& repair);

// A Part 21 text's strings hold ASCII only, every other character written as an escape;
// some systems write raw 8-bit bytes of their own code page instead (Cyrillic part
// names in CP1251), which Open CASCADE decodes as UTF-8 whatever they are: distinct
// names came out as one garbled character. Without a code page given, each string that
// holds bytes that are not UTF-8 keeps every byte above 0x7F as the four characters
// \xNN (its hex value), so that no two names become one and no byte becomes a control
// character: "Корпус" in CP1251 reads "\xCA\xEE\xF0\xEF\xF3\xF1". A string that is
// valid UTF-8 is left as it is.
struct EightBitRepair {
  std::string text;     // the text with such strings rewritten
  long firstEntity = 0;  // the first entity (#N) that holds one
  long entities = 0;     // how many entities hold one
};

// False when every string is ASCII or UTF-8 (`repair` is then left empty).
bool KeepEightBitBytes(const std::string& text, EightBitRepair& repair);

}  // namespace plan
