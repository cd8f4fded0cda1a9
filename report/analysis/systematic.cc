#include "report/analysis/systematic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "report/analysis/student_t.h"

namespace photo2eo {
namespace {

// Inverts the symmetric 4 x 4 matrix `m` by Gauss-Jordan with partial
// pivoting; false when it is singular for this purpose.
bool invert(std::array<std::array<double, 4>, 4>& m) {
  std::array<std::array<double, 8>, 4> a{};
  double largest = 0;
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      a[r][c] = m[r][c];
      largest = std::max(largest, std::abs(m[r][c]));
    }
    a[r][4 + r] = 1;
  }
  if (!(largest > 0) || !std::isfinite(largest)) {
    return false;
  }
  for (std::size_t c = 0; c < 4; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < 4; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) {
        pivot = r;
      }
    }
    if (!(std::abs(a[pivot][c]) > 1e-9 * largest)) {
      return false;
    }
    std::swap(a[c], a[pivot]);
    const double p = a[c][c];
    for (double& v : a[c]) {
      v /= p;
    }
    for (std::size_t r = 0; r < 4; ++r) {
      if (r != c) {
        const double f = a[r][c];
        for (std::size_t k = 0; k < 8; ++k) {
          a[r][k] -= f * a[c][k];
        }
      }
    }
  }
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      m[r][c] = a[r][4 + c];
    }
  }
  return true;
}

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
  e.finding = e.p < k_finding_level;
}

// The fit of the height: the mean of the lines' mean dZ.
void fit_height(const std::vector<const FlightLine*>& used, Systematic& result,
                double rounding) {
  const auto count = static_cast<double>(used.size());
  if (used.size() < 2) {
    result.height_reason = Unavailable::too_few_lines;
    return;
  }
  double mean = 0;
  for (std::size_t k = 0; k < used.size(); ++k) {
    mean += (used[k]->mean_dz - mean) / static_cast<double>(k + 1);
  }
  double squares = 0;
  for (const FlightLine* line : used) {
    squares += (line->mean_dz - mean) * (line->mean_dz - mean);
  }
  const double error = std::sqrt(squares / (count - 1) / count);
  if (!std::isfinite(mean) || !std::isfinite(error)) {
    result.height_reason = Unavailable::too_large;
    return;
  }
  result.shift_z = {true, mean, error};
  result.height_degrees = count - 1;
  weigh(result.shift_z, count - 1, rounding);
}

// The horizontal fit; the shift and the two terms, or the reason why not.
void fit_horizontal(const std::vector<const FlightLine*>& used,
                    Systematic& result, double rounding) {
  const auto count = static_cast<double>(used.size());
  if (used.size() < 3) {
    result.horizontal_reason = Unavailable::too_few_lines;
    return;
  }
  if (!some_pair_opposed(used)) {
    result.horizontal_reason = Unavailable::one_direction;
    return;
  }
  // Normal equations of the line means: dE = sE + a u_E + c r_E,
  // dN = sN + a u_N + c r_N, with r = (u_N, -u_E).
  std::array<std::array<double, 4>, 4> normal{};
  std::array<double, 4> right{};
  const auto add = [&](const std::array<double, 4>& row, double value) {
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t c = 0; c < 4; ++c) {
        normal[r][c] += row[r] * row[c];
      }
      right[r] += row[r] * value;
    }
  };
  for (const FlightLine* line : used) {
    add({1, 0, line->u_e, line->u_n}, line->mean_de);
    add({0, 1, line->u_n, -line->u_e}, line->mean_dn);
  }
  if (!invert(normal)) {
    result.horizontal_reason = Unavailable::indistinct;
    return;
  }
  std::array<double, 4> x{};
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      x[r] += normal[r][c] * right[c];
    }
  }
  double residuals = 0;      // of the line means
  double photographs = 0;    // used in those lines
  double photo_squares = 0;  // of each photograph against its line's fit
  for (const FlightLine* line : used) {
    const double fit_e = x[0] + x[2] * line->u_e + x[3] * line->u_n;
    const double fit_n = x[1] + x[2] * line->u_n - x[3] * line->u_e;
    const double off = (line->mean_de - fit_e) * (line->mean_de - fit_e) +
                       (line->mean_dn - fit_n) * (line->mean_dn - fit_n);
    residuals += off;
    const auto n = static_cast<double>(line->used);
    photographs += n;
    // Each photograph's distance from the fit: its distance from its line's
    // mean, and the mean's from the fit.
    photo_squares += line->spread + n * off;
  }
  const double degrees = 2 * count - 4;
  const double variance = residuals / degrees;
  const auto estimate = [&](std::size_t k) {
    return Estimate{true, x[k], std::sqrt(variance * normal[k][k])};
  };
  std::array<Estimate, 4> terms = {estimate(0), estimate(1), estimate(2),
                                   estimate(3)};
  const double residual_rms = std::sqrt(photo_squares / photographs);
  const bool finite =
      std::isfinite(residual_rms) &&
      std::all_of(terms.begin(), terms.end(), [](const Estimate& e) {
        return std::isfinite(e.value) && std::isfinite(e.error);
      });
  if (!finite) {
    result.horizontal_reason = Unavailable::too_large;
    return;
  }
  for (Estimate& e : terms) {
    weigh(e, degrees, rounding);
  }
  result.shift_e = terms[0];
  result.shift_n = terms[1];
  result.along = terms[2];
  result.cross = terms[3];
  result.residual_rms = {true, residual_rms, 0};
  result.horizontal_degrees = degrees;
}

