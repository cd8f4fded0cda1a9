#include "report/figure_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "report/areas.h"
#include "report/round_numbers.h"

namespace photo2eo {
namespace {

constexpr double k_plot_left = 80;
constexpr double k_plot_top = 6;
// The legend beside the panels needs this much height.
constexpr double k_min_height = 480;
constexpr double k_plot_width = 620;
constexpr double k_panel_gap = 70;  // room for the next panel's labels
constexpr std::size_t k_max_columns = 3;
constexpr double k_heading = 38;    // above a panel: two lines
constexpr double k_below = 100;     // axis ends, scale bar, reference
constexpr double k_fill = 0.9;      // of a panel, the frame fills this
constexpr double k_min_vector = 3;  // the magnified vector aims at least here
constexpr double k_reference_pixels = 40;
constexpr double k_pin_inset = 8;  // pinned markers sit this far inside
// Coordinates beyond this belong to no area: no survey is that large, and
// their distances could not be computed.
constexpr double k_far = 1e12;
// The distances between neighbours are measured at this many photographs at
// most, evenly spread.
constexpr std::size_t k_spacing_sample = 1024;

struct Box {
  double min_e = std::numeric_limits<double>::infinity();
  double max_e = -std::numeric_limits<double>::infinity();
  double min_n = std::numeric_limits<double>::infinity();
  double max_n = -std::numeric_limits<double>::infinity();

  void add(double e, double n) {
    min_e = std::min(min_e, e);
    max_e = std::max(max_e, e);
    min_n = std::min(min_n, n);
    max_n = std::max(max_n, n);
  }
  double extent() const { return std::max(max_e - min_e, max_n - min_n); }
  bool has_extent() const { return extent() > 0 && std::isfinite(extent()); }
  bool holds(double e, double n, double margin) const {
    return e >= min_e - margin && e <= max_e + margin && n >= min_n - margin &&
           n <= max_n + margin;
  }
};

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

// A photograph of the drawn sample (or one drawn whatever the sample).
struct Candidate {
  std::size_t index;
  double e, n;
  std::uint32_t area;
  bool used;  // complete(): coloured, with a vector
  bool outlier;
  Differences d;   // where used
  double nearest;  // to the nearest other candidate; NaN where not measured
};

class Layout {
 public:
  Layout(const ProjectView& view, std::size_t outliers, bool geographic)
      : view_(view), outliers_(outliers) {
    layout_.geographic = geographic;
  }

  FigureLayout run() {
    choose_candidates();
    find_areas();
    measure_areas();
    place_panels();
    place_dots();
    scale_vectors();
    return std::move(layout_);
  }

 private:
  // Where photograph `i` stands: its EO position, else its GIVEN one.
  std::optional<MapPoint> position(std::size_t i) const {
    const std::optional<Planar> at = view_.map_position(i);
    if (!at) {
      return std::nullopt;
    }
    return MapPoint{at->e, at->n};
  }

  // Visits every photograph with a position in file order with its position,
  // its candidate (nullptr when it is none), its area and whether it is an
  // outlier.
  template <class Visit>
  void each_position(Visit&& visit) const {
    if (layout_.sample_step == 1) {
      // Every photograph with a position is a candidate.
      for (const Candidate& c : candidates_) {
        visit(c.index, MapPoint{c.e, c.n}, &c, c.area, c.outlier);
      }
      return;
    }
    std::size_t next_candidate = 0;
    for (std::size_t i = 0; i < view_.size(); ++i) {
      const std::optional<MapPoint> p = position(i);
      if (!p) {
        continue;
      }
      const bool outlier = view_.outlier(i);
      const Candidate* candidate = nullptr;
      if (next_candidate < candidates_.size() &&
          candidates_[next_candidate].index == i) {
        candidate = &candidates_[next_candidate++];
      }
      const std::uint32_t area =
          candidate != nullptr ? candidate->area : area_of(*p);
      visit(i, *p, candidate, area, outlier);
    }
  }

  // The area of a photograph left out of the sample: the first whose
  // sampled extent, widened by the gap, holds it.
  std::uint32_t area_of(const MapPoint& p) const {
    if (fallback_) {
      return near(p) ? 0 : k_no_area;
    }
    for (std::uint32_t a = 0; a < area_boxes_.size(); ++a) {
      if (area_boxes_[a].holds(p.e, p.n, layout_.gap)) {
        return a;
      }
    }
    return k_no_area;
  }

