#include "report/outputs/markup.h"

#include <sstream>

namespace photo2eo {
namespace {

constexpr std::string_view k_replacement = "\xef\xbf\xbd";  // U+FFFD

// Writes one code point as escaped UTF-8.
template <Syntax syntax>
void put_code_point(TextSink& out, char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xfffe || c == 0xffff) {
    out << k_replacement;
    return;
  }
  if constexpr (syntax == Syntax::json) {
    if (c == '"' || c == '\\') {
      out << '\\' << static_cast<char>(c);
      return;
    }
  } else {
    switch (c) {
      case '&':
        out << "&amp;";
        return;
      case '<':
        out << "&lt;";
        return;
      case '>':
        out << "&gt;";
        return;
      case '"':
        out << "&quot;";
        return;
      case '\'':
        out << "&#39;";
        return;
      default:
        break;
    }
  }
  char bytes[4];
  std::size_t size = 0;
  if (c < 0x80) {
    bytes[size++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[size++] = static_cast<char>(0xc0 | (c >> 6));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    bytes[size++] = static_cast<char>(0xe0 | (c >> 12));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  } else {
    bytes[size++] = static_cast<char>(0xf0 | (c >> 18));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  }
  out << std::string_view(bytes, size);
}

// Printable ASCII that needs no escaping.
template <Syntax syntax>
constexpr bool is_plain(char c) {
  if (c < 0x20 || c >= 0x7f || c == '"') {
    return false;
  }
  if constexpr (syntax == Syntax::json) {
    return c != '\\';
  } else {
    return c != '&' && c != '<' && c != '>' && c != '\'';
  }
}

}  // namespace

// Decodes UTF-8 as the WHATWG Encoding Standard does: a byte that cannot
// continue a sequence ends it with one U+FFFD and is looked at again.
template <Syntax syntax>
void write_decoded(TextSink& out, std::string_view bytes) {
  char32_t code_point = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xbf;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      // Runs of plain printable ASCII go out as they are.
      std::size_t end = i;
      while (end < bytes.size() && is_plain<syntax>(bytes[end])) {
        ++end;
      }
      if (end > i) {
        out << bytes.substr(i, end - i);
        i = end;
        continue;
      }
      ++i;
      if (byte < 0x80) {
        put_code_point<syntax>(out, byte);
      } else if (byte >= 0xc2 && byte <= 0xdf) {
        needed = 1;
        code_point = byte & 0x1f;
      } else if (byte >= 0xe0 && byte <= 0xef) {
        lower = byte == 0xe0 ? 0xa0 : 0x80;
        upper = byte == 0xed ? 0x9f : 0xbf;
        needed = 2;
        code_point = byte & 0xf;
      } else if (byte >= 0xf0 && byte <= 0xf4) {
        lower = byte == 0xf0 ? 0x90 : 0x80;
        upper = byte == 0xf4 ? 0x8f : 0xbf;
        needed = 3;
        code_point = byte & 0x7;
      } else {
        out << k_replacement;
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      needed = seen = 0;
      lower = 0x80;
      upper = 0xbf;
      out << k_replacement;
      continue;  // the byte starts afresh
    }
    ++i;
    lower = 0x80;
    upper = 0xbf;
    code_point = (code_point << 6) | (byte & 0x3f);
    if (++seen == needed) {
      put_code_point<syntax>(out, code_point);
      needed = seen = 0;
    }
  }
  if (needed != 0) {
    out << k_replacement;
  }
}

template void write_decoded<Syntax::markup>(TextSink&, std::string_view);
template void write_decoded<Syntax::json>(TextSink&, std::string_view);

void write_identifier(TextSink& out, std::string_view identifier) {
  if (identifier.size() <= k_shown_identifier) {
    write_escaped(out, identifier);
    return;
  }
  std::size_t cut = k_shown_identifier;
  while (cut > 0 &&
         (static_cast<unsigned char>(identifier[cut]) & 0xc0) == 0x80) {
    --cut;  // within a character: back to its first byte
  }
  write_escaped(out, identifier.substr(0, cut));
  out << "\xe2\x80\xa6";
}

std::string escape_markup(std::string_view bytes) {
  std::ostringstream out;
  {
    TextSink sink(out);
    write_escaped(sink, bytes);
  }
  return out.str();
}

}  // namespace photo2eo
