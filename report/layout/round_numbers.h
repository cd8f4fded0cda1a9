#pragma once

#include <string>
#include <utility>

namespace photo2eo {

// A round number (1, 2 or 5 times a power of ten) at most `value`, or at
// least it; `value` must be positive and finite.
double round_down(double value);
double round_up(double value);

// A round number as text, exactly: "0.0000002", "5", "20000"; "0" for 0.
std::string round_text(double round_value);

// The ends of an axis from `low` to `high` in fixed notation with the fewest
// decimals (at least enough for a tenth of the span) at which they differ.
std::pair<std::string, std::string> axis_end_texts(double low, double high);

// What std::to_chars writes for `value` (the shortest text that reads back
// as the same double), quicker for a value with an integer part and a few
// decimals, as coordinates are. Needs room for 32 characters.
char* write_shortest(char* first, double value);

// A factor such as --outlier-factor: two decimals, more where they would
// show it as zero.
std::string factor_text(double factor);

// The end of the number in [first, last) once a minus before a value that
// reads as zero is dropped: no output shows "-0.000".
char* drop_negative_zero(char* first, char* last);

// Fixed notation with `decimals` (0 to 17), exactly rounded; no negative
// zero.
std::string fixed_text(double value, int decimals);

}  // namespace photo2eo
