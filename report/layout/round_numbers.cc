#include "report/layout/round_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace photo2eo {
namespace {

// The round number nearest `value` as digit and power of ten.
std::pair<int, int> decompose(double value) {
  int exponent = static_cast<int>(std::floor(std::log10(value)));
  double mantissa = value / std::pow(10.0, exponent);
  if (mantissa < 0.95) {  // log10 rounded up across a power of ten
    --exponent;
    mantissa *= 10;
  }
  int digit = static_cast<int>(std::lround(mantissa));
  if (digit >= 10) {
    digit = 1;
    ++exponent;
  }
  return {digit, exponent};
}

}  // namespace

double round_down(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= value) {
      return step * power;
    }
  }
  return power;  // log10 rounded up: value is just below the power
}

double round_up(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) {
      return step * power;
    }
  }
  return 10 * power;
}

std::string round_text(double round_value) {
  if (!(round_value > 0) || !std::isfinite(round_value)) {
    return "0";
  }
  // Built from the digit and the power: a double such as 1e23 is not the
  // round number itself, and printing its binary value would show that.
  const auto [digit, exponent] = decompose(round_value);
  const char d = static_cast<char>('0' + digit);
  if (exponent >= 0) {
    return d + std::string(static_cast<std::size_t>(exponent), '0');
  }
  return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + d;
}

char* write_shortest(char* first, double value) {
  // m / 10^k is the double nearest m * 10^-k when m < 2^53 and 10^k is
  // exact: the fewest decimals k whose rounded m reads back is the shortest
  // text. With an integer part and a fraction, fixed notation is shorter than
  // scientific; integers (5e+05) and small values go the general way.
  const double magnitude = std::abs(value);
  if (magnitude >= 1 && magnitude < 1e7 && magnitude != std::floor(magnitude)) {
    static constexpr std::array<double, 9> k_powers = {1,   1e1, 1e2, 1e3, 1e4,
                                                       1e5, 1e6, 1e7, 1e8};
    for (std::size_t k = 1; k < k_powers.size(); ++k) {
      const double scaled = magnitude * k_powers[k];  // below 2^50: exact half
      // Not negative, and a tie is skipped below.
      // NOLINTNEXTLINE(bugprone-incorrect-roundings)
      const auto m = static_cast<std::int64_t>(scaled + 0.5);
      const auto nearest = static_cast<double>(m);
      if (nearest - scaled == 0.5 || nearest / k_powers[k] != magnitude) {
        continue;  // a tie, or it does not read back
      }
      std::array<char, 24> digits;
      const char* end =
          std::to_chars(digits.data(), digits.data() + digits.size(), m).ptr;
      const auto whole = static_cast<std::size_t>(end - digits.data()) - k;
      char* out = first;
      if (value < 0) {
        *out++ = '-';
      }
      out = std::copy_n(digits.data(), whole, out);
      *out++ = '.';
      return std::copy(static_cast<const char*>(digits.data()) + whole, end,
                       out);
    }
  }
  return std::to_chars(first, first + 32, value).ptr;
}

std::string factor_text(double factor) {
  int decimals = 2;
  while (decimals < 17 && std::abs(factor) > 0 &&
         fixed_text(std::abs(factor), decimals).find_first_not_of("0.") ==
             std::string::npos) {
    ++decimals;
  }
  return fixed_text(factor, decimals);
}

char* drop_negative_zero(char* first, char* last) {
  if (first == last || *first != '-' ||
      !std::all_of(first + 1, last,
                   [](char c) { return c == '0' || c == '.'; })) {
    return last;
  }
  std::memmove(first, first + 1, static_cast<std::size_t>(last - first - 1));
  return last - 1;
}

std::string fixed_text(double value, int decimals) {
  std::array<char, 400> text;
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value,
                    std::chars_format::fixed, std::clamp(decimals, 0, 17));
  return {text.data(), drop_negative_zero(text.data(), result.ptr)};
}

std::pair<std::string, std::string> axis_end_texts(double low, double high) {
  const double span = high - low;
  int decimals = 0;
  if (span > 0 && std::isfinite(span)) {
    decimals = std::max(0, 1 - static_cast<int>(std::floor(std::log10(span))));
  }
  decimals = std::min(decimals, 17);
  std::pair<std::string, std::string> texts{fixed_text(low, decimals),
                                            fixed_text(high, decimals)};
  while (low != high && texts.first == texts.second && decimals < 17) {
    ++decimals;
    texts = {fixed_text(low, decimals), fixed_text(high, decimals)};
  }
  return texts;
}

}  // namespace photo2eo
