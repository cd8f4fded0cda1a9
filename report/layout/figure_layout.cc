#include "report/layout/figure_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "report/layout/figure_labels.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"

namespace photo2eo {
namespace {

constexpr double k_plot_left = 60;
constexpr double k_plot_right = 740;  // the legend stands beyond
constexpr double k_plot_top = 6;
constexpr double k_slot_margin = 24;  // left of a panel: its rotated values
constexpr double k_slot_gap = 12;
constexpr double k_slot_least = 250;  // room for the texts below a panel
constexpr double k_heading = 38;      // above a panel: two lines
constexpr double k_below = 84;        // axis ends, scale bar, reference, marks
constexpr double k_axis_title = 30;   // below the panels
// The legend beside the panels needs this much height.
constexpr double k_min_height = 520;
constexpr double k_one_panel = 620;     // the longer side of a lone panel
constexpr double k_many_panels = 300;   // ... of each of several
constexpr double k_shorter_least = 60;  // the shorter side at least
constexpr double k_fill = 0.9;          // of a panel, the frame fills this
constexpr double k_min_vector = 3;   // the magnified vector aims at least here
constexpr double k_max_vector = 40;  // ... and at most here
constexpr double k_reference_pixels = 40;
constexpr double k_pin_inset = 8;      // pinned markers sit this far inside
constexpr double k_least_outline = 4;  // an area's outline on the overview
constexpr double k_infinity = std::numeric_limits<double>::infinity();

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

// Photographs merged into one mark.
struct Merge {
  std::size_t first = 0, last = 0, count = 0, used = 0;
  std::uint32_t line = 0;
  double anchor_x = 0, anchor_y = 0;  // the first one's place
  double sum_x = 0, sum_y = 0;
  double e = 0, n = 0;
  Differences sum{};

  void add(std::size_t i, double x, double y, const MapPoint& p,
           const std::optional<Differences>& d) {
    if (count++ == 0) {
      first = i;
      anchor_x = x;
      anchor_y = y;
      e = p.e;
      n = p.n;
    }
    last = i;
    sum_x += x;
    sum_y += y;
    if (d) {
      ++used;
      for (std::size_t c = 0; c < k_components; ++c) {
        sum[c] += (*d)[c];
      }
    }
  }
  Mark mark(std::size_t panel, double x, double y) const {
    Mark m{panel, x,    y,        e,     n,     first, last,
           count, line, used > 0, false, false, false, Differences{}};
    if (used > 0) {
      for (std::size_t c = 0; c < k_components; ++c) {
        m.d[c] = sum[c] / static_cast<double>(used);
      }
      // The mean vector's length, as drawn.
      m.d[d_xy] = std::hypot(m.d[d_x], m.d[d_y]);
    }
    return m;
  }
};

class Layout {
 public:
  Layout(const ProjectView& view, const Analysis& analysis)
      : view_(view),
        outliers_(analysis.summary.outliers),
        areas_(analysis.areas),
        lines_(analysis.lines) {
    layout_.geographic = analysis.degrees_guessed;
    layout_.positions = areas_.positions;
    layout_.areas = areas_.areas.size();
    layout_.in_no_area = areas_.in_none;
    layout_.gap = areas_.gap;
  }

  FigureLayout run() {
    choose_panels();
    place_panels();
    choose_marks();
    place_marks();
    scale_vectors();
    layout_.line_runs = flight_line_runs(layout_.panels, layout_.marks);
    LineNumbers numbers = number_lines(layout_.marks, layout_.line_runs,
                                       layout_.width, layout_.height);
    layout_.line_step = numbers.step;
    layout_.line_numbers = std::move(numbers.numbers);
    return std::move(layout_);
  }

 private:
  std::optional<MapPoint> position(std::size_t i) const {
    if (const std::optional<Planar> at = view_.map_position(i)) {
      return MapPoint{at->e, at->n};
    }
    return std::nullopt;
  }

