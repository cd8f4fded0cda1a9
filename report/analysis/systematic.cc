#include "report/analysis/systematic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "report/analysis/random_effects.h"
#include "report/analysis/student_t.h"

namespace photo2eo {
namespace {

// Whether two of the directions are at least 90 degrees apart: the arc
// that holds them all is at least that wide.
bool some_pair_opposed(const std::vector<const FlightLine*>& lines) {
  std::vector<double> angles;
  angles.reserve(lines.size());
  for (const FlightLine* line : lines) {
    angles.push_back(std::atan2(line->u_n, line->u_e));
  }
  std::sort(angles.begin(), angles.end());
  const double circle = 2 * std::numbers::pi;
  double widest_gap = angles.front() + circle - angles.back();
  std::size_t after_gap = 0;  // the arc starts here
  for (std::size_t k = 1; k < angles.size(); ++k) {
    if (angles[k] - angles[k - 1] > widest_gap) {
      widest_gap = angles[k] - angles[k - 1];
      after_gap = k;
    }
  }
  if (circle - widest_gap >= std::numbers::pi) {
    return true;  // then some two are 90 degrees apart or more
  }
  // The ends of the arc are the two farthest apart.
  const double first = angles[after_gap];
  const double last = angles[(after_gap + angles.size() - 1) % angles.size()];
  // Lines at right angles count, whatever the rounding of their directions.
  return std::cos(first) * std::cos(last) + std::sin(first) * std::sin(last) <=
         1e-9;
}

// Takes in the probability of `e` at `degrees` of freedom. An estimate and
// error within `rounding` of zero are zero.
void weigh(Estimate& e, double degrees, double rounding) {
  e.exact = e.error <= rounding;
  if (e.exact) {
    e.p = std::abs(e.value) <= rounding ? 1 : 0;
  } else {
    e.p = two_sided_p(e.value / e.error, degrees);
  }
}

// Up to this many lines, each is judged by a fit without it; beyond, by
// the fit of all less the line (see judge_lines): a refit costs a fit of
// all lines.
constexpr std::size_t k_refit_lines = 40;

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// One regression: the horizontal terms (groups along and across) or shift
// Z (one group).
struct Part {
  std::vector<MeanObservation> observations;
  std::size_t parameters = 0;
  std::size_t groups = 0;
  std::array<LineComponent, k_max_groups> component{};  // of each group
};

struct PartFit {
  bool ok = false;
  RandomEffectsFit fit;
  ParameterMatrix covariance{};              // scaled by the weighted residuals
  std::array<double, k_max_groups> scale{};  // of each group's variances
  double degrees = 0;
};

PartFit fit_part(
    const Part& part, std::uint32_t left_out,
    const std::optional<std::array<double, k_max_groups>>& start = {}) {
  PartFit result;
  result.fit = fit_random_effects(part.observations, part.parameters, 1,
                                  part.groups, left_out, start);
  const RandomEffectsFit& f = result.fit;
  if (!f.ok) {
    return result;
  }
  double fewest = std::numeric_limits<double>::infinity();
  for (std::size_t g = 0; g < part.groups; ++g) {
    fewest = std::min(fewest, f.degrees[g]);
  }
  // The trace leaves rounding on whole degrees.
  fewest = std::round(fewest);
  // Each group's share of the information scaled by its own residuals,
  // A (sum of q_g X_g' W_g X_g) A, on the degrees of the group with fewer:
  // with lines along one axis, each component's own fit. One scale for
  // both groups rested the errors on 2L - 4 degrees where each tau^2
  // carries about L - 2, and found too often with cross strips.
  if (!(fewest >= 1)) {
    return result;
  }
  ParameterMatrix middle{};
  const std::size_t p = part.parameters;
  for (std::size_t g = 0; g < part.groups; ++g) {
    result.scale[g] = f.weighted_squares[g] / f.degrees[g];
    for (std::size_t r = 0; r < p; ++r) {
      for (std::size_t c = 0; c < p; ++c) {
        middle[r][c] += result.scale[g] * f.group_normal[0][g][r][c];
      }
    }
  }
  const ParameterMatrix& a = f.inverse[0];
  for (std::size_t r = 0; r < p; ++r) {
    for (std::size_t c = 0; c < p; ++c) {
      double sum = 0;
      for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t k = 0; k < p; ++k) {
          sum += a[r][i] * middle[i][k] * a[k][c];
        }
      }
      result.covariance[r][c] = sum;
    }
  }
  result.degrees = fewest;
  result.ok = true;
  return result;
}

