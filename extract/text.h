#pragma once

#include <initializer_list>
#include <ostream>
#include <string_view>

namespace photo2eo {

// White space as the "C" locale defines it, whatever the user's locale.
constexpr bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r
}

// A decimal digit; takes the int of a stream read too (EOF is no digit).
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Index of the first character at or after `i` that is not white space.
constexpr std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) {
    ++i;
  }
  return i;
}

// Index of the first white space in `text`, or its size.
constexpr std::size_t word_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !is_space(text[i])) {
    ++i;
  }
  return i;
}

// Skips white space, then takes the run of characters up to the next white
// space and drops both from `rest`.
constexpr std::string_view take_word(std::string_view& rest) {
  const std::size_t begin = skip_space(rest, 0);
  std::size_t end = begin;
  while (end < rest.size() && !is_space(rest[end])) {
    ++end;
  }
  const std::string_view word = rest.substr(begin, end - begin);
  rest.remove_prefix(end);
  return word;
}

// Writes `text` and a line end, then flushes: one flush per line written.
// Goes to the stream buffer directly: on a console of millions of lines the
// three stream sentries per line would cost more than the rest of the work.
// `parts` are written one after the other, as one line.
inline void write_line(std::ostream& stream,
                       std::initializer_list<std::string_view> parts) {
  if (!stream.good()) {
    return;  // a failed stream stays failed; spare the system calls
  }
  std::streambuf& buffer = *stream.rdbuf();
  for (const std::string_view part : parts) {
    const auto size = static_cast<std::streamsize>(part.size());
    if (buffer.sputn(part.data(), size) != size) {
      stream.setstate(std::ios::badbit);
      return;
    }
  }
  if (buffer.sputc('\n') == std::streambuf::traits_type::eof() ||
      buffer.pubsync() != 0) {
    stream.setstate(std::ios::badbit);
  }
}
inline void write_line(std::ostream& stream, std::string_view text) {
  write_line(stream, {text});
}

// Writes `text` with no line end and no flush.
inline void write_text(std::ostream& stream, std::string_view text) {
  const auto size = static_cast<std::streamsize>(text.size());
  if (stream.good() && stream.rdbuf()->sputn(text.data(), size) != size) {
    stream.setstate(std::ios::badbit);
  }
}

}  // namespace photo2eo
