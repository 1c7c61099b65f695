#include "PlanHtmlDesk.h"

#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <thread>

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

namespace {

constexpr std::size_t kGzipBlock = 1 << 20;  // what the writer hands its thread at a time
constexpr std::size_t kGzipQueued = 4;        // blocks waiting at most: the writer waits for room

std::string Base64(const std::string& packed) {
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

// An output stream whose text goes to a GzipBase64Writer, a block at a time.
class GzipBuffer : public std::streambuf {
 public:
  explicit GzipBuffer(GzipBase64Writer& writer) : writer_(writer) { setp(block_, block_ + sizeof block_); }
  ~GzipBuffer() override = default;

 protected:
  int overflow(int c) override {
    if (sync() != 0) return traits_type::eof();
    if (c != traits_type::eof()) {
      *pptr() = static_cast<char>(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // -1, a failure of the stream, once the writer takes no more.
  int sync() override {
    const bool taken = writer_.Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(block_, block_ + sizeof block_);
    return taken ? 0 : -1;
  }

 private:
  GzipBase64Writer& writer_;
  char block_[1 << 16];
};

}  // namespace

// The thread's side: the blocks handed in wait in a queue; it compresses them in turn.
struct GzipBase64Writer::Work {
  std::mutex mutex;
  std::condition_variable ready;  // a block or the end is there
  std::condition_variable room;   // the queue has room, or the thread stopped
  std::deque<std::string> queue;
  bool finished = false;  // no more blocks come
  bool abandoned = false; // the writer goes before Finish: stop
  bool stopped = false;   // the thread takes no more blocks
  std::string pending;    // the caller's block being filled
  z_stream stream{};
  std::string packed;
  std::exception_ptr error;
  std::thread thread;

  // Compresses what is in the stream's input; `flush` as deflate takes it.
  void Deflate(int flush) {
    char out[1 << 16];
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib: deflate failed");
      packed.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }

  void Run() {
    Compress();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      queue.clear();
    }
    room.notify_all();
  }

  void Compress() {
    try {
      for (;;) {
        std::string block;
        {
          std::unique_lock<std::mutex> lock(mutex);
          ready.wait(lock, [&] { return abandoned || finished || !queue.empty(); });
          if (abandoned) return;
          if (queue.empty()) break;  // finished, and nothing left
          block = std::move(queue.front());
          queue.pop_front();
        }
        room.notify_one();
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = static_cast<uInt>(block.size());
        Deflate(Z_NO_FLUSH);
      }
      Deflate(Z_FINISH);
    } catch (...) {
      error = std::current_exception();
    }
  }

  // False once the thread takes no more (abandoned, or failed: Finish says why).
  bool Hand(std::string block) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      room.wait(lock, [&] { return stopped || queue.size() < kGzipQueued; });
      if (stopped) return false;
      queue.push_back(std::move(block));
    }
    ready.notify_one();
    return true;
  }
};

GzipBase64Writer::GzipBase64Writer() : work_(std::make_unique<Work>()) {
  // 15 window bits, plus 16 for a gzip header.
  if (deflateInit2(&work_->stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  work_->thread = std::thread([work = work_.get()] { work->Run(); });
}

GzipBase64Writer::~GzipBase64Writer() {
  if (work_->thread.joinable()) {
    Abandon();
    work_->thread.join();
  }
  deflateEnd(&work_->stream);
}

void GzipBase64Writer::Abandon() {
  {
    std::lock_guard<std::mutex> lock(work_->mutex);
    work_->abandoned = true;
  }
  work_->ready.notify_one();
}

bool GzipBase64Writer::Write(const char* data, std::size_t size) {
  std::string& pending = work_->pending;
  pending.append(data, size);
  if (pending.size() >= kGzipBlock) {
    if (!work_->Hand(std::move(pending))) return false;
    pending = std::string();
    pending.reserve(kGzipBlock + (1 << 16));
  }
  return true;
}

std::string GzipBase64Writer::Finish() {
  if (!work_->pending.empty()) work_->Hand(std::move(work_->pending));
  {
    std::lock_guard<std::mutex> lock(work_->mutex);
    work_->finished = true;
  }
  work_->ready.notify_one();
  work_->thread.join();
  if (work_->error) std::rethrow_exception(work_->error);
  if (work_->abandoned) throw std::logic_error("the packed structure was abandoned");
  return Base64(work_->packed);
}

std::string GzipBase64(const std::string& text) {
  GzipBase64Writer writer;
  writer.Write(text.data(), text.size());
  return writer.Finish();
}

DeskStructure::DeskStructure(const StructureModel& model)
    : thread_([this, &model] {
        try {
          GzipBuffer buffer(writer_);
          std::ostream text(&buffer);
          text.exceptions(std::ios::badbit);  // a writer abandoned stops the writing at once
          WriteStructure(text, model);
          text.flush();
        } catch (...) {
          error_ = std::current_exception();
        }
      }) {}

DeskStructure::~DeskStructure() {
  if (!thread_.joinable()) return;
  writer_.Abandon();  // not needed after all: the writing stops at its next block
  thread_.join();
}

std::string DeskStructure::Finish() {
  thread_.join();
  if (error_) {
    writer_.Finish();  // the packing's own failure, when that stopped the writing
    std::rethrow_exception(error_);
  }
  return writer_.Finish();
}

DeskPage DeskPieces(const std::string& module, std::shared_ptr<DeskStructure> structure,
                    const std::vector<std::string>& commands, std::string& why) {
  // The module goes in as it is: a text that could end its script element or open a
  // comment there would not, so it is refused rather than altered.
  if (ContainsNoCase(module, "</script") || module.find("<!--") != std::string::npos) {
    why = std::string("its desk module (") + kDeskModuleName + ") holds a text that cannot stand in a script element";
    return DeskPage();
  }
  nlohmann::json lines = nlohmann::json::array();
  for (const std::string& command : commands) lines.push_back(command);
  auto before = std::make_shared<std::string>("<script id=\"sorvel-desk-module\">\n" + module + "\n</script>\n" +
                                              "<script type=\"application/octet-stream\" id=\"sorvel-desk-structure\" "
                                              "data-encoding=\"gzip base64\">");
  auto after = std::make_shared<std::string>(
      "</script>\n<script type=\"application/json\" id=\"sorvel-desk-commands\">" +
      ScriptSafe(lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "</script>\n" + kDeskWrapper);
  return DeskPage([before, structure, after](std::ostream& out) { out << *before << structure->Finish() << *after; });
}

}  // namespace plan
