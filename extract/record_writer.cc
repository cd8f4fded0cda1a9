#include "extract/record_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "extract/numbers.h"
#include "extract/text.h"

namespace photo2eo {
namespace {

constexpr std::size_t k_values_with_three_decimals = 3;

__extension__ using Uint128 = unsigned __int128;

// The digits of `n` < 10^8, eight of them with leading zeros, one a byte,
// the first in the lowest byte. Branch free: two halves of four digits, then
// pairs, then digits, each split by a multiply and shift in every lane.
std::uint64_t eight_digits(std::uint64_t n) {
  const std::uint64_t first_half = (n * 109951163) >> 40;  // n / 10000
  std::uint64_t x = first_half | (n - first_half * 10000) << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007f'0000007f;
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000f000f'000f000f;
  return tens | (x - tens * 10) << 8;
}

constexpr std::uint64_t k_zeros = 0x30303030'30303030;
constexpr std::uint64_t k_chunk = 100000000;  // eight digits

// Stores the eight bytes of `digits`, the lowest first.
void store(char* out, std::uint64_t digits) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &digits, sizeof digits);
  } else {
    for (int i = 0; i < 8; ++i) {
      out[i] = static_cast<char>(digits >> (8 * i));
    }
  }
}

// Fixed-point digits, exactly rounded half to even as printf rounds: value =
// m * 2^e with m < 2^53, so value * 10^precision = m * 5^precision *
// 2^(e + precision). `Wide` holds m * 5^precision: 64 bits up to 4 decimals,
// 128 beyond. Returns the end, or nullptr where value * 10^precision has
// more than 16 digits (or is NaN).
template <int precision>
char* write_fixed_exactly(char* out, double value, NegativeZero zero) {
  using Wide = std::conditional_t<(precision <= 4), std::uint64_t, Uint128>;
  static constexpr double k_limits[] = {9e15, 9e14, 9e13, 9e12, 9e11,
                                        9e10, 9e9,  9e8,  9e7};
  if (!(std::abs(value) < k_limits[precision])) {
    return nullptr;
  }
  constexpr std::uint64_t k_ten_to_precision = [] {
    std::uint64_t power = 1;
    for (int i = 0; i < precision; ++i) {
      power *= 10;
    }
    return power;
  }();
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) |
                          (biased_exponent != 0 ? std::uint64_t{1} << 52 : 0);
  const Wide q = Wide{m} * (k_ten_to_precision >> precision);  // m * 5^p
  // Bits below the point: the scaled value is q >> shift.
  const int shift = 1075 - std::max(biased_exponent, 1) - precision;
  std::uint64_t scaled = 0;  // value * 10^precision, rounded
  if (shift <= 0) {
    scaled = static_cast<std::uint64_t>(q << -shift);
  } else if (shift <= static_cast<int>(sizeof(Wide) * 8)) {
    // The bits of q below the half are all zero exactly when m's are, as
    // 5^precision is odd: only the bits from the half up need the wide
    // shift.
    const auto from_half = static_cast<std::uint64_t>(q >> (shift - 1));
    scaled = from_half >> 1;
    // Without a branch: which way a value rounds is as good as random.
    const bool above_half = std::countr_zero(m) < shift - 1;
    scaled += from_half & (above_half | scaled) & 1;
  }  // else q is below half a unit: rounds to zero

  // The sign, also without a branch, for differences are as often negative.
  *out = '-';
  out += (bits >> 63) & (zero == NegativeZero::keep || scaled != 0);
  // Sixteen digits at most, in two conversions of eight; the point falls
  // within the second. Leading zeros are skipped, but for the units digit.
  const std::uint64_t digits = eight_digits(scaled % k_chunk) | k_zeros;
  int zeros = 0;
  if (precision == 8 || scaled >= k_chunk) {
    const std::uint64_t high = eight_digits(scaled / k_chunk);
    const int high_zeros = std::countr_zero(high | std::uint64_t{1} << 63) / 8;
    store(out, (high | k_zeros) >> (8 * high_zeros));
    out += 8 - high_zeros;
  } else {
    const std::uint64_t units = (std::uint64_t{1} << (64 - 8 * precision)) >> 1;
    zeros = std::countr_zero((digits ^ k_zeros) | units) / 8;
  }
  store(out, digits >> (8 * zeros));
  out += 8 - precision - zeros;
  *out++ = '.';
  store(out, digits >> (8 * (8 - precision)));
  return out + precision;
}

// Writes one value at `out`; returns the end of what was written.
template <int precision>
char* write_value(char* out, double value,
                  NegativeZero zero = NegativeZero::keep) {
  if (char* end = write_fixed_exactly<precision>(out, value, zero)) {
    return end;
  }
  if (std::isnan(value)) {
    return std::copy_n("nan", 3, out);
  }
  return std::to_chars(out, out + k_max_value_length, value,
                       std::chars_format::fixed, precision)
      .ptr;
}

}  // namespace

char* write_fixed(char* out, double value, int precision, NegativeZero zero) {
  switch (precision) {
    case 1:
      return write_value<1>(out, value, zero);
    case 2:
      return write_value<2>(out, value, zero);
    case 3:
      return write_value<3>(out, value, zero);
    case 4:
      return write_value<4>(out, value, zero);
    case 5:
      return write_value<5>(out, value, zero);
    case 6:
      return write_value<6>(out, value, zero);
    case 7:
      return write_value<7>(out, value, zero);
    default:
      return write_value<8>(out, value, zero);
  }
}

std::string_view format_values(const OrientationValues& values,
                               ValuesText& buffer) {
  char* out = buffer.data();
  for (std::size_t i = 0; i < values.value.size(); ++i) {
    if (i > 0) {
      *out++ = ' ';
    }
    out = i < k_values_with_three_decimals
              ? write_value<3>(out, values.value[i])
              : write_value<4>(out, values.value[i]);
  }
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

std::string format_values(const OrientationValues& values) {
  ValuesText buffer;
  return std::string(format_values(values, buffer));
}

std::string_view read_parameters(std::string_view line,
                                 OrientationValues& values) {
  std::string_view rest = line;
  const std::string_view keyword = take_word(rest);
  values.value.fill(std::numeric_limits<double>::quiet_NaN());
  for (double& value : values.value) {
    if (!parse_number(rest, value)) {
      break;
    }
  }
  return keyword;
}

void RecordWriter::write(const OrientationValues& values, std::ostream& console,
                         std::ostream& output) {
  const std::string_view record = format_values(values, record_);
  write_line(console, record);
  write_line(output, record);
}

}  // namespace photo2eo
