#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "extract/text.h"

// The notation of the numbers in a parameter line, read from a whole line or
// a character at a time.

namespace photo2eo {

// Reads the number that starts `text` after any white space and removes it
// (and the white space) from `text`. A number is an optional sign, digits with
// an optional point and fraction, and an optional exponent; the longest such
// prefix is taken. Returns nullopt when no number starts there or it is too
// large for a double (a too small one reads as zero); `text` is then left as
// it was. Independent of the locale.
std::optional<double> read_number(std::string_view& text);

namespace number_detail {

// The value of a decimal digit; above 9 for any other character.
constexpr unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// The value of eight digits already less '0', the first in the lowest byte:
// pairs, then fours, then all eight, each step one or two multiplications.
constexpr std::uint64_t eight_digits_value(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr std::uint64_t k_pairs = 0x000000FF000000FF;
  return ((digits & k_pairs) * (100 + (std::uint64_t{1000000} << 32)) +
          ((digits >> 16) & k_pairs) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}

// Appends the digits that start at `p` to `mantissa` (modulo 2^64, as one
// digit at a time would) and returns the end of them. Eight characters at a
// time while eight remain, so that a number's end costs no mispredicted
// branch; never reads at or past `end`.
inline const char* take_digits(const char* p, const char* const end,
                               std::uint64_t& mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t k_ones = 0x0101010101010101;
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      word -= '0' * k_ones;
      // A byte's top bit is set where it is no digit: below '0' it wrapped,
      // above '9' adding 0x76 reaches it. Carries and borrows only move to
      // later characters, so the first non-digit is found exactly.
      const std::uint64_t non_digits =
          (word | (word + 0x76 * k_ones)) & (0x80 * k_ones);
      const int count = std::countr_zero(non_digits) / 8;
      if (count == 8) {
        mantissa = mantissa * 100000000 + eight_digits_value(word);
        p += 8;
        continue;
      }
      if (count != 0) {
        static constexpr std::uint64_t k_scale[] = {
            1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        // Shifted up, the characters after the digits fall out and zeros
        // lead in their place.
        mantissa = mantissa * k_scale[count] +
                   eight_digits_value(word << (64 - 8 * count));
      }
      return p + count;
    }
  }
  for (unsigned d = 0; p != end && (d = digit_value(*p)) <= 9; ++p) {
    mantissa = mantissa * 10 + d;
  }
  return p;
}

// Numbers the short path below does not take: exponents, long mantissas.
// `number` is validated already; `integer`, `fraction` and `exponent` are its
// parts.
std::optional<double> read_long_number(std::string_view number,
                                       std::string_view integer,
                                       std::string_view fraction,
                                       std::string_view exponent);

}  // namespace number_detail

// read_number, inline for a caller's loop; `value` is set only when a number
// is read. A bool and a double, not an optional, so that the value stays in a
// register rather than passing through memory.
inline bool parse_number(std::string_view& text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && is_space(*p)) {
    ++p;
  }
  const char* const start = p;
  if (p != end && (*p == '+' || *p == '-')) {
    ++p;
  }
  // The digits are gathered into the mantissa as they are checked; it is
  // used only when there are few enough of them to fit.
  std::uint64_t mantissa = 0;
  const char* const integer_begin = p;
  p = number_detail::take_digits(p, end, mantissa);
  const char* const integer_end = p;
  const char* fraction_begin = p;
  if (p != end && *p == '.') {
    fraction_begin = ++p;
    p = number_detail::take_digits(p, end, mantissa);
  }
  const char* const fraction_end = p;
  if (integer_end == integer_begin && fraction_end == fraction_begin) {
    return false;  // no digit: not a number
  }
  const char* exponent_begin = p;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) {
      ++q;
    }
    const char* const digits = q;
    while (q != end && is_digit(*q)) {
      ++q;
    }
    if (q != digits) {  // an exponent mark without digits is not part of it
      exponent_begin = p + 1;
      p = q;
    }
  }

  const auto integer_digits =
      static_cast<std::size_t>(integer_end - integer_begin);
  const auto fraction_digits =
      static_cast<std::size_t>(fraction_end - fraction_begin);
  if (p == fraction_end && integer_digits + fraction_digits <= 19 &&
      mantissa <= (std::uint64_t{1} << 53)) {
    // Clinger's fast path: the mantissa and a power of ten up to 10^19 are
    // exact doubles, so one division rounds correctly.
    static constexpr double k_powers_of_ten[] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    const double magnitude =
        static_cast<double>(mantissa) / k_powers_of_ten[fraction_digits];
    value = *start == '-' ? -magnitude : magnitude;
  } else {
    const std::optional<double> long_value = number_detail::read_long_number(
        {start, static_cast<std::size_t>(p - start)},
        {integer_begin, integer_digits}, {fraction_begin, fraction_digits},
        {exponent_begin, static_cast<std::size_t>(p - exponent_begin)});
    if (!long_value) {
      return false;
    }
    value = *long_value;
  }
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return true;
}

// Reads one number a character at a time, in the notation read_number takes,
// so that a number of any length costs constant memory: only its first
// significant digits are kept, with whether a non-zero digit follows them,
// and its decimal exponent. The result is rounded as read_number rounds it.
class LongNumberReader {
 public:
  enum class Step {
    more,        // the character was taken
    ended,       // the number ended before the character, which is not taken
    ended_last,  // the same, and what follows cannot be read as a number
    failed,      // no number starts here
  };

  Step feed(char c);
  // The line ended: ended or failed.
  Step finish() const;
  // The number read, once ended; nullopt when it is too large for a double.
  std::optional<double> value() const;
  void reset() { *this = LongNumberReader(); }

 private:
  // Enough digits to decide the rounding of any double, and one more.
  static constexpr std::size_t k_kept_digits = 800;
  enum class State {
    space,
    sign,
    integer,
    fraction,
    exponent_mark,
    exponent_sign,
    exponent
  };
  void keep(char digit);

  State state_ = State::space;
  bool negative_ = false;
  bool any_digit_ = false;
  bool exponent_negative_ = false;
  bool dropped_nonzero_ = false;
  std::size_t kept_ = 0;
  // The value is 0.<kept digits> * 10^(point_ + exponent).
  std::int64_t point_ = 0;
  std::int64_t exponent_ = 0;  // saturated far beyond any double
  std::array<char, k_kept_digits> digits_;
};

}  // namespace photo2eo
