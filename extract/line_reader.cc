#include "extract/line_reader.h"

#include <cstring>

namespace photo2eo {
namespace {

constexpr std::size_t k_initial_buffer = std::size_t{64} * 1024;

}  // namespace

LineReader::LineReader(std::istream& input)
    : input_(input), buffer_(k_initial_buffer) {}

std::optional<std::string_view> LineReader::next_after_read() {
  for (;;) {
    const std::size_t scanned = end_ - begin_;
    if (!fill()) {
      if (begin_ == end_) {
        return std::nullopt;
      }
      // A last line without a line feed keeps any carriage return.
      return take(end_, end_);
    }
    const void* found = std::memchr(buffer_.data() + begin_ + scanned, '\n',
                                    end_ - begin_ - scanned);
    if (found != nullptr) {
      return take_through(static_cast<const char*>(found));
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
  // Make room: keep the unread part, at the front; grow only for a line
  // longer than the buffer.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    zero_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    buffer_.resize(buffer_.size() * 2);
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