Estimate estimate_of(const PartFit& fit, std::size_t k, double rounding) {
  Estimate e{true, fit.fit.estimate[0][k], std::sqrt(fit.covariance[k][k])};
  if (!std::isfinite(e.value) || !std::isfinite(e.error)) {
    return {};
  }
  weigh(e, fit.degrees, rounding);
  return e;
}

// The signed offset and t of each observation of every line from the fit
// without that line, into `verdicts`; an offset within `rounding` of zero
// is zero.
void judge_lines(const Part& part, const PartFit& full, double rounding,
                 std::vector<LineVerdict>& verdicts) {
  const std::vector<MeanObservation>& obs = part.observations;
  // Observations of one line are consecutive.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    if (i == 0 || obs[i].line != obs[i - 1].line) {
      runs.emplace_back(i, i);
    }
    runs.back().second = i + 1;
  }
  const auto put = [&](const MeanObservation& o, double offset, double variance,
                       double degrees) {
    LineVerdict& v = verdicts[o.line];
    const LineComponent c = part.component[o.group];
    v.offset[c] = offset;
    // Lines that agree exactly: any offset beyond rounding stands out.
    const double t = std::abs(offset) <= rounding ? 0
                     : variance > 0               ? offset / std::sqrt(variance)
                                    : std::copysign(INFINITY, offset);
    v.t[c] = degrees >= 1 && !std::isnan(t) ? t : k_nan;
  };
  const std::size_t p = part.parameters;
  const auto refit = [&](std::size_t first, std::size_t last) {
    const PartFit without = fit_part(part, obs[first].line, full.fit.tau2);
    for (std::size_t i = first; i < last; ++i) {
      const MeanObservation& o = obs[i];
      if (!without.ok) {
        put(o, k_nan, k_nan, 0);
        continue;
      }
      // Scaled as the terms' errors are, so that t has the fit's degrees.
      double variance =
          without.scale[o.group] * (o.within + without.fit.tau2[o.group]);
      for (std::size_t r = 0; r < p; ++r) {
        for (std::size_t c = 0; c < p; ++c) {
          variance += o.x[r] * without.covariance[r][c] * o.x[c];
        }
      }
      put(o, o.y - predicted(without.fit, o), variance, without.degrees);
    }
  };
  if (runs.size() <= k_refit_lines) {
    for (const auto& [first, last] : runs) {
      refit(first, last);
    }
    return;
  }
  // Many lines: without each, the normal equations less its part, and
  // tau^2 a step of Fisher scoring from the fit of all less its score; so
  // a line cannot hide in the spread its own offset raised.
  const ParameterMatrix& inverse = full.fit.inverse[0];
  ParameterMatrix normal = inverse;
  if (!invert_leading(normal, p)) {
    return;
  }
  Parameters right{};
  double largest = 0;
  for (std::size_t r = 0; r < p; ++r) {
    for (std::size_t c = 0; c < p; ++c) {
      right[r] += normal[r][c] * full.fit.estimate[0][c];
    }
  }
  for (const MeanObservation& o : obs) {
    largest = std::max(largest, std::abs(o.y));
  }
  const double floor =
      std::max(1e-30 * largest * largest, std::numeric_limits<double>::min());
  const std::size_t groups = part.groups;
  const double degrees = full.degrees - 1;
  for (const auto& [first, last] : runs) {
    ParameterMatrix m = normal;
    Parameters b = right;
    std::array<double, k_max_groups> score{};
    ParameterMatrix information{};
    for (std::size_t g = 0; g < groups; ++g) {
      for (std::size_t k = 0; k < groups; ++k) {
        information[g][k] = full.fit.information[g][k];
      }
    }
    for (std::size_t i = first; i < last; ++i) {
      const MeanObservation& o = obs[i];
      const double w = 1 / std::max(o.within + full.fit.tau2[o.group], floor);
      const double r = o.y - predicted(full.fit, o);
      double h = 0;
      for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t c = 0; c < p; ++c) {
          m[a][c] -= w * o.x[a] * o.x[c];
          h += o.x[a] * inverse[a][c] * o.x[c];
        }
        b[a] -= w * o.x[a] * o.y;
      }
      score[o.group] -= 0.5 * (w * w * r * r - (w - w * w * h));
      information[o.group][o.group] -= 0.5 * w * w * (1 - 2 * w * h);
    }
    const bool told = invert_leading(m, p);
    Parameters estimate{};
    for (std::size_t r = 0; r < p && told; ++r) {
      for (std::size_t c = 0; c < p; ++c) {
        estimate[r] += m[r][c] * b[c];
      }
    }
    std::array<double, k_max_groups> tau2 = full.fit.tau2;
    if (invert_leading(information, groups)) {
      for (std::size_t g = 0; g < groups; ++g) {
        double change = 0;
        for (std::size_t k = 0; k < groups; ++k) {
          change += information[g][k] * score[k];
        }
        tau2[g] = std::max(0.0, tau2[g] + change);
      }
    }
    for (std::size_t i = first; i < last; ++i) {
      const MeanObservation& o = obs[i];
      const std::size_t g = o.group;
      // The scale of the fit of all: without the line, its weighted squares
      // fall, but the weights of the rest rise with tau^2 falling.
      const double scale = full.scale[g];
      double fitted = 0;
      double variance = o.within + tau2[g];
      for (std::size_t r = 0; r < p; ++r) {
        fitted += o.x[r] * estimate[r];
        for (std::size_t c = 0; c < p; ++c) {
          variance += o.x[r] * m[r][c] * o.x[c];
        }
      }
      variance *= std::max(scale, 0.0);
      put(o, told ? o.y - fitted : k_nan, variance, told ? degrees : 0);
    }
  }
}

