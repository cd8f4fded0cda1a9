#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

namespace photo2eo {

// Splits a stream into lines at line feeds, for a single pass over it. Takes
// only what the stream has ready, so a pipe is read as its data arrives, and
// hands out each line in place, without copying it. Lines may be of any
// length; memory grows only with the longest line.
class LineReader {
 public:
  // `input` is borrowed for the reader's lifetime.
  explicit LineReader(std::istream& input);

  // The next line as the program sees it: without its line feed, without one
  // carriage return directly before it, and up to its first zero byte. Valid
  // until the next call. nullopt at the end of the input or on a read error
  // (then the stream's badbit is set).
  std::optional<std::string_view> next() {
    // Inline: this runs once per line, and mostly finds the line buffered.
    const void* found =
        std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
    if (found != nullptr) {
      return take_through(static_cast<const char*>(found));
    }
    return next_after_read();
  }

 private:
  // Reads more into the buffer; false at the end of the input or on an error.
  bool fill();
  // next() once the buffered data holds no line feed.
  std::optional<std::string_view> next_after_read();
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
};

}  // namespace photo2eo
