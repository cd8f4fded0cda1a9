#include "report/analysis/outliers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "report/analysis/student_t.h"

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
  Limits(const std::array<RobustScale, 3>& s, const StageFactors& f)
      : centre{s[0].centre, s[1].centre, s[2].centre},
        horizontal(f.horizontal * std::hypot(s[0].scale, s[1].scale)),
        vertical(f.height * s[2].scale) {}

  // Horizontal distance and |dZ| from the centre over the limits: an
  // outlier has one above 1.
  std::array<double, 2> scores(const Triple& d) const {
    const double e = d[0] - centre[0];
    const double n = d[1] - centre[1];
    // hypot only where the squares overflow: it is several times slower.
    const double squares = e * e + n * n;
    const double distance =
        std::isfinite(squares) ? std::sqrt(squares) : std::hypot(e, n);
    return {score(distance, horizontal),
            score(std::abs(d[2] - centre[2]), vertical)};
  }

  // A limit of 0 passes a distance of 0 only.
  static double score(double distance, double limit) {
    if (limit > 0) {
      return distance / limit;
    }
    return distance > 0 ? std::numeric_limits<double>::infinity() : 0;
  }

  Triple centre;
  double horizontal;
  double vertical;
};

// A score that is not a number fails too.
bool fails(const std::array<double, 2>& scores) {
  return !(scores[0] <= 1 && scores[1] <= 1);
}

// What stage 1 found of a photograph used, by its row.
enum Role : std::uint8_t { k_project, k_in_line, k_in_event };

// Marks the rows of camera events in `roles` and lists the events in
// `test`: runs of at least k_event_run rows of one line, in a row, that
// fail `project` while their EO passes it against the GIVEN of the
// photograph used before them (or, for every one, after).
void find_events(const ProjectView& view, const LargeVector<Triple>& rows,
                 const LargeVector<std::uint32_t>& line_of,
                 const Limits& project, std::vector<Role>& roles,
                 OutlierTest& test) {
  struct Candidate {
    std::size_t row;
    std::size_t index;
    std::array<bool, 2> fits;  // the GIVEN before, after
  };
  std::vector<Candidate> candidates;
  const auto fits = [&](std::size_t i, std::size_t other) {
    const auto d = view.shifts_between(i, other);
    return d && !fails(project.scores(*d));
  };
  constexpr auto none = static_cast<std::size_t>(-1);
  std::size_t before = none;
  std::size_t row = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (!view.used(i)) {
      continue;
    }
    if (line_of[row] != 0 && fails(project.scores(rows[row]))) {
      std::size_t after = i + 1;
      while (after < view.size() && !view.used(after)) {
        ++after;
      }
      candidates.push_back({row,
                            i,
                            {before != none && fits(i, before),
                             after < view.size() && fits(i, after)}});
    }
    before = i;
    ++row;
  }
  for (const std::size_t side : {std::size_t{0}, std::size_t{1}}) {
    for (std::size_t begin = 0; begin < candidates.size();) {
      std::size_t end = begin;
      const auto joins = [&](std::size_t c) {
        const Candidate& x = candidates[c];
        return x.fits[side] && roles[x.row] != k_in_event &&
               (c == begin ||
                (x.row == candidates[c - 1].row + 1 &&
                 line_of[x.row] == line_of[candidates[begin].row]));
      };
      while (end < candidates.size() && joins(end)) {
        ++end;
      }
      if (end - begin >= k_event_run) {
        test.events.push_back({candidates[begin].index,
                               candidates[end - 1].index, end - begin,
                               side == 0});
        test.in_events += end - begin;
        for (std::size_t c = begin; c < end; ++c) {
          roles[candidates[c].row] = k_in_event;
        }
      }
      begin = std::max(end, begin + 1);
    }
  }
  std::sort(test.events.begin(), test.events.end(),
            [](const CameraEvent& a, const CameraEvent& b) {
              return a.first < b.first;
            });
}

