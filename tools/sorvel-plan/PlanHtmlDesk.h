// What a page needs to be a desk: the WebAssembly module (tools/sorvel-desk/), the
// structure it loads, the commands the plan was made with, and the `window.sorvelDesk`
// wrapper around the module's entry points. All of it inline, so that the page stays
// one file that loads nothing.
//
// The structure goes in gzip-compressed and base64-encoded (a 100,000-element file is
// 6 MB of JSON and under 1 MB so), and the wrapper unpacks it with the browser's own
// DecompressionStream; base64 has no character that could end the script element.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "StructureFile.h"

namespace plan {

// The module's file name, as the build writes it.
inline constexpr const char kDeskModuleName[] = "sorvel-desk.js";

// The module's text, found at $SORVEL_DESK_MODULE when that is set, else next to the
// program, else in <program's directory>/../share/sorvel, else where the build wrote
// it. None when there is none or it cannot be read; then `why` says so, in one line.
std::optional<std::string> FindDeskModule(std::string& why);

// The page's desk pieces: the module's script, the structure and commands as data, and
// the wrapper. Empty, with `why` set, when the module's text cannot go inline.
std::string DeskPieces(const std::string& module, const StructureModel& model, const std::vector<std::string>& commands,
                       std::string& why);

// The content security policy of a desk page: a static page's, and WebAssembly's
// compilation of the module inline.
inline constexpr const char kStaticPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";
inline constexpr const char kDeskPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline' 'wasm-unsafe-eval'";

// A structure text compressed with gzip and written in base64.
std::string GzipBase64(const std::string& text);

}  // namespace plan