  static bool near(const MapPoint& p) {
    return std::abs(p.e) <= k_far && std::abs(p.n) <= k_far;
  }

  void choose_candidates() {
    // An even sample of a very large project, with every outlier: outliers
    // are always drawn. The step is set by the photographs, so that one pass
    // finds them.
    layout_.sample_step = std::max<std::size_t>(
        1, (view_.size() + k_max_drawn - 1) / k_max_drawn);
    candidates_.reserve(std::min(view_.size(), k_max_drawn) + outliers_);
    for (std::size_t i = 0; i < view_.size(); ++i) {
      const std::optional<MapPoint> p = position(i);
      if (!p) {
        continue;
      }
      const bool outlier = view_.outlier(i);
      if (layout_.positions++ % layout_.sample_step == 0 || outlier) {
        const std::optional<Differences> d = view_.used_differences(i);
        candidates_.push_back({i, p->e, p->n, k_no_area, d.has_value(), outlier,
                               d.value_or(Differences{}),
                               std::numeric_limits<double>::quiet_NaN()});
      }
    }
  }

  // Areas: groups of candidates joined by steps no longer than the gap, of
  // at least max(3, 1 %) of them and with an extent.
  void find_areas() {
    std::vector<MapPoint> points;
    std::vector<std::size_t> candidate_of;
    for (std::size_t c = 0; c < candidates_.size(); ++c) {
      const MapPoint p{candidates_[c].e, candidates_[c].n};
      if (near(p)) {
        points.push_back(p);
        candidate_of.push_back(c);
      }
    }
    // The spacing is a median: measured at an even sample of the points.
    const std::vector<double> nearest = nearest_neighbour_distances(
        points,
        std::max<std::size_t>(
            1, (points.size() + k_spacing_sample - 1) / k_spacing_sample));
    for (std::size_t k = 0; k < points.size(); ++k) {
      candidates_[candidate_of[k]].nearest = nearest[k];
    }
    layout_.gap = k_gap_factor * median_positive(nearest);
    const std::vector<std::uint32_t> groups = link_groups(points, layout_.gap);
    std::vector<std::size_t> counts;
    std::vector<Box> boxes;
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (groups[k] == k_no_area) {
        continue;
      }
      if (groups[k] >= counts.size()) {
        counts.resize(groups[k] + 1, 0);
        boxes.resize(groups[k] + 1);
      }
      ++counts[groups[k]];
      boxes[groups[k]].add(points[k].e, points[k].n);
    }
    const auto least = static_cast<std::size_t>(
        std::ceil(0.01 * static_cast<double>(points.size())));
    const std::size_t minimum = std::max<std::size_t>(3, least);
    std::vector<std::uint32_t> area_of_group(counts.size(), k_no_area);
    for (std::size_t g = 0; g < counts.size(); ++g) {
      if (counts[g] >= minimum && boxes[g].has_extent()) {
        area_of_group[g] = static_cast<std::uint32_t>(area_boxes_.size());
        area_boxes_.push_back(boxes[g]);
      }
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (groups[k] != k_no_area) {
        candidates_[candidate_of[k]].area = area_of_group[groups[k]];
      }
    }
    // Without an area, one panel holds what it can.
    fallback_ = area_boxes_.empty();
    if (fallback_) {
      for (Candidate& c : candidates_) {
        c.area = near({c.e, c.n}) ? 0 : k_no_area;
      }
    }
  }

  // How many photographs each area holds, the extent of those that set its
  // frame, and their differences for the magnification and colours.
  void measure_areas() {
    const std::size_t panels = fallback_ ? 1 : area_boxes_.size();
    layout_.panels.resize(panels);
    layout_.panels[0].is_area = !fallback_;
    frames_.resize(panels);
    each_position([&](std::size_t i, const MapPoint& p,
                      const Candidate* candidate, std::uint32_t a,
                      bool outlier) {
      if (a == k_no_area) {
        return;
      }
      ++layout_.panels[a].photographs;
      if (outlier) {
        return;
      }
      frames_[a].add(p.e, p.n);
      if (candidate != nullptr) {
        if (candidate->used) {
          dxy_.push_back(candidate->d[d_xy]);
          dz_.push_back(std::abs(candidate->d[d_z]));
        }
      } else if (const auto d = view_.used_differences(i)) {
        dxy_.push_back((*d)[d_xy]);
        dz_.push_back(std::abs((*d)[d_z]));
      }
    });
  }

