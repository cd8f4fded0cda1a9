#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Identifiers and names as each kind of output must hold them: a file's
// bytes kept, a terminal's control characters never sent.

namespace photo2eo {

// `text` as a CSV field: its bytes, quoted only where it holds a comma, a
// quote or a line end; handed to `put` in pieces.
template <class Put>
void put_csv_field(std::string_view text, Put&& put) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    put(text);
    return;
  }
  put("\"");
  for (std::size_t start = 0;;) {
    const std::size_t quote = text.find('"', start);
    put(text.substr(
        start, quote == std::string_view::npos ? quote : quote + 1 - start));
    if (quote == std::string_view::npos) {
      break;
    }
    put("\"");
    start = quote + 1;
  }
  put("\"");
}

// `text` for a terminal: control characters and bytes beyond ASCII as
// \xHH, "" for nothing at all.
void write_terminal_text(std::ostream& out, std::string_view text);
std::string terminal_text(std::string_view text);

}  // namespace photo2eo
