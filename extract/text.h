#pragma once

#include <ostream>
#include <string_view>

namespace photo2eo {

// White space as the "C" locale defines it, whatever the user's locale.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Index of the first character at or after `i` that is not white space.
constexpr std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) {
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
inline void write_line(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.put('\n');
  stream.flush();
}

}  // namespace photo2eo
