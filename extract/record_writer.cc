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

// Exact fixed-point digits for the common magnitudes, rounded half to even as
// printf rounds: value = m * 2^e with m < 2^53, so value * 10^precision =
// m * 5^precision * 2^(e + precision). `Wide` holds m * 5^precision: 64 bits
// up to 4 decimals, 128 beyond. Writes backwards, ending at `last`; returns the
// first character, or nullptr where the method does not apply (value *
// 10^precision beyond 63 bits, subnormal, NaN).
template <int precision>
char* write_fixed_exactly(char* last, double value) {
  using Wide = std::conditional_t<(precision <= 4), std::uint64_t, Uint128>;
  static constexpr double k_limits[] = {9e18, 9e17, 9e16, 9e15, 9e14,
                                        9e13, 9e12, 9e11, 9e10};
  if (!(std::abs(value) < k_limits[precision])) {
    return nullptr;
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t scaled = 0;  // value * 10^precision, rounded
  if (biased_exponent != 0) {
    constexpr Wide k_five_to_precision = [] {
      Wide power = 1;
      for (int i = 0; i < precision; ++i) {
        power *= 5;
      }
      return power;
    }();
    const Wide q =
        Wide{fraction_bits | (std::uint64_t{1} << 52)} * k_five_to_precision;
    const int shift = -(biased_exponent - 1075 + precision);
    if (shift <= 0) {
      scaled = static_cast<std::uint64_t>(q << -shift);
    } else if (shift < static_cast<int>(sizeof(Wide) * 8)) {
      scaled = static_cast<std::uint64_t>(q >> shift);
      const Wide rest = q & ((Wide{1} << shift) - 1);
      const Wide half = Wide{1} << (shift - 1);
      if (rest > half || (rest == half && (scaled & 1) != 0)) {
        ++scaled;
      }
    }  // else q < half: rounds to zero
  } else if (fraction_bits != 0) {
    return nullptr;
  }

  // Two digits per division, from the right; the point goes in after the
  // decimals.
  static constexpr char k_pairs[] =
      "000102030405060708091011121314151617181920212223242526272829303132333435"
      "36"
      "373839404142434445464748495051525354555657585960616263646566676869707172"
      "73"
      "7475767778798081828384858687888990919293949596979899";
  char* first = last;
  const auto put_pair = [&](std::uint64_t pair) {
    first -= 2;
    std::memcpy(first, k_pairs + 2 * pair, 2);
  };
  for (int i = 0; i < precision / 2; ++i) {
    put_pair(scaled % 100);
    scaled /= 100;
  }
  if (precision % 2 == 1) {
    *--first = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  *--first = '.';
  while (scaled >= 100) {
    put_pair(scaled % 100);
    scaled /= 100;
  }
  if (scaled >= 10) {
    put_pair(scaled);
  } else {
    *--first = static_cast<char>('0' + scaled);
  }
  if ((bits >> 63) != 0) {
    *--first = '-';
  }
  return first;
}

// Writes one value at `out`; returns the end of what was written.
template <int precision>
char* write_value(char* out, double value) {
  if (std::isnan(value)) {
    return std::copy_n("nan", 3, out);
  }
  // The digits end half way through, so that a fixed 32 bytes from the
  // first can be copied (a call for a copy of variable length costs more
  // than the copy); `out` has room for them.
  char digits[64];
  char* const last = digits + 32;
  if (const char* first = write_fixed_exactly<precision>(last, value)) {
    std::memcpy(out, first, 32);
    return out + (last - first);
  }
  return std::to_chars(out, out + k_max_value_length, value,
                       std::chars_format::fixed, precision)
      .ptr;
}

}  // namespace

char* write_fixed(char* out, double value, int precision) {
  switch (precision) {
    case 1:
      return write_value<1>(out, value);
    case 2:
      return write_value<2>(out, value);
    case 3:
      return write_value<3>(out, value);
    case 4:
      return write_value<4>(out, value);
    case 5:
      return write_value<5>(out, value);
    case 6:
      return write_value<6>(out, value);
    case 7:
      return write_value<7>(out, value);
    default:
      return write_value<8>(out, value);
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
