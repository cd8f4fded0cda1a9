#include "extract/line_reader.h"

#include <algorithm>
#include <cstring>

namespace photo2eo {

LineReader::LineReader(std::istream& input, std::size_t capacity)
    : input_(input), buffer_(std::max<std::size_t>(capacity, 2)) {}

std::optional<LineReader::Line> LineReader::next_after_read() {
  std::size_t scanned = end_ - begin_;  // next() looked there already
  if (skipping_) {
    if (!skip_to_next_line()) {
      return std::nullopt;
    }
    scanned = 0;
  }
  for (;;) {
    const void* found = std::memchr(buffer_.data() + begin_ + scanned, '\n',
                                    end_ - begin_ - scanned);
    if (found != nullptr) {
      return Line{take_through(static_cast<const char*>(found)), false};
    }
    if (begin_ == 0 && end_ == buffer_.size()) {
      return take_unfinished();  // a line longer than the buffer
    }
    scanned = end_ - begin_;
    if (!fill()) {
      if (begin_ == end_) {
        return std::nullopt;
      }
      // A last line without a line feed keeps any carriage return.
      return Line{take(end_, end_), false};
    }
  }
}

LineReader::Line LineReader::next_piece() {
  // The buffer holds at most a carriage return held back from the last piece.
  if (!fill()) {
    return {take(end_, end_), false};
  }
  const void* found = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
  if (found != nullptr) {
    return {take_through(static_cast<const char*>(found)), false};
  }
  return take_unfinished();
}

LineReader::Line LineReader::take_unfinished() {
  // From a zero byte on nothing of the line is seen.
  if (zero_ < end_) {
    const std::string_view seen(buffer_.data() + begin_, zero_ - begin_);
    begin_ = zero_ = end_;
    skipping_ = true;
    return {seen, false};
  }
  std::size_t last = end_;
  if (last > begin_ && buffer_[last - 1] == '\r') {
    --last;  // may be the carriage return of a CR LF: decided later
  }
  const std::string_view piece(buffer_.data() + begin_, last - begin_);
  begin_ = last;
  return {piece, true};
}

bool LineReader::skip_to_next_line() {
  for (;;) {
    const void* found =
        std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
    if (found != nullptr) {
      begin_ = static_cast<std::size_t>(static_cast<const char*>(found) -
                                        buffer_.data()) +
               1;
      zero_ = find_zero(begin_);
      skipping_ = false;
      return true;
    }
    begin_ = zero_ = end_;
    if (!fill()) {
      skipping_ = false;
      return false;
    }
  }
}

std::size_t LineReader::find_zero(std::size_t from) const {
  const void* found = std::memchr(buffer_.data() + from, '\0', end_ - from);
  return found == nullptr
             ? end_
             : static_cast<std::size_t>(static_cast<const char*>(found) -
                                        buffer_.data());
}

bool LineReader::fill() {
  // Make room: keep the unread part, at the front.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    zero_ -= begin_;
    begin_ = 0;
  }
  char* const free_space = buffer_.data() + end_;
  const auto room = static_cast<std::streamsize>(buffer_.size() - end_);
  std::streamsize got = input_.readsome(free_space, room);
  if (got == 0) {
    // Nothing ready: wait for more, or learn that there is no more.
    if (input_.peek() == std::istream::traits_type::eof()) {
      return false;
    }
    got = input_.readsome(free_space, room);
    if (got == 0) {  // a stream buffer that hands out one character at a time
      *free_space = static_cast<char>(input_.get());
      got = 1;
    }
  }
  const std::size_t filled = end_;
  end_ += static_cast<std::size_t>(got);
  if (zero_ == filled) {
    zero_ = find_zero(filled);
  }
  return true;
}

}  // namespace photo2eo
