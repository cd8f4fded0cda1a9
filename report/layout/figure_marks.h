#pragma once

#include <cstddef>
#include <vector>

#include "report/analysis/areas.h"
#include "report/analysis/flight_lines.h"
#include "report/layout/figure_layout.h"
#include "report/layout/figure_panels.h"
#include "report/model/project_view.h"

namespace photo2eo {

// The figure's marks: how each panel draws the photographs that set its
// frame, where the marks stand, and the ringed ones apart.

// How each area's panel draws its marks: dots where they stand far enough
// apart and are not too many; else means along the lines where those do not
// pile up; else cells. Sets each panel's `marks` and `spacing`.
void choose_marks(const ProjectView& view, const ProjectAreas& areas,
                  const FlightLines& lines, const PanelIndex& panel_index,
                  std::vector<Panel>& panels);

struct PlacedMarks {
  // The marks that set the frames first, then the marked ones.
  std::vector<Mark> marks;
  std::vector<MarkLabel> labels;  // in the order of their marks
  // Photographs outside every panel, in file order, at most k_max_listed;
  // `outside_count` counts them all.
  std::vector<std::size_t> outside;
  std::size_t outside_count = 0;
  std::size_t outside_pinned = 0;  // of them, drawn at the edge of a panel
  std::size_t marked_count = 0;    // outliers and photographs in no area
  std::size_t overview_rings = 0;  // of them, ringed on the overview
};

// The marks of every panel, as chosen; a panel whose marks stand too close
// after all is drawn the next way, which changes its `marks` and `spacing`.
// Outliers and photographs in no area (`outliers` of them and the areas'
// `in_none`) are ringed, named where they show, pinned outside every panel;
// the overview rings only k_max_overview_rings of them, the furthest
// beyond their limit.
PlacedMarks place_marks(const ProjectView& view, const ProjectAreas& areas,
                        const PanelIndex& panel_index, std::size_t outliers,
                        std::vector<Panel>& panels);

}  // namespace photo2eo
