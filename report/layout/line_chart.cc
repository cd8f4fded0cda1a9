#include "report/layout/line_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace photo2eo {
namespace {

constexpr double k_degrees = 180 / std::numbers::pi;

// Room for every sector and each line alone, with a run to spare.
static_assert(k_max_chart_points >
              static_cast<std::size_t>(360 / k_sector_degrees) +
                  2 * k_max_alone);

// A line with a mean to draw: differences too large for a double have none.
bool charted(const FlightLine& line) {
  return line.used > 0 && std::isfinite(line.mean_along) &&
         std::isfinite(line.mean_cross);
}

double azimuth_degrees(const FlightLine& line) {
  const double a = std::atan2(line.u_e, line.u_n) * k_degrees;
  return a < 0 ? a + 360 : a;
}

// The fitted values of a line flown along (u_e, u_n), by LineComponent:
// those of fit_systematic; NaN where the terms read n/a.
std::array<double, k_line_components> fitted_values(const Systematic& fit,
                                                    double u_e, double u_n) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::array<double, k_line_components> v = {nan, nan, nan};
  if (fit.shift_e.available && fit.along.available && fit.cross.available) {
    v[along_track] =
        fit.shift_e.value * u_e + fit.shift_n.value * u_n + fit.along.value;
    v[cross_track] =
        fit.shift_e.value * u_n - fit.shift_n.value * u_e + fit.cross.value;
  }
  if (fit.shift_z.available) {
    v[height] = fit.shift_z.value;
  }
  return v;
}

ChartPoint point_of(const FlightLine& line, std::uint32_t number,
                    std::size_t direction, const Systematic& fit) {
  ChartPoint p;
  p.first_line = p.last_line = number;
  p.lines = 1;
  p.photographs = line.used;
  p.direction = direction;
  p.azimuth = azimuth_degrees(line);
  p.u_e = line.u_e;
  p.u_n = line.u_n;
  p.mean = {line.mean_along, line.mean_cross, line.mean_dz};
  p.error = {line.error_along, line.error_cross, line.error_z};
  p.fitted = fitted_values(fit, line.u_e, line.u_n);
  p.set_apart =
      number <= fit.verdicts.size() && fit.verdicts[number - 1].set_apart ? 1
                                                                          : 0;
  return p;
}

// The run `points` as one point: the lines' means and fitted values alike.
// Its error is that of the mean of the means of the lines that have one (a
// line of one photograph has none): the root of the sum of their squared
// errors over their number.
ChartPoint merged(const std::vector<ChartPoint>& points) {
  ChartPoint m = points.front();
  m.last_line = points.back().last_line;
  m.lines = points.size();
  m.photographs = 0;
  m.set_apart = 0;
  m.u_e = m.u_n = 0;
  m.mean.fill(0);
  m.fitted.fill(0);
  std::array<double, k_line_components> squares{};
  std::array<std::size_t, k_line_components> with_error{};
  for (const ChartPoint& p : points) {
    m.photographs += p.photographs;
    m.set_apart += p.set_apart;
    m.u_e += p.u_e;
    m.u_n += p.u_n;
    for (std::size_t c = 0; c < k_line_components; ++c) {
      m.mean[c] += p.mean[c];
      m.fitted[c] += p.fitted[c];
      if (std::isfinite(p.error[c])) {
        squares[c] += p.error[c] * p.error[c];
        ++with_error[c];
      }
    }
  }
  const auto n = static_cast<double>(points.size());
  m.u_e /= n;
  m.u_n /= n;
  for (std::size_t c = 0; c < k_line_components; ++c) {
    m.mean[c] /= n;
    m.fitted[c] /= n;
    m.error[c] = with_error[c] > 0 ? std::sqrt(squares[c]) /
                                         static_cast<double>(with_error[c])
                                   : std::numeric_limits<double>::quiet_NaN();
  }
  const double a = std::atan2(m.u_e, m.u_n) * k_degrees;
  m.azimuth = a < 0 ? a + 360 : a;
  return m;
}

}  // namespace

