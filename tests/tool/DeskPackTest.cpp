// The structure a desk page carries, compressed as it is written: the same bytes as the
// whole text compressed at once with the same settings, whatever the pieces it comes in.
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "PlanHtmlDesk.h"

namespace {

// The text compressed in one call, as the page has always packed it.
std::string PackedAtOnce(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

std::string FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = digits.find(c);
    EXPECT_NE(value, std::string::npos) << "not base64: " << c;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string Unpacked(const std::string& packed) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[1 << 16];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

// A structure-like text of `size` bytes: repeated records with varying ids, so that the
// compressor's matches reach across the writer's blocks.
std::string StructureLike(std::size_t size) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size)
    text += "{\"id\": \"i" + std::to_string(random() % 100000) + "\", \"alias\": \"Part " +
            std::to_string(random() % 977) + "\", \"of\": \"r" + std::to_string(random() % 5000) + "\"},\n";
  text.resize(size);
  return text;
}

TEST(DeskPack, TheTextWrittenInPiecesPacksAsTheWholeAtOnce) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> pieces;  // the sizes handed in, in turn, repeated to the end
  };
  const std::vector<Case> cases = {
      {0, {1}},
      {1, {1}},
      {100000, {100000}},
      {3500000, {3500000}},                // one call, several of the writer's blocks
      {3500000, {1, 7, 65536, 1048579}},   // pieces across every block boundary
      {2200000, {1 << 20}},                // exactly the writer's block
  };
  for (const Case& c : cases) {
    const std::string text = StructureLike(c.size);
    plan::GzipBase64Writer writer;
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
      const std::size_t size = std::min(c.pieces[k % c.pieces.size()], text.size() - at);
      writer.Write(text.data() + at, size);
      at += size;
    }
    const std::string packed = FromBase64(writer.Finish());
    EXPECT_EQ(packed, PackedAtOnce(text)) << "size " << c.size << ", first piece " << c.pieces[0];
    EXPECT_EQ(Unpacked(packed), text) << "size " << c.size;
    EXPECT_EQ(FromBase64(plan::GzipBase64(text)), packed) << "size " << c.size;
  }
}

// A writer abandoned (the page is not written after all) takes no more blocks, so that
// what writes into it stops, and has no packed text to give.
TEST(DeskPack, AnAbandonedWriterTakesNoMoreAndGivesNothing) {
  const std::string text = StructureLike(1 << 20);
  plan::GzipBase64Writer writer;
  EXPECT_TRUE(writer.Write(text.data(), text.size()));
  writer.Abandon();
  bool taken = true;
  for (int k = 0; k < 8 && taken; ++k) taken = writer.Write(text.data(), text.size());
  EXPECT_FALSE(taken);
  EXPECT_THROW(writer.Finish(), std::logic_error);
}

}  // namespace
