// A JSON document written piece by piece, byte for byte as nlohmann's dump with an
// indent of two spaces (invalid UTF-8 replaced, JsonControlsEscaped applied) would write
// it whole: the frame (objects and arrays opened, keys, closed) is written here, and each
// value handed in whole is dumped by nlohmann and indented to where it stands. A large
// document is so written one small entry at a time and never held.
//
// What is written collects in a buffer handed to the sink when it grows past a block,
// and at Flush.
//
// Compact, the same document is written as the dump without an indent writes it
// (invalid UTF-8 replaced, nothing else escaped, no line breaks, and no line break at
// its end either): the layout of the data a page embeds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace plan {

enum class JsonLayout { Indented, Compact };

class JsonStream {
 public:
  using Sink = std::function<void(const std::string&)>;
  explicit JsonStream(Sink sink, JsonLayout layout = JsonLayout::Indented)
      : sink_(std::move(sink)), compact_(layout == JsonLayout::Compact) {}
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  // Within an object, each value is preceded by its Key.
  void BeginObject();
  void BeginArray();
  void Key(const std::string& key);
  void Value(const nlohmann::ordered_json& value);
  // Scalars, written as the dump writes them without making a value of them.
  void String(const std::string& text);
  void Number(long long number);
  void Bool(bool value);
  void Null();
  // Closes the object or array opened last. The document's last character (its closing,
  // or the value that is the whole document) ends its line, when indented.
  void End();
  // Hands what is buffered to the sink.
  void Flush();
  // How many objects and arrays are open.
  std::size_t Depth() const { return open_.size(); }

 private:
  // Before a value (or a key): the separator and indent its container asks for.
  void Place(bool key);
  void Put(const std::string& dumped);
  // A string or key, quoted and escaped.
  void Quote(const std::string& text);
  // After a scalar: the document may end with it, the buffer may be full.
  void Wrote();
  void Ended();
  void Indent(std::size_t depth);

  struct Open {
    bool object = false;
    bool empty = true;
  };
  Sink sink_;
  bool compact_ = false;
  std::vector<Open> open_;
  std::string buffer_;
};

// The same calls, building the value instead: the document, or a part of it, for a
// caller that wants it whole.
class JsonTree {
 public:
  void BeginObject() { Open(nlohmann::ordered_json::object()); }
  void BeginArray() { Open(nlohmann::ordered_json::array()); }
  void Key(const std::string& key) { key_ = key; }
  void Value(const nlohmann::ordered_json& value) { Slot() = value; }
  void String(const std::string& text) { Slot() = text; }
  void Number(long long number) { Slot() = number; }
  void Bool(bool value) { Slot() = value; }
  void Null() { Slot() = nullptr; }
  void End() { open_.pop_back(); }
  nlohmann::ordered_json Take() { return std::move(root_); }

 private:
  void Open(nlohmann::ordered_json empty) {
    nlohmann::ordered_json& slot = Slot();
    slot = std::move(empty);
    open_.push_back(&slot);
  }
  // Where the next value goes. Only the innermost open value ever grows, so the
  // pointers to the outer ones stay good.
  nlohmann::ordered_json& Slot() {
    if (open_.empty()) return root_;
    nlohmann::ordered_json& open = *open_.back();
    if (open.is_object()) return open[key_];
    open.push_back(nullptr);
    return open.back();
  }

  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json*> open_;
  std::string key_;
};

// A value as the document's dump writes it at the top level: two spaces of indent,
// invalid UTF-8 replaced, controls escaped.
std::string DumpedJson(const nlohmann::ordered_json& value);

}  // namespace plan
