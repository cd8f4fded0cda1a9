/*
 * Image-name helpers: expanding a name pattern with an identifier, a 64-bit hash used to look for
 * repeated names, checks for whether a name can go into space-split lines or into JSON as UTF-8,
 * and shortening text for messages.
 */
#include "export/image_names.h"

#include <algorithm>
#include <cstring>

#include "common/text_fields.h"

namespace photo2eo {

// The loop replaces placeholders left to right. After the last one, the rest of the pattern is
// appended as it is, and that rest is the whole pattern when it holds none or only a partial
// "{id". name is cleared first so one string can be reused across calls.
void expand_image_name(std::string_view pattern, std::string_view identifier,
                       std::string& name) {
  name.clear();
  for (;;) {
    const std::size_t at = pattern.find(k_identifier_placeholder);
    if (at == std::string_view::npos) {
      name.append(pattern);
      return;
    }
    name.append(pattern.substr(0, at)).append(identifier);
    pattern.remove_prefix(at + k_identifier_placeholder.size());
  }
}

std::uint64_t name_hash(std::string_view name) {
  // Eight bytes a step, each mixed in by a multiplication whose high bits
  // fold back; the length goes in last, so that trailing zero bytes count.
  constexpr std::uint64_t k_multiplier = 0x9E3779B97F4A7C15;
  std::uint64_t h = 0x243F6A8885A308D3;
  const auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * k_multiplier;
    h ^= h >> 29;
  };
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    mix(word);
  }
  // The last 0 to 7 bytes go into a zeroed word, which is mixed even when it is empty. "a" and
  // "a\0" give the same tail word, so only the length mixed in next tells them apart.
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, left);
  mix(tail);
  mix(name.size());
  // A final fold and multiply spreads the high bits into the low ones.
  h = (h ^ (h >> 32)) * k_multiplier;
  return h ^ (h >> 31);
}

// Bytes up to 0x20 cover space, tab, newline and every other C0 control, and 0x7F is DEL. Bytes of
// 0x80 and above pass, so UTF-8 names fit.
bool fits_a_spaced_line(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  return std::ranges::none_of(name, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
  });
}

// Lead bytes C0 and C1 (overlong two-byte forms), stray continuation bytes 80 to BF, and F5 to FF
// all fall into the final else. Only the byte after the lead byte has narrowed bounds, so the loop
// resets them to 80..BF after each step. For example, ED A0 80 fails because A0 is above 9F.
bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned c = *p++;
    if (c < 0x80) {
      continue;
    }
    int more = 0;
    unsigned low = 0x80;  // the least a second byte may be
    unsigned high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      low = c == 0xF0 ? 0x90 : 0x80;
      high = c == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
      return false;
    }
    for (int k = 0; k < more; ++k, low = 0x80, high = 0xBF) {
      if (p == end || *p < low || *p > high) {
        return false;
      }
      ++p;
    }
  }
  return true;
}

// The cut counts bytes, so it can fall inside a multi-byte sequence; the test shows terminal_text
// writing escape and invalid bytes as \x codes.
std::string shown(std::string_view text, std::size_t limit) {
  return text.size() <= limit ? terminal_text(text)
                              : terminal_text(text.substr(0, limit)) + "...";
}

}  // namespace photo2eo
