/*
 * Converts decimal text to doubles along paths that round alike. read_long_number serves
 * parse_number for numbers too long for its fast path: it hands the text to from_chars, and
 * is_overflow decides which way an out-of-range result went. LongNumberReader reads one number a
 * character at a time, keeping at most 800 significant digits, a flag for a dropped non-zero digit
 * and a decimal exponent, and value() turns these into a short scientific text for from_chars.
 * Both give nullopt beyond a double's range and a signed zero below it.
 */
#include "extract/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace photo2eo {
namespace {

// Out of range means either beyond the largest double or below the smallest;
// the position of the first significant digit tells which.
bool is_overflow(std::string_view integer, std::string_view fraction,
                 std::string_view exponent) {
  constexpr long k_cap = 1'000'000'000;
  // The value is 0.<significant digits> times 10^position: "123.4" gives 3 and "0.0045" gives -2.
  long position = 0;
  const std::size_t first = integer.find_first_not_of('0');
  if (first != std::string_view::npos) {
    position = static_cast<long>(integer.size() - first);
  } else {
    const std::size_t nonzero = fraction.find_first_not_of('0');
    position = -static_cast<long>(
        nonzero == std::string_view::npos ? fraction.size() : nonzero);
  }
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
    negative = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  long magnitude = 0;
  for (const char c : exponent) {
    magnitude = std::min(k_cap, magnitude * 10 + (c - '0'));
  }
  // Out of range and at least 0.1 can only be too large: "1e400" gives 1 + 400 > 0, while "1e-400"
  // gives 1 - 400, an underflow.
  return position + (negative ? -magnitude : magnitude) > 0;
}

constexpr std::int64_t k_exponent_cap = std::int64_t{1} << 60;

// Beyond these a value is surely out of a double's range.
constexpr std::int64_t k_largest_exponent = 400;
constexpr std::int64_t k_smallest_exponent = -400;

}  // namespace

