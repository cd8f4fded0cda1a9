#pragma once

#include <ostream>
#include <string>

#include "report/collector.h"
#include "report/figure_layout.h"
#include "report/flight_lines.h"
#include "report/statistics.h"
#include "report/text_sink.h"

namespace photo2eo {

// The colour of dZ on the diverging scale from -range (blue) through 0
// (near white) to +range (red), as #rrggbb; beyond the range the ends.
std::string dz_colour(double dz, double range);

struct FigureText {
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;
  double outlier_factor = 3;
};

// The figure as an HTML <figure>: the SVG of the layout and its caption.
void write_figure(TextSink& out, const FigureLayout& layout,
                  const Photographs& photographs, const FlightLines& lines,
                  const FigureText& text);

}  // namespace photo2eo
