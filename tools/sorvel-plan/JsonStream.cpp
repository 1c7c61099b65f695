#include "JsonStream.h"

#include "Text.h"

namespace plan {

namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kBlock = 1 << 16;

std::string Dump(const nlohmann::ordered_json& value, bool compact = false) {
  return value.dump(compact ? -1 : static_cast<int>(kIndent), ' ', false,
                    nlohmann::ordered_json::error_handler_t::replace);
}

// Whether the dump writes a string as it stands between quotes: printable ASCII
// without a quote or a backslash (0x7F is escaped as a control).
bool Plain(const std::string& text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

std::string DumpedJson(const nlohmann::ordered_json& value) { return JsonControlsEscaped(Dump(value)); }

void JsonStream::Indent(std::size_t depth) { buffer_.append(depth * kIndent, ' '); }

void JsonStream::Place(bool key) {
  if (open_.empty()) return;
  Open& open = open_.back();
  if (open.object && !key) return;  // the value of the key just written
  const bool first = open.empty;
  open.empty = false;
  if (compact_) {
    if (!first) buffer_ += ',';
    return;
  }
  buffer_ += first ? "\n" : ",\n";
  Indent(open_.size());
}

void JsonStream::Put(const std::string& dumped) {
  if (compact_) {  // one line, and nothing escaped beyond the dump's own
    buffer_ += dumped;
    if (buffer_.size() >= kBlock) Flush();
    return;
  }
  // A dumped value's lines after its first are indented from column 0; a string's own
  // line breaks are escaped, so every '\n' is one of the dump's.
  // Most values hold nothing to escape: they are not copied for it.
  const bool controls = dumped.find_first_of("\x7F\xC2") != std::string::npos;
  std::string rewritten;
  if (controls) rewritten = JsonControlsEscaped(dumped);
  const std::string& escaped = controls ? rewritten : dumped;
  std::size_t from = 0;
  for (std::size_t at = escaped.find('\n'); at != std::string::npos; at = escaped.find('\n', from)) {
    buffer_.append(escaped, from, at + 1 - from);
    Indent(open_.size());
    from = at + 1;
  }
  buffer_.append(escaped, from, std::string::npos);
  if (buffer_.size() >= kBlock) Flush();
}

void JsonStream::BeginObject() {
  Place(false);
  buffer_ += '{';
  open_.push_back({true, true});
}

void JsonStream::BeginArray() {
  Place(false);
  buffer_ += '[';
  open_.push_back({false, true});
}

void JsonStream::Key(const std::string& key) {
  Place(true);
  Quote(key);
  buffer_ += compact_ ? ":" : ": ";
}

void JsonStream::Value(const nlohmann::ordered_json& value) {
  Place(false);
  Put(Dump(value, compact_));
  if (open_.empty()) Ended();
}

void JsonStream::Quote(const std::string& text) {
  if (!Plain(text)) return Put(Dump(text, compact_));
  buffer_ += '"';
  buffer_ += text;
  buffer_ += '"';
}

void JsonStream::String(const std::string& text) {
  Place(false);
  Quote(text);
  Wrote();
}

void JsonStream::Number(long long number) {
  Place(false);
  buffer_ += std::to_string(number);
  Wrote();
}

void JsonStream::Bool(bool value) {
  Place(false);
  buffer_ += value ? "true" : "false";
  Wrote();
}

void JsonStream::Null() {
  Place(false);
  buffer_ += "null";
  Wrote();
}

void JsonStream::Wrote() {
  if (open_.empty()) Ended();
  else if (buffer_.size() >= kBlock) Flush();
}

void JsonStream::End() {
  if (open_.empty()) return;
  const Open closed = open_.back();
  open_.pop_back();
  if (!closed.empty && !compact_) {
    buffer_ += '\n';
    Indent(open_.size());
  }
  buffer_ += closed.object ? '}' : ']';
  if (open_.empty()) Ended();
}

void JsonStream::Ended() {
  if (!compact_) buffer_ += '\n';
  Flush();
}

void JsonStream::Flush() {
  if (buffer_.empty()) return;
  sink_(buffer_);
  buffer_.clear();
}

}  // namespace plan
