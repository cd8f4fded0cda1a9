/*
 * Writes text for a terminal by copying runs of printable ASCII bytes whole and replacing every
 * other byte with a four-character \xHH escape; terminal_text collects the same output into a
 * string.
 */
#include "common/text_fields.h"

#include <sstream>

namespace photo2eo {

void write_terminal_text(std::ostream& out, std::string_view text) {
  if (text.empty()) {
    out << "\"\"";
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    // A char may be signed, so a byte above 0x7f compares negative and also ends the run.
    while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7f) {
      ++end;
    }
    out.write(text.data() + i, static_cast<std::streamsize>(end - i));
    i = end;
    if (i < text.size()) {
      static constexpr char k_hex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(text[i++]);
      const char escaped[] = {'\\', 'x', k_hex[byte >> 4], k_hex[byte & 0xf]};
      out.write(escaped, sizeof escaped);
    }
  }
}

std::string terminal_text(std::string_view text) {
  std::ostringstream shown;
  write_terminal_text(shown, text);
  return shown.str();
}

}  // namespace photo2eo
