#pragma once

#include <string_view>

#include "report/analysis/systematic.h"
#include "report/layout/line_chart.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// Each line's mean along-track and cross-track difference against its
// number, +-2 standard errors, coloured by the direction of flight, with the
// fitted terms as lines; `unit` names the lengths. An HTML <figure>: inline
// SVG, axis values placed so that none overlaps another, a <title> on every
// mark that carries a value, and a caption.
// REQUIRES: `chart.points` not empty.
void write_line_chart(TextSink& out, const LineChart& chart,
                      const Systematic& fit, std::string_view unit);

}  // namespace photo2eo
