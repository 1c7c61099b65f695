// The copy desk as a program drives it one command line at a time: the page's
// WebAssembly module (tools/sorvel-desk/) runs on it, and so can a test. It loads a
// structure text and starts the copy session as the tool does, runs the commands a
// page was written with, then runs each line through the tool's own runner with the
// JSON sink alone (no text), so that every answer is the object `--format json` gives
// for that command in "commands".
//
// Every status command and bulk pass is one undoable step: the stand-in's write
// observer records each write with the value stored before, and undo puts every value
// back in reverse order (a value that was not stored before is forgotten again), redo
// writes the values again in order. A try runs a line the same way and puts every
// value back at once. The script is the lines that changed what the session keeps (the
// start's commands, the kept steps, environment settings), in order; the structure with
// its decisions is the structure file that carries the statuses as they stand.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace plan {

class CopySession;

class Desk {
 public:
  Desk();
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // Loads the structure and runs the start's command lines (those that change the store
  // or the environment; the others are checked only). Gives the error's text, or none.
  // A desk loads once.
  std::optional<std::string> Load(const std::string& structureText, const std::vector<std::string>& commands);

  // The command's entry of the JSON document; a line that does not parse, or a desk
  // not loaded, gives {"command": LINE, "error": MESSAGE}.
  nlohmann::ordered_json Run(const std::string& line);
  // As Run, then every status written is put back as it was.
  nlohmann::ordered_json Try(const std::string& line);
  // The JSON document's "plan".
  nlohmann::ordered_json Plan();
  // The JSON document's "copy": the copy as the session's decisions and the copy's
  // commands leave it; null before the load.
  nlohmann::ordered_json Copy();
  // {"ok": true, "plan": PLAN, "changed": [ids]}, or {"ok": false} with no step to undo
  // or redo.
  nlohmann::ordered_json Undo();
  nlohmann::ordered_json Redo();
  // The kept command lines, one per line, that `sorvel-plan FILE -s SCRIPT` replays.
  std::string Script() const;
  // The structure file with the statuses as they stand (as `--export-structure` with the
  // session's commands writes it: no commands, each component's stored status); none
  // before the load.
  std::optional<std::string> Structure() const;

  // The session, for what a test checks beside the answers; null before the load.
  CopySession* Session();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace plan