// Each line's p from its components' t at the degrees of the fits without
// one line.
void weigh_lines(std::vector<LineVerdict>& verdicts,
                 const std::array<double, k_line_components>& degrees) {
  for (LineVerdict& v : verdicts) {
    double smallest = 1;
    std::size_t told = 0;
    for (std::size_t c = 0; c < k_line_components; ++c) {
      if (!std::isnan(v.t[c])) {  // infinite: off exactly-agreeing lines
        ++told;
        smallest = std::min(smallest, two_sided_p(v.t[c], degrees[c]));
      }
    }
    // A line no component of which was told is judged by nothing.
    v.p = told == 0 ? 1 : std::min(1.0, smallest * static_cast<double>(told));
  }
}

// The parts of the fit of the lines in `used` (their numbers from 0 in
// `lines`); `sigma2` pools the noise within lines per component.
struct Parts {
  Part horizontal;
  Part height;
};

Parts parts_of(const FlightLines& lines, const std::vector<std::size_t>& used,
               const std::array<double, k_line_components>& sigma2,
               bool horizontal) {
  Parts parts;
  parts.horizontal.parameters = 4;
  parts.horizontal.groups = 2;
  parts.horizontal.component = {along_track, cross_track, height};
  parts.height.parameters = 1;
  parts.height.groups = 1;
  parts.height.component = {height, height, height};
  for (const std::size_t l : used) {
    const FlightLine& line = lines.lines[l];
    const auto n = static_cast<double>(line.used);
    const auto number = static_cast<std::uint32_t>(l);
    if (horizontal) {
      parts.horizontal.observations.push_back(
          {{line.u_e, line.u_n, 1, 0, 0},
           line.along(line.mean_de, line.mean_dn),
           sigma2[along_track] / n,
           0,
           0,
           number});
      parts.horizontal.observations.push_back(
          {{line.u_n, -line.u_e, 0, 1, 0},
           line.cross(line.mean_de, line.mean_dn),
           sigma2[cross_track] / n,
           1,
           0,
           number});
    }
    parts.height.observations.push_back(
        {{1, 0, 0, 0, 0}, line.mean_dz, sigma2[height] / n, 0, 0, number});
  }
  return parts;
}

// The fitted parts and what fit_systematic reports of them.
struct Fitted {
  PartFit horizontal;
  PartFit height;
};