  void place_panels() {
    const std::size_t count = layout_.panels.size();
    // At most three panels a row, so that none is too small to read; many
    // areas make the figure taller.
    const auto columns = std::min<std::size_t>(
        k_max_columns, static_cast<std::size_t>(
                           std::ceil(std::sqrt(static_cast<double>(count)))));
    const std::size_t rows = (count + columns - 1) / columns;
    const double size =
        (k_plot_width - static_cast<double>(columns - 1) * k_panel_gap) /
        static_cast<double>(columns);
    for (std::size_t a = 0; a < count; ++a) {
      Panel& panel = layout_.panels[a];
      const std::size_t column = a % columns;
      const std::size_t row = a / columns;
      panel.size = size;
      panel.x =
          k_plot_left + static_cast<double>(column) * (size + k_panel_gap);
      panel.y = k_plot_top + k_heading +
                static_cast<double>(row) * (size + k_heading + k_below);
      Box frame = frames_[a];
      if (!frame.has_extent() && !fallback_) {
        frame = area_boxes_[a];  // every photograph of it is an outlier
      }
      if (!(frame.min_e <= frame.max_e)) {
        frame = Box{};
        frame.add(0, 0);  // nothing to frame
      }
      panel.min_e = frame.min_e;
      panel.max_e = frame.max_e;
      panel.min_n = frame.min_n;
      panel.max_n = frame.max_n;
      panel.centre_e = frame.min_e / 2 + frame.max_e / 2;
      panel.centre_n = frame.min_n / 2 + frame.max_n / 2;
      // A frame without extent (one photograph, or all at one point) is
      // shown one unit wide.
      const double extent = frame.has_extent() ? frame.extent() : 1;
      panel.scale = k_fill * size / extent;
      if (!std::isfinite(panel.scale)) {
        panel.scale = k_fill * size;  // an extent too small to divide by
      }
      panel.scale_bar = round_down(size / 4 / panel.scale);
    }
    layout_.height =
        std::max(k_min_height, k_plot_top + static_cast<double>(rows) *
                                                (size + k_heading + k_below));
  }

  // The panel that holds `p` in its square, if any.
  std::optional<std::size_t> panel_holding(const MapPoint& p) const {
    for (std::size_t a = 0; a < layout_.panels.size(); ++a) {
      const Panel& panel = layout_.panels[a];
      if (p.e >= panel.left_e() && p.e <= panel.right_e() &&
          p.n >= panel.bottom_n() && p.n <= panel.top_n()) {
        return a;
      }
    }
    return std::nullopt;
  }

  // A marker at the edge of the panel nearest `p`, on the bearing from the
  // panel's centre to it.
  Dot pin(std::size_t i, const MapPoint& p) const {
    std::size_t nearest = 0;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < layout_.panels.size(); ++a) {
      const Panel& panel = layout_.panels[a];
      const double half = panel.size / 2 / panel.scale;
      const double de =
          std::max(0.0, std::abs(p.e - panel.centre_e) / 2 - half / 2);
      const double dn =
          std::max(0.0, std::abs(p.n - panel.centre_n) / 2 - half / 2);
      const double distance = std::hypot(de, dn);
      if (distance < nearest_distance) {
        nearest = a;
        nearest_distance = distance;
      }
    }
    const Panel& panel = layout_.panels[nearest];
    // Halved first: the difference of two far coordinates may overflow.
    double dx = p.e / 2 - panel.centre_e / 2;
    double dy = panel.centre_n / 2 - p.n / 2;
    const double longer = std::max(std::abs(dx), std::abs(dy));
    if (longer > 0) {
      dx /= longer;
      dy /= longer;
    }
    const double reach = panel.size / 2 - k_pin_inset;
    return Dot{i,
               nearest,
               panel.x + panel.size / 2 + dx * reach,
               panel.y + panel.size / 2 + dy * reach,
               p.e,
               p.n,
               view_.used(i),
               true,
               true,
               view_.used_differences(i).value_or(Differences{})};
  }

