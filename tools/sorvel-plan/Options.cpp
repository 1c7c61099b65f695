#include "Options.h"

#include <algorithm>
#include <limits>

#include "Commands.h"
#include "Status.h"
#include "StepImport.h"
#include "Text.h"

#ifndef SORVEL_PLAN_VERSION
// Used when the build defines no version. A definition from the build has to expand to a quoted
// string, because VersionText joins it to other strings.
#define SORVEL_PLAN_VERSION "0"
#endif

namespace plan {

namespace {

// A number of levels: a whole number, 0 or more, within an int.
bool ParseDepth(const std::string& given, int& depth, std::string& error) {
  const bool digits = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    error = "--depth needs a number of levels, 0 or more (not " + Quoted(given) + ")";
    return false;
  }
  const std::size_t first = std::min(given.find_first_not_of('0'), given.size());
  const std::string significant = given.substr(first);
  const std::string largest = std::to_string(std::numeric_limits<int>::max());
  if (significant.size() > largest.size() || (significant.size() == largest.size() && significant > largest)) {
    error = "--depth " + Quoted(given) + " is out of range (0 to " + largest + ")";
    return false;
  }
  depth = significant.empty() ? 0 : std::stoi(significant);
  return true;
}

// A code page that the STEP reader takes, in any case.
bool KnownCodePage(const std::string& given, std::string& error) {
  std::string list;
  for (const std::string& page : StepCodePages()) {
    if (Lower(page) == Lower(given)) return true;
    list += (list.empty() ? "" : ", ") + page;
  }
  error = list.empty() ? "--step-codepage reads STEP files, and this sorvel-plan was built without its STEP input"
                       : "unknown code page " + Quoted(given) + " for --step-codepage; use " + list;
  return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool onlyFiles = false;
  bool input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(option) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    // An option whose value is the next argument or follows '=' ("--format json",
    // "--format=json"): whether this argument is it, and its value.
    auto isOption = [&](const std::string& option) {
      return arg == option || arg.rfind(option + "=", 0) == 0;
    };
    auto valueOf = [&](const std::string& option) -> const char* {
      return arg == option ? value(option.c_str()) : argv[i] + option.size() + 1;
    };
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && (arg == "--help" || arg == "-h")) {
      options.help = true;
    } else if (!onlyFiles && arg == "--version") {
      options.version = true;
    } else if (!onlyFiles && arg == "--print-sample") {
      options.printSample = true;
    } else if (!onlyFiles && arg == "--check-release") {
      options.checkRelease = true;
    } else if (!onlyFiles && arg == "--verbose") {
      options.verbose = true;
    } else if (!onlyFiles && isOption("--export-structure")) {
      const char* file = valueOf("--export-structure");
      if (!file) return false;
      if (options.file) {
        error = "one structure file at most (" + *options.file + " and " + file + ")";
        return false;
      }
      options.exportStructure = true;
      options.file = file;
    } else if (!onlyFiles && isOption("--output")) {
      const char* file = valueOf("--output");
      if (!file) return false;
      options.output = file;
    } else if (!onlyFiles && isOption("--step-codepage")) {
      const char* page = valueOf("--step-codepage");
      if (!page) return false;
      if (!KnownCodePage(page, error)) return false;
      options.stepCodePage = page;
    } else if (!onlyFiles && isOption("--bom")) {
      const char* file = valueOf("--bom");
      if (!file) return false;
      options.bom = file;
    } else if (!onlyFiles && isOption("--write-copy")) {
      const char* file = valueOf("--write-copy");
      if (!file) return false;
      options.writeCopy = file;
    } else if (!onlyFiles && arg == "--check") {
      options.check = true;
    } else if (!onlyFiles && arg == "--force") {
      options.force = true;
    } else if (!onlyFiles && isOption("--format")) {
      const char* given = valueOf("--format");
      if (!given) return false;
      const std::string format = given;
      if (format == "text") options.format = Format::Text;
      else if (format == "json") options.format = Format::Json;
      else if (format == "dot") options.format = Format::Dot;
      else if (format == "html") options.format = Format::Html;
      else {
        error = "unknown format " + Quoted(format) + "; use text, json, dot or html";
        return false;
      }
    } else if (!onlyFiles && isOption("--depth")) {
      const char* given = valueOf("--depth");
      if (!given) return false;
      if (!ParseDepth(given, options.dot.depth, error)) return false;
    } else if (!onlyFiles && arg == "--changed-only") {
      options.dot.changedOnly = true;
    } else if (!onlyFiles && isOption("--changes")) {
      const char* given = valueOf("--changes");
      if (!given) return false;
      const std::string changes = given;
      if (changes == "all") options.allChanges = true;
      else if (changes == "50") options.allChanges = false;
      else {
        error = "unknown --changes " + Quoted(changes) + "; use all or 50";
        return false;
      }
    } else if (!onlyFiles && arg == "-c") {
      const char* command = value("-c");
      if (!command) return false;
      options.sources.push_back({CommandSource::Command, command});
    } else if (!onlyFiles && arg == "-s") {
      const char* script = value("-s");
      if (!script) return false;
      if (std::string(script) == "-") {
        if (input) {
          error = "-s - is given twice: standard input can be read once";
          return false;
        }
        input = true;
        options.sources.push_back({CommandSource::Input, "-"});
      } else {
        options.sources.push_back({CommandSource::Script, script});
      }
    } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      if (options.file) {
        error = "one structure file at most (" + *options.file + " and " + arg + ")";
        return false;
      }
      options.file = arg;
    }
  }
  if (options.exportStructure && options.format != Format::Text) {
    error = "--export-structure writes a structure file: it takes no --format";
    return false;
  }
  if (options.output && !options.exportStructure) {
    error = "--output names where --export-structure writes: it needs --export-structure";
    return false;
  }
  if ((options.bom || options.writeCopy || options.check) && options.exportStructure) {
    error = "--bom, --write-copy and --check work on the copy of a run: they take no --export-structure";
    return false;
  }
  if (options.bom && options.writeCopy && *options.bom == *options.writeCopy) {
    error = "--bom and --write-copy name the same file, " + *options.bom;
    return false;
  }
  if (options.force && !options.output && !options.bom && !options.writeCopy) {
    error = "--force lets a file be written over: it needs --output, --bom or --write-copy";
    return false;
  }
  if ((options.dot.depth >= 0 || options.dot.changedOnly) && options.format != Format::Dot) {
    error = "--depth and --changed-only shape the dot picture: they need --format dot";
    return false;
  }
  return true;
}

