#pragma once

#include <ostream>
#include <string>

#include "report/layout/figure_layout.h"
#include "report/model/project_view.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// The colour of dZ on the diverging scale from -range (blue) through 0
// (near white) to +range (red), as #rrggbb; beyond the range the ends.
std::string dz_colour(double dz, double range);

// The figure as an HTML <figure>: the SVG of the layout and its caption.
void write_figure(TextSink& out, const FigureLayout& layout,
                  const ProjectView& view, const Analysis& analysis);

}  // namespace photo2eo