LineChart line_chart(const FlightLines& lines, const Systematic& fit) {
  LineChart chart;
  for (std::size_t c = 0; c < k_line_components; ++c) {
    chart.band[c] = fit.spread[c].available
                        ? 2 * fit.spread[c].tau
                        : std::numeric_limits<double>::quiet_NaN();
  }
  // The axis of the directions: the mean of the doubled angles.
  double c = 0;
  double s = 0;
  bool first = true;
  for (const FlightLine& line : lines.lines) {
    if (!charted(line)) {
      continue;
    }
    const double a = azimuth_degrees(line) / k_degrees;
    c += std::cos(2 * a);
    s += std::sin(2 * a);
    if (first) {
      chart.first_azimuth = azimuth_degrees(line);
      first = false;
    }
    ++chart.lines;
  }
  const double axis = std::atan2(s, c) / 2;
  const double ax_e = std::sin(axis);
  const double ax_n = std::cos(axis);
  const double limit = std::cos(k_turn_degrees / k_degrees);
  bool along_axis = true;
  for (const FlightLine& line : lines.lines) {
    if (charted(line) && std::abs(line.u_e * ax_e + line.u_n * ax_n) < limit) {
      along_axis = false;
    }
  }
  chart.scale = along_axis ? DirectionScale::two_ways : DirectionScale::cyclic;
  const double first_e = std::sin(chart.first_azimuth / k_degrees);
  const double first_n = std::cos(chart.first_azimuth / k_degrees);
  const std::size_t directions =
      along_axis ? 2 : static_cast<std::size_t>(360 / k_sector_degrees);
  std::vector<std::vector<ChartPoint>> by_direction(directions);
  for (std::size_t k = 0; k < lines.lines.size(); ++k) {
    const FlightLine& line = lines.lines[k];
    if (!charted(line)) {
      continue;
    }
    const std::size_t direction =
        along_axis ? (line.u_e * first_e + line.u_n * first_n < 0 ? 1 : 0)
                   : static_cast<std::size_t>(azimuth_degrees(line) /
                                              k_sector_degrees) %
                         directions;
    by_direction[direction].push_back(
        point_of(line, static_cast<std::uint32_t>(k + 1), direction, fit));
  }
  // A line set apart stands alone where there are few: merged, its offset
  // would shrink by the lines beside it. Each splits a run of its
  // direction, hence two points of room each.
  std::size_t apart = 0;
  for (const std::vector<ChartPoint>& same : by_direction) {
    apart += static_cast<std::size_t>(std::ranges::count_if(
        same, [](const ChartPoint& p) { return p.set_apart > 0; }));
  }
  const bool alone = apart <= k_max_alone;
  if (chart.lines > k_max_chart_points) {
    // Each direction's runs may end one short, hence the room left.
    const std::size_t room =
        k_max_chart_points - directions - (alone ? 2 * apart : 0);
    const std::size_t merging = chart.lines - (alone ? apart : 0);
    chart.per_point = (merging + room - 1) / room;
  }
  for (const std::vector<ChartPoint>& same : by_direction) {
    std::vector<ChartPoint> run;
    const auto close_run = [&] {
      if (!run.empty()) {
        chart.points.push_back(run.size() == 1 ? run.front() : merged(run));
        run.clear();
      }
    };
    for (const ChartPoint& p : same) {
      if (alone && p.set_apart > 0) {
        close_run();
        chart.points.push_back(p);
        continue;
      }
      run.push_back(p);
      if (run.size() == chart.per_point) {
        close_run();
      }
    }
    close_run();
  }
  std::sort(chart.points.begin(), chart.points.end(),
            [](const ChartPoint& a, const ChartPoint& b) {
              return a.first_line < b.first_line;
            });
  return chart;
}

}  // namespace photo2eo
