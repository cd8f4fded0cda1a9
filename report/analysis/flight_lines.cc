#include "report/analysis/flight_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>

#include "report/util/median.h"

namespace photo2eo {
namespace {

// Lines compared pairwise for the flight-order note, at most.
constexpr std::size_t k_order_check_lines = 2000;

struct Flown {
  std::size_t index;
  double e, n;
};

Planar step(const ProjectView& view, const Flown& from, const Flown& to) {
  return view.step({from.e, from.n}, {to.e, to.n});
}

// [begin, end) of `flown` that may make a line.
using Group = std::pair<std::size_t, std::size_t>;

// The default rule: a photograph continues the group when its step is at
// most k_step_factor times the median step and turns at most k_turn_degrees
// from the group's first step; a zero step continues it. A group broken by a
// turn after its first step began at a turn: the new group starts one
// photograph earlier. A change of `group_of` ends a group as a gap does.
std::vector<Group> group_steps(const ProjectView& view,
                               const LargeVector<Flown>& flown, double limit,
                               std::span<const std::uint16_t> group_of) {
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
    const auto [de, dn] = step(view, flown[k - 1], flown[k]);
    const double length = std::sqrt(de * de + dn * dn);
    const bool regroup = !group_of.empty() && group_of[flown[k - 1].index] !=
                                                  group_of[flown[k].index];
    if (length == 0 && !regroup) {
      continue;
    }
    if (!(length <= limit) || regroup) {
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

}  // namespace

FlightLines find_flight_lines(ProjectView& view,
                              std::span<const std::uint16_t> group_of) {
  FlightLines result;
  // Room for all at once: growing would copy millions and touch twice the
  // memory.
  LargeVector<Flown> flown;
  flown.reserve(view.size());
  view.clear_lines();
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (const auto at = view.flown_position(i)) {
      flown.push_back({i, at->e, at->n});
    }
  }
  LargeVector<double> steps;
  steps.reserve(flown.size());
  for (std::size_t k = 1; k < flown.size(); ++k) {
    const auto [de, dn] = step(view, flown[k - 1], flown[k]);
    const double length = std::sqrt(de * de + dn * dn);
    if (length > 0 && std::isfinite(length)) {
      steps.push_back(length);
    }
  }
  if (!steps.empty()) {
    result.median_step = lower_median(steps);
  }
  LargeVector<double>().swap(steps);

  // Groups of three or more photographs that go somewhere are lines.
  for (const auto& [begin, end] :
       group_steps(view, flown, k_step_factor * result.median_step, group_of)) {
    if (end - begin < 3) {
      continue;
    }
    const Flown& a = flown[begin];
    const Flown& b = flown[end - 1];
    const auto [de, dn] = step(view, a, b);
    const double length = std::hypot(de, dn);
    if (!(length > 0) || !std::isfinite(length)) {
      continue;
    }
    FlightLine line;
    line.first = a.index;
    line.last = b.index;
    line.photographs = end - begin;
    line.u_e = de / length;
    line.u_n = dn / length;
    result.lines.push_back(line);
    const auto number = static_cast<std::uint32_t>(result.lines.size());
    for (std::size_t k = begin; k < end; ++k) {
      view.set_line(flown[k].index, number);
    }
  }
  return result;
}

namespace {

// Whether some two lines flown within 90 degrees of each other have mean
// kappa about half a circle apart. Lines whose kappa is unknown take no part.
bool kappa_against_direction(const std::vector<FlightLine>& lines,
                             double half) {
  std::vector<const FlightLine*> known;
  for (const FlightLine& line : lines) {
    if (line.kappa_known && known.size() < k_order_check_lines) {
      known.push_back(&line);
    }
  }
  for (std::size_t a = 0; a < known.size(); ++a) {
    for (std::size_t b = a + 1; b < known.size(); ++b) {
      const FlightLine& x = *known[a];
      const FlightLine& y = *known[b];
      const double apart =
          std::abs(wrap_angle(x.mean_kappa - y.mean_kappa, half));
      if (x.u_e * y.u_e + x.u_n * y.u_n > 0 && apart >= 0.75 * half) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void measure_lines(const ProjectView& view, FlightLines& lines) {
  const double half = view.half();
  // Kappa is averaged as its differences from the line's first kappa, moved
  // into half a circle each way: a circular mean without trigonometry.
  struct KappaMean {
    double first = 0;
    double mean = 0;
    double count = 0;
  };
  std::vector<KappaMean> kappa(lines.lines.size());
  // The squares of dXY again scaled by 2^-600, for a sum that overflows.
  std::vector<double> scaled_squares(lines.lines.size());
  constexpr double k_down = 0x1p-600;
  // Sums for the products of neighbours, per component (along, across,
  // height), of each value less the line's first: a line's photographs
  // follow one another in the file.
  struct Neighbours {
    std::array<double, 3> first{};
    std::array<double, 3> previous{};
    std::array<double, 3> sum{};
    std::array<double, 3> products{};
  };
  std::vector<Neighbours> neighbours(lines.lines.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    const std::uint32_t number = view.line(i);
    if (number == 0 || view.outlier(i)) {
      continue;
    }
    FlightLine& line = lines.lines[number - 1];
    // A line's photographs all have a flown set.
    const double flown_kappa = view.flown_set(i)->value[5];
    if (std::isfinite(flown_kappa)) {
      KappaMean& m = kappa[number - 1];
      if (!line.kappa_known) {
        line.kappa_known = true;
        m.first = flown_kappa;
      }
      m.mean += (wrap_angle(flown_kappa - m.first, half) - m.mean) / ++m.count;
    }
    const std::optional<Differences> d = view.used_differences(i);
    if (!d) {
      continue;
    }
    const Planar h = view.planar(*d);
    const auto n = static_cast<double>(++line.used);
    // Running means; the spreads about them by Welford.
    const double delta_e = h.e - line.mean_de;
    const double delta_n = h.n - line.mean_dn;
    const double delta_z = (*d)[d_z] - line.mean_dz;
    line.mean_de += delta_e / n;
    line.mean_dn += delta_n / n;
    line.mean_dz += delta_z / n;
    const double after_e = h.e - line.mean_de;
    const double after_n = h.n - line.mean_dn;
    line.spread_e += delta_e * after_e;
    line.spread += delta_e * after_e + delta_n * after_n;
    line.spread_along +=
        line.along(delta_e, delta_n) * line.along(after_e, after_n);
    line.spread_cross +=
        line.cross(delta_e, delta_n) * line.cross(after_e, after_n);
    line.spread_z += delta_z * ((*d)[d_z] - line.mean_dz);
    Neighbours& next = neighbours[number - 1];
    const std::array<double, 3> value = {line.along(h.e, h.n),
                                         line.cross(h.e, h.n), (*d)[d_z]};
    if (line.used == 1) {
      next.first = value;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      const double shifted = value[c] - next.first[c];
      next.sum[c] += shifted;
      next.products[c] += line.used > 1 ? shifted * next.previous[c] : 0;
      next.previous[c] = shifted;
    }
    // Sums for now, means below.
    line.mean_domega += (*d)[d_omega];
    line.mean_dphi += (*d)[d_phi];
    line.mean_dkappa += (*d)[d_kappa];
    line.rms_dxy += (*d)[d_xy] * (*d)[d_xy];
    scaled_squares[number - 1] += ((*d)[d_xy] * k_down) * ((*d)[d_xy] * k_down);
  }
  for (std::size_t l = 0; l < lines.lines.size(); ++l) {
    FlightLine& line = lines.lines[l];
    if (line.used > 0) {
      const auto n = static_cast<double>(line.used);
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
      // The products of neighbours about the mean, from those about the
      // first value: sum x_i x_i+1 - m (2 S - x_1 - x_n) + (n - 1) m^2.
      const Neighbours& sums = neighbours[l];
      const std::array<double, 3> spreads = {line.spread_along,
                                             line.spread_cross, line.spread_z};
      std::array<double, 3> errors{};
      for (std::size_t c = 0; c < 3; ++c) {
        const double m = sums.sum[c] / n;
        const double about_mean = sums.products[c] -
                                  m * (2 * sums.sum[c] - sums.previous[c]) +
                                  (n - 1) * m * m;
        errors[c] = drifting_mean_error(spreads[c], about_mean, line.used);
      }
      line.error_along = errors[0];
      line.error_cross = errors[1];
      line.error_z = errors[2];
    }
    line.mean_kappa = wrap_angle(kappa[l].first + kappa[l].mean, half);
  }
  lines.out_of_order = kappa_against_direction(lines.lines, half);
}

constexpr std::size_t k_drift_photographs = 10;

double drifting_mean_error(double spread, double neighbours, std::size_t n) {
  if (n < 2) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const auto count = static_cast<double>(n);
  spread = std::max(spread, 0.0);  // rounding
  double factor = 1;               // the variance of the mean over sigma^2 / n
  // Below k_drift_photographs the autocorrelation is too uncertain to
  // widen by.
  if (n >= k_drift_photographs && spread > 0) {
    const double observed = neighbours / spread;
    // The estimate falls short by about (1 + 4 rho) / n about an
    // estimated mean.
    const double rho =
        std::clamp(observed + (1 + 4 * observed) / count, 0.0, 0.99);
    factor =
        1 + 2 * rho / (1 - rho) -
        2 * rho * (1 - std::pow(rho, count)) / (count * (1 - rho) * (1 - rho));
    factor = std::min(factor, count - 1);
  }
  // The spread about the mean shrinks as the values drift: sigma^2 is
  // spread / (n - factor).
  return std::sqrt(spread * factor / (count * (count - factor)));
}

std::vector<std::size_t> lines_shown(const FlightLines& lines,
                                     std::size_t limit) {
  std::vector<std::size_t> shown(lines.lines.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    shown[k] = k;
  }
  if (shown.size() > limit) {
    const auto worse = [&](std::size_t a, std::size_t b) {
      const FlightLine& x = lines.lines[a];
      const FlightLine& y = lines.lines[b];
      if ((x.used > 0) != (y.used > 0)) {
        return x.used > 0;
      }
      return x.rms_dxy > y.rms_dxy;
    };
    // Ties keep the order partial_sort leaves them in: the page has always
    // shown that one.
    std::partial_sort(shown.begin(),
                      shown.begin() + static_cast<std::ptrdiff_t>(limit),
                      shown.end(), worse);
    shown.resize(limit);
  }
  return shown;
}

}  // namespace photo2eo
