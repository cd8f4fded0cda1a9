#include "report/layout/line_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace photo2eo {
namespace {

constexpr double k_degrees = 180 / std::numbers::pi;

// A line with a mean to draw: differences too large for a double have none.
bool charted(const FlightLine& line) {
  return line.used > 0 && std::isfinite(line.mean_along) &&
         std::isfinite(line.mean_cross);
}

double azimuth_degrees(const FlightLine& line) {
  const double a = std::atan2(line.u_e, line.u_n) * k_degrees;
  return a < 0 ? a + 360 : a;
}

// The standard error of a mean of `n` whose squares about it sum to
// `spread`; not a number for fewer than two.
double standard_error(double spread, std::size_t n) {
  if (n < 2) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const auto count = static_cast<double>(n);
  return std::sqrt(spread / (count - 1) / count);
}

ChartPoint point_of(const FlightLine& line, std::uint32_t number,
                    std::size_t direction) {
  ChartPoint p;
  p.first_line = p.last_line = number;
  p.lines = 1;
  p.photographs = line.used;
  p.direction = direction;
  p.azimuth = azimuth_degrees(line);
  p.along = line.mean_along;
  p.cross = line.mean_cross;
  p.along_error = standard_error(line.spread_along, line.used);
  p.cross_error = standard_error(line.spread_cross, line.used);
  return p;
}

// The run `points` as one point: the lines' means alike, the errors of
// those that have one propagated (a line of one photograph has none), the
// azimuth a circular mean.
ChartPoint merged(const std::vector<ChartPoint>& points) {
  ChartPoint m = points.front();
  m.last_line = points.back().last_line;
  m.lines = points.size();
  double along = 0;
  double cross = 0;
  double along_squares = 0;
  double cross_squares = 0;
  std::size_t with_error = 0;
  double east = 0;
  double north = 0;
  m.photographs = 0;
  for (const ChartPoint& p : points) {
    m.photographs += p.photographs;
    along += p.along;
    cross += p.cross;
    if (std::isfinite(p.along_error) && std::isfinite(p.cross_error)) {
      along_squares += p.along_error * p.along_error;
      cross_squares += p.cross_error * p.cross_error;
      ++with_error;
    }
    east += std::sin(p.azimuth / k_degrees);
    north += std::cos(p.azimuth / k_degrees);
  }
  const auto n = static_cast<double>(points.size());
  m.along = along / n;
  m.cross = cross / n;
  const double known = with_error > 0
                           ? static_cast<double>(with_error)
                           : std::numeric_limits<double>::quiet_NaN();
  m.along_error = std::sqrt(along_squares) / known;
  m.cross_error = std::sqrt(cross_squares) / known;
  const double a = std::atan2(east, north) * k_degrees;
  m.azimuth = a < 0 ? a + 360 : a;
  return m;
}

}  // namespace

LineChart line_chart(const FlightLines& lines) {
  LineChart chart;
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
        point_of(line, static_cast<std::uint32_t>(k + 1), direction));
  }
  if (chart.lines > k_max_chart_points) {
    // Each direction's runs may end one short, hence the room left.
    chart.per_point = (chart.lines + k_max_chart_points - directions - 1) /
                      (k_max_chart_points - directions);
  }
  for (const std::vector<ChartPoint>& same : by_direction) {
    for (std::size_t k = 0; k < same.size(); k += chart.per_point) {
      const auto begin = same.begin() + static_cast<std::ptrdiff_t>(k);
      const auto end = same.begin() + static_cast<std::ptrdiff_t>(std::min(
                                          same.size(), k + chart.per_point));
      chart.points.push_back(end - begin == 1
                                 ? *begin
                                 : merged(std::vector<ChartPoint>(begin, end)));
    }
  }
  std::sort(chart.points.begin(), chart.points.end(),
            [](const ChartPoint& a, const ChartPoint& b) {
              return a.first_line < b.first_line;
            });
  return chart;
}

}  // namespace photo2eo
