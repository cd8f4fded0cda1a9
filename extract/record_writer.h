#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "extract/numbers.h"

namespace photo2eo {

// The six orientation values of one parameter line, in input order. A value
// that could not be read is NaN; a successfully read value never is.
struct OrientationValues {
  std::array<double, 6> value;
};

// Room for one value in fixed notation: every digit of the largest double,
// a sign, a point and four decimals.
constexpr std::size_t k_max_value_length = 320;
// Room for the six values and the spaces between them.
using ValuesText = std::array<char, 6 * (k_max_value_length + 1)>;

// Whether a negative value that rounds to zero keeps its sign ("-0.000").
enum class NegativeZero { keep, drop };

// Writes `value` at `out` in fixed notation with `precision` (1 to 8)
// decimals, rounded from its binary value as printf rounds it; NaN as "nan".
// Needs room for k_max_value_length characters. Returns the end.
char* write_fixed(char* out, double value, int precision,
                  NegativeZero zero = NegativeZero::keep);

// Values 1-3 with three decimals, 4-6 with four, separated by single spaces;
// a value that was not read is written as "nan". No line end. The text is
// written into `buffer` and stays valid while it does.
std::string_view format_values(const OrientationValues& values,
                               ValuesText& buffer);
std::string format_values(const OrientationValues& values);

// Reads the keyword of a parameter line and up to six numbers after it into
// `values`. Reading stops at the first number that cannot be read; that value
// and those after it are NaN. Returns the keyword, a part of `line`.
std::string_view read_parameters(std::string_view line,
                                 OrientationValues& values);

// Writes one record line, the six values, to the console and the output file.
class RecordWriter {
 public:
  // `console` and `output` are borrowed for this call; each gets one flush.
  void write(const OrientationValues& values, std::ostream& console,
             std::ostream& output);

 private:
  ValuesText record_;  // reused so a record costs no allocation
};

}  // namespace photo2eo