// Stage 2 for the rows [begin, end) of one line: each becomes its
// difference from the median of the others, camera events left out; true
// when there were k_line_median rows or more to judge.
bool within_line(Triple* rows, const Role* roles, std::size_t count,
                 std::vector<Triple>& kept, std::vector<double>& scratch) {
  const auto events =
      static_cast<std::size_t>(std::count(roles, roles + count, k_in_event));
  if (count - events < k_line_median) {
    return false;
  }
  if (events == 0) {
    for (std::size_t c = 0; c < 3; ++c) {
      leave_one_out(rows, count, c, scratch);
    }
    return true;
  }
  kept.clear();
  for (std::size_t k = 0; k < count; ++k) {
    if (roles[k] != k_in_event) {
      kept.push_back(rows[k]);
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    leave_one_out(kept.data(), kept.size(), c, scratch);
  }
  for (std::size_t k = 0, j = 0; k < count; ++k) {
    if (roles[k] != k_in_event) {
      rows[k] = kept[j++];
    }
  }
  return true;
}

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

StageFactors stage_factors(double k, double degrees) {
  StageFactors f;
  f.degrees = degrees;
  // t's quantile is never below the normal's; where the normal's tail
  // underflows, k itself.
  f.height = std::max(k, critical_t(std::erfc(k / std::sqrt(2.0)), degrees));
  // F(2, m) has the tail (1 + 2 x / m)^(-m / 2): solved for exp(-k^2).
  const double m = 2 * degrees;
  f.horizontal = std::max(k, std::sqrt(m / 2 * std::expm1(2 * k * k / m)));
  if (!std::isfinite(f.horizontal)) {
    f.horizontal = std::numeric_limits<double>::max();
  }
  return f;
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
  const double k = view.settings().outlier_factor;
  test.project_factors =
      stage_factors(k, k_mad_degrees * static_cast<double>(rows.size()));
  const Limits project(test.project, test.project_factors);
  std::vector<Role> roles(rows.size(), k_project);
  find_events(view, rows, line_of, project, roles, test);

  // Stage 2. A line's photographs follow one another in file order: each
  // run of one line with k_line_median or more used becomes its differences
  // from the medians of the others.
  std::vector<Triple> kept;
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin + 1;
    while (end < rows.size() && line_of[end] == line_of[begin]) {
      ++end;
    }
    if (line_of[begin] != 0 &&
        within_line(&rows[begin], &roles[begin], end - begin, kept, scratch)) {
      for (std::size_t r = begin; r < end; ++r) {
        if (roles[r] == k_project) {
          roles[r] = k_in_line;
          ++test.in_lines;
        }
      }
    }
    begin = end;
  }
  if (test.in_lines > 2) {
    for (std::size_t c = 0; c < 3; ++c) {
      scratch.clear();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (roles[r] == k_in_line) {
          scratch.push_back(rows[r][c]);
        }
      }
      test.within_lines[c] = robust_scale(scratch, floor);
    }
    test.line_factors =
        stage_factors(k, k_mad_degrees * static_cast<double>(test.in_lines));
  } else {
    // Too few to give a scale: every photograph keeps stage 1's verdict.
    test.in_lines = 0;
    std::replace(roles.begin(), roles.end(), k_in_line, k_project);
  }

  const Limits within_lines(test.within_lines, test.line_factors);
  std::size_t row = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (!view.used(i)) {
      continue;
    }
    // Stage 2's verdict replaces stage 1's; the rows hold what each judges.
    const Role role = roles[row];
    const std::array<double, 2> scores =
        (role == k_in_line ? within_lines : project).scores(rows[row]);
    if (role == k_project && line_of[row] != 0) {
      ++test.in_short_lines;
    }
    ++row;
    const std::array<float, 2> stored = view.judge(
        i, role == k_in_line ? OutlierStage::line : OutlierStage::project,
        scores[0], scores[1]);
    if (role == k_in_event) {
      view.name_pattern(i, OutlierPattern::camera_event);
    }
    test.horizontal.add(stored[0]);
    test.vertical.add(stored[1]);
  }
  return test;
}

bool judge_after_terms(ProjectView& view, const FlightLines& lines,
                       const Systematic& fit, OutlierTest& test) {
  if (test.in_short_lines == 0 || fit.horizontal_reason != Unavailable::none ||
      fit.height_reason != Unavailable::none) {
    return false;
  }
  const auto value = [](const Estimate& e) {
    return e.available ? e.value : 0.0;
  };
  const double shift_e = value(fit.shift_e);
  const double shift_n = value(fit.shift_n);
  const double shift_z = value(fit.shift_z);
  const double along = value(fit.along);
  const double cross = value(fit.cross);
  // The terms' own rounding is no scale either.
  const double floor =
      std::max(view.photographs().finest_step(),
               1e-12 * (std::abs(shift_e) + std::abs(shift_n) +
                        std::abs(shift_z) + std::abs(along) + std::abs(cross)));
  for (const double v : {shift_e, shift_n, shift_z, along, cross}) {
    if (!std::isfinite(v)) {
      return false;
    }
  }
  // Along the track, across it and in height, less the terms.
  const auto residual = [&](const FlightLine& line, std::size_t i) {
    const Triple d = *view.used_shifts(i);
    return Triple{line.along(d[0], d[1]) -
                      (shift_e * line.u_e + shift_n * line.u_n + along),
                  line.cross(d[0], d[1]) -
                      (shift_e * line.u_n - shift_n * line.u_e + cross),
                  d[2] - shift_z};
  };
  // The scale is that of every photograph in a line: its line's own offset
  // and the terms' error are in it as they are in a short line's.
  std::vector<double> scratch;
  std::array<RobustScale, 3> scales{};
  for (std::size_t c = 0; c < 3; ++c) {
    scratch.clear();
    for (std::size_t i = 0; i < view.size(); ++i) {
      const FlightLine* line = lines.line(view, i);
      if (line != nullptr && view.used(i) &&
          view.pattern(i) != OutlierPattern::camera_event) {
        scratch.push_back(residual(*line, i)[c]);
      }
    }
    if (scratch.size() <= 2) {
      return false;
    }
    scales[c] = robust_scale(scratch, floor);
    test.term_scales[c] = scales[c].scale;
  }
  test.term_factors =
      stage_factors(view.settings().outlier_factor,
                    k_mad_degrees * static_cast<double>(scratch.size()));
  const Limits limits(scales, test.term_factors);
  bool changed = false;
  test.after_terms = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const FlightLine* line = lines.line(view, i);
    if (line == nullptr || view.stage(i) != OutlierStage::project ||
        view.pattern(i) == OutlierPattern::camera_event) {
      continue;
    }
    const bool was = view.outlier(i);
    const std::array<float, 2> before = view.scores(i);
    test.horizontal.remove(before[0]);
    test.vertical.remove(before[1]);
    const std::array<double, 2> scores = limits.scores(residual(*line, i));
    const std::array<float, 2> stored =
        view.judge(i, OutlierStage::terms, scores[0], scores[1]);
    test.horizontal.add(stored[0]);
    test.vertical.add(stored[1]);
    changed = changed || was != view.outlier(i);
    ++test.after_terms;
  }
  return changed;
}