// Fits `parts`; fills the terms of `result` and its reasons.
Fitted fit_parts(const Parts& parts, const FlightLines& lines,
                 const std::vector<std::size_t>& used, bool degrees_guessed,
                 double rounding, Systematic& result) {
  Fitted fitted;
  result.horizontal_reason = Unavailable::none;
  result.height_reason = Unavailable::none;
  result.shift_e = result.shift_n = result.along = result.cross =
      result.shift_z = Estimate{};
  result.horizontal_degrees = result.height_degrees = 0;
  if (used.size() < 2) {
    result.height_reason = Unavailable::too_few_lines;
  } else {
    fitted.height = fit_part(parts.height, k_no_line);
    if (fitted.height.ok) {
      result.shift_z = estimate_of(fitted.height, 0, rounding);
    }
    if (result.shift_z.available) {
      result.height_degrees = fitted.height.degrees;
    } else {
      result.height_reason = Unavailable::too_large;
    }
  }
  std::vector<const FlightLine*> pointers;
  pointers.reserve(used.size());
  for (const std::size_t l : used) {
    pointers.push_back(&lines.lines[l]);
  }
  if (degrees_guessed) {
    result.horizontal_reason = Unavailable::geographic;
  } else if (used.size() < 3) {
    result.horizontal_reason = Unavailable::too_few_lines;
  } else if (!some_pair_opposed(pointers)) {
    result.horizontal_reason = Unavailable::one_direction;
  } else {
    fitted.horizontal = fit_part(parts.horizontal, k_no_line);
    const bool finite = std::ranges::all_of(
        parts.horizontal.observations,
        [](const MeanObservation& o) { return std::isfinite(o.y); });
    if (!finite) {
      result.horizontal_reason = Unavailable::too_large;
    } else if (!fitted.horizontal.ok) {
      result.horizontal_reason = Unavailable::indistinct;
    } else {
      std::array<Estimate*, 4> terms = {&result.shift_e, &result.shift_n,
                                        &result.along, &result.cross};
      for (std::size_t k = 0; k < 4; ++k) {
        *terms[k] = estimate_of(fitted.horizontal, k, rounding);
      }
      if (!std::ranges::all_of(
              terms, [](const Estimate* e) { return e->available; })) {
        result.shift_e = result.shift_n = result.along = result.cross =
            Estimate{};
        result.horizontal_reason = Unavailable::too_large;
      } else {
        result.horizontal_degrees = fitted.horizontal.degrees;
      }
    }
  }
  return fitted;
}

// The line means' noise per component: the spreads within lines pooled.
std::array<double, k_line_components> pooled_noise(
    const FlightLines& lines, const std::vector<std::size_t>& used) {
  std::array<double, k_line_components> sums{};
  double degrees = 0;
  for (const std::size_t l : used) {
    const FlightLine& line = lines.lines[l];
    sums[along_track] += line.spread_along;
    sums[cross_track] += line.spread_cross;
    sums[height] += line.spread_z;
    degrees += static_cast<double>(line.used - 1);
  }
  for (double& s : sums) {
    s = degrees > 0 ? s / degrees : 0;
  }
  return sums;
}

