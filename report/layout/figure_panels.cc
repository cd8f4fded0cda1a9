#include "report/layout/figure_panels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/analysis/student_t.h"
#include "report/analysis/systematic.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"

namespace photo2eo {
namespace {

constexpr double k_plot_left = 60;
constexpr double k_plot_right = 1170;  // the legend stands beyond
// Below the legend a row runs to the figure's edge, less room for the
// values beside the last frame.
constexpr double k_figure_right = 1340;
constexpr double k_plot_top = 6;
constexpr double k_slot_margin = 24;  // left of a panel: its rotated values
constexpr double k_slot_gap = 12;
constexpr double k_slot_least = 250;  // room for the texts below a panel
constexpr double k_heading = 38;      // above a panel: two lines
constexpr double k_below = 84;        // axis ends, scale bar, reference, marks
constexpr double k_axis_title = 30;   // below the panels
// The legend beside the panels needs this much height.
constexpr double k_min_height = 520;
constexpr double k_one_panel = 1060;  // the longer side of a lone panel
// ... of each of several: three slots fill a row below the legend.
constexpr double k_many_panels =
    (k_figure_right - k_plot_left) / 3 - k_slot_margin - k_slot_gap;
constexpr double k_shorter_least = 60;  // the shorter side at least
constexpr double k_fill = 0.9;          // of a panel, the frame fills this
constexpr double k_ring_room = 24;      // px: at least this less than the panel
constexpr double k_min_vector = 3;  // the magnified vector aims at least here
constexpr double k_reference_pixels = 40;
constexpr double k_least_outline = 4;  // an area's outline on the overview
constexpr double k_infinity = std::numeric_limits<double>::infinity();

// The room a panel's heading and coordinate range need above it.
double heading_width(const Panel& p) {
  return std::max(text_width(panel_heading(p), 12, true),
                  text_width(panel_range(p), 11));
}

// The value at `fraction` of `values`, which it reorders; 0 when empty.
double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  const auto rank = static_cast<std::size_t>(
      std::ceil(fraction * static_cast<double>(values.size())));
  const auto at =
      values.begin() +
      static_cast<std::ptrdiff_t>(
          std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

PanelChoice choose_panels(const ProjectView& view, const Analysis& analysis) {
  const ProjectAreas& areas = analysis.areas;
  PanelChoice choice;
  std::vector<Panel>& panels = choice.panels;
  std::vector<std::size_t>& panel_of_area = choice.index.of_area;
  choice.index.no_areas = areas.areas.empty();
  panel_of_area.assign(areas.areas.size() + 1, k_no_panel);
  if (areas.areas.empty()) {
    // Without an area, one panel holds what it can.
    Panel panel;
    double min_e = k_infinity;
    double max_e = -k_infinity;
    double min_n = k_infinity;
    double max_n = -k_infinity;
    for (std::size_t i = 0; i < view.size(); ++i) {
      const auto p = map_point(view, i);
      if (!p || std::abs(p->e) > k_far || std::abs(p->n) > k_far) {
        continue;
      }
      ++panel.photographs;
      if (!view.outlier(i)) {
        min_e = std::min(min_e, p->e);
        max_e = std::max(max_e, p->e);
        min_n = std::min(min_n, p->n);
        max_n = std::max(max_n, p->n);
      }
    }
    if (!(min_e <= max_e)) {
      min_e = max_e = min_n = max_n = 0;  // nothing to frame
    }
    panel.min_e = min_e;
    panel.max_e = max_e;
    panel.min_n = min_n;
    panel.max_n = max_n;
    panels.push_back(panel);
    panel_of_area[0] = 0;
    return choice;
  }
  if (areas.areas.size() > 1) {
    Panel overview;
    overview.overview = true;
    overview.min_e = overview.min_n = k_infinity;
    overview.max_e = overview.max_n = -k_infinity;
    for (const Area& a : areas.areas) {
      overview.photographs += a.photographs;
      overview.min_e = std::min(overview.min_e, a.min_e);
      overview.max_e = std::max(overview.max_e, a.max_e);
      overview.min_n = std::min(overview.min_n, a.min_n);
      overview.max_n = std::max(overview.max_n, a.max_n);
      choice.rms_range = std::max(choice.rms_range, a.rms_dxy);
    }
    choice.rms_range = std::isfinite(choice.rms_range) ? choice.rms_range : 1;
    panels.push_back(overview);
  }
  const std::vector<std::uint32_t> order = panel_order(view, analysis);
  for (std::size_t k = 0; k < order.size() && k < k_max_panels; ++k) {
    const Area& a = areas.areas[order[k] - 1];
    Panel panel;
    panel.area = order[k];
    panel.photographs = a.photographs;
    panel.min_e = a.min_e;
    panel.max_e = a.max_e;
    panel.min_n = a.min_n;
    panel.max_n = a.max_n;
    panel_of_area[order[k]] = panels.size();
    panels.push_back(panel);
  }
  return choice;
}

// Spreads the panels [first, last) of a row so that the last one ends at
// `right`: a row of tall frames would leave the figure's right part blank.
void spread_row(std::vector<Panel>& panels, std::size_t first, std::size_t last,
                double right) {
  if (last - first < 2) {
    return;
  }
  const Panel& end = panels[last - 1];
  const double spare =
      right - (end.x + std::max(end.width, heading_width(end)));
  if (!(spare > 0)) {
    return;
  }
  const double step = spare / static_cast<double>(last - first - 1);
  for (std::size_t k = first + 1; k < last; ++k) {
    panels[k].x += step * static_cast<double>(k - first);
  }
}

// Each panel sized to its frame's shape, in rows from left to right; the
// rows below the legend run to the figure's edge.
double place_panels(std::vector<Panel>& panels) {
  const bool alone = panels.size() == 1 ||
                     (panels.size() == 2 && starts_with_overview(panels));
  double x = k_plot_left;
  double y = k_plot_top + k_heading;
  double row_height = 0;
  std::size_t row_first = 0;
  const auto right_of = [](double row_y) {
    return row_y - k_heading >= k_min_height ? k_figure_right : k_plot_right;
  };
  for (std::size_t k = 0; k < panels.size(); ++k) {
    Panel& p = panels[k];
    const double longer = alone || p.overview ? k_one_panel : k_many_panels;
    const double extent_e = p.max_e - p.min_e;
    const double extent_n = p.max_n - p.min_n;
    const double extent = std::max(extent_e, extent_n);
    if (extent > 0 && std::isfinite(extent)) {
      p.width = std::max(k_shorter_least, longer * extent_e / extent);
      p.height = std::max(k_shorter_least, longer * extent_n / extent);
      p.scale = k_fill * std::min(p.width / extent_e, p.height / extent_n);
      if (!std::isfinite(p.scale)) {
        p.scale = k_fill * longer / extent;
      }
    } else {
      // One photograph, or all at one point: one unit wide.
      p.width = p.height = k_many_panels;
      p.scale = k_fill * p.width;
    }
    if (!std::isfinite(p.scale) || !(p.scale > 0)) {
      p.scale = k_fill * p.width;  // an extent too small to divide by
    }
    // Room for the rings at the frame's edges, clear of the texts around.
    if (std::isfinite(extent_e * p.scale)) {
      p.width = std::max(p.width, extent_e * p.scale + k_ring_room);
    }
    if (std::isfinite(extent_n * p.scale)) {
      p.height = std::max(p.height, extent_n * p.scale + k_ring_room);
    }
    p.centre_e = p.min_e / 2 + p.max_e / 2;
    p.centre_n = p.min_n / 2 + p.max_n / 2;
    p.scale_bar = round_down(std::min(p.width, k_slot_least) / 4 / p.scale);
    const double slot =
        std::max({p.width, k_slot_least, heading_width(p)}) + k_slot_gap;
    if (x > k_plot_left &&
        x + k_slot_margin + slot - k_slot_gap > right_of(y)) {
      if (!panels[row_first].overview) {
        spread_row(panels, row_first, k, right_of(y));
      }
      x = k_plot_left;
      y += row_height;
      row_height = 0;
      row_first = k;
    }
    p.x = x + k_slot_margin;
    p.y = y;
    x += k_slot_margin + slot;
    row_height = std::max(row_height, p.height + k_heading + k_below);
  }
  if (!panels.empty() && !panels[row_first].overview) {
    spread_row(panels, row_first, panels.size(), right_of(y));
  }
  return std::max(k_min_height, y + row_height - k_heading + k_axis_title);
}

// Outlines of the areas on the overview.
std::vector<Outline> area_outlines(const std::vector<Panel>& panels,
                                   const ProjectAreas& areas) {
  std::vector<Outline> outlines;
  const std::size_t overview = starts_with_overview(panels) ? 0 : k_no_panel;
  if (overview != k_no_panel) {
    const Panel& panel = panels[overview];
    for (std::uint32_t a = 1; a <= areas.areas.size(); ++a) {
      const Area& area = areas.areas[a - 1];
      double x0 = panel.x_of(area.min_e);
      double x1 = panel.x_of(area.max_e);
      double y0 = panel.y_of(area.max_n);
      double y1 = panel.y_of(area.min_n);
      if (x1 - x0 < k_least_outline) {
        x0 = (x0 + x1 - k_least_outline) / 2;
        x1 = x0 + k_least_outline;
      }
      if (y1 - y0 < k_least_outline) {
        y0 = (y0 + y1 - k_least_outline) / 2;
        y1 = y0 + k_least_outline;
      }
      outlines.push_back({a, x0, y0, x1 - x0, y1 - y0});
    }
  }
  return outlines;
}

// Each panel's magnification: the largest round value at which the 95th
// percentile of what it draws is no longer than the spacing of its marks
// (within 3 and 40 pixels); one dZ colour range for all.
double scale_vectors(std::vector<Panel>& panels,
                     const std::vector<Mark>& marks) {
  std::vector<std::vector<double>> dxy(panels.size());
  std::vector<double> dz;
  // At most one a mark: grown once, not in steps.
  dz.reserve(marks.size());
  for (const Mark& m : marks) {
    if (m.used && !m.marked) {
      dxy[m.panel].push_back(m.d[d_xy]);
      dz.push_back(std::abs(m.d[d_z]));
    }
  }
  for (std::size_t k = 0; k < panels.size(); ++k) {
    Panel& panel = panels[k];
    panel.vector_pixels = std::clamp(panel.spacing, k_min_vector, k_max_vector);
    panel.clip_pixels = 3 * panel.vector_pixels;
    const double dxy_95 = percentile(dxy[k], 0.95);
    const double wanted = panel.vector_pixels / (dxy_95 * panel.scale);
    panel.magnification = dxy_95 > 0 && std::isfinite(wanted) && wanted > 0
                              ? round_down(wanted)
                              : 1;
    const double reference =
        k_reference_pixels / (panel.magnification * panel.scale);
    panel.reference =
        !panel.overview && std::isfinite(reference) && reference > 0
            ? round_down(reference)
            : 0;
  }
  const double dz_95 = percentile(dz, 0.95);
  return dz_95 > 0 && std::isfinite(dz_95) ? round_up(dz_95) : 1;
}

std::string panel_heading(const Panel& p) {
  std::string text;
  if (p.overview) {
    text = "overview: ";
  } else if (p.area > 0) {
    text = "area " + std::to_string(p.area) + ": ";
  }
  text += std::to_string(p.photographs);
  text += p.photographs == 1 ? " photograph" : " photographs";
  return text;
}

std::string panel_range(const Panel& p) {
  const auto [min_e, max_e] = axis_end_texts(p.min_e, p.max_e);
  const auto [min_n, max_n] = axis_end_texts(p.min_n, p.max_n);
  return "E " + min_e + " \xe2\x80\x93 " + max_e + ", N " + min_n +
         " \xe2\x80\x93 " + max_n;
}

double chance_outlier_rate(double factor) {
  // The documented rates at factor k: the height test's two-sided normal
  // tail and the horizontal one's exp(-k^2), either flags.
  return std::erfc(factor / std::sqrt(2.0)) + std::exp(-factor * factor);
}

double outliers_by_chance_p(std::size_t outliers, std::size_t judged,
                            double rate) {
  if (outliers == 0 || !(rate > 0)) {
    return 1;
  }
  if (outliers > judged || !(rate < 1)) {
    return 0;
  }
  // P(X >= k) for X binomial (n, p) is I_p(k, n - k + 1), the upper tail of
  // F on 2 (n - k + 1) and 2 k degrees at k (1 - p) / ((n - k + 1) p).
  const auto k = static_cast<double>(outliers);
  const double rest = static_cast<double>(judged - outliers) + 1;
  return f_upper_p(k * (1 - rate) / (rest * rate), 2 * rest, 2 * k);
}

std::vector<AreaStanding> area_standings(const ProjectView& view,
                                         const Analysis& analysis) {
  const ProjectAreas& areas = analysis.areas;
  std::vector<AreaStanding> standings(areas.areas.size());
  for (const AreaSystematic& fit : analysis.area_systematics) {
    if (fit.area >= 1 && fit.area <= standings.size()) {
      standings[fit.area - 1].finding = fit.strongest_finding();
    }
  }
  for (const std::size_t line : analysis.systematic.set_apart) {
    if (line < analysis.lines.lines.size()) {
      const std::size_t first = analysis.lines.lines[line].first;
      const std::uint32_t a =
          first < areas.area_of.size() ? areas.area_of[first] : 0;
      if (a >= 1 && a <= standings.size()) {
        ++standings[a - 1].set_apart;
      }
    }
  }
  // Holm's method over the areas: more outliers than chance gives where
  // the family of every area's count holds k_family_level.
  const double rate = chance_outlier_rate(view.settings().outlier_factor);
  std::vector<std::size_t> by_p(standings.size());
  for (std::size_t a = 0; a < standings.size(); ++a) {
    const Area& area = areas.areas[a];
    standings[a].outlier_p =
        outliers_by_chance_p(area.outliers, area.used + area.outliers, rate);
    by_p[a] = a;
  }
  std::ranges::stable_sort(
      by_p, {}, [&](std::size_t a) { return standings[a].outlier_p; });
  for (std::size_t r = 0; r < by_p.size(); ++r) {
    AreaStanding& s = standings[by_p[r]];
    if (!(s.outlier_p <
          k_family_level / static_cast<double>(by_p.size() - r))) {
      break;
    }
    s.outliers_beyond_chance = true;
  }
  return standings;
}

std::vector<std::uint32_t> panel_order(const ProjectView& view,
                                       const Analysis& analysis) {
  return order_by_standing(area_standings(view, analysis), analysis.areas);
}

std::vector<std::uint32_t> order_by_standing(
    const std::vector<AreaStanding>& standings, const ProjectAreas& areas) {
  std::vector<std::uint32_t> order(areas.areas.size());
  for (std::uint32_t a = 0; a < order.size(); ++a) {
    order[a] = a + 1;
  }
  std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
    const AreaStanding& x = standings[a - 1];
    const AreaStanding& y = standings[b - 1];
    if (x.finding != y.finding) {
      return x.finding > y.finding;
    }
    if (x.set_apart != y.set_apart) {
      return x.set_apart > y.set_apart;
    }
    if (x.outliers_beyond_chance != y.outliers_beyond_chance) {
      return x.outliers_beyond_chance;
    }
    if (x.outliers_beyond_chance && x.outlier_p != y.outlier_p) {
      return x.outlier_p < y.outlier_p;
    }
    const Area& p = areas.areas[a - 1];
    const Area& q = areas.areas[b - 1];
    // NaN (an rms too large for a double) counts as the worst.
    const bool p_nan = std::isnan(p.rms_dxy);
    const bool q_nan = std::isnan(q.rms_dxy);
    if (p_nan != q_nan) {
      return p_nan;
    }
    return p.rms_dxy > q.rms_dxy;
  });
  return order;
}

}  // namespace photo2eo
