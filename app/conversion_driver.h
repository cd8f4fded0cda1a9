#pragma once

#include <istream>
#include <ostream>

#include "extract/parameter_kind.h"

namespace photo2eo {

// The kind used when the answer holds no number or one beyond 16 bits.
constexpr ParameterKind k_default_kind = 1;

// Reads the answer at the menu: white space (line ends included) is skipped,
// then an optional sign and decimal digits are taken; the first character
// that cannot continue the number is left unread and nothing after it is
// read. Returns k_default_kind when no number can be read or it does not fit
// a ParameterKind.
ParameterKind read_parameter_kind(std::istream& answer);

// One conversion: the menu and the answer, then "photo" to "eo.txt" in the
// current directory. Only this class opens files or picks the exit status.
class ConversionDriver {
 public:
  // `console_in` and `console_out` are borrowed for the driver's lifetime.
  ConversionDriver(std::istream& console_in, std::ostream& console_out)
      : console_in_(console_in), console_out_(console_out) {}

  // Returns the exit status: 0 when "photo" was converted in full, 1 when a
  // file could not be opened, read or written (its message is then on the
  // console).
  int run();

 private:
  std::istream& console_in_;
  std::ostream& console_out_;
};

}  // namespace photo2eo
