#include "report/analysis/outliers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace photo2eo {
namespace {

// A photograph's differences as the test measures them: E, N, Z.
using Triple = std::array<double, 3>;

// Replaces component `c` of each of the `count` rows (at least two) by its
// difference from the median of the others: no row is measured against
// itself, and none lands on zero for being the median. That median is one
// of the three middle values, told by which side of the middle a row lies.
void leave_one_out(Triple* rows, std::size_t count, std::size_t c,
                   std::vector<double>& scratch) {
  scratch.clear();
  for (std::size_t k = 0; k < count; ++k) {
    scratch.push_back(rows[k][c]);
  }
  const std::size_t upper = count / 2;
  const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(upper);
  std::nth_element(scratch.begin(), middle, scratch.end());
  const double at = *middle;
  const double below = *std::max_element(scratch.begin(), middle);
  if (count % 2 == 0) {
    // The others' median is the upper middle value for a row in the lower
    // half, the lower one for a row in the upper half.
    for (std::size_t k = 0; k < count; ++k) {
      double& v = rows[k][c];
      v -= v <= below ? at : below;
    }
    return;
  }
  const double above = *std::min_element(middle + 1, scratch.end());
  for (std::size_t k = 0; k < count; ++k) {
    double& v = rows[k][c];
    const double median = v < at   ? at / 2 + above / 2
                          : v > at ? below / 2 + at / 2
                                   : below / 2 + above / 2;
    v -= median;
  }
}

// The limits of one stage: a photograph beyond either is an outlier.
struct Limits {
  Limits(const std::array<RobustScale, 3>& s, double k)
      : scales(s),
        horizontal(k * std::hypot(s[0].scale, s[1].scale)),
        vertical(k * s[2].scale) {}

  // Horizontal distance and |dZ| from the centre over the limits: an
  // outlier has one above 1.
  std::array<double, 2> scores(const Triple& d) const {
    const double e = d[0] - scales[0].centre;
    const double n = d[1] - scales[1].centre;
    // hypot only where the squares overflow: it is several times slower.
    const double squares = e * e + n * n;
    const double distance =
        std::isfinite(squares) ? std::sqrt(squares) : std::hypot(e, n);
    return {score(distance, horizontal),
            score(std::abs(d[2] - scales[2].centre), vertical)};
  }

  // A limit of 0 passes a distance of 0 only.
  static double score(double distance, double limit) {
    if (limit > 0) {
      return distance / limit;
    }
    return distance > 0 ? std::numeric_limits<double>::infinity() : 0;
  }

  const std::array<RobustScale, 3>& scales;
  double horizontal;
  double vertical;
};

}  // namespace

double sampled_median(std::vector<double>& values) {
  if (values.size() > k_max_median_sample) {
    const std::size_t step =
        (values.size() + k_max_median_sample - 1) / k_max_median_sample;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < values.size(); k += step) {
      values[kept++] = values[k];
    }
    values.resize(kept);
  }
  const std::size_t half = values.size() / 2;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(half);
  std::nth_element(values.begin(), mid, values.end());
  if (values.size() % 2 == 1) {
    return *mid;
  }
  // The lower middle value is the largest of those before the upper one.
  const double lower = *std::max_element(values.begin(), mid);
  return lower + (*mid - lower) / 2;
}

RobustScale robust_scale(std::vector<double>& values, double floor) {
  RobustScale result;
  result.centre = sampled_median(values);
  double sum = 0;
  for (double& v : values) {
    v = std::abs(v - result.centre);
    sum += v;
  }
  const double mean_deviation = sum / static_cast<double>(values.size());
  const double mad = sampled_median(values);
  result.scale = mad > 0 ? k_mad_to_sigma * mad
                         : k_mean_deviation_to_sigma * mean_deviation;
  result.scale = std::max(result.scale, floor);
  return result;
}

OutlierTest find_outliers(ProjectView& view) {
  OutlierTest test;
  // The differences of every photograph used, in file order, and the line
  // of each.
  LargeVector<Triple> rows;
  LargeVector<std::uint32_t> line_of;
  rows.reserve(view.size());
  line_of.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (const auto d = view.used_shifts(i)) {
      rows.push_back(*d);
      line_of.push_back(view.line(i));
    }
  }
  if (rows.size() <= 2) {
    return test;
  }
  test.tested = true;
  const double floor = view.photographs().finest_step();
  std::vector<double> scratch;
  scratch.reserve(rows.size());
  for (std::size_t c = 0; c < 3; ++c) {
    scratch.clear();
    for (const Triple& row : rows) {
      scratch.push_back(row[c]);
    }
    test.project[c] = robust_scale(scratch, floor);
  }

  // Stage 2. A line's photographs follow one another in file order: each
  // run of one line with k_line_median or more used becomes its differences
  // from the medians of the others. `judged` marks them.
  std::vector<bool> judged(rows.size(), false);
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin + 1;
    while (end < rows.size() && line_of[end] == line_of[begin]) {
      ++end;
    }
    if (line_of[begin] != 0 && end - begin >= k_line_median) {
      for (std::size_t c = 0; c < 3; ++c) {
        leave_one_out(&rows[begin], end - begin, c, scratch);
      }
      std::fill(judged.begin() + static_cast<std::ptrdiff_t>(begin),
                judged.begin() + static_cast<std::ptrdiff_t>(end), true);
      test.in_lines += end - begin;
    }
    begin = end;
  }
  if (test.in_lines > 2) {
    for (std::size_t c = 0; c < 3; ++c) {
      scratch.clear();
      for (std::size_t k = 0; k < rows.size(); ++k) {
        if (judged[k]) {
          scratch.push_back(rows[k][c]);
        }
      }
      test.within_lines[c] = robust_scale(scratch, floor);
    }
  } else {
    // Too few to give a scale: every photograph keeps stage 1's verdict.
    test.in_lines = 0;
    std::fill(judged.begin(), judged.end(), false);
  }

  const double k = view.settings().outlier_factor;
  const Limits project(test.project, k);
  const Limits within_lines(test.within_lines, k);
  std::size_t row = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (!view.used(i)) {
      continue;
    }
    // Stage 2's verdict replaces stage 1's; the rows hold what each judges.
    const auto [horizontal, vertical] =
        (judged[row] ? within_lines : project).scores(rows[row]);
    ++row;
    test.horizontal.add(horizontal);
    test.vertical.add(vertical);
    if (horizontal > 1 || vertical > 1) {
      view.set_outlier(i);
    }
  }
  return test;
}

}  // namespace photo2eo