std::string HelpText() {
  return std::string(
             "Usage: sorvel-plan [FILE] [-c COMMAND]... [-s SCRIPT|-] [--format text|json|dot|html]\n"
             "                   [--changes all] [--help] [--version] [--print-sample] [--verbose]\n"
             "                   [--step-codepage NAME]\n"
             "       sorvel-plan [FILE] [-c COMMAND]... [-s SCRIPT|-] --format dot [--depth N] [--changed-only]\n"
             "       sorvel-plan [FILE] [-c COMMAND]... [-s SCRIPT|-] [--check] [--bom CSV] [--write-copy OUT]\n"
             "                   [--force]\n"
             "       sorvel-plan --export-structure FILE [-c COMMAND]... [-s SCRIPT|-] [--output OUT [--force]]\n"
             "                   [--step-codepage NAME] [--verbose]\n"
             "\n"
             "Loads a product structure into the platform stand-in, shows it in the client's window\n"
             "(collapsed below its roots), starts a copy desk on the copy roots, lists the whole\n"
             "structure, runs the commands in order and prints what the copy rules made of every\n"
             "component.\n"
             "\n"
             "  FILE             the structure file (JSON, see sorvel-plan(1)), or a STEP file (.stp,\n"
             "                   .step, .p21, or any file that starts with ISO-10303-21); without\n"
             "                   it, the bundled sample and its scenario\n"
             "  -c COMMAND       run one command; repeat it for more\n"
             "  -s SCRIPT        run the commands of SCRIPT, one per line ('#' starts a comment)\n"
             "  -s -             read the commands from standard input; on a terminal, prompt for\n"
             "                   them, with line editing and history (end with quit or Ctrl-D)\n"
             "  --format FORMAT  how the plan is written: text (the default), json, dot or html (see\n"
             "                   below)\n"
             "  --changes all    list every change of a status command (by default the first 50,\n"
             "                   then the rest counted per status)\n"
             "  --depth N        with --format dot, draw the copy roots and N levels below them only\n"
             "  --changed-only   with --format dot, draw only the elements whose status the commands\n"
             "                   changed, and the paths to them from the copy roots\n"
             "  --print-sample   write the bundled sample structure file on standard output\n"
             "  --export-structure FILE\n"
             "                   write FILE (a structure file, or a STEP file) as a plain structure\n"
             "                   file on standard output, with the statuses as the commands given\n"
             "                   with it leave them (their answers go to standard error), so that\n"
             "                   it loads back to the same plan with no commands\n"
             "  --output OUT     with --export-structure, write to OUT instead, whole or not at all\n"
             "                   (a temporary file renamed to OUT once written)\n"
             "  --check          at the end, check the copy (as the command check does); exit status\n"
             "                   4 when it finds a problem\n"
             "  --bom CSV        at the end, write the copy's bill of materials to CSV (RFC 4180)\n"
             "  --write-copy OUT\n"
             "                   at the end, write the copy: as a structure file, or, for a STEP\n"
             "                   input and OUT ending in .stp, .step or .p21, as a STEP file\n"
             "  --force          write over OUT or CSV when it exists (never over a directory or a\n"
             "                   device)\n"
             "  --verbose        show what the STEP reader says while it reads (standard error)\n"
             "  --step-codepage NAME\n"
             "                   read the raw 8-bit bytes of a STEP file's names in the code page NAME\n"
             "                   (CP1250 to CP1258, iso8859-1 to iso8859-9, CP850, SJIS, EUC, GB; any\n"
             "                   case); without it such bytes are kept as \\xNN, with a warning\n"
             "  --check-release  at the end, check that every reference the library handed out was\n"
             "                   released and nothing was left open (exit status 3 if not)\n"
             "  --help           this text\n"
             "  --version        the program's version\n"
             "\n"
             "-c and -s run in the order given. Without either, the file's own \"commands\" run,\n"
             "or else the plan is shown. The value of a long option may also follow '='\n"
             "(--format=json).\n"
             "\n"
             "Commands:\n") +
         CommandSummary() + "\n" + OperandSummary() +
         "\n"
         "At the prompt (-s - with standard input and error a terminal), a line is edited as in a\n"
         "shell (~/.editrc applies) and Up and Down recall earlier ones, kept from one session to\n"
         "the next in $XDG_STATE_HOME/sorvel/history (else ~/.local/state/sorvel/history);\n"
         "Ctrl-C drops the line being typed, and quit or Ctrl-D on an empty line ends the session.\n"
         "\n"
         "The plan has one line per element under each copy root, with its alias, its reference's\n"
         "alias for an instance and its status, then a count per status. A status command is\n"
         "followed by the elements whose status it changed (the first 50 unless --changes all),\n"
         "each with the change it followed from (\"child of Frame\", \"another use of Left arm\";\n"
         "why NAME gives the whole chain), then their count per status; after set and force, a\n"
         "note names the changes that reached outside the component named. A status command that\n"
         "runs longer than a second (SORVEL_PLAN_PROGRESS_DELAY milliseconds, when set) shows its\n"
         "progress on standard error when that is a terminal.\n"
         "Status words are coloured when standard output is a terminal, unless NO_COLOR is set.\n"
         "Answers and the plan go to standard output; messages go to standard error. In a script\n"
         "or with -c, each command is echoed first, after \"> \", and a whole-line comment is\n"
         "echoed as it is.\n"
         "\n"
         "--format json writes one JSON document on standard output as the run goes (a command's\n"
         "entry once the next begins, the rest when the run ends): \"commands\",\n"
         "one entry per command run with its result code, its message when the library gave one,\n"
         "its changes with their causes, its notes and its answer (a show holds the plan at that\n"
         "point), and \"plan\", the final plan: the copy roots, every component the retrieval\n"
         "listed or a command touched (id, alias, kind, reference, stored status and what may be\n"
         "set) and the elements of the structure.\n"
         "--format dot writes a Graphviz picture of the final plan when the run ends: a node per\n"
         "component labelled with its alias and status, filled by status, with a legend; a\n"
         "component in several places (inside a sub-assembly used more than once) is drawn once,\n"
         "its label ending in a multiplication sign and its number of places. Render it with\n"
         "'dot -Tsvg plan.dot > plan.svg'.\n"
         "--format html writes one HTML page of the final plan when the run ends, to open in a\n"
         "browser: the plan as a tree that opens and closes, coloured by status, the totals per\n"
         "status, a filter by status and by what the commands changed, a search by alias or id,\n"
         "and for the selected element its component's id, reference, statuses, what may be set,\n"
         "why it changed (the chain, built from the changes' causes) and why it cannot take the\n"
         "other statuses; a closed row marks the other statuses held below it. The page holds\n"
         "everything it shows and loads nothing.\n"
         "Where the desk module was built (with Emscripten), the page carries it and is a desk:\n"
         "the library's rules run in the page, and window.sorvelDesk runs command lines, undoes\n"
         "and redoes them, and gives the plan and the script of the decisions kept. The module\n"
         "is SORVEL_DESK_MODULE when set, else found next to the program or where the build\n"
         "wrote it; without it the page is static, which standard error says in one line.\n"
         "In json, dot and html, the commands' echoes and answers and every message go to\n"
         "standard error, and a run refused before its commands writes nothing on standard\n"
         "output.\n"
         "\n"
         "A closed pipe on standard output ('sorvel-plan ... | head') ends the output quietly:\n"
         "no more commands run, and the exit status is the run's so far.\n"
         "\n"
         "Exit status: 0 done (a refusal or a hold-back is an answer, not an error); 1 a library\n"
         "call failed, or standard output or an output file could not be written (a full disk,\n"
         "not a closed pipe; nothing is left of the file); 2 a usage, file, script or name error,\n"
         "or an output file that exists without --force, is a directory or a device (then no\n"
         "command runs); 3 the --check-release check failed; 4 --check found a problem of the copy\n"
         "(or --write-copy could not write a copy whose names clash, are empty or make a cycle).\n";
}

// Ends with its own newline; with the fallback version the text is "sorvel-plan 0".
std::string VersionText() { return std::string("sorvel-plan ") + SORVEL_PLAN_VERSION + "\n"; }

}  // namespace plan
