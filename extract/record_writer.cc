#include "extract/record_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "extract/text.h"

namespace photo2eo {
namespace {

constexpr int k_values_with_three_decimals = 3;
constexpr std::string_view k_reading_message = "Czyta elementy";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && is_digit(text[i])) {
    ++i;
  }
  return i;
}

// Out of range means either beyond the largest double or below the smallest;
// the position of the first significant digit tells which.
bool is_overflow(std::string_view integer, std::string_view fraction,
                 std::string_view exponent) {
  constexpr long k_cap = 1'000'000'000;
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
  for (char c : exponent) {
    magnitude = std::min(k_cap, magnitude * 10 + (c - '0'));
  }
  return position + (negative ? -magnitude : magnitude) > 0;
}

// Clinger's fast path: a mantissa of at most 2^53 and a power of ten of at
// most 10^22 are both exact doubles, so one division rounds correctly. Covers
// the coordinates and angles of real files; anything else returns nullopt.
std::optional<double> read_short_decimal(std::string_view integer,
                                         std::string_view fraction,
                                         bool negative) {
  constexpr double k_powers_of_ten[] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  if (integer.size() + fraction.size() > 19) {
    return std::nullopt;
  }
  std::uint64_t mantissa = 0;
  for (const char c : integer) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (const char c : fraction) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (mantissa > (std::uint64_t{1} << 53)) {
    return std::nullopt;
  }
  const double value =
      static_cast<double>(mantissa) / k_powers_of_ten[fraction.size()];
  return negative ? -value : value;
}

// Exact fixed-point digits for the common magnitudes, rounded half to even as
// printf rounds: value = m * 2^e with m < 2^53, so value * 10^precision =
// m * 5^precision * 2^(e + precision), and m * 5^4 still fits 64 bits.
// Returns false where it does not apply (|value| >= 1e14, subnormal, NaN).
bool append_fixed_exactly(std::string& out, double value, int precision) {
  if (!(std::abs(value) < 1e14)) {
    return false;
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t scaled = 0;  // value * 10^precision, rounded
  if (biased_exponent != 0) {
    std::uint64_t q = fraction_bits | (std::uint64_t{1} << 52);
    for (int i = 0; i < precision; ++i) {
      q *= 5;
    }
    const int shift = -(biased_exponent - 1075 + precision);
    if (shift <= 0) {
      scaled = q << -shift;
    } else if (shift < 64) {
      scaled = q >> shift;
      const std::uint64_t rest = q & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (scaled & 1) != 0)) {
        ++scaled;
      }
    }  // else q < 2^63 <= half: rounds to zero
  } else if (fraction_bits != 0) {
    return false;
  }

  // The digits of scaled, with the point set before the last `precision`.
  char digits[24];
  char* const first = digits + 2;  // room for a sign and a leading zero
  char* last = std::to_chars(first, std::end(digits) - 1, scaled).ptr;
  auto size = static_cast<int>(last - first);
  char* begin = first;
  if (size <= precision) {  // |value| < 1: pad to "0.00..."
    const int zeros = precision + 1 - size;
    std::memmove(first + zeros, first, static_cast<std::size_t>(size));
    std::memset(first, '0', static_cast<std::size_t>(zeros));
    size += zeros;
    last += zeros;
  }
  char* const point = first + size - precision;
  std::memmove(point + 1, point, static_cast<std::size_t>(precision));
  *point = '.';
  ++last;
  if ((bits >> 63) != 0) {
    *--begin = '-';
  }
  out.append(begin, last);
  return true;
}

void append_value(std::string& out, double value, int precision) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (append_fixed_exactly(out, value, precision)) {
    return;
  }
  // Room for every digit of the largest double in fixed notation.
  char buffer[std::numeric_limits<double>::max_exponent10 + 32];
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                    std::chars_format::fixed, precision);
  out.append(buffer, result.ptr);
}

}  // namespace

std::optional<double> read_number(std::string_view& text) {
  const std::size_t start = skip_space(text, 0);
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t integer_begin = i;
  const std::size_t integer_end = skip_digits(text, i);
  std::size_t fraction_begin = integer_end;
  std::size_t fraction_end = integer_end;
  if (integer_end < text.size() && text[integer_end] == '.') {
    fraction_begin = integer_end + 1;
    fraction_end = skip_digits(text, fraction_begin);
  }
  if (integer_end == integer_begin && fraction_end == fraction_begin) {
    return std::nullopt;  // no digit: not a number
  }
  i = fraction_end;
  std::size_t exponent_begin = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      ++j;
    }
    // An exponent mark without digits is not part of the number.
    if (const std::size_t digits_end = skip_digits(text, j); digits_end > j) {
      exponent_begin = i + 1;
      i = digits_end;
    }
  }

  const std::string_view integer =
      text.substr(integer_begin, integer_end - integer_begin);
  const std::string_view fraction =
      text.substr(fraction_begin, fraction_end - fraction_begin);
  if (i == fraction_end) {  // no exponent
    if (const std::optional<double> value =
            read_short_decimal(integer, fraction, text[start] == '-')) {
      text.remove_prefix(i);
      return value;
    }
  }

  // from_chars takes no leading plus; everything else is already validated.
  const std::size_t parse_begin = text[start] == '+' ? start + 1 : start;
  double value = 0;
  const auto result =
      std::from_chars(text.data() + parse_begin, text.data() + i, value,
                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view exponent =
        exponent_begin < i ? text.substr(exponent_begin, i - exponent_begin)
                           : std::string_view{};
    if (is_overflow(integer, fraction, exponent)) {
      return std::nullopt;
    }
    value = text[start] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc{} || result.ptr != text.data() + i) {
    return std::nullopt;
  }
  text.remove_prefix(i);
  return value;
}

void append_values(std::string& out, const OrientationValues& values) {
  for (std::size_t i = 0; i < values.value.size(); ++i) {
    if (i > 0) {
      out += ' ';
    }
    append_value(out, values.value[i],
                 i < k_values_with_three_decimals ? 3 : 4);
  }
}

std::string format_values(const OrientationValues& values) {
  std::string out;
  append_values(out, values);
  return out;
}

void RecordWriter::write(std::string_view line, std::ostream& console,
                         std::ostream& output) {
  write_line(console, k_reading_message);

  std::string_view rest = line;
  write_line(console, take_word(rest));

  values_.value.fill(std::numeric_limits<double>::quiet_NaN());
  for (double& value : values_.value) {
    const std::optional<double> number = read_number(rest);
    if (!number) {
      break;
    }
    value = *number;
  }

  record_.clear();
  append_values(record_, values_);
  write_line(console, record_);
  write_line(output, record_);
}

}  // namespace photo2eo
