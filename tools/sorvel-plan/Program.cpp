#include "Program.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdio_ext.h>
#include <unistd.h>

#include "Commands.h"
#include "CopyCheck.h"
#include "CopyCommands.h"
#include "CopySession.h"
#include "ExportStructure.h"
#include "Names.h"
#include "Output.h"
#include "PlanDot.h"
#include "PlanHtml.h"
#include "PlanHtmlDesk.h"
#include "PlanJson.h"
#include "PlanPrinter.h"
#include "PlanState.h"
#include "Prompt.h"
#include "ReadWhole.h"
#include "Runner.h"
#include "Sample.h"
#include "StepCopy.h"
#include "StepImport.h"
#include "StructureFile.h"
#include "Text.h"
#include "Why.h"
#include "WorldBuilder.h"
#include "WriteCopy.h"
#include "WriteFile.h"

namespace plan {

namespace {

struct Line {
  std::string text;
  std::string origin;
};

// The commands a source gives, read before anything is built; an interactive source
// gives none here.
struct ReadSource {
  CommandSource::Kind kind;
  std::vector<Line> lines;
  bool interactive = false;
};

void SplitLines(const std::string& text, const std::string& name, std::vector<Line>& lines) {
  std::istringstream in(text);
  std::string line;
  long number = 0;
  while (std::getline(in, line)) lines.push_back({line, name + ":" + std::to_string(++number)});
}

bool ReadSources(const Options& options, std::vector<ReadSource>& sources) {
  int commandNumber = 0;
  for (const CommandSource& source : options.sources) {
    ReadSource read{source.kind, {}, false};
    if (source.kind == CommandSource::Command) {
      read.lines.push_back({source.text, "-c #" + std::to_string(++commandNumber)});
    } else if (source.kind == CommandSource::Script) {
      std::string text, error;
      if (!ReadWholeFile(source.text, text, error)) {
        std::cerr << "sorvel-plan: " << Printable(source.text) << ": cannot read the script: " << error << "\n";
        return false;
      }
      SplitLines(text, Printable(source.text), read.lines);
    } else if (isatty(STDIN_FILENO)) {
      read.interactive = true;
    } else {
      // Closed, a directory, or unreadable: an error, not an empty script.
      std::string text, error;
      if (!ReadWholeDescriptor(STDIN_FILENO, text, error)) {
        std::cerr << "sorvel-plan: cannot read the commands from standard input: " << error << "\n";
        return false;
      }
      SplitLines(text, "<stdin>", read.lines);
    }
    sources.push_back(std::move(read));
  }
  return true;
}

// The refused lines of a run. Each is reported with its place; an unknown command's
// message lists the commands the first time only. The lines read before the commands
// run stop being checked after kLimit errors, which is said: a long file that is no
// script (or a script gone wrong) gives a screenful, not one message per line.
class LineErrors {
 public:
  static constexpr int kLimit = 20;

  // The message of a refused line.
  std::string Message(const ParsedLine& parsed) {
    if (!parsed.unknownCommand) return parsed.error;
    const std::string message = parsed.error + UnknownCommandHint(listed_);
    listed_ = true;
    return message;
  }
  // Reports a refused line read before the commands run.
  void Report(const Line& line, const ParsedLine& parsed) {
    std::cerr << "sorvel-plan: " << line.origin << ": " << Message(parsed) << "\n";
    ++count_;
    last_ = line.origin;
  }
  // Whether the next line is to be checked; when the limit is reached, it is not, and
  // that is said once.
  bool MayCheck() {
    if (count_ < kLimit) return true;
    if (!stopped_)
      std::cerr << "sorvel-plan: stopped after " << kLimit << " errors: the commands after " << last_
                << " are not checked\n";
    stopped_ = true;
    return false;
  }

