#pragma once

#include <string_view>

#include "report/layout/figure_layout.h"
#include "report/layout/text_boxes.h"
#include "report/outputs/svg.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// What explains the figure: its colour scales, the legend beside the
// panels and the caption under it.

// dZ on the diverging scale from -range through 0 to +range; beyond the
// range the ends.
Colour dz_rgb(double dz, double range);
// An area's shading by its rms dXY, from none to `range` and more.
Colour area_rgb(double rms, double range);

// The legend: the dZ colour bar, the vectors, the markers and, with an
// overview, the areas' shading; its texts' boxes taken in `boxes`.
// `outlier_factor` is the k outliers were judged with.
void write_figure_legend(TextSink& out, TextBoxes& boxes,
                         const FigureLayout& layout, double outlier_factor);

// The caption, the rule the figure is drawn by in full; `length_unit` names
// the lengths; `left_out` labels had no room.
void write_figure_caption(TextSink& out, const FigureLayout& layout,
                          std::string_view length_unit, std::size_t left_out);

}  // namespace photo2eo
