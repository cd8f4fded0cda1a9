/*
 * Checks that LineReader yields the same lines, rebuilt from their pieces, however the stream
 * buffers its data and however small the reader's own buffer is. Each case is read from a whole
 * string stream, from streams that offer 1, 3 or 70000 bytes at a time, from one with no buffer,
 * and with reader buffers of 2, 3, 5 and 4096 bytes. The expected lines show the rules: one
 * carriage return is dropped only right before a line feed, a line's visible text ends at its
 * first zero byte, and an unterminated last line still counts.
 */
#include "extract/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace photo2eo {
namespace {

using namespace std::string_literals;

// Hands out its data a few bytes at a time and never says more is ready, as a
// pipe does when the writer is slow.
class TricklingBuffer : public std::streambuf {
 public:
  TricklingBuffer(std::string data, std::size_t piece)
      : data_(std::move(data)), piece_(piece) {}

 protected:
  // Makes only the next `piece_` bytes the get area, so at most that many are ever ready at once.
  int_type underflow() override {
    if (next_ == data_.size()) {
      return traits_type::eof();
    }
    // With 5 bytes and a piece of 3, the first call exposes bytes 0 to 2, the second bytes 3 and
    // 4, and the third reports eof.
    const std::size_t size = std::min(piece_, data_.size() - next_);
    setg(data_.data() + next_, data_.data() + next_,
         data_.data() + next_ + size);
    next_ += size;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string data_;
  std::size_t piece_;
  std::size_t next_ = 0;
};

// Has no buffer at all: each character comes from its own call.
class UnbufferedBuffer : public std::streambuf {
 public:
  explicit UnbufferedBuffer(std::string data) : data_(std::move(data)) {}

 protected:
  int_type underflow() override {
    return next_ == data_.size() ? traits_type::eof()
                                 : traits_type::to_int_type(data_[next_]);
  }
  // No get area is ever set, so each character comes from underflow to peek or uflow to consume.
  int_type uflow() override {
    const int_type c = underflow();
    // Advances only past a real character, so reads at the end keep returning eof.
    next_ += traits_type::eq_int_type(c, traits_type::eof()) ? 0 : 1;
    return c;
  }

 private:
  std::string data_;
  std::size_t next_ = 0;
};

// The lines of `input`, each put together from its pieces.
std::vector<std::string> read_all(
    std::istream& input,
    std::size_t capacity = LineReader::k_default_capacity) {
  LineReader reader(input, capacity);
  std::vector<std::string> lines;
  while (const std::optional<LineReader::Line> line = reader.next()) {
    std::string text(line->text);
    for (bool more = line->more; more;) {
      const LineReader::Line piece = reader.next_piece();
      // Checks that no piece exceeds the reader's buffer, since memory must not depend on the
      // line.
      EXPECT_LE(piece.text.size(), capacity);
      text += piece.text;
      more = piece.more;
    }
    lines.push_back(text);
  }
  return lines;
}

TEST(LineReaderTest, SplitsLines) {
  // Longer than the default 64 KiB buffer, so even the default reader hands this line out in
  // pieces.
  const std::string long_line(200000, 'x');
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},
      {"a\rb\n", {"a\rb"}},
      {"last\r", {"last\r"}},
      {"\r\n", {""}},
      {"a\0b\n\x1a\n"s, {"a", "\x1a"}},
      {"\0\0a\nb\0\r\nc\nd\0"s, {"", "b", "c", "d"}},
      {long_line + "\nz\n", {long_line, "z"}},
      {long_line + "\0"s + long_line + "\n\0z\nz\0\n"s, {long_line, "", "z"}},
      {std::string(100000, '\0') + "\nz\n", {"", "z"}},
      {"ab\r\r\r\ncd\r", {"ab\r\r", "cd\r"}},
      {long_line + "\r", {long_line + "\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    std::istringstream whole(c.input);
    EXPECT_EQ(c.lines, read_all(whole));
    // Reaching the end of the input must not count as a read error.
    EXPECT_FALSE(whole.bad());
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{70000}}) {
      TricklingBuffer buffer(c.input, piece);
      std::istream trickle(&buffer);
      EXPECT_EQ(c.lines, read_all(trickle)) << "pieces of " << piece;
    }
    UnbufferedBuffer unbuffered_buffer(c.input);
    std::istream unbuffered(&unbuffered_buffer);
    EXPECT_EQ(c.lines, read_all(unbuffered)) << "unbuffered";
    // Buffers smaller than the lines: a CR and its LF fall into different
    // reads, zero bytes into later pieces.
    for (const std::size_t capacity :
         {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096}}) {
      std::istringstream small(c.input);
      EXPECT_EQ(c.lines, read_all(small, capacity)) << "buffer of " << capacity;
      // Two-byte pieces together with a tiny buffer make each fill take little, so a CR, its LF
      // and a zero byte land in separate reads.
      TricklingBuffer buffer(c.input, 2);
      std::istream trickle(&buffer);
      EXPECT_EQ(c.lines, read_all(trickle, capacity))
          << "buffer of " << capacity << ", pieces of 2";
    }
  }
}

}  // namespace
}  // namespace photo2eo
