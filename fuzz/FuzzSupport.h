// What the fuzz targets share. Each target is a plain function of the input's bytes,
// compiled both into its libFuzzer program and into the replay runner that the normal
// builds run over the corpora and the regression inputs, so that a finding replays
// without libFuzzer.
//
// Every run starts from nothing: a new stand-in world (and with it a new desk session),
// the process environment as it was, a scratch directory emptied. A run that leaves a
// reference held, an unlocker or a performance event open, or breaks a target's own
// check, aborts with a message on standard error, which libFuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

#include "StructureFile.h"

namespace standin {
class World;
}

namespace fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;
  Entry run;
  void (*setup)();  // once per process, before the first input; may be null
};

// The targets: "structure", "commands", "step", "preferences"; null for another name.
const Target* FindTarget(const std::string& name);
std::string TargetNames();

int RunStructure(const std::uint8_t* data, std::size_t size);
int RunCommands(const std::uint8_t* data, std::size_t size);
int RunStep(const std::uint8_t* data, std::size_t size);
void SetUpStep();
int RunPreferences(const std::uint8_t* data, std::size_t size);

// The element limit of the structures the targets build. The tool's own limit would
// take gigabytes and seconds for one input; and a status call on a shared reference
// costs its occurrences for each of its instances, so an input's work grows with the
// square of the elements: at these limits, the costliest input measured (one part used
// 498 times, eight status commands and eight shows, and the documents) takes 3.3 s and
// 475 MB in the fuzz build.
constexpr long long kFuzzMaxElements = 500;
// The commands one input runs at most (a "show" costs one line per element).
constexpr std::size_t kFuzzMaxCommands = 16;

// Aborts, naming the target and every problem, unless `problems` is empty.
void RequireNone(const char* target, const std::vector<std::string>& problems);
[[noreturn]] void Abort(const char* target, const std::string& problem);


// Builds the scene of a checked model, starts the copy session, parses and runs each
// line (at most kFuzzMaxCommands; a refused line is skipped) with the output going
// nowhere, writes the JSON and Graphviz documents nowhere, then checks that everything
// handed out was released. The environment variables the commands set or remove are
// given back their values.
void RunCopy(const char* target, const plan::StructureModel& model, const std::vector<std::string>& lines);

// A directory of this process's own, made on first use and removed at exit.
const std::string& ScratchDirectory();
// Writes `size` bytes to `path` (replacing it); aborts when it cannot.
void WriteBytes(const char* target, const std::string& path, const std::uint8_t* data, std::size_t size);
// Removes every entry of a directory, the directories in it with what they hold.
void EmptyDirectory(const std::string& path);

// A stream buffer that takes everything and keeps nothing.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? traits_type::not_eof(c) : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// While it lives, what is written to std::cerr (the tool's messages on library
// failures) goes nowhere; a target's abort message is written past it.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  NullBuffer null_;
  std::streambuf* saved_;
};

}  // namespace fuzz