 private:
  int count_ = 0;
  std::string last_;  // where the last error was
  bool listed_ = false;
  bool stopped_ = false;
};

// Parses lines into commands; every refused line is reported, up to the errors' limit.
// A quit ends the lines: the ones after it are not read.
bool ParseLines(const std::vector<Line>& lines, const NameResolver& names, std::vector<Command>& commands,
                LineErrors& errors) {
  bool ok = true;
  for (const Line& line : lines) {
    if (!commands.empty() && commands.back().verb == Verb::Quit) break;
    ParsedLine parsed = ParseCommand(line.text, line.origin, names);
    if (parsed.blank) {
      if (!parsed.comment.empty()) {
        Command comment;
        comment.verb = Verb::Comment;
        comment.text = parsed.comment;
        commands.push_back(std::move(comment));
      }
      continue;
    }
    if (!errors.MayCheck()) return false;
    if (!parsed.command) {
      errors.Report(line, parsed);
      ok = false;
      continue;
    }
    commands.push_back(std::move(*parsed.command));
  }
  return ok;
}

// Prompts on standard error and runs each command until quit or the end of input; a
// refused line is reported and the prompt comes again.
void Converse(const NameResolver& names, Runner& runner, LineErrors& errors, std::vector<std::string>& ran) {
  std::cerr << "sorvel-plan: type a command (help lists them), end with quit or Ctrl-D\n";
  const std::unique_ptr<LineSource> lines = OpenPrompt("sorvel-plan> ");
  long number = 0;
  while (const std::optional<std::string> text = lines->Next()) {
    ParsedLine parsed = ParseCommand(*text, "<stdin>:" + std::to_string(++number), names);
    if (parsed.blank) continue;
    if (!parsed.command) {
      std::cerr << errors.Message(parsed) << "\n";
      continue;
    }
    if (parsed.command->verb == Verb::Quit) return;
    runner.Run(*parsed.command, false);
    ran.push_back(parsed.command->text);
    if (StandardOutputClosed()) return;
  }
  std::cerr << "\n";  // the end of input came after a prompt
}

// While it lives, what goes to standard output (the library's verbose trace, written
// there as the library must) goes to standard error instead, so that a machine-readable
// document written after it is alone on standard output.
class OutputAside {
 public:
  OutputAside() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~OutputAside() {
    std::cout.flush();
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  OutputAside(const OutputAside&) = delete;
  OutputAside& operator=(const OutputAside&) = delete;

  // Writes `text` to the real standard output, the rest staying aside. What could not be
  // written is dropped, not left in C's buffer to reach standard error later; the
  // failure is kept (Output.h).
  void Through(const std::string& text) {
    std::cout.flush();
    std::fflush(stdout);
    if (saved_ >= 0) dup2(saved_, STDOUT_FILENO);
    std::cout << text;
    std::cout.flush();
    if (std::fflush(stdout) != 0) __fpurge(stdout);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }

 private:
  int saved_ = -1;
};

// How long a status command runs before its progress shows: SORVEL_PLAN_PROGRESS_DELAY
// milliseconds when set to a number, else a second.
std::chrono::milliseconds ProgressDelay() {
  const char* given = std::getenv("SORVEL_PLAN_PROGRESS_DELAY");
  if (!given || !*given) return std::chrono::milliseconds(1000);
  char* end = nullptr;
  const long value = std::strtol(given, &end, 10);
  if (*end != '\0' || value < 0) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(value);
}

// The exported structure, on standard output or into --output's file: 0, or 1 when the
// file could not be written (whether standard output was reached is checked at the end,
// Output.h).
int WriteExport(const StructureModel& model, const Options& options) {
  if (!options.output) {
    WriteStructure(std::cout, model);
    return 0;
  }
  const std::string error =
      WriteFileWhole(*options.output, options.force, [&](std::ostream& out) { WriteStructure(out, model); });
  if (error.empty()) return 0;
  std::cerr << "sorvel-plan: " << error << "\n";
  return 1;
}

// What --check, --bom and --write-copy ask of the copy's result: the problems on `out`,
// the files written. 0, or the exit status: 1 a file could not be written, 4 the check
// found a problem (or the copy could not be written for one).
int WriteCopyFiles(const CopySession& session, const CopyResult& copy, const std::vector<CopyProblem>& problems,
                   const Options& options, std::ostream& out) {
  int status = 0;
  if (options.check) {
    PrintProblems(out, problems);
    out.flush();
    if (!problems.empty()) status = 4;
  }
  auto write = [&](const std::string& path, const std::function<void(std::ostream&)>& writer) {
    const std::string error = WriteFileWhole(path, options.force, writer);
    if (error.empty()) return true;
    std::cerr << "sorvel-plan: " << error << "\n";
    status = 1;
    return false;
  };
  if (options.bom) write(*options.bom, [&](std::ostream& file) { WriteBomCsv(file, session, copy); });
  if (options.writeCopy) {
    std::vector<std::string> blocking;
    for (const CopyProblem& problem : problems)
      if (BlocksWriting(problem)) blocking.push_back(problem.text);
    StructureModel model;
    std::string error;
    if (!blocking.empty()) {
      std::cerr << "sorvel-plan: the copy is not written to " << Printable(*options.writeCopy) << ": "
                << Printable(blocking.front())
                << (blocking.size() > 1 ? " (and " + std::to_string(blocking.size() - 1) + " more; see check)" : "")
                << "\n";
      if (status != 1) status = 4;
    } else if (IsStepPath(*options.writeCopy)) {
      if (!WriteStepCopy(session, copy, *options.writeCopy, options.force, error)) {
        std::cerr << "sorvel-plan: " << error << "\n";
        status = 1;
      }
    } else if (!CopyModel(session, copy, model, error)) {
      std::cerr << "sorvel-plan: the copy is not written to " << Printable(*options.writeCopy) << ": " << error << "\n";
      if (status != 1) status = 4;
    } else {
      write(*options.writeCopy, [&](std::ostream& file) { WriteStructure(file, model); });
    }
  }
  return status;
}

// The desk module of an html page, and its structure begun on threads of their own
// while the commands run; none when the module is not there, and `why` says why.
struct DeskStart {
  std::optional<std::string> module;
  std::shared_ptr<DeskStructure> structure;
  std::string why;
};

// A desk page's pieces, when the desk module is there; else none, and standard error
// says in one line that the page is static, and why.
DeskPage DeskPiecesOrNone(DeskStart& desk, const std::vector<std::string>& ran) {
  DeskPage pieces;
  std::string& why = desk.why;
  if (desk.module) pieces = DeskPieces(*desk.module, desk.structure, ran, why);
  if (pieces.Empty()) std::cerr << "sorvel-plan: note: the page is static (no desk): " << why << "\n";
  return pieces;
}

}  // namespace

int RunProgram(const Options& options) {
  // An output file that could not be written refuses the run before it starts.
  for (const std::optional<std::string>* file : {&options.output, &options.bom, &options.writeCopy}) {
    if (!*file) continue;
    const std::string unwritable = CheckWritable(**file, options.force);
    if (!unwritable.empty()) {
      std::cerr << "sorvel-plan: " << unwritable << "\n";
      return 2;
    }
  }
  std::vector<ReadSource> sources;
  if (!ReadSources(options, sources)) return 2;

  StructureModel model;
  LoadSettings settings;
  settings.verbose = options.verbose;
  settings.stepCodePage = options.stepCodePage;
  try {
    model = options.file ? LoadStructureFile(*options.file, settings) : LoadStructureText(SampleText(), "sample");
  } catch (const FileError& error) {
    std::cerr << "sorvel-plan: " << error.what() << "\n";
    return 2;
  }
  for (const std::string& warning : model.warnings) std::cerr << "sorvel-plan: warning: " << warning << "\n";
  // Without commands, the export is the file's model as it was read.
  if (options.exportStructure && sources.empty()) return WriteExport(model, options);

  // In json, dot and html, and for an export, standard output is kept for the document
  // until it is written.
  const bool text = options.format == Format::Text && !options.exportStructure;
  std::optional<OutputAside> aside;
  if (!text) aside.emplace();
  Scene scene = BuildScene(model);
  DeskStart desk;
  if (options.format == Format::Html && !options.exportStructure) {
    desk.module = FindDeskModule(desk.why);
    if (desk.module) desk.structure = std::make_shared<DeskStructure>(model);
  }
  int status = 0;
  {
    CopySession session(model, scene);
    session.Start();
    const StartStatuses start(session);
    RecordCauses(session);
    NameResolver names(session);

    // Every command that can be read now is checked before the first one runs.
    std::vector<std::vector<Command>> parsed(sources.size());
    bool ok = true;
    LineErrors errors;
    for (std::size_t i = 0; i < sources.size(); ++i) ok = ParseLines(sources[i].lines, names, parsed[i], errors) && ok;
    std::vector<Command> fileCommands;
    const bool useFileCommands =
        sources.empty() && !options.exportStructure && model.commands && !model.commands->empty();
    if (useFileCommands) {
      std::vector<Line> lines;
      for (const CommandEntry& entry : *model.commands) lines.push_back({entry.text, entry.origin});
      ok = ParseLines(lines, names, fileCommands, errors) && ok;
    }
    if (!ok) return 2;

    // With a machine-readable format, standard output holds the document alone: the
    // commands' echoes and answers go to standard error, uncoloured. A json document is
    // written as the commands run, a dot or html one once they have run.
    const Painter painter{text && ColourWanted()};
    std::optional<JsonReport> report;
    if (options.format == Format::Json) {
      report.emplace(session);
      report->Stream([&aside](const std::string& piece) {
        if (aside) aside->Through(piece);
        else std::cout << piece;
      });
    }
    RunnerSettings settings;
    settings.allChanges = options.allChanges;
    settings.progress = isatty(STDERR_FILENO) != 0;
    settings.progressDelay = ProgressDelay();
    Runner runner(session, painter, text ? std::cout : std::cerr, report ? &*report : nullptr, settings);
    if (text && sources.empty() && !useFileCommands) {
      Command show;
      runner.Run(show, false);
    }
    // A reader that has gone (a closed pipe) reads no more answers: no more commands run.
    // The lines run are kept for a desk page, which starts from where they led.
    std::vector<std::string> ran;
    auto run = [&](const Command& command) {
      if (StandardOutputClosed()) return false;
      runner.Run(command, true);
      if (command.verb != Verb::Comment) ran.push_back(command.text);
      return true;
    };
    for (const Command& command : fileCommands)
      if (!run(command)) break;
    for (std::size_t i = 0; i < sources.size() && !StandardOutputClosed(); ++i) {
      if (sources[i].interactive) Converse(names, runner, errors, ran);
      for (const Command& command : parsed[i])
        if (!run(command)) break;
    }
    std::cerr.flush();
    // The copy's result, worked out once for what the run writes of it.
    std::optional<CopyResult> copy;
    std::vector<CopyProblem> problems;
    if (report || options.check || options.bom || options.writeCopy) {
      copy.emplace(session, runner.Edits());
      problems = CheckCopy(session, *copy);
      if (report) report->Copy(runner.Edits(), *copy, problems);
    }
    aside.reset();
    if (report)
      report->Finish();
    else if (options.format == Format::Dot)
      PrintDot(std::cout, session, start, options.dot);
    else if (options.exportStructure) {
      for (const std::string& line : UnwrittenStatuses(session)) std::cerr << "sorvel-plan: warning: " << line << "\n";
      status = WriteExport(DecidedModel(session), options);
    }
    else if (options.format == Format::Html)
      PrintHtml(std::cout, session, start, DeskPiecesOrNone(desk, ran));
    std::cout.flush();
    if (session.Failures() > 0) status = 1;
    if (copy) {
      const int written = WriteCopyFiles(session, *copy, problems, options, text ? std::cout : std::cerr);
      if (written != 0 && status == 0) status = written;
    }

    if (options.checkRelease) {
      const std::vector<std::string> problems = session.ReleaseProblems();
      for (const std::string& problem : problems) std::cerr << "sorvel-plan: release check: " << problem << "\n";
      if (!problems.empty()) status = 3;
    }
  }
  return status;
}

}  // namespace plan
