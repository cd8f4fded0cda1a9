#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

namespace photo2eo {

// Splits a stream into lines at line feeds, for a single pass over it, in a
// buffer of fixed size: memory does not depend on the input. Takes only what
// the stream has ready, so a pipe is read as its data arrives, and hands out
// each line in place, without copying it. A line that does not fit the buffer
// is handed out in pieces.
class LineReader {
 public:
  static constexpr std::size_t k_default_capacity = std::size_t{64} * 1024;

  // What is seen of a line: without its line feed, without one carriage
  // return directly before it, and up to its first zero byte. `more` says
  // that this is only the first part and next_piece() has the rest.
  struct Line {
    std::string_view text;
    bool more;
  };

  // `input` is borrowed for the reader's lifetime. `capacity` is the size of
  // the buffer (at least 2); a small one forces the piecewise path in tests.
  explicit LineReader(std::istream& input,
                      std::size_t capacity = k_default_capacity);

  // The next line, or its first piece. Valid until the next call. nullopt at
  // the end of the input or on a read error (then the stream's badbit is
  // set).
  std::optional<Line> next() {
    // Inline: this runs once per line, and mostly finds the line buffered.
    if (!skipping_) {
      const void* found =
          std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
      if (found != nullptr) {
        return Line{take_through(static_cast<const char*>(found)), false};
      }
    }
    return next_after_read();
  }

  // The next piece of the line whose last piece said `more`; may be empty.
  // Valid until the next call.
  Line next_piece();

 private:
  // Reads more into the buffer; false at the end of the input or on an error.
  bool fill();
  // next() once the buffered data holds no line feed.
  std::optional<Line> next_after_read();
  // Hands out [begin_, end_), which holds no line feed, as a piece of the
  // line; holds back a final carriage return.
  Line take_unfinished();
  // Drops the rest of a line whose visible part ended at a zero byte; false
  // when the input ended first.
  bool skip_to_next_line();
  // Hands out the line that ends with the line feed at `feed`.
  std::string_view take_through(const char* feed) {
    const auto position = static_cast<std::size_t>(feed - buffer_.data());
    std::size_t last = position;
    if (last > begin_ && buffer_[last - 1] == '\r') {
      --last;
    }
    return take(last, position + 1);
  }
  // Hands out [begin_, last) cut at a zero byte and moves on to `next`.
  std::string_view take(std::size_t last, std::size_t next) {
    const std::size_t first = begin_;
    begin_ = next;
    if (zero_ < last) {
      last = zero_;
      zero_ = find_zero(begin_);
    }
    return {buffer_.data() + first, last - first};
  }
  // Index of the first zero byte in [from, end_), or end_.
  std::size_t find_zero(std::size_t from) const;

  std::istream& input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread data is [begin_, end_)
  std::size_t end_ = 0;
  // The first zero byte in [begin_, end_), or end_: searched once per read,
  // not once per line.
  std::size_t zero_ = 0;
  // The line handed out last ended at a zero byte before its line feed.
  bool skipping_ = false;
};

}  // namespace photo2eo