namespace number_detail {

// Numbers the short path below does not take: exponents, long mantissas.
// `number` is validated already; `integer`, `fraction` and `exponent` are its
// parts.
std::optional<double> read_long_number(std::string_view number,
                                       std::string_view integer,
                                       std::string_view fraction,
                                       std::string_view exponent) {
  const bool negative = number.front() == '-';
  if (number.front() == '+') {
    number.remove_prefix(1);  // from_chars takes no leading plus
  }
  double value = 0;
  const auto result =
      std::from_chars(number.data(), number.data() + number.size(), value,
                      std::chars_format::general);
  // from_chars reports both directions alike, so the direction comes from the text.
  if (result.ec == std::errc::result_out_of_range) {
    if (is_overflow(integer, fraction, exponent)) {
      return std::nullopt;
    }
    return negative ? -0.0 : 0.0;
  }
  if (result.ec != std::errc{} || result.ptr != number.data() + number.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace number_detail

std::optional<double> read_number(std::string_view& text) {
  double value = 0;
  if (!parse_number(text, value)) {
    return std::nullopt;
  }
  return value;
}

// Past 800 digits only whether any was non-zero still matters to rounding.
void LongNumberReader::keep(char digit) {
  if (kept_ < digits_.size()) {
    digits_[kept_++] = digit;
  } else if (digit != '0') {
    dropped_nonzero_ = true;
  }
}

LongNumberReader::Step LongNumberReader::feed(char c) {
  switch (state_) {
    case State::space:
      if (is_space(c)) {
        return Step::more;
      }
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        state_ = State::sign;
        return Step::more;
      }
      // A digit or point right away is read as if after a sign.
      [[fallthrough]];
    case State::sign:
      if (c == '.') {
        state_ = State::fraction;
        return Step::more;
      }
      if (!is_digit(c)) {
        return Step::failed;
      }
      state_ = State::integer;
      [[fallthrough]];
    case State::integer:
      if (is_digit(c)) {
        any_digit_ = true;
        // Leading zeros are neither kept nor counted: "00120" keeps "120" with point_ 3, which is
        // 0.120 times 10^3.
        if (kept_ > 0 || c != '0') {
          keep(c);
          // point_ grows even for digits keep drops, so the magnitude stays right.
          ++point_;
        }
        return Step::more;
      }
      if (c == '.') {
        state_ = State::fraction;
        return Step::more;
      }
      if (c == 'e' || c == 'E') {
        state_ = State::exponent_mark;
        return Step::more;
      }
      return Step::ended;
    case State::fraction:
      if (is_digit(c)) {
        any_digit_ = true;
        if (kept_ > 0 || c != '0') {
          keep(c);
        } else {
          // Zeros before the first significant fraction digit lower point_: "0.005" keeps "5" with
          // point_ -2.
          --point_;
        }
        return Step::more;
      }
      // A point with no digit before or after it, as in "-.x", starts no number.
      if (!any_digit_) {
        return Step::failed;
      }
      if (c == 'e' || c == 'E') {
        state_ = State::exponent_mark;
        return Step::more;
      }
      return Step::ended;
    case State::exponent_mark:
      if (c == '+' || c == '-') {
        exponent_negative_ = c == '-';
        state_ = State::exponent_sign;
        return Step::more;
      }
      [[fallthrough]];
    case State::exponent_sign:
      if (!is_digit(c)) {
        // The exponent mark is not part of the number, and nothing that
        // starts with it is a number.
        return Step::ended_last;
      }
      state_ = State::exponent;
      [[fallthrough]];
    case State::exponent:
      if (is_digit(c)) {
        // Saturates instead of overflowing: the cap is far past the bounds value() checks.
        exponent_ = exponent_ > k_exponent_cap / 10
                        ? k_exponent_cap
                        : exponent_ * 10 + (c - '0');
        return Step::more;
      }
      return Step::ended;
  }
  return Step::failed;
}

LongNumberReader::Step LongNumberReader::finish() const {
  // "1e" at the line's end still reads as 1, while a lone sign or point fails.
  return any_digit_ ? Step::ended : Step::failed;
}

std::optional<double> LongNumberReader::value() const {
  const double zero = negative_ ? -0.0 : 0.0;
  // Digits that are all zero, as in "-0.000", keep nothing and read as a signed zero.
  if (kept_ == 0) {
    return zero;
  }
  // "12.5e3" keeps "125" with point_ 2 and exponent 3, so 0.125e5, which is 12500.
  const std::int64_t decimal_exponent =
      point_ + (exponent_negative_ ? -exponent_ : exponent_);
  // In this 0.d form, an exponent past 400 is surely beyond a double, and one below -400 is surely
  // below its smallest value.
  if (decimal_exponent > k_largest_exponent) {
    return std::nullopt;
  }
  if (decimal_exponent < k_smallest_exponent) {
    return zero;
  }
  // 0.<digits>[1]e<exponent>: a dropped non-zero digit becomes one final 1,
  // which rounds the same way.
  std::array<char, k_kept_digits + 16> text{};
  char* out = text.data();
  *out++ = '0';
  *out++ = '.';
  out = std::copy_n(digits_.data(), kept_, out);
  if (dropped_nonzero_) {
    *out++ = '1';
  }
  *out++ = 'e';
  out = std::to_chars(out, text.data() + text.size(), decimal_exponent).ptr;
  double magnitude = 0;
  const auto result =
      std::from_chars(text.data(), out, magnitude, std::chars_format::general);
  // Inside the bounds from_chars may still overflow or underflow; a positive decimal exponent
  // means at least 1, so only overflow.
  if (result.ec == std::errc::result_out_of_range) {
    if (decimal_exponent > 0) {
      return std::nullopt;
    }
    return zero;
  }
  return negative_ ? -magnitude : magnitude;
}

}  // namespace photo2eo
