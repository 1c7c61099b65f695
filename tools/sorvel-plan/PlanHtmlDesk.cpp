#include "PlanHtmlDesk.h"

#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "ExportStructure.h"
#include "PlanHtml.h"
#include "ReadWhole.h"
#include "Text.h"

#ifndef SORVEL_DESK_MODULE_PATH
#define SORVEL_DESK_MODULE_PATH ""
#endif

namespace plan {

namespace {

// The window.sorvelDesk wrapper: it unpacks the structure, starts the module, loads the
// structure and the page's commands, and then passes each call to the module in turn
// (one at a time: the module is one session). A line the desk cannot run rejects with
// its message; once the module has failed (it ran out of memory), every call rejects
// with that, and the page keeps what it last showed.
const char kDeskWrapper[] = R"JS(<script id="sorvel-desk-wrapper">
"use strict";
(function () {
  let module = null, broken = null;
  const data = (id) => document.getElementById(id).textContent;
  async function structureText() {
    const packed = atob(data("sorvel-desk-structure").trim());
    const bytes = new Uint8Array(packed.length);
    for (let i = 0; i < packed.length; ++i) bytes[i] = packed.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).text();
  }
  // Calls an entry point with texts; gives its answer's text, or null.
  function call(name, ...texts) {
    if (broken) throw broken;
    const pointers = [];
    try {
      for (const text of texts) {
        const size = module.lengthBytesUTF8(text) + 1;
        const pointer = module._malloc(size);
        if (!pointer) throw new Error("out of memory");
        pointers.push(pointer);
        module.stringToUTF8(text, pointer, size);
      }
      const answer = module["_" + name](...pointers);
      return answer ? module.UTF8ToString(answer) : null;
    } catch (error) {
      broken = new Error(error instanceof WebAssembly.RuntimeError || /abort|memory/i.test(String(error))
        ? "out of memory: the desk stopped; the page shows the last plan it had" : String(error.message || error));
      throw broken;
    } finally {
      if (!broken) for (const pointer of pointers) module._free(pointer);
    }
  }
  function answer(name, ...texts) {
    const text = call(name, ...texts);
    const value = text === null ? null : JSON.parse(text);
    if (value && typeof value.error === "string") throw new Error(value.error);
    return value;
  }
  const ready = (async () => {
    if (typeof SorvelDeskModule !== "function") throw new Error("the desk module could not load");
    try {
      module = await SorvelDeskModule();
    } catch (error) {
      throw new Error("the desk module could not start: " + (error && error.message || error));
    }
    const commands = data("sorvel-desk-commands");
    let text;
    try {
      text = await structureText();
    } catch (error) {
      throw new Error("the structure could not be unpacked: " + (error && error.message || error));
    }
    const loaded = JSON.parse(call("desk_load", text, commands));
    if (!loaded.ok)
      throw new Error(loaded.error === "out of memory" ? "out of memory while loading the structure"
                                                       : "the structure could not be loaded: " + loaded.error);
  })();
  let queue = ready;
  function next(work) {
    const done = queue.then(work);
    queue = done.catch(() => {});
    return done;
  }
  window.sorvelDesk = Object.freeze({
    ready,
    run: (line) => next(() => answer("desk_run", String(line))),
    tryRun: (line) => next(() => answer("desk_try", String(line))),
    plan: () => next(() => answer("desk_plan")),
    copy: () => next(() => answer("desk_copy")),
    undo: () => next(() => answer("desk_undo")),
    redo: () => next(() => answer("desk_redo")),
    script: () => next(() => call("desk_script")),
    structure: () => next(() => call("desk_structure")),
  });
})();
</script>
)JS";

std::string DirectoryOfProgram() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return "";
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

}  // namespace

std::optional<std::string> FindDeskModule(std::string& why) {
  std::string text, error;
  if (const char* given = std::getenv("SORVEL_DESK_MODULE"); given && *given) {
    if (ReadWholeFile(given, text, error)) return text;
    why = "SORVEL_DESK_MODULE names " + Printable(given) + ", which cannot be read: " + error;
    return std::nullopt;
  }
  std::vector<std::string> places;
  const std::string directory = DirectoryOfProgram();
  if (!directory.empty()) {
    places.push_back(directory + "/" + kDeskModuleName);
    places.push_back(directory + "/../share/sorvel/" + kDeskModuleName);
  }
  if (*SORVEL_DESK_MODULE_PATH) places.push_back(SORVEL_DESK_MODULE_PATH);
  for (const std::string& place : places)
    if (ReadWholeFile(place, text, error)) return text;
  why = std::string("its desk module (") + kDeskModuleName +
        ") was not built (Emscripten's em++ was not found) or is not installed; SORVEL_DESK_MODULE can name it";
  return std::nullopt;
}

std::string GzipBase64(const std::string& text) {
  z_stream stream{};
  // 15 window bits, plus 16 for a gzip header.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const int result = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");

  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((packed.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < packed.size(); i += 3) {
    const std::size_t left = packed.size() - i;
    const unsigned a = static_cast<unsigned char>(packed[i]);
    const unsigned b = left > 1 ? static_cast<unsigned char>(packed[i + 1]) : 0;
    const unsigned c = left > 2 ? static_cast<unsigned char>(packed[i + 2]) : 0;
    const unsigned triple = (a << 16) | (b << 8) | c;
    out += kDigits[(triple >> 18) & 63];
    out += kDigits[(triple >> 12) & 63];
    out += left > 1 ? kDigits[(triple >> 6) & 63] : '=';
    out += left > 2 ? kDigits[triple & 63] : '=';
  }
  return out;
}

std::string DeskPieces(const std::string& module, const StructureModel& model, const std::vector<std::string>& commands,
                       std::string& why) {
  // The module goes in as it is: a text that could end its script element or open a
  // comment there would not, so it is refused rather than altered.
  if (ContainsNoCase(module, "</script") || module.find("<!--") != std::string::npos) {
    why = std::string("its desk module (") + kDeskModuleName + ") holds a text that cannot stand in a script element";
    return "";
  }
  std::ostringstream structure;
  WriteStructure(structure, model);
  nlohmann::json lines = nlohmann::json::array();
  for (const std::string& command : commands) lines.push_back(command);
  std::string pieces;
  pieces += "<script id=\"sorvel-desk-module\">\n" + module + "\n</script>\n";
  pieces += "<script type=\"application/octet-stream\" id=\"sorvel-desk-structure\" data-encoding=\"gzip base64\">" +
            GzipBase64(structure.str()) + "</script>\n";
  pieces += "<script type=\"application/json\" id=\"sorvel-desk-commands\">" +
            ScriptSafe(lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "</script>\n";
  pieces += kDeskWrapper;
  return pieces;
}

}  // namespace plan