// Cochran's Q, the interval of tau from the profile of the generalised Q,
// the photographs' RMSE and the lines furthest out of one component.
void measure_spread(const Part& part, const PartFit& fit, std::size_t group,
                    const FlightLines& lines, double sigma2, Spread& s) {
  s.available = true;
  s.sigma = std::sqrt(sigma2);
  s.tau = std::sqrt(fit.fit.tau2[group]);
  // Among many lines the terms hardly move with one component's tau^2:
  // the profile keeps the fit's residuals there, a sum over the lines
  // instead of a fit of them at each step.
  std::vector<double> residuals;
  if (part.observations.size() > k_refit_lines * part.groups) {
    for (const MeanObservation& o : part.observations) {
      if (o.group == group) {
        residuals.push_back(o.y - predicted(fit.fit, o));
      }
    }
  }
  const auto q_at = [&](double tau2) {
    std::array<double, k_max_groups> t = fit.fit.tau2;
    t[group] = tau2;
    if (!residuals.empty() && tau2 > 0) {
      double sum = 0;
      std::size_t k = 0;
      for (const MeanObservation& o : part.observations) {
        if (o.group == group) {
          sum += residuals[k] * residuals[k] / (o.within + tau2);
          ++k;
        }
      }
      return std::pair{sum, 0.0};
    }
    const RandomEffectsFit f = fit_with_tau2(part.observations, part.parameters,
                                             1, part.groups, k_no_line, t);
    return f.ok ? std::pair{f.weighted_squares[group], f.degrees[group]}
                : std::pair{k_nan, 0.0};
  };
  const std::pair<double, double> none = q_at(0);
  const double q = none.first;
  s.q = q;
  s.q_degrees = std::round(none.second);
  // The noise is itself estimated, on the degrees within the lines: Q over
  // its degrees is F, not chi-square over them (with few photographs a line
  // the chi-square said spread far more often than its level).
  double within_degrees = 0;
  for (const MeanObservation& o : part.observations) {
    if (o.group == group) {
      within_degrees += static_cast<double>(lines.lines[o.line].used - 1);
    }
  }
  // Without photographs to measure the noise within lines, or without
  // degrees to spare, there is no spread to tell.
  if (!(s.q_degrees >= 1) || !(within_degrees >= 1) || !std::isfinite(q)) {
    s = Spread{};
    return;
  }
  s.q_p = f_upper_p(q / s.q_degrees, s.q_degrees, within_degrees);
  double mean_within = 0;
  double observations = 0;
  for (const MeanObservation& o : part.observations) {
    if (o.group == group) {
      mean_within += o.within;
      ++observations;
    }
  }
  mean_within /= observations;
  // The generalised Q falls as tau^2 grows: each bound where it meets a
  // quantile.
  const auto bound = [&](double target) {
    if (!(s.q_degrees >= 1) || !(q > target)) {
      return 0.0;
    }
    double high = 4 * std::max(fit.fit.tau2[group], mean_within);
    double at_high = q_at(high).first - target;
    for (int k = 0; k < 200 && at_high > 0; ++k) {
      high = high > 0 ? 4 * high : 1e-300;
      at_high = q_at(high).first - target;
    }
    // Regula falsi, halving the kept end's value when one end stays
    // (Illinois): each step a fit of every line, so few of them. Within
    // 1e-5 of tau^2: the page shows four digits of tau.
    double low = 0;
    double at_low = q - target;
    int kept = 0;
    for (int k = 0; k < 100 && high - low > 1e-5 * high; ++k) {
      double x = high - at_high * (high - low) / (at_high - at_low);
      if (!(x > low && x < high)) {
        x = (low + high) / 2;
      }
      const double at = q_at(x).first - target;
      if (at > 0) {
        low = x;
        at_low = at;
        at_high = kept == -1 ? at_high / 2 : at_high;
        kept = -1;
      } else {
        high = x;
        at_high = at;
        at_low = kept == 1 ? at_low / 2 : at_low;
        kept = 1;
      }
      if (at == 0) {
        return std::sqrt(x);
      }
    }
    return std::sqrt((low + high) / 2);
  };
  if (s.q_degrees >= 1) {
    s.tau_low = bound(chi_square_quantile(0.975, s.q_degrees));
    s.tau_high = bound(chi_square_quantile(0.025, s.q_degrees));
  }
  // The photographs' RMSE of the component, and the offsets of the lines.
  double squares = 0;
  double count = 0;
  std::vector<LineOffset> offsets;
  const LineComponent c = part.component[group];
  for (const MeanObservation& o : part.observations) {
    if (o.group != group) {
      continue;
    }
    const FlightLine& line = lines.lines[o.line];
    const auto n = static_cast<double>(line.used);
    const double spread = c == along_track   ? line.spread_along
                          : c == cross_track ? line.spread_cross
                                             : line.spread_z;
    squares += spread + n * o.y * o.y;
    count += n;
    offsets.push_back({o.line, o.y - predicted(fit.fit, o)});
  }
  s.rmse = count > 0 ? std::sqrt(squares / count) : 0;
  s.said_first = s.q_p < k_finding_level && s.tau >= s.rmse / 3 && s.tau > 0;
  const std::size_t kept = std::min(offsets.size(), k_furthest_lines);
  std::partial_sort(
      offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(kept),
      offsets.end(), [](const LineOffset& a, const LineOffset& b) {
        return std::abs(a.offset) > std::abs(b.offset);
      });
  offsets.resize(kept);
  std::ranges::sort(offsets, {}, &LineOffset::line);
  s.furthest = std::move(offsets);
}

}  // namespace