void name_patterns(ProjectView& view, const OutlierTest& test) {
  if (!test.tested) {
    return;
  }
  const Limits project(test.project, test.project_factors);
  const bool lines = test.in_lines > 0;
  const Limits within(lines ? test.within_lines : test.project,
                      lines ? test.line_factors : test.project_factors);
  // The outliers in a row of one line, not yet named, and their
  // differences.
  std::vector<std::size_t> run;
  std::vector<Triple> shifts;
  std::vector<double> scratch;
  // Names the outliers [begin, end) of the run when each lies within the
  // limits of their median.
  const auto name_part = [&](std::size_t begin, std::size_t end) {
    if (end - begin < k_event_run) {
      return;
    }
    Triple centre{};
    for (std::size_t c = 0; c < 3; ++c) {
      scratch.clear();
      for (std::size_t k = begin; k < end; ++k) {
        scratch.push_back(shifts[k][c]);
      }
      centre[c] = sampled_median(scratch);
    }
    for (std::size_t k = begin; k < end; ++k) {
      Triple d = shifts[k];
      for (std::size_t c = 0; c < 3; ++c) {
        d[c] += within.centre[c] - centre[c];
      }
      if (fails(within.scores(d))) {
        return;
      }
    }
    for (std::size_t k = begin; k < end; ++k) {
      view.name_pattern(run[k], OutlierPattern::line_part);
    }
  };
  // A run may hold parts of several offsets, as both halves of a line with
  // a jump in it: a part ends where a difference leaves the first one's by
  // more than the limits allow two differences.
  const auto close_run = [&] {
    for (std::size_t begin = 0; begin < run.size();) {
      std::size_t end = begin + 1;
      while (end < run.size()) {
        Triple d = shifts[end];
        for (std::size_t c = 0; c < 3; ++c) {
          d[c] += within.centre[c] - shifts[begin][c];
        }
        const std::array<double, 2> scores = within.scores(d);
        if (!(scores[0] <= std::numbers::sqrt2 &&
              scores[1] <= std::numbers::sqrt2)) {
          break;
        }
        ++end;
      }
      name_part(begin, end);
      begin = end;
    }
    run.clear();
    shifts.clear();
  };
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (!view.used(i)) {
      continue;
    }
    if (!view.outlier(i) || view.pattern(i) != OutlierPattern::none) {
      close_run();
      continue;
    }
    const auto& given = view[i].given.value;
    const Triple d = *view.used_shifts(i);
    if (given[0] == 0 && given[1] == 0 && given[2] == 0) {
      view.name_pattern(i, OutlierPattern::zero_given);
      close_run();
      continue;
    }
    // The heights' sum in place of their difference.
    const double flipped = d[2] + 2 * given[2];
    if (view.scores(i)[1] > 1 && given[2] != 0 &&
        !(Limits::score(std::abs(flipped - project.centre[2]),
                        project.vertical) > 1)) {
      view.name_pattern(i, OutlierPattern::height_sign);
      close_run();
      continue;
    }
    if (!run.empty() && view.line(run.back()) != view.line(i)) {
      close_run();
    }
    if (view.line(i) != 0) {
      run.push_back(i);
      shifts.push_back(d);
    }
  }
  close_run();
}

}  // namespace photo2eo
