// The command language of sorvel-plan: one command per line, words separated by
// blanks, "..." or '...' to keep blanks in a word, '\' to escape in "...", and '#' at
// the start of a word for a comment. A NAME may also be written unquoted over several
// words: every word between the command and its trailing arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Names.h"

namespace plan {

enum class Verb {
  Set, Force, Allowed, StdOption, AfterSimulate, Setenv, Unsetenv,
  Roots, Children, Instances, Occurrences, Father, Shade, Why, WhyNot, Show,
  // The copy's result (CopyResult.h): they call no library operation.
  Result, Summary, Check, Naming, Rename, Replace,
  Comment,  // a whole-line comment of a script, echoed with the commands
  // The session's own commands, which call no library operation: the commands' help,
  // and the end of the commands of their source.
  Help, Quit
};

struct Command {
  Verb verb = Verb::Show;
  std::string text;    // as written
  std::string origin;  // where it was written, for messages
  standin::Object* target = nullptr;
  std::string name;    // the NAME as written (an id or an alias path)
  short status = 0;
  short selector = 0;
  std::string variable;
  std::string topic;  // help: the command asked about; empty for them all
  standin::Object* replacement = nullptr;  // replace: the reference the use points at instead
  std::string newName;                     // rename: the new name
  std::vector<std::string> naming;         // naming: the setting and its texts; empty to show it
};

struct ParsedLine {
  bool blank = false;          // nothing but blanks or a comment
  std::string comment;         // a whole-line comment, from its '#' on
  std::optional<Command> command;
  std::string error;           // when neither
  bool unknownCommand = false;  // the error is an unknown command's: UnknownCommandHint follows it
};

ParsedLine ParseCommand(const std::string& line, const std::string& origin, const NameResolver& names);

// What follows an unknown command's message: the usage of every command, the first time
// in a run (`listed` false), and a pointer to help after that, so that a long file of
// wrong lines does not repeat the list after each one.
std::string UnknownCommandHint(bool listed);

// One line per command with its arguments and what it does, for --help.
std::string CommandSummary();
// The operands of the commands (NAME, STATUS, ...), one entry each, for --help.
std::string OperandSummary();
// What `help` answers: the commands with one line each, or, for the word of a
// command, its usage, what it does and its operands.
std::string CommandHelp(const std::string& topic);

}  // namespace plan
