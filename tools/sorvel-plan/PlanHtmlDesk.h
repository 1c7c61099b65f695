// What a page needs to be a desk: the WebAssembly module (tools/sorvel-desk/), the
// structure it loads, the commands the plan was made with, and the `window.sorvelDesk`
// wrapper around the module's entry points. All of it inline, so that the page stays
// one file that loads nothing.
//
// The structure goes in gzip-compressed and base64-encoded (a 100,000-element file is
// 6 MB of JSON and under 1 MB so), and the wrapper unpacks it with the browser's own
// DecompressionStream; base64 has no character that could end the script element.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "StructureFile.h"

namespace plan {

// The module's file name, as the build writes it.
inline constexpr const char kDeskModuleName[] = "sorvel-desk.js";

// The module's text, found at $SORVEL_DESK_MODULE when that is set, else next to the
// program, else in <program's directory>/../share/sorvel, else where the build wrote
// it. None when there is none or it cannot be read; then `why` says so, in one line.
std::optional<std::string> FindDeskModule(std::string& why);

class DeskStructure;

// The page's desk pieces, to be written into the page's head: the module's script, the
// structure and commands as data, and the wrapper. WriteTo waits for the structure's
// packed text (DeskStructure).
class DeskPage {
 public:
  DeskPage() = default;
  explicit DeskPage(std::function<void(std::ostream&)> write) : write_(std::move(write)) {}
  bool Empty() const { return !write_; }
  void WriteTo(std::ostream& out) const { write_(out); }

 private:
  std::function<void(std::ostream&)> write_;
};

// Empty, with `why` set, when the module's text cannot go inline.
DeskPage DeskPieces(const std::string& module, std::shared_ptr<DeskStructure> structure,
                    const std::vector<std::string>& commands, std::string& why);

// The content security policy of a desk page: a static page's, and WebAssembly's
// compilation of the module inline.
inline constexpr const char kStaticPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";
inline constexpr const char kDeskPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline' 'wasm-unsafe-eval'";

// A structure text compressed with gzip and written in base64.
std::string GzipBase64(const std::string& text);

// The same, of a text handed in piece by piece: each block is compressed on a thread of
// the writer's own while the caller goes on. The same bytes as GzipBase64 of the whole.
class GzipBase64Writer {
 public:
  GzipBase64Writer();
  ~GzipBase64Writer();
  GzipBase64Writer(const GzipBase64Writer&) = delete;
  GzipBase64Writer& operator=(const GzipBase64Writer&) = delete;

  // False once the writer takes no more: abandoned, or its compression failed.
  bool Write(const char* data, std::size_t size);
  // Waits for the last block; the compressed text in base64. Once only.
  std::string Finish();
  // Stops the compression; what is written after is dropped.
  void Abandon();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The structure a desk page carries, as --export-structure writes it, written and packed
// (GzipBase64Writer) on threads of its own from when this is made: begun once the model
// is loaded, it is ready by the time the commands have run. The model is only read; it
// must stay unchanged and outlive this.
class DeskStructure {
 public:
  explicit DeskStructure(const StructureModel& model);
  ~DeskStructure();
  DeskStructure(const DeskStructure&) = delete;
  DeskStructure& operator=(const DeskStructure&) = delete;

  // Waits for the text and its packing: the packed text in base64. Once only.
  std::string Finish();

 private:
  GzipBase64Writer writer_;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once the writer is made
};

}  // namespace plan
