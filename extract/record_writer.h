#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace photo2eo {

// The six orientation values of one parameter line, in input order. A value
// that could not be read is NaN; a successfully read value never is.
struct OrientationValues {
  std::array<double, 6> value;
};

// Reads the number that starts `text` after any white space and removes it
// (and the white space) from `text`. A number is an optional sign, digits with
// an optional point and fraction, and an optional exponent; the longest such
// prefix is taken. Returns nullopt when no number starts there or it is too
// large for a double (a too small one reads as zero); `text` is then left as
// it was. Independent of the locale.
std::optional<double> read_number(std::string_view& text);

// Room for one value in fixed notation: every digit of the largest double,
// a sign, a point and four decimals.
constexpr std::size_t k_max_value_length = 320;
// Room for the six values and the spaces between them.
using ValuesText = std::array<char, 6 * (k_max_value_length + 1)>;

// Values 1-3 with three decimals, 4-6 with four, separated by single spaces;
// a value that was not read is written as "nan". No line end. The text is
// written into `buffer` and stays valid while it does.
std::string_view format_values(const OrientationValues& values,
                               ValuesText& buffer);
std::string format_values(const OrientationValues& values);

// Turns one parameter line into one record line on the console and in the
// output file.
class RecordWriter {
 public:
  // Reads the keyword and up to six numbers of `line` and writes the record.
  // Reading stops at the first number that cannot be read; that value and
  // those after it are NaN. `console` and `output` are borrowed for this call;
  // each gets one flush per line written.
  void write(std::string_view line, std::ostream& console,
             std::ostream& output);

  // The values of the last record written.
  const OrientationValues& values() const { return values_; }

 private:
  OrientationValues values_{};
  ValuesText record_;  // reused so a record costs no allocation
};

}  // namespace photo2eo
