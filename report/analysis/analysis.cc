#include "report/analysis/analysis.h"

namespace photo2eo {

Analysis analyse(ProjectView& view) {
  Analysis analysis;
  analysis.degrees_guessed = looks_like_degrees(view);
  analysis.lines = find_flight_lines(view);
  analysis.outliers = find_outliers(view);
  analysis.summary = summarize(view);
  measure_lines(view, analysis.lines);
  analysis.systematic =
      fit_systematic(analysis.lines, analysis.degrees_guessed);
  analysis.agreement = agreement(analysis.summary, analysis.degrees_guessed);
  analysis.areas = find_areas(view);
  return analysis;
}

}  // namespace photo2eo
