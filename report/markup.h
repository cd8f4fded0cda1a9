#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/text_sink.h"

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

}  // namespace photo2eo