double LineVerdict::horizontal() const {
  const double a = std::abs(t[along_track]);
  const double c = std::abs(t[cross_track]);
  if (std::isnan(a)) {
    return c;
  }
  return std::isnan(c) ? a : std::max(a, c);
}

bool Systematic::any_said_first() const {
  return std::ranges::any_of(spread,
                             [](const Spread& s) { return s.said_first; });
}

std::size_t Systematic::off_model() const {
  return static_cast<std::size_t>(std::ranges::count_if(
      verdicts, [](const LineVerdict& v) { return v.off_model; }));
}

void holm(std::span<Estimate* const> family, double level) {
  std::vector<Estimate*> tested;
  for (Estimate* e : family) {
    e->finding = false;
    e->level = 0;
    if (e->available) {
      tested.push_back(e);
    }
  }
  std::ranges::stable_sort(tested, {}, &Estimate::p);
  bool rejecting = true;
  for (std::size_t k = 0; k < tested.size(); ++k) {
    Estimate& e = *tested[k];
    e.level = level / static_cast<double>(tested.size() - k);
    rejecting = rejecting && e.p < e.level;
    e.finding = rejecting;
  }
}

Systematic fit_systematic(const FlightLines& lines, bool degrees_guessed,
                          bool terms_only) {
  Systematic result;
  std::vector<std::size_t> used;
  // Rounding of the line means: an estimate this small is zero.
  double largest = 0;
  for (std::size_t l = 0; l < lines.lines.size(); ++l) {
    const FlightLine& line = lines.lines[l];
    if (line.used > 0) {
      used.push_back(l);
      for (const double m : {line.mean_de, line.mean_dn, line.mean_dz}) {
        largest = std::isfinite(m) ? std::max(largest, std::abs(m)) : largest;
      }
    }
  }
  const double rounding = 64 * std::numeric_limits<double>::epsilon() * largest;
  result.lines = used.size();
  LineVerdict unknown;
  unknown.offset.fill(k_nan);
  unknown.t.fill(k_nan);
  result.verdicts.assign(lines.lines.size(), unknown);
  if (used.empty()) {
    result.height_reason = Unavailable::too_few_lines;
    result.horizontal_reason =
        degrees_guessed ? Unavailable::geographic : Unavailable::too_few_lines;
    return result;
  }
  const std::array<double, k_line_components> sigma2 =
      pooled_noise(lines, used);
  Parts parts = parts_of(lines, used, sigma2, !degrees_guessed);
  Fitted fitted =
      fit_parts(parts, lines, used, degrees_guessed, rounding, result);
  const auto judge = [&](const Parts& p, const Fitted& f) {
    std::array<double, k_line_components> degrees{};
    if (result.shift_e.available) {
      judge_lines(p.horizontal, f.horizontal, rounding, result.verdicts);
      // A line leaves one degree of each component's.
      degrees[along_track] = degrees[cross_track] = f.horizontal.degrees - 1;
    }
    if (result.shift_z.available) {
      judge_lines(p.height, f.height, rounding, result.verdicts);
      degrees[height] = f.height.degrees - 1;
    }
    weigh_lines(result.verdicts, degrees);
  };
  if (!terms_only) {
    judge(parts, fitted);
  }
  // Lines that stand apart from the rest, unless so many do that the spread
  // between lines is the answer. Once some are set apart, another may stand
  // apart from the rest (a line 5 m off hides one 3 m off): again, within
  // the allowance.
  const double set_apart_level =
      k_set_apart_level / static_cast<double>(used.size());
  const std::size_t allowance = used.size() / k_set_apart_share;
  std::vector<std::size_t> apart;
  std::array<Estimate, k_term_count> with_them{};
  std::vector<LineVerdict> apart_verdicts(lines.lines.size());
  while (true) {
    std::vector<std::size_t> standing;
    for (const std::size_t l : used) {
      if (result.verdicts[l].p < set_apart_level) {
        standing.push_back(l);
      }
    }
    if (standing.empty()) {
      break;
    }
    if (apart.size() + standing.size() > allowance) {
      if (apart.empty()) {
        result.would_set_apart = standing.size();
      }
      break;
    }
    std::vector<std::size_t> kept;
    std::ranges::set_difference(used, standing, std::back_inserter(kept));
    Systematic without = result;
    const Parts kept_parts = parts_of(lines, kept, sigma2, !degrees_guessed);
    const Fitted kept_fit =
        fit_parts(kept_parts, lines, kept, degrees_guessed, rounding, without);
    // Only when the terms stay as available as they were.
    if (fitted_terms(without) != fitted_terms(result)) {
      break;
    }
    if (apart.empty()) {
      for (std::size_t t = 0; t < k_term_count; ++t) {
        with_them[t] = result.*k_systematic_terms[t].estimate;
      }
    }
    for (const std::size_t l : standing) {
      apart_verdicts[l] = result.verdicts[l];
    }
    result = std::move(without);
    result.verdicts.assign(lines.lines.size(), unknown);
    used = std::move(kept);
    parts = kept_parts;
    fitted = kept_fit;
    judge(parts, fitted);
    apart.insert(apart.end(), standing.begin(), standing.end());
  }
  if (!apart.empty()) {
    std::ranges::sort(apart);
    result.with_them = with_them;
    result.lines = used.size();
    for (const std::size_t l : apart) {
      LineVerdict& v = result.verdicts[l];
      v = apart_verdicts[l];
      v.set_apart = true;
      // The offset from the terms it took no part in.
      const FlightLine& line = lines.lines[l];
      if (result.shift_e.available) {
        v.offset[along_track] =
            line.along(line.mean_de, line.mean_dn) -
            (result.shift_e.value * line.u_e + result.shift_n.value * line.u_n +
             result.along.value);
        v.offset[cross_track] =
            line.cross(line.mean_de, line.mean_dn) -
            (result.shift_e.value * line.u_n - result.shift_n.value * line.u_e +
             result.cross.value);
      }
      if (result.shift_z.available) {
        v.offset[height] = line.mean_dz - result.shift_z.value;
      }
    }
    result.set_apart = std::move(apart);
  }
  for (const std::size_t l : used) {
    result.verdicts[l].off_model = result.verdicts[l].p < k_finding_level;
  }
  // The spread of each component, over the lines fitted.
  if (result.shift_e.available && !terms_only) {
    for (std::size_t g = 0; g < 2; ++g) {
      measure_spread(parts.horizontal, fitted.horizontal, g, lines, sigma2[g],
                     result.spread[g]);
    }
  }
  if (result.shift_z.available && !terms_only) {
    measure_spread(parts.height, fitted.height, 0, lines, sigma2[height],
                   result.spread[height]);
  }
  // Each photograph's distance from the fit: its distance from its line's
  // mean, and the mean's from the fit.
  if (result.shift_e.available) {
    double photographs = 0;
    double photo_squares = 0;
    for (const std::size_t l : used) {
      const FlightLine& line = lines.lines[l];
      const double fit_e = result.shift_e.value +
                           result.along.value * line.u_e +
                           result.cross.value * line.u_n;
      const double fit_n = result.shift_n.value +
                           result.along.value * line.u_n -
                           result.cross.value * line.u_e;
      const double off = (line.mean_de - fit_e) * (line.mean_de - fit_e) +
                         (line.mean_dn - fit_n) * (line.mean_dn - fit_n);
      const auto n = static_cast<double>(line.used);
      photographs += n;
      photo_squares += line.spread + n * off;
    }
    const double rms = std::sqrt(photo_squares / photographs);
    if (std::isfinite(rms)) {
      result.residual_rms = {true, rms, 0};
    }
  }
  std::array<Estimate*, k_term_count> family{};
  for (std::size_t t = 0; t < k_term_count; ++t) {
    family[t] = &(result.*k_systematic_terms[t].estimate);
  }
  holm(family, k_family_level);
  return result;
}

std::size_t fitted_terms(const Systematic& fit) {
  return static_cast<std::size_t>(std::ranges::count_if(
      k_systematic_terms, [&](const SystematicTerm& term) {
        return (fit.*term.estimate).available;
      }));
}

CriticalT critical_t_of(const Systematic& fit, double level) {
  CriticalT t;
  if (fit.shift_e.available) {
    t.horizontal = critical_t(level, fit.horizontal_degrees);
  }
  if (fit.shift_z.available) {
    t.height = critical_t(level, fit.height_degrees);
  }
  return t;
}

}  // namespace photo2eo