  void place_dots() {
    layout_.dots.reserve(candidates_.size());
    std::vector<Dot> marked;
    std::size_t marked_unsampled = 0;
    // The distances between neighbouring dots that set each panel's frame.
    std::vector<std::vector<double>> spacing(layout_.panels.size());
    each_position([&](std::size_t i, const MapPoint& p,
                      const Candidate* candidate, std::uint32_t a,
                      bool outlier) {
      if (a != k_no_area && !outlier) {
        if (candidate != nullptr) {
          const Panel& panel = layout_.panels[a];
          layout_.dots.push_back(Dot{i, a, panel.x_of(p.e), panel.y_of(p.n),
                                     p.e, p.n, candidate->used, false, false,
                                     candidate->d});
          spacing[a].push_back(candidate->nearest);
        }
        return;
      }
      // Did not set the frame (an outlier, or in no area): ringed and named,
      // where it is or pinned.
      if (const std::optional<std::size_t> held = panel_holding(p)) {
        if (candidate != nullptr || marked_unsampled++ < k_max_listed) {
          const Panel& panel = layout_.panels[*held];
          const Differences d =
              candidate != nullptr
                  ? candidate->d
                  : view_.used_differences(i).value_or(Differences{});
          const bool used =
              candidate != nullptr ? candidate->used : view_.used(i);
          marked.push_back(Dot{i, *held, panel.x_of(p.e), panel.y_of(p.n), p.e,
                               p.n, used, true, false, d});
        }
        return;
      }
      if (layout_.outside_count++ < k_max_listed) {
        layout_.outside.push_back(i);
        marked.push_back(pin(i, p));
      }
    });
    layout_.dots.insert(layout_.dots.end(), marked.begin(), marked.end());
    for (std::size_t a = 0; a < layout_.panels.size(); ++a) {
      Panel& panel = layout_.panels[a];
      panel.spacing = median_positive(std::move(spacing[a])) * panel.scale;
    }
  }

  // One magnification for every panel: the largest round value at which the
  // 95th percentile of dXY is no longer than the dots' spacing where they
  // stand closest (but at least k_min_vector pixels).
  void scale_vectors() {
    const Panel* closest = nullptr;
    for (const Panel& panel : layout_.panels) {
      if (panel.spacing > 0 && std::isfinite(panel.spacing) &&
          (closest == nullptr || panel.spacing < closest->spacing)) {
        closest = &panel;
      }
    }
    const Panel& measured = closest != nullptr ? *closest : layout_.panels[0];
    layout_.vector_pixels = closest != nullptr
                                ? std::max(k_min_vector, closest->spacing)
                                : k_reference_pixels;
    layout_.clip_pixels = 3 * layout_.vector_pixels;
    const double dxy_95 = percentile(dxy_, 0.95);
    const double wanted = layout_.vector_pixels / (dxy_95 * measured.scale);
    layout_.magnification = dxy_95 > 0 && std::isfinite(wanted) && wanted > 0
                                ? round_down(wanted)
                                : 1;
    for (Panel& panel : layout_.panels) {
      const double reference =
          k_reference_pixels / (layout_.magnification * panel.scale);
      panel.reference =
          std::isfinite(reference) && reference > 0 ? round_down(reference) : 0;
    }
    const double dz_95 = percentile(dz_, 0.95);
    layout_.dz_range = dz_95 > 0 && std::isfinite(dz_95) ? round_up(dz_95) : 1;
  }

  const ProjectView& view_;
  std::size_t outliers_;
  FigureLayout layout_;
  std::vector<Candidate> candidates_;  // in file order
  std::vector<Box> area_boxes_;        // the sampled extent of each area
  bool fallback_ = false;
  std::vector<Box> frames_;
  std::vector<double> dxy_;
  std::vector<double> dz_;
};

}  // namespace

FigureLayout lay_out_figure(const ProjectView& view, std::size_t outliers,
                            bool geographic) {
  return Layout(view, outliers, geographic).run();
}

}  // namespace photo2eo
