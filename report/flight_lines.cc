#include "report/flight_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace photo2eo {
namespace {

// Lines compared pairwise for the flight-order note, at most.
constexpr std::size_t k_order_check_lines = 2000;

struct Flown {
  std::size_t index;
  double e, n;
};

// Where photograph `p` was flown: its GIVEN position where readable, else
// its EO one.
std::optional<Flown> flown_position(const Photographs& photographs,
                                    std::size_t i, bool northing_first) {
  const Photograph& p = photographs[i];
  for (const auto* set :
       {p.has_given() ? &p.given : nullptr, p.has_eo() ? &p.eo : nullptr}) {
    if (set != nullptr) {
      const double e = set->value[northing_first ? 1 : 0];
      const double n = set->value[northing_first ? 0 : 1];
      if (std::isfinite(e) && std::isfinite(n)) {
        return Flown{i, e, n};
      }
    }
  }
  return std::nullopt;
}

// The flown kappa (value 6 of the set the position came from), if readable.
std::optional<double> flown_kappa(const Photograph& p) {
  const bool given = p.has_given() && std::isfinite(p.given.value[0]) &&
                     std::isfinite(p.given.value[1]);
  const double kappa = given ? p.given.value[5] : p.eo.value[5];
  return std::isfinite(kappa) ? std::optional(kappa) : std::nullopt;
}

// [begin, end) of `flown` that may make a line.
using Group = std::pair<std::size_t, std::size_t>;

// The default rule: a photograph continues the group when its step is at
// most k_step_factor times the median step and turns at most k_turn_degrees
// from the group's first step; a zero step continues it. A group broken by a
// turn after its first step began at a turn: the new group starts one
// photograph earlier.
std::vector<Group> group_steps(const std::vector<Flown>& flown, double limit) {
  std::vector<Group> groups;
  if (flown.empty()) {
    return groups;
  }
  const double cos_turn = std::cos(k_turn_degrees * std::numbers::pi / 180);
  std::size_t begin = 0;
  double first_e = 0;
  double first_n = 0;
  double first_length = 0;  // 0: the group has no first step yet
  for (std::size_t k = 1; k < flown.size(); ++k) {
    const double de = flown[k].e - flown[k - 1].e;
    const double dn = flown[k].n - flown[k - 1].n;
    const double length = std::sqrt(de * de + dn * dn);
    if (length == 0) {
      continue;
    }
    if (!(length <= limit)) {
      groups.emplace_back(begin, k);
      begin = k;
      first_length = 0;
      continue;
    }
    if (first_length == 0) {
      first_e = de;
      first_n = dn;
      first_length = length;
      continue;
    }
    if (de * first_e + dn * first_n >= cos_turn * length * first_length) {
      continue;
    }
    // A turn. A group of two photographs began at the end of the last turn.
    const bool two = k - begin == 2;
    groups.emplace_back(begin, two ? k - 1 : k);
    begin = two ? k - 1 : k;
    first_e = de;
    first_n = dn;
    first_length = two ? length : 0;
  }
  groups.emplace_back(begin, flown.size());
  return groups;
}

// Half a circle in radians per unit.
double radians_per_unit(AngleUnit unit) {
  return std::numbers::pi / half_circle(unit);
}

}  // namespace

bool looks_geographic(const Photographs& photographs, bool northing_first) {
  bool any = false;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const Photograph& p = photographs[i];
    for (const auto* set :
         {p.has_given() ? &p.given : nullptr, p.has_eo() ? &p.eo : nullptr}) {
      if (set == nullptr) {
        continue;
      }
      const double e = set->value[northing_first ? 1 : 0];
      const double n = set->value[northing_first ? 0 : 1];
      if (std::isfinite(e) && std::isfinite(n)) {
        if (std::abs(e) > 180 || std::abs(n) > 90) {
          return false;
        }
        any = true;
      }
    }
  }
  return any;
}