// `off` over the standard error of a mean of `n` with `spread` (the sum of
// squares about it); NaN where that error is not known.
double in_errors(double off, double spread, std::size_t n) {
  if (n < 2 || !(spread > 0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double error =
      std::sqrt(spread / static_cast<double>(n - 1) / static_cast<double>(n));
  const double ratio = off / error;
  return std::isfinite(ratio) ? ratio
                              : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

Systematic fit_systematic(const FlightLines& lines, bool degrees_guessed) {
  Systematic result;
  std::vector<const FlightLine*> used;
  // Rounding of the line means: an estimate this small is zero.
  double largest = 0;
  for (const FlightLine& line : lines.lines) {
    if (line.used > 0) {
      used.push_back(&line);
      largest = std::max({largest, std::abs(line.mean_de),
                          std::abs(line.mean_dn), std::abs(line.mean_dz)});
    }
  }
  const double rounding = 64 * std::numeric_limits<double>::epsilon() * largest;
  result.lines = used.size();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  result.departures.assign(lines.lines.size(), Departure{nan, nan});
  fit_height(used, result, rounding);
  if (degrees_guessed) {
    result.horizontal_reason = Unavailable::geographic;
  } else {
    fit_horizontal(used, result, rounding);
  }
  for (std::size_t l = 0; l < lines.lines.size(); ++l) {
    const FlightLine& line = lines.lines[l];
    Departure& departure = result.departures[l];
    if (result.shift_e.available && line.used > 0) {
      const double fit_e = result.shift_e.value +
                           result.along.value * line.u_e +
                           result.cross.value * line.u_n;
      const double fit_n = result.shift_n.value +
                           result.along.value * line.u_n -
                           result.cross.value * line.u_e;
      departure.horizontal =
          in_errors(std::hypot(line.mean_de - fit_e, line.mean_dn - fit_n),
                    line.spread, line.used);
    }
    if (result.shift_z.available && line.used > 0) {
      departure.height =
          in_errors(std::abs(line.mean_dz - result.shift_z.value),
                    line.spread_z, line.used);
    }
  }
  return result;
}

std::size_t fitted_terms(const Systematic& fit) {
  return static_cast<std::size_t>(std::ranges::count_if(
      k_systematic_terms, [&](const SystematicTerm& term) {
        return (fit.*term.estimate).available;
      }));
}

CriticalT critical_t_of(const Systematic& fit) {
  CriticalT t;
  if (fit.shift_e.available) {
    t.horizontal = critical_t(k_finding_level, fit.horizontal_degrees);
  }
  if (fit.shift_z.available) {
    t.height = critical_t(k_finding_level, fit.height_degrees);
  }
  return t;
}

std::size_t lines_off_model(const Systematic& fit, double factor) {
  std::size_t off = 0;
  for (const Departure& d : fit.departures) {
    off += d.horizontal > factor || d.height > factor ? 1 : 0;
  }
  return off;
}

}  // namespace photo2eo
