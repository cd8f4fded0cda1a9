#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/outputs/text_sink.h"

namespace photo2eo {

// Text from the file for the page: decoded as a browser decodes UTF-8 (each
// bad sequence one U+FFFD), control characters and the two characters XML
// forbids (U+FFFE, U+FFFF) as U+FFFD too, and the markup characters escaped.
// The same decoding for another syntax: markup escapes & < > " ', JSON " \.
enum class Syntax { markup, json };
template <Syntax syntax>
void write_decoded(TextSink& out, std::string_view bytes);
inline void write_escaped(TextSink& out, std::string_view bytes) {
  write_decoded<Syntax::markup>(out, bytes);
}
std::string escape_markup(std::string_view bytes);

// An identifier as the page shows it: escaped, and beyond
// k_shown_identifier bytes cut at the start of a character, with an
// ellipsis. A thousand listed names and ten thousand tooltips then keep the
// page small whatever the file holds; the CSV has every identifier whole.
inline constexpr std::size_t k_shown_identifier = 64;
void write_identifier(TextSink& out, std::string_view identifier);

}  // namespace photo2eo
