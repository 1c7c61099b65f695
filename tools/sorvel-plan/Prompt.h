// The lines of an interactive session, read after a prompt. The rest of the program
// sees a LineSource only; how the lines are read stays here.
//
// With standard input and standard error both terminals, the prompt is a line editor
// (libedit, on standard error): the user's ~/.editrc applies, and Up and Down recall
// earlier lines, kept from one session to the next in the history file
// ($XDG_STATE_HOME/sorvel/history, or, without an absolute XDG_STATE_HOME,
// ~/.local/state/sorvel/history; 1000 lines at most; written through a symbolic link,
// and merged with the lines other sessions saved meanwhile). Ctrl-C drops the line being
// typed and prompts again; Ctrl-D on an empty line is the end of input. A history file
// that cannot be read or written costs the history only, with one warning on standard
// error at most; one that cannot be read is left as it is. Otherwise (standard error
// redirected) the prompt is written on standard error and plain lines are read from
// standard input, as the terminal itself edits them.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace plan {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line, without its end of line; nothing at the end of input.
  virtual std::optional<std::string> Next() = 0;
};

// The prompt for standard input, which the caller has found to be a terminal.
std::unique_ptr<LineSource> OpenPrompt(const std::string& prompt);

}  // namespace plan
