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

// Values 1-3 with three decimals, 4-6 with four, separated by single spaces;
// a value that was not read is written as "nan". No line end.
std::string format_values(const OrientationValues& values);

// The same text, appended to `out`.
void append_values(std::string& out, const OrientationValues& values);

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
  std::string record_;  // reused so a record costs no allocation
};

}  // namespace photo2eo