FlightLines find_flight_lines(const Photographs& photographs,
                              const Summary& summary, AngleUnit unit,
                              bool northing_first) {
  const double half = half_circle(unit);
  FlightLines result;
  result.line_of.assign(photographs.size(), 0);

  // The steps: between flown positions, outliers left out.
  std::vector<Flown> flown;
  OutlierCursor is_outlier(summary);
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    if (is_outlier(i)) {
      continue;
    }
    if (const auto f = flown_position(photographs, i, northing_first)) {
      flown.push_back(*f);
    }
  }
  std::vector<double> steps;
  steps.reserve(flown.size());
  for (std::size_t k = 1; k < flown.size(); ++k) {
    const double de = flown[k].e - flown[k - 1].e;
    const double dn = flown[k].n - flown[k - 1].n;
    const double length = std::sqrt(de * de + dn * dn);
    if (length > 0 && std::isfinite(length)) {
      steps.push_back(length);
    }
  }
  if (!steps.empty()) {
    const auto mid =
        steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    result.median_step = *mid;
  }
  std::vector<double>().swap(steps);

  // Groups of three or more photographs that go somewhere are lines.
  for (const auto& [begin, end] :
       group_steps(flown, k_step_factor * result.median_step)) {
    if (end - begin < 3) {
      continue;
    }
    const Flown& a = flown[begin];
    const Flown& b = flown[end - 1];
    const double de = b.e - a.e;
    const double dn = b.n - a.n;
    const double length = std::hypot(de, dn);
    if (!(length > 0) || !std::isfinite(length)) {
      continue;
    }
    FlightLine line;
    line.first = a.index;
    line.last = b.index;
    line.u_e = de / length;
    line.u_n = dn / length;
    result.lines.push_back(line);
    const auto number = static_cast<std::uint32_t>(result.lines.size());
    for (std::size_t k = begin; k < end; ++k) {
      result.line_of[flown[k].index] = number;
    }
  }

  // Outliers join the line of the photograph flown before them; then each
  // line's photographs, flown kappa and differences.
  // Kappa is averaged as its differences from the line's first kappa, moved
  // into half a circle each way: a circular mean without trigonometry.
  struct KappaMean {
    bool any = false;
    double first = 0;
    double mean = 0;
    double count = 0;
  };
  std::vector<KappaMean> kappa(result.lines.size());
  // The squares of dXY again scaled by 2^-600, for a sum that overflows.
  std::vector<double> scaled_squares(result.lines.size());
  constexpr double k_down = 0x1p-600;
  std::uint32_t previous = 0;
  std::size_t next_flown = 0;
  OutlierCursor is_outlier_again(summary);
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const Photograph& p = photographs[i];
    // In `flown`: flown somewhere, and no outlier.
    const bool stepped =
        next_flown < flown.size() && flown[next_flown].index == i;
    const bool outlier = !stepped && is_outlier_again(i);
    if (stepped) {
      ++next_flown;
      previous = result.line_of[i];
    } else if (outlier) {
      result.line_of[i] = previous;
    }
    const std::uint32_t number = result.line_of[i];
    if (number == 0) {
      continue;
    }
    FlightLine& line = result.lines[number - 1];
    ++line.photographs;
    if (outlier) {
      continue;
    }
    if (const std::optional<double> k = flown_kappa(p)) {
      KappaMean& m = kappa[number - 1];
      if (!m.any) {
        m.any = true;
        m.first = *k;
      }
      m.mean += (wrap_angle(*k - m.first, half) - m.mean) / ++m.count;
    }
    const std::optional<Differences> d =
        used_differences(photographs, summary, i, half);
    if (!d) {
      continue;
    }
    const double de = northing_first ? (*d)[d_y] : (*d)[d_x];
    const double dn = northing_first ? (*d)[d_x] : (*d)[d_y];
    const auto n = static_cast<double>(++line.used);
    // Running means; the spread about the mean of (dE, dN) by Welford.
    const double delta_e = de - line.mean_de;
    const double delta_n = dn - line.mean_dn;
    line.mean_de += delta_e / n;
    line.mean_dn += delta_n / n;
    line.spread +=
        delta_e * (de - line.mean_de) + delta_n * (dn - line.mean_dn);
    // Sums for now, means below.
    line.mean_dz += (*d)[d_z];
    line.mean_domega += (*d)[d_omega];
    line.mean_dphi += (*d)[d_phi];
    line.mean_dkappa += (*d)[d_kappa];
    line.rms_dxy += (*d)[d_xy] * (*d)[d_xy];
    scaled_squares[number - 1] += ((*d)[d_xy] * k_down) * ((*d)[d_xy] * k_down);
  }
  for (std::size_t l = 0; l < result.lines.size(); ++l) {
    FlightLine& line = result.lines[l];
    if (line.used > 0) {
      const auto n = static_cast<double>(line.used);
      line.mean_dz /= n;
      line.mean_domega /= n;
      line.mean_dphi /= n;
      line.mean_dkappa /= n;
      line.rms_dxy = std::isfinite(line.rms_dxy)
                         ? std::sqrt(line.rms_dxy / n)
                         : std::sqrt(scaled_squares[l] / n) / k_down;
      // Along and across are linear in (dE, dN): their means are those of
      // the means.
      line.mean_along = line.along(line.mean_de, line.mean_dn);
      line.mean_cross = line.cross(line.mean_de, line.mean_dn);
    }
    line.mean_kappa = wrap_angle(kappa[l].first + kappa[l].mean, half);
  }
  std::vector<Flown>().swap(flown);

  // Lines flown the same way should show the same kappa.
  const std::size_t checked =
      std::min(result.lines.size(), k_order_check_lines);
  for (std::size_t a = 0; a < checked && !result.out_of_order; ++a) {
    for (std::size_t b = a + 1; b < checked; ++b) {
      const FlightLine& x = result.lines[a];
      const FlightLine& y = result.lines[b];
      const double apart =
          std::abs(wrap_angle(x.mean_kappa - y.mean_kappa, half));
      if (x.u_e * y.u_e + x.u_n * y.u_n > 0 && apart >= 0.75 * half) {
        result.out_of_order = true;
        break;
      }
    }
  }
  return result;
}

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

}  // namespace

