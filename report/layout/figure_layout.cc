#include "report/layout/figure_layout.h"

#include <utility>

#include "report/layout/figure_labels.h"
#include "report/layout/figure_marks.h"
#include "report/layout/figure_panels.h"

namespace photo2eo {

// The steps in the order each needs the last: the panels' frames, their
// sizes, how each draws its marks, the marks, the vectors' lengths and
// colours, then the lines and numbers drawn over the marks.
FigureLayout lay_out_figure(const ProjectView& view, const Analysis& analysis) {
  const ProjectAreas& areas = analysis.areas;
  FigureLayout layout;
  layout.geographic = analysis.degrees_guessed;
  layout.positions = areas.positions;
  layout.areas = areas.areas.size();
  layout.in_no_area = areas.in_none;
  layout.gap = areas.gap;

  PanelChoice choice = choose_panels(view, analysis);
  layout.panels = std::move(choice.panels);
  layout.rms_range = choice.rms_range;
  layout.height = place_panels(layout.panels);
  choose_marks(view, areas, analysis.lines, choice.index, layout.panels);
  PlacedMarks placed = place_marks(view, areas, choice.index,
                                   analysis.statistics.outliers, layout.panels);
  layout.marks = std::move(placed.marks);
  layout.mark_labels = std::move(placed.labels);
  layout.outside = std::move(placed.outside);
  layout.outside_count = placed.outside_count;
  layout.outside_pinned = placed.outside_pinned;
  layout.marked_count = placed.marked_count;
  layout.overview_rings = placed.overview_rings;
  layout.outlines = area_outlines(layout.panels, areas);
  layout.dz_range = scale_vectors(layout.panels, layout.marks);

  layout.line_runs = flight_line_runs(layout.panels, layout.marks);
  LineNumbers numbers =
      number_lines(layout.marks, layout.line_runs, layout.width, layout.height);
  layout.line_step = numbers.step;
  layout.line_numbers = std::move(numbers.numbers);
  return layout;
}

}  // namespace photo2eo
