#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/analysis/systematic.h"
#include "report/layout/line_chart.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// Each line's mean along-track, cross-track and height difference against
// its number, +-2 of its standard errors, coloured by the direction of
// flight, with the terms of `fit` as lines in a band of +-2 tau; then,
// folded away, the same panels of what is left after the fit. Lines set
// apart are ringed. HTML <figure>s: inline SVG, axis values placed so that
// none overlaps another, a <title> on every mark that carries a value, and
// a caption.
// With `groups`, coloured by the group of each point's first line instead.
// REQUIRES: `chart.points` not empty.
struct LineGroups {
  // Line k's group at [k - 1]: 1, 2, ..., or 0 for other; empty: none.
  std::vector<std::uint16_t> of_line;
  std::span<const std::string> names;  // group g is names[g - 1]
};
void write_line_chart(TextSink& out, const LineChart& chart,
                      const Systematic& fit, std::string_view length_unit,
                      std::string_view height_unit,
                      const LineGroups& groups = {});

}  // namespace photo2eo
