#include "extract/record_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

void append_value(std::string& out, double value, int precision) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  // Room for every digit of the largest double in fixed notation.
  char buffer[std::numeric_limits<double>::max_exponent10 + 32];
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                    std::chars_format::fixed, precision);
  out.append(buffer, result.ptr);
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
    if (is_overflow(text.substr(integer_begin, integer_end - integer_begin),
                    text.substr(fraction_begin, fraction_end - fraction_begin),
                    exponent)) {
      return std::nullopt;
    }
    value = text[start] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc{} || result.ptr != text.data() + i) {
    return std::nullopt;
  }
  text.remove_prefix(i);
  return value;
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