Systematic fit_systematic(const FlightLines& lines, bool geographic) {
  Systematic result;
  std::vector<const FlightLine*> used;
  for (const FlightLine& line : lines.lines) {
    if (line.used > 0) {
      used.push_back(&line);
    }
  }
  result.lines = used.size();
  if (geographic) {
    result.horizontal_reason =
        "the coordinates look geographic (degrees), in which lengths along "
        "and across a line mean nothing";
    result.height_reason =
        "the coordinates look geographic (degrees), and no term is fitted to "
        "them";
    return result;
  }
  const auto count = static_cast<double>(used.size());

  if (used.size() < 2) {
    result.height_reason = "it needs two flight lines with a photograph used";
  } else {
    double mean = 0;
    for (std::size_t k = 0; k < used.size(); ++k) {
      mean += (used[k]->mean_dz - mean) / static_cast<double>(k + 1);
    }
    double squares = 0;
    for (const FlightLine* line : used) {
      squares += (line->mean_dz - mean) * (line->mean_dz - mean);
    }
    const double error = std::sqrt(squares / (count - 1) / count);
    if (std::isfinite(mean) && std::isfinite(error)) {
      result.shift_z = {true, mean, error};
    } else {
      result.height_reason =
          "the lines' mean dZ are too large to fit in a double";
    }
  }

  if (used.size() < 3) {
    result.horizontal_reason =
        "they need three flight lines with a photograph used";
    return result;
  }
  if (!some_pair_opposed(used)) {
    result.horizontal_reason =
        "they need lines flown in directions at least 90 degrees apart: "
        "along one direction a shift and an along-track or cross-track term "
        "look the same";
    return result;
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
    result.horizontal_reason =
        "the directions of the lines do not tell the terms apart";
    return result;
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
  const double variance = residuals / (2 * count - 4);
  const auto estimate = [&](std::size_t k) {
    return Estimate{true, x[k], std::sqrt(variance * normal[k][k])};
  };
  const Estimate terms[] = {estimate(0), estimate(1), estimate(2), estimate(3)};
  const double residual_rms = std::sqrt(photo_squares / photographs);
  const bool finite =
      std::isfinite(residual_rms) &&
      std::all_of(std::begin(terms), std::end(terms), [](const Estimate& e) {
        return std::isfinite(e.value) && std::isfinite(e.error);
      });
  if (!finite) {
    result.horizontal_reason =
        "the differences of the lines are too large to fit in a double";
    return result;
  }
  result.shift_e = terms[0];
  result.shift_n = terms[1];
  result.along = terms[2];
  result.cross = terms[3];
  result.residual_rms = {true, residual_rms, 0};
  return result;
}

Agreement agreement(const Summary& summary, bool geographic) {
  Agreement result;
  const ComponentStatistics& x = summary.components[d_x];
  if (x.n == 0 || geographic) {
    return result;
  }
  result.rmse_x = x.rms;
  result.rmse_y = summary.components[d_y].rms;
  result.rmse_r = std::hypot(result.rmse_x, result.rmse_y);
  result.ce90 = 1.5175 * result.rmse_r;
  result.ce95 = 1.7308 * result.rmse_r;
  result.rmse_z = summary.components[d_z].rms;
  result.le90 = 1.6449 * result.rmse_z;
  result.le95 = 1.9600 * result.rmse_z;
  result.circular_approximate = std::min(result.rmse_x, result.rmse_y) <
                                0.6 * std::max(result.rmse_x, result.rmse_y);
  // Differences near the largest double: no figure, rather than infinity.
  result.available = std::isfinite(result.ce95) && std::isfinite(result.le95) &&
                     std::isfinite(result.rmse_r);
  return result;
}

FlightAnalysis analyse_flight(const Photographs& photographs,
                              const Summary& summary, AngleUnit unit,
                              bool northing_first) {
  FlightAnalysis analysis;
  analysis.geographic = looks_geographic(photographs, northing_first);
  analysis.lines =
      find_flight_lines(photographs, summary, unit, northing_first);
  analysis.systematic = fit_systematic(analysis.lines, analysis.geographic);
  analysis.agreement = agreement(summary, analysis.geographic);
  return analysis;
}

double azimuth(double u_e, double u_n, AngleUnit unit, int decimals) {
  const double full = 2 * half_circle(unit);
  double value = std::atan2(u_e, u_n) / radians_per_unit(unit);
  if (value < 0) {
    value += full;
  }
  const double step = std::pow(10.0, decimals);
  value = std::round(value * step) / step;
  return value >= full ? 0 : value;
}

}  // namespace photo2eo
