#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "report/model/project_view.h"

namespace photo2eo {

// A photograph is judged within its flight line when the line has this many
// photographs used: its own median is then one of at least four others.
inline constexpr std::size_t k_line_median = 5;

// Medians are taken over at most this many values: an even sample of more.
inline constexpr std::size_t k_max_median_sample = 100000;

// The median of `values`, which it reorders; of an even sample of them when
// there are more than k_max_median_sample. REQUIRES: `values` not empty.
double sampled_median(std::vector<double>& values);

// A robust centre and scale of one component.
struct RobustScale {
  double centre = 0;
  double scale = 0;
};

// The scale of a normal distribution from its median absolute deviation,
// and from its mean absolute deviation; the page quotes them with four
// decimals.
inline constexpr double k_mad_to_sigma = 1.4826;
inline constexpr double k_mean_deviation_to_sigma = 1.2533;

// The median and k_mad_to_sigma times the median absolute deviation from
// it; when that is 0 (more than half the values alike),
// k_mean_deviation_to_sigma times the mean absolute deviation; never below
// `floor`. `values` is reordered.
// REQUIRES: `values` not empty.
RobustScale robust_scale(std::vector<double>& values, double floor);

// What the test judged, in its own scale: a photograph's horizontal distance
// or |dZ| from the centre of the stage that judged it, over k times that
// stage's scale, so that the limit stands at 1 for every photograph. Bins of
// equal width over [0, 1], and a count of the scores beyond 1 (the outliers
// by this measure). Every photograph used is counted once in each.
inline constexpr std::size_t k_score_bins = 20;
struct ScoreHistogram {
  std::array<std::size_t, k_score_bins> counts{};
  std::size_t beyond = 0;

  void add(double score) {
    if (score <= 1) {
      ++counts[std::min(static_cast<std::size_t>(score * k_score_bins),
                        k_score_bins - 1)];
    } else {
      ++beyond;  // a score that is not a number too
    }
  }
};

// How the photographs were judged, component by component (E, N, Z).
struct OutlierTest {
  bool tested = false;                   // more than two photographs used
  std::array<RobustScale, 3> project{};  // stage 1, over every one used
  // Stage 2: each photograph's difference from the median of the others in
  // its line, over every photograph judged in its line.
  std::size_t in_lines = 0;
  std::array<RobustScale, 3> within_lines{};
  ScoreHistogram horizontal;  // of every photograph used
  ScoreHistogram vertical;
};

// Marks the outliers in `view`, whose flight lines are found already. A
// photograph is one when its horizontal distance from the centre is above
// k times sqrt(scale E^2 + scale N^2), or its dZ is more than k times the
// scale of Z from the centre, k the view's outlier factor. A photograph in a
// line of k_line_median or more used is measured from the median of the others
// in its line against the scale of those differences over the project; any
// other against the project's centre and scale.
OutlierTest find_outliers(ProjectView& view);

}  // namespace photo2eo
