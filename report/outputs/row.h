#pragma once

#include <cmath>
#include <cstddef>
#include <optional>

#include "report/analysis/analysis.h"
#include "report/model/project_view.h"

namespace photo2eo {

// The decimals of a photograph's values in the CSV and the GeoJSON, the
// same for every photograph of a view.
struct RowDecimals {
  static constexpr int length = 6;
  static constexpr int angle = 8;
  // An outlier score, the limit at 1: its float holds no more.
  static constexpr int score = 4;
  // Values 1 and 2 of a position: angles keep what 6 decimals would round
  // away (1e-6 degree is 0.1 m).
  int position;
  // dX and dY: differences of longitude and latitude are metres, but not
  // those of positions that only look like degrees.
  int planar;

  RowDecimals(const ProjectView& view, const Analysis& analysis)
      : position(view.geographic() || analysis.degrees_guessed ? 9 : length),
        planar(analysis.degrees_guessed ? 9 : length) {}
};

// What the CSV and the GeoJSON both give of photograph `i`, each value
// computed once for the two.
struct PhotographRow {
  std::optional<Differences> differences;
  Planar planar;  // dX and dY as easting and northing; NaN without them
  const FlightLine* line;
  // Whether the statistics use it: then it has differences along its line
  // and across it.
  bool measured;

  PhotographRow(const ProjectView& view, const Analysis& analysis,
                std::size_t i)
      : differences(view.differences(i)),
        planar(differences ? view.planar(*differences) : Planar{NAN, NAN}),
        line(analysis.lines.line(view, i)),
        measured(line != nullptr && !analysis.degrees_guessed && view.used(i)) {
  }
  // One component of the differences; NaN without them.
  double difference(Component c) const {
    return differences ? (*differences)[c] : NAN;
  }
  // EO minus GIVEN along the line and across it; NaN unless measured.
  double along() const {
    return measured ? line->along(planar.e, planar.n) : NAN;
  }
  double cross() const {
    return measured ? line->cross(planar.e, planar.n) : NAN;
  }
};

}  // namespace photo2eo
