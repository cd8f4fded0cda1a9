#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "report/analysis/flight_lines.h"
#include "report/analysis/systematic.h"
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

// The scale of a MAD has about this many degrees of freedom a value: its
// efficiency at the normal, 0.37, is the limit for many values; 0.42 keeps
// the normal's rates from 30 values on (bench/outlier_rates). The limits
// widen as Student's t and F do.
inline constexpr double k_mad_degrees = 0.42;

// Consecutive photographs of one line, at least this many, whose EO fits
// the GIVEN next to theirs while their own fails: a camera event missed or
// added.
inline constexpr std::size_t k_event_run = 3;

// What the test judged, in its own scale: a photograph's horizontal distance
// or |dZ| from the centre of the stage that judged it, over that stage's
// limit, so that the limit stands at 1 for every photograph. Bins of
// equal width over [0, 1], and a count of the scores beyond 1 (the outliers
// by this measure). Every photograph used is counted once in each.
inline constexpr std::size_t k_score_bins = 20;
struct ScoreHistogram {
  std::array<std::size_t, k_score_bins> counts{};
  std::size_t beyond = 0;

  // `count` -1 takes a score out again.
  void add(double score, std::size_t count = 1) {
    if (score <= 1) {
      counts[std::min(static_cast<std::size_t>(score * k_score_bins),
                      k_score_bins - 1)] += count;
    } else {
      beyond += count;  // a score that is not a number too
    }
  }
  void remove(double score) { add(score, static_cast<std::size_t>(-1)); }
};

// A stage's limits in its own scale: horizontally `horizontal` times
// sqrt(scale E^2 + scale N^2), in height `height` times the scale of Z.
// With k the outlier factor and the scale's degrees of freedom nu, these
// keep the normal's rates at k: sqrt of F(2, 2 nu)'s quantile at exp(-k^2)
// and Student's t(nu) at 2 (1 - Phi(k)), two-sided.
struct StageFactors {
  double degrees = 0;
  double horizontal = 0;
  double height = 0;
};
StageFactors stage_factors(double k, double degrees);

// A run of photographs whose EO fits the GIVEN of the photograph before
// (or after) each: the GIVEN positions are one photograph out of step.
struct CameraEvent {
  std::size_t first = 0;  // the first and last photograph of the run
  std::size_t last = 0;
  std::size_t photographs = 0;  // used, in the run
  bool previous = true;         // fits the GIVEN before, else after
};

// How the photographs were judged, component by component (E, N, Z).
struct OutlierTest {
  bool tested = false;                   // more than two photographs used
  std::array<RobustScale, 3> project{};  // stage 1, over every one used
  StageFactors project_factors;
  // Stage 2: each photograph's difference from the median of the others in
  // its line, over every photograph judged in its line.
  std::size_t in_lines = 0;
  std::array<RobustScale, 3> within_lines{};
  StageFactors line_factors;
  // Photographs stage 1 judged in a line: for stage 3.
  std::size_t in_short_lines = 0;
  // Stage 3: photographs in lines too short for stage 2, after the fitted
  // terms; the scales are along the track, across it and in height, of
  // every photograph in a line less the terms.
  std::size_t after_terms = 0;
  std::array<double, 3> term_scales{};
  StageFactors term_factors;
  std::vector<CameraEvent> events;  // in file order
  std::size_t in_events = 0;        // photographs in them
  ScoreHistogram horizontal;        // of every photograph used
  ScoreHistogram vertical;
};

// Judges every photograph used in `view`, whose flight lines are found
// already, and marks the outliers; a photograph is one when its horizontal
// distance from its stage's centre, or its |dZ| from it, lies beyond its
// stage's limit (StageFactors, k the view's outlier factor). A photograph in
// a line of k_line_median or more used (camera events left out) is measured
// from the median of the others in its line against the scale of those
// differences over the project; any other against the project's centre and
// scale, until judge_after_terms. Runs of a camera event are found against
// the project's and flagged whole.
OutlierTest find_outliers(ProjectView& view);

// Stage 3: judges again every photograph that stage 1 judged in a line too
// short for stage 2, by its difference less what the terms of `fit` give
// for its line's direction, against the median and robust scale of those
// residuals (along, across, in height) over every photograph in a line:
// the split of a project's lines along the track does not widen that, and
// their offsets are in it. Nothing without horizontal and height terms.
// True when an outlier came or went.
bool judge_after_terms(ProjectView& view, const FlightLines& lines,
                       const Systematic& fit, OutlierTest& test);

// Names what explains each outlier where the file shows it: GIVEN 0 0 0, a
// height whose sign was flipped, or a part of a line (k_event_run or more
// outliers in a row) whose differences agree within the limits.
void name_patterns(ProjectView& view, const OutlierTest& test);

// How far beyond its limit a photograph lies, for putting the furthest
// first: the larger of its scores; infinite for an outlier the test did not
// score (set aside before it) or whose scores are unknown.
inline double beyond_limit(const ProjectView& view, std::size_t i) {
  const std::array<float, 2> s = view.scores(i);
  if ((view.outlier(i) && view.stage(i) == OutlierStage::none) ||
      std::isnan(s[0]) || std::isnan(s[1])) {
    return std::numeric_limits<double>::infinity();
  }
  return std::max(s[0], s[1]);
}

// Up to `count` photographs for which `picks(i)` holds, those furthest
// beyond their limit first, the first in the file among equals.
template <class Picks>
std::vector<std::size_t> furthest_photographs(const ProjectView& view,
                                              std::size_t count, Picks picks) {
  using Entry = std::pair<double, std::size_t>;
  // A heap whose front is the nearest of those kept.
  const auto before = [](const Entry& a, const Entry& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::vector<Entry> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < view.size() && count > 0; ++i) {
    if (!picks(i)) {
      continue;
    }
    const Entry entry{beyond_limit(view, i), i};
    if (kept.size() < count) {
      kept.push_back(entry);
      std::ranges::push_heap(kept, before);
    } else if (before(entry, kept.front())) {
      std::ranges::pop_heap(kept, before);
      kept.back() = entry;
      std::ranges::push_heap(kept, before);
    }
  }
  std::ranges::sort(kept, before);
  std::vector<std::size_t> found;
  found.reserve(kept.size());
  for (const Entry& entry : kept) {
    found.push_back(entry.second);
  }
  return found;
}

}  // namespace photo2eo
