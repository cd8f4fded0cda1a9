#include "report/layout/figure_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/analysis/outliers.h"
#include "report/layout/figure_labels.h"
#include "report/layout/text_boxes.h"

namespace photo2eo {
namespace {

constexpr double k_pin_inset = 8;  // pinned markers sit this far inside
constexpr double k_infinity = std::numeric_limits<double>::infinity();

// Photographs merged into one mark.
struct Merge {
  std::size_t first = 0, last = 0, count = 0, used = 0;
  std::uint32_t line = 0;
  double anchor_x = 0, anchor_y = 0;  // the first one's place
  double sum_x = 0, sum_y = 0;
  double e = 0, n = 0;
  Differences sum{};

  void add(std::size_t i, double x, double y, const Planar& p,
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

// Places the marks of a figure whose panels are placed and know how they
// draw their marks; a panel whose marks stand too close is drawn the next
// way.
class MarkPlacer {
 public:
  MarkPlacer(const ProjectView& view, const ProjectAreas& areas,
             const PanelIndex& panel_index, std::size_t outliers,
             std::vector<Panel>& panels)
      : view_(view),
        areas_(areas),
        panel_index_(panel_index),
        outliers_(outliers),
        panels_(panels) {}

  PlacedMarks run() {
    std::vector<char> active(panels_.size(), 1);
    place_framed(active);
    // Marks that stand too close after all: the next way of drawing.
    for (int round = 0; round < 2; ++round) {
      std::fill(active.begin(), active.end(), 0);
      bool again = false;
      for (std::size_t k = 0; k < panels_.size(); ++k) {
        Panel& panel = panels_[k];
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
      std::erase_if(placed_.marks,
                    [&](const Mark& m) { return active[m.panel] != 0; });
      place_framed(active);
    }
    if (outliers_ > 0 || areas_.in_none > 0) {
      place_marked();
    }
    return std::move(placed_);
  }

 private:
  // The panel of an area that holds the place, if any.
  std::optional<std::size_t> panel_holding(double e, double n) const {
    for (std::size_t k = 0; k < panels_.size(); ++k) {
      const Panel& p = panels_[k];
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
      if (const auto p = map_point(view_, i)) {
        const bool outlier = view_.outlier(i);
        const std::uint32_t a = areas_.area_of[i];
        visit(i, *p, a, !outlier && (a != 0 || fallback));
      }
    }
  }

  // The marks of the photographs that set the frames of the `active`
  // panels, as each panel draws them.
  void place_framed(const std::vector<char>& active) {
    const std::size_t panels = panels_.size();
    std::vector<Merge> current(panels);
    std::vector<std::unordered_map<std::uint64_t, Merge>> cells(panels);
    const bool fallback = areas_.areas.empty();
    const auto flush = [&](std::size_t k) {
      Merge& m = current[k];
      if (m.count > 0) {
        placed_.marks.push_back(m.mark(k,
                                       m.sum_x / static_cast<double>(m.count),
                                       m.sum_y / static_cast<double>(m.count)));
      }
      m = Merge{};
    };
    each_position([&](std::size_t i, const Planar& at, std::uint32_t a,
                      bool framed) {
      if (!framed) {
        return;
      }
      const Planar* p = &at;
      const std::size_t k = panel_index_(a);
      if (k == k_no_panel || active[k] == 0 ||
          (fallback && (std::abs(p->e) > k_far || std::abs(p->n) > k_far))) {
        return;
      }
      const Panel& panel = panels_[k];
      const double x = panel.x_of(p->e);
      const double y = panel.y_of(p->n);
      const std::optional<Differences> d = view_.used_differences(i);
      const std::uint32_t line = view_.line(i);
      if (panel.marks == Marks::dots) {
        placed_.marks.push_back(Mark{k, x, y, p->e, p->n, i, i, 1, line,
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
        const Panel& panel = panels_[k];
        merged.push_back(m.mark(
            k,
            panel.x + (static_cast<double>(key >> 32) + 0.5) * k_mean_spacing,
            panel.y + (static_cast<double>(key & 0xffffffffU) + 0.5) *
                          k_mean_spacing));
      }
      std::sort(merged.begin(), merged.end(),
                [](const Mark& a, const Mark& b) { return a.first < b.first; });
      placed_.marks.insert(placed_.marks.end(), merged.begin(), merged.end());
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
    for (const Mark& m : placed_.marks) {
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

  // The marked photographs the overview rings, in file order: of the
  // photographs in no area and the outliers k_overview_ring_score times
  // beyond their limit or more, the k_max_overview_rings furthest.
  std::vector<std::size_t> overview_rings() const {
    const bool fallback = areas_.areas.empty();
    std::vector<std::size_t> rings =
        furthest_photographs(view_, k_max_overview_rings, [&](std::size_t i) {
          return ((areas_.area_of[i] == 0 && !fallback) ||
                  (view_.outlier(i) &&
                   beyond_limit(view_, i) >= k_overview_ring_score)) &&
                 map_point(view_, i);
        });
    std::ranges::sort(rings);
    return rings;
  }

  // Outliers and photographs in no area: ringed in the panel that holds
  // them (the first k_max_listed), on the overview those furthest beyond
  // their limit; named where they show, pinned outside every panel.
  void place_marked() {
    const std::size_t overview =
        (!panels_.empty() && panels_[0].overview) ? 0 : k_no_panel;
    const std::vector<std::size_t> on_overview =
        overview != k_no_panel ? overview_rings() : std::vector<std::size_t>{};
    auto next_on_overview = on_overview.begin();
    std::size_t marked_drawn = 0;
    MarkLabels labels;
    each_position([&](std::size_t i, const Planar& at, std::uint32_t,
                      bool framed) {
      if (framed) {
        return;
      }
      const Planar* p = &at;
      ++placed_.marked_count;
      const bool ringed_on_overview =
          next_on_overview != on_overview.end() && *next_on_overview == i;
      if (ringed_on_overview) {
        ++next_on_overview;
      }
      const std::optional<std::size_t> held = panel_holding(p->e, p->n);
      const bool overview_holds =
          overview != k_no_panel &&
          panels_[overview].holds(panels_[overview].x_of(p->e),
                                  panels_[overview].y_of(p->n));
      const bool outside = !held && !overview_holds;
      if (outside) {
        ++placed_.outside_count;
        if (placed_.outside.size() < k_max_listed) {
          placed_.outside.push_back(i);
        }
      }
      // Apart: ringed, named where it shows; pinned outside every panel.
      const std::optional<Differences> d = view_.used_differences(i);
      const auto ring = [&](std::size_t k, double x, double y, bool named,
                            bool pinned) {
        placed_.marks.push_back(Mark{k, x, y, p->e, p->n, i, i, 1,
                                     view_.line(i), d.has_value(), true, named,
                                     pinned, d.value_or(Differences{})});
        if (named) {
          labels.add(k, x, y, placed_.marks.size() - 1);
        }
      };
      if (overview == k_no_panel) {
        // No overview: the first k_max_listed ringed where they are or
        // pinned to the nearest panel.
        if (marked_drawn >= k_max_listed) {
          return;
        }
        ++marked_drawn;
        if (held) {
          const Panel& panel = panels_[*held];
          ring(*held, panel.x_of(p->e), panel.y_of(p->n), true, false);
        } else {
          ++placed_.outside_pinned;
          const std::size_t k = nearest_panel(*p);
          const auto [x, y] = pin(panels_[k], *p);
          ring(k, x, y, true, true);
        }
        return;
      }
      if (held && marked_drawn < k_max_listed) {
        ++marked_drawn;
        const Panel& panel = panels_[*held];
        ring(*held, panel.x_of(p->e), panel.y_of(p->n), true, false);
      }
      if (!ringed_on_overview) {
        return;
      }
      ++placed_.overview_rings;
      const Panel& panel = panels_[overview];
      if (overview_holds) {
        ring(overview, panel.x_of(p->e), panel.y_of(p->n), !held, false);
      } else {
        ++placed_.outside_pinned;
        const auto [x, y] = pin(panel, *p);
        ring(overview, x, y, true, true);
      }
    });
    placed_.labels = labels.finish(view_, placed_.marks);
  }

  std::size_t nearest_panel(const Planar& p) const {
    std::size_t nearest = 0;
    double nearest_distance = k_infinity;
    for (std::size_t k = 0; k < panels_.size(); ++k) {
      const Panel& panel = panels_[k];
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
  static std::pair<double, double> pin(const Panel& panel, const Planar& p) {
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

  const ProjectView& view_;
  const ProjectAreas& areas_;
  const PanelIndex& panel_index_;
  std::size_t outliers_;
  std::vector<Panel>& panels_;
  PlacedMarks placed_;
};

}  // namespace

// Dots where they stand far enough apart and are not too many; else
// means along the lines where those do not pile up; else cells.
void choose_marks(const ProjectView& view, const ProjectAreas& areas,
                  const FlightLines& lines, const PanelIndex& panel_index,
                  std::vector<Panel>& panels) {
  std::size_t area_panels = 0;
  for (const Panel& p : panels) {
    area_panels += p.overview ? 0 : 1;
  }
  const std::size_t budget =
      k_map_marks / std::max<std::size_t>(1, area_panels);
  // The marks each panel's lines would take when merged.
  std::vector<double> line_marks(panels.size(), 0);
  for (const FlightLine& line : lines.lines) {
    const std::uint32_t a =
        areas.area_of.empty() ? 0 : areas.area_of[line.first];
    const std::size_t k = panel_index(a);
    if (k == k_no_panel) {
      continue;
    }
    const auto p = map_point(view, line.first);
    const auto q = map_point(view, line.last);
    if (p && q) {
      line_marks[k] += std::hypot(p->e - q->e, p->n - q->n) * panels[k].scale /
                           k_mean_spacing +
                       1;
    }
  }
  for (std::size_t k = 0; k < panels.size(); ++k) {
    Panel& p = panels[k];
    if (p.overview) {
      continue;
    }
    const double spacing =
        p.area > 0 ? areas.areas[p.area - 1].spacing * p.scale : k_infinity;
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

PlacedMarks place_marks(const ProjectView& view, const ProjectAreas& areas,
                        const PanelIndex& panel_index, std::size_t outliers,
                        std::vector<Panel>& panels) {
  return MarkPlacer(view, areas, panel_index, outliers, panels).run();
}

}  // namespace photo2eo