  void choose_panels() {
    panel_of_area_.assign(areas_.areas.size() + 1, k_none);
    if (areas_.areas.empty()) {
      // Without an area, one panel holds what it can.
      Panel panel;
      double min_e = k_infinity;
      double max_e = -k_infinity;
      double min_n = k_infinity;
      double max_n = -k_infinity;
      for (std::size_t i = 0; i < view_.size(); ++i) {
        const auto p = position(i);
        if (!p || std::abs(p->e) > k_far || std::abs(p->n) > k_far) {
          continue;
        }
        ++panel.photographs;
        if (!view_.outlier(i)) {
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
      layout_.panels.push_back(panel);
      panel_of_area_[0] = 0;
      return;
    }
    if (areas_.areas.size() > 1) {
      Panel overview;
      overview.overview = true;
      overview.min_e = overview.min_n = k_infinity;
      overview.max_e = overview.max_n = -k_infinity;
      for (const Area& a : areas_.areas) {
        overview.photographs += a.photographs;
        overview.min_e = std::min(overview.min_e, a.min_e);
        overview.max_e = std::max(overview.max_e, a.max_e);
        overview.min_n = std::min(overview.min_n, a.min_n);
        overview.max_n = std::max(overview.max_n, a.max_n);
        layout_.rms_range = std::max(layout_.rms_range, a.rms_dxy);
      }
      layout_.rms_range =
          std::isfinite(layout_.rms_range) ? layout_.rms_range : 1;
      layout_.panels.push_back(overview);
    }
    const std::vector<std::uint32_t> order = panel_order(areas_);
    for (std::size_t k = 0; k < order.size() && k < k_max_panels; ++k) {
      const Area& a = areas_.areas[order[k] - 1];
      Panel panel;
      panel.area = order[k];
      panel.photographs = a.photographs;
      panel.min_e = a.min_e;
      panel.max_e = a.max_e;
      panel.min_n = a.min_n;
      panel.max_n = a.max_n;
      panel_of_area_[order[k]] = layout_.panels.size();
      layout_.panels.push_back(panel);
    }
  }

  // Each panel sized to its frame's shape, in rows from left to right.
  void place_panels() {
    const bool alone = layout_.panels.size() == 1 ||
                       (layout_.panels.size() == 2 && layout_.has_overview());
    double x = k_plot_left;
    double y = k_plot_top + k_heading;
    double row_height = 0;
    for (Panel& p : layout_.panels) {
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
      p.centre_e = p.min_e / 2 + p.max_e / 2;
      p.centre_n = p.min_n / 2 + p.max_n / 2;
      p.scale_bar = round_down(std::min(p.width, k_slot_least) / 4 / p.scale);
      const double slot =
          std::max({p.width, k_slot_least, heading_width(p)}) + k_slot_gap;
      if (x > k_plot_left && x + k_slot_margin + slot > k_plot_right) {
        x = k_plot_left;
        y += row_height;
        row_height = 0;
      }
      p.x = x + k_slot_margin;
      p.y = y;
      x += k_slot_margin + slot;
      row_height = std::max(row_height, p.height + k_heading + k_below);
    }
    layout_.height =
        std::max(k_min_height, y + row_height - k_heading + k_axis_title);
  }

  static double heading_width(const Panel& p) {
    return std::max(text_width(panel_heading(p), 12, true),
                    text_width(panel_range(p), 11));
  }

  // Dots where they stand far enough apart and are not too many; else
  // means along the lines where those do not pile up; else cells.
  void choose_marks() {
    std::size_t area_panels = 0;
    for (const Panel& p : layout_.panels) {
      area_panels += p.overview ? 0 : 1;
    }
    const std::size_t budget =
        k_map_marks / std::max<std::size_t>(1, area_panels);
    // The marks each panel's lines would take when merged.
    std::vector<double> line_marks(layout_.panels.size(), 0);
    for (const FlightLine& line : lines_.lines) {
      const std::uint32_t a =
          areas_.area_of.empty() ? 0 : areas_.area_of[line.first];
      const std::size_t k = panel_index(a);
      if (k == k_none) {
        continue;
      }
      const auto p = position(line.first);
      const auto q = position(line.last);
      if (p && q) {
        line_marks[k] += std::hypot(p->e - q->e, p->n - q->n) *
                             layout_.panels[k].scale / k_mean_spacing +
                         1;
      }
    }
    for (std::size_t k = 0; k < layout_.panels.size(); ++k) {
      Panel& p = layout_.panels[k];
      if (p.overview) {
        continue;
      }
      const double spacing =
          p.area > 0 ? areas_.areas[p.area - 1].spacing * p.scale : k_infinity;
      const double room = p.width * p.height;
      if (!(spacing < k_min_dot_spacing) && p.photographs <= budget) {
        p.marks = Marks::dots;
        p.spacing = std::isfinite(spacing) ? spacing : k_max_vector;
      } else if (line_marks[k] <= static_cast<double>(budget) &&
                 line_marks[k] * k_mean_spacing * k_min_dot_spacing <= room) {
        p.marks = Marks::line_means;
        p.spacing = k_mean_spacing;
      } else {
        p.marks = Marks::cell_means;
        p.spacing = k_mean_spacing;
      }
    }
  }

  std::size_t panel_index(std::uint32_t area) const {
    if (areas_.areas.empty()) {
      return 0;
    }
    return area < panel_of_area_.size() ? panel_of_area_[area] : k_none;
  }

  // The panel of an area that holds the place, if any.
  std::optional<std::size_t> panel_holding(double e, double n) const {
    for (std::size_t k = 0; k < layout_.panels.size(); ++k) {
      const Panel& p = layout_.panels[k];
      if (!p.overview && p.holds(p.x_of(e), p.y_of(n))) {
        return k;
      }
    }
    return std::nullopt;
  }

  // Visits each photograph with a position in file order: its index, its
  // position, its area and whether it sets a frame (no outlier, and in an
  // area or in a project without any).
  template <class Visit>
  void each_position(Visit&& visit) const {
    const bool fallback = areas_.areas.empty();
    for (std::size_t i = 0; i < view_.size(); ++i) {
      if (const auto p = position(i)) {
        const bool outlier = view_.outlier(i);
        const std::uint32_t a = areas_.area_of[i];
        visit(i, *p, a, !outlier && (a != 0 || fallback));
      }
    }
  }

  void place_marks() {
    std::vector<char> active(layout_.panels.size(), 1);
    place_framed(active);
    // Marks that stand too close after all: the next way of drawing.
    for (int round = 0; round < 2; ++round) {
      std::fill(active.begin(), active.end(), 0);
      bool again = false;
      for (std::size_t k = 0; k < layout_.panels.size(); ++k) {
        Panel& panel = layout_.panels[k];
        if (panel.marks != Marks::cell_means && crowded(k)) {
          panel.marks = panel.marks == Marks::dots ? Marks::line_means
                                                   : Marks::cell_means;
          panel.spacing = k_mean_spacing;
          active[k] = 1;
          again = true;
        }
      }
      if (!again) {
        break;
      }
      std::erase_if(layout_.marks,
                    [&](const Mark& m) { return active[m.panel] != 0; });
      place_framed(active);
    }
    if (outliers_ > 0 || areas_.in_none > 0) {
      place_marked();
    }
    place_outlines();
  }

  // The marks of the photographs that set the frames of the `active`
  // panels, as each panel draws them.
  void place_framed(const std::vector<char>& active) {
    const std::size_t panels = layout_.panels.size();
    std::vector<Merge> current(panels);
    std::vector<std::unordered_map<std::uint64_t, Merge>> cells(panels);
    const bool fallback = areas_.areas.empty();
    const auto flush = [&](std::size_t k) {
      Merge& m = current[k];
      if (m.count > 0) {
        layout_.marks.push_back(m.mark(k,
                                       m.sum_x / static_cast<double>(m.count),
                                       m.sum_y / static_cast<double>(m.count)));
      }
      m = Merge{};
    };
    each_position([&](std::size_t i, const MapPoint& at, std::uint32_t a,
                      bool framed) {
      if (!framed) {
        return;
      }
      const MapPoint* p = &at;
      const std::size_t k = panel_index(a);
      if (k == k_none || active[k] == 0 ||
          (fallback && (std::abs(p->e) > k_far || std::abs(p->n) > k_far))) {
        return;
      }
      const Panel& panel = layout_.panels[k];
      const double x = panel.x_of(p->e);
      const double y = panel.y_of(p->n);
      const std::optional<Differences> d = view_.used_differences(i);
      const std::uint32_t line = view_.line(i);
      if (panel.marks == Marks::dots) {
        layout_.marks.push_back(Mark{k, x, y, p->e, p->n, i, i, 1, line,
                                     d.has_value(), false, false, false,
                                     d.value_or(Differences{})});
      } else if (panel.marks == Marks::line_means && line != 0) {
        const Merge& m = current[k];
        if (m.count > 0 &&
            (m.line != line ||
             std::hypot(x - m.anchor_x, y - m.anchor_y) >= k_mean_spacing)) {
          flush(k);
        }
        current[k].line = line;
        current[k].add(i, x, y, *p, d);
      } else {
        const auto column =
            static_cast<std::uint32_t>((x - panel.x) / k_mean_spacing);
        const auto row =
            static_cast<std::uint32_t>((y - panel.y) / k_mean_spacing);
        cells[k][std::uint64_t{column} << 32 | row].add(i, x, y, *p, d);
      }
    });
    for (std::size_t k = 0; k < panels; ++k) {
      flush(k);
      std::vector<Mark> merged;
      for (const auto& [key, m] : cells[k]) {
        // At the cell's centre: neighbouring cells' marks never touch.
        const Panel& panel = layout_.panels[k];
        merged.push_back(m.mark(
            k,
            panel.x + (static_cast<double>(key >> 32) + 0.5) * k_mean_spacing,
            panel.y + (static_cast<double>(key & 0xffffffffU) + 0.5) *
                          k_mean_spacing));
      }
      std::sort(merged.begin(), merged.end(),
                [](const Mark& a, const Mark& b) { return a.first < b.first; });
      layout_.marks.insert(layout_.marks.end(), merged.begin(), merged.end());
    }
  }

  // More than one mark in 50 has another within 9 pixels.
  bool crowded(std::size_t k) const {
    constexpr double k_near = 9;
    std::unordered_map<std::uint64_t, std::vector<const Mark*>> grid;
    std::size_t marks = 0;
    const auto key = [](double x, double y) {
      return static_cast<std::uint64_t>(std::floor(x / k_near) + 1e6) << 32 |
             static_cast<std::uint32_t>(std::floor(y / k_near) + 1e6);
    };
    for (const Mark& m : layout_.marks) {
      if (m.panel == k && !m.marked) {
        ++marks;
        grid[key(m.x, m.y)].push_back(&m);
      }
    }
    std::size_t close = 0;
    for (const auto& [cell, members] : grid) {
      for (const Mark* m : members) {
        bool near = false;
        for (const double dx : {-k_near, 0.0, k_near}) {
          for (const double dy : {-k_near, 0.0, k_near}) {
            const auto found = grid.find(key(m->x + dx, m->y + dy));
            if (found == grid.end()) {
              continue;
            }
            for (const Mark* o : found->second) {
              near = near ||
                     (o != m && std::hypot(o->x - m->x, o->y - m->y) < k_near);
            }
          }
        }
        close += near ? 1 : 0;
      }
    }
    return close * 50 > marks;
  }

  // Outliers and photographs in no area: ringed, named where they show,
  // pinned outside every panel.
  void place_marked() {
    const std::size_t overview = layout_.has_overview() ? 0 : k_none;
    std::size_t marked_drawn = 0;
    MarkLabels labels;
    each_position([&](std::size_t i, const MapPoint& at, std::uint32_t,
                      bool framed) {
      if (framed) {
        return;
      }
      const MapPoint* p = &at;
      // Apart: ringed, named where it shows; pinned outside every panel.
      ++layout_.marked_count;
      if (marked_drawn >= k_max_listed) {
        if (!panel_holding(p->e, p->n) &&
            (overview == k_none || !layout_.panels[overview].holds(
                                       layout_.panels[overview].x_of(p->e),
                                       layout_.panels[overview].y_of(p->n)))) {
          ++layout_.outside_count;
        }
        return;
      }
      ++marked_drawn;
      const std::optional<Differences> d = view_.used_differences(i);
      const auto ring = [&](std::size_t k, double x, double y, bool named,
                            bool pinned) {
        layout_.marks.push_back(Mark{k, x, y, p->e, p->n, i, i, 1,
                                     view_.line(i), d.has_value(), true, named,
                                     pinned, d.value_or(Differences{})});
        if (named) {
          labels.add(k, x, y, layout_.marks.size() - 1);
        }
      };
      const std::optional<std::size_t> held = panel_holding(p->e, p->n);
      if (held) {
        const Panel& panel = layout_.panels[*held];
        ring(*held, panel.x_of(p->e), panel.y_of(p->n), true, false);
      }
      if (overview != k_none) {
        const Panel& panel = layout_.panels[overview];
        const double x = panel.x_of(p->e);
        const double y = panel.y_of(p->n);
        if (panel.holds(x, y)) {
          ring(overview, x, y, !held, false);
          return;
        }
      }
      if (held) {
        return;
      }
      ++layout_.outside_count;
      layout_.outside.push_back(i);
      const std::size_t k = overview != k_none ? overview : nearest_panel(*p);
      const auto [x, y] = pin(layout_.panels[k], *p);
      ring(k, x, y, true, true);
    });
    layout_.mark_labels = labels.finish(view_, layout_.marks);
  }

  // Outlines of the areas on the overview.
  void place_outlines() {
    const std::size_t overview = layout_.has_overview() ? 0 : k_none;
    if (overview != k_none) {
      const Panel& panel = layout_.panels[overview];
      for (std::uint32_t a = 1; a <= areas_.areas.size(); ++a) {
        const Area& area = areas_.areas[a - 1];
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
        layout_.outlines.push_back({a, x0, y0, x1 - x0, y1 - y0});
      }
    }
  }

  std::size_t nearest_panel(const MapPoint& p) const {
    std::size_t nearest = 0;
    double nearest_distance = k_infinity;
    for (std::size_t k = 0; k < layout_.panels.size(); ++k) {
      const Panel& panel = layout_.panels[k];
      // Halved first: the difference of two far coordinates may overflow.
      const double de = std::max(0.0, std::abs(p.e / 2 - panel.centre_e / 2) -
                                          panel.width / 4 / panel.scale);
      const double dn = std::max(0.0, std::abs(p.n / 2 - panel.centre_n / 2) -
                                          panel.height / 4 / panel.scale);
      const double distance = std::hypot(de, dn);
      if (distance < nearest_distance) {
        nearest = k;
        nearest_distance = distance;
      }
    }
    return nearest;
  }

  // At the edge of the panel, on the bearing from its centre to `p`.
  static std::pair<double, double> pin(const Panel& panel, const MapPoint& p) {
    double dx = p.e / 2 - panel.centre_e / 2;
    double dy = panel.centre_n / 2 - p.n / 2;
    const double reach_x = panel.width / 2 - k_pin_inset;
    const double reach_y = panel.height / 2 - k_pin_inset;
    const double t = std::max(std::abs(dx) / reach_x, std::abs(dy) / reach_y);
    if (t > 0 && std::isfinite(t)) {
      dx /= t;
      dy /= t;
    } else {
      dx = dy = 0;
    }
    return {panel.x + panel.width / 2 + dx, panel.y + panel.height / 2 + dy};
  }

  // Each panel's magnification: the largest round value at which the 95th
  // percentile of what it draws is no longer than the spacing of its marks
  // (within 3 and 40 pixels); one dZ colour range for all.
  void scale_vectors() {
    std::vector<std::vector<double>> dxy(layout_.panels.size());
    std::vector<double> dz;
    for (const Mark& m : layout_.marks) {
      if (m.used && !m.marked) {
        dxy[m.panel].push_back(m.d[d_xy]);
        dz.push_back(std::abs(m.d[d_z]));
      }
    }
    for (std::size_t k = 0; k < layout_.panels.size(); ++k) {
      Panel& panel = layout_.panels[k];
      panel.vector_pixels =
          std::clamp(panel.spacing, k_min_vector, k_max_vector);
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
    layout_.dz_range = dz_95 > 0 && std::isfinite(dz_95) ? round_up(dz_95) : 1;
  }

  static constexpr std::size_t k_none = SIZE_MAX;

  const ProjectView& view_;
  std::size_t outliers_;
  const ProjectAreas& areas_;
  const FlightLines& lines_;
  FigureLayout layout_;
  std::vector<std::size_t> panel_of_area_;  // by area number; 0: no area
};

}  // namespace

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

std::vector<std::uint32_t> panel_order(const ProjectAreas& areas) {
  std::vector<std::uint32_t> order(areas.areas.size());
  for (std::uint32_t a = 0; a < order.size(); ++a) {
    order[a] = a + 1;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     const Area& x = areas.areas[a - 1];
                     const Area& y = areas.areas[b - 1];
                     if (x.outliers != y.outliers) {
                       return x.outliers > y.outliers;
                     }
                     return x.rms_dxy > y.rms_dxy;
                   });
  return order;
}

FigureLayout lay_out_figure(const ProjectView& view, const Analysis& analysis) {
  return Layout(view, analysis).run();
}

}  // namespace photo2eo
