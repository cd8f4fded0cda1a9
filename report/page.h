#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "report/collector.h"
#include "report/statistics.h"

namespace photo2eo {

// Text from the file for the page: decoded as a browser decodes UTF-8 (each
// bad sequence one U+FFFD), control characters and the two characters XML
// forbids (U+FFFE, U+FFFF) as U+FFFD too, and the markup characters escaped.
std::string escape_markup(std::string_view bytes);

// A round number (1, 2 or 5 times a power of ten) at most `value`, or at
// least it; `value` must be positive and finite.
double round_down(double value);
double round_up(double value);

// The vector magnification: the 95th percentile of dXY drawn at
// `target_pixels` on a map of `scale` pixels per unit, rounded down.
double magnification(double dxy_95th_percentile, double scale,
                     double target_pixels);

// The colour of dZ on the diverging scale from -range (blue) through 0
// (near white) to +range (red), as #rrggbb; beyond the range the ends.
std::string dz_colour(double dz, double range);

struct PageOptions {
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;  // value 1 is northing, value 2 easting
  double outlier_factor = 3;
  std::string file_name;  // as given; escaped on the page
  std::uintmax_t file_size = 0;
  std::string modified;  // the file's modification time, as text
};

// Photographs beyond this are drawn as an even sample, with every outlier.
inline constexpr std::size_t k_max_drawn = 100000;
// Lists on the page show this many rows, then point to the CSV.
inline constexpr std::size_t k_max_listed = 1000;

// The self-contained page: counts, the figure of camera positions and their
// differences, the table of average camera location error and the lists.
void write_page(std::ostream& out, const Photographs& photographs,
                const Summary& summary, const PageOptions& options);

}  // namespace photo2eo
