// The command line of sorvel-plan and its help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plan {

struct CommandSource {
  enum Kind { Command, Script, Input } kind = Command;
  std::string text;  // the command, or the script's path
};

// What the plan is written as: text (the default), one JSON document, a Graphviz
// picture, or one self-contained HTML page to browse.
enum class Format { Text, Json, Dot, Html };

// What a dot picture draws of the plan.
struct DotScope {
  int depth = -1;            // levels below the copy roots; -1 for all
  bool changedOnly = false;  // the elements the commands changed and the paths to them
};

struct Options {
  std::optional<std::string> file;
  std::vector<CommandSource> sources;  // in command-line order
  bool help = false;
  bool version = false;
  bool printSample = false;
  bool checkRelease = false;
  bool verbose = false;          // the STEP reader's messages on standard error
  std::string stepCodePage;      // how a STEP file's raw 8-bit bytes are read; empty: kept as \xNN
  bool exportStructure = false;  // write `file` as a structure file, after the commands
  std::optional<std::string> output;  // where the export goes; none: standard output
  bool force = false;                 // an output file may be written over
  Format format = Format::Text;
  DotScope dot;
  bool allChanges = false;  // --changes all: every change line, not the first 50
};

// False with `error` for a command line that cannot be run.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
std::string HelpText();
std::string VersionText();

}  // namespace plan
