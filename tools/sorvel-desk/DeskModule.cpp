// The desk's WebAssembly entry points: the page calls them with UTF-8 JSON texts and
// gets UTF-8 JSON texts back. Each answer lives in one buffer that the module keeps
// until the next call, so the caller copies it (UTF8ToString) and frees nothing.
//
// An allocation that fails (the page's memory is exhausted) is caught here: the line's
// writes have been put back (Desk.h), and the answer says "out of memory".
#include <emscripten/emscripten.h>

#include <new>
#include <string>

#include "Desk.h"
#include "Text.h"

namespace {

plan::Desk& TheDesk() {
  static plan::Desk desk;
  return desk;
}

std::string& Answer() {
  static std::string answer;
  return answer;
}

const char* Give(const nlohmann::ordered_json& json) {
  Answer() = plan::JsonControlsEscaped(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return Answer().c_str();
}

const char* Failure(const std::string& message) { return Give({{"ok", false}, {"error", message}}); }

template <class Call>
const char* Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* desk_load(const char* structureText, const char* commandsJson) {
  return Guarded([&] {
    const nlohmann::json commands = nlohmann::json::parse(commandsJson ? commandsJson : "[]", nullptr, false);
    if (!commands.is_array()) return Failure("the page's commands are no JSON array");
    std::vector<std::string> lines;
    for (const nlohmann::json& line : commands) {
      if (!line.is_string()) return Failure("the page's commands are not all texts");
      lines.push_back(line.get<std::string>());
    }
    if (const std::optional<std::string> error = TheDesk().Load(structureText ? structureText : "", lines))
      return Failure(*error);
    return Give({{"ok", true}});
  });
}

EMSCRIPTEN_KEEPALIVE const char* desk_run(const char* line) {
  return Guarded([&] { return Give(TheDesk().Run(line ? line : "")); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_try(const char* line) {
  return Guarded([&] { return Give(TheDesk().Try(line ? line : "")); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_plan() {
  return Guarded([&] { return Give(TheDesk().Plan()); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_copy() {
  return Guarded([&] { return Give(TheDesk().Copy()); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_undo() {
  return Guarded([&] { return Give(TheDesk().Undo()); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_redo() {
  return Guarded([&] { return Give(TheDesk().Redo()); });
}

EMSCRIPTEN_KEEPALIVE const char* desk_script() {
  return Guarded([&] {
    Answer() = TheDesk().Script();
    return Answer().c_str();
  });
}

EMSCRIPTEN_KEEPALIVE const char* desk_structure() {
  return Guarded([&]() -> const char* {
    const std::optional<std::string> text = TheDesk().Structure();
    if (!text) return nullptr;
    Answer() = *text;
    return Answer().c_str();
  });
}

}  // extern "C"
