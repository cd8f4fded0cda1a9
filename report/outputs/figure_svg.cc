#include "report/outputs/figure_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "extract/record_writer.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"
#include "report/outputs/display.h"
#include "report/outputs/figure_legend.h"
#include "report/outputs/markup.h"
#include "report/outputs/palette.h"
#include "report/outputs/svg.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {
namespace {

// The radii of a dot and of a pinned marker, as the SVG has them.
constexpr std::string_view k_dot_radius = "4";
constexpr std::string_view k_pin_radius = "5";
// An area's outline on the overview no larger than this, px, is a mark.
constexpr double k_small_outline = 24;

// What comes before each difference in a tooltip, padded for a fixed copy.
constexpr std::array<std::pair<std::array<char, 16>, std::size_t>, k_components>
    k_title_labels = [] {
      std::array<std::pair<std::array<char, 16>, std::size_t>, k_components>
          labels{};
      for (std::size_t c = 0; c < k_components; ++c) {
        auto& [text, size] = labels[c];
        const std::string_view before = c == 0 ? "\n" : ", ";
        for (const char ch : before) {
          text[size++] = ch;
        }
        for (const char ch : k_component_names[c]) {
          text[size++] = ch;
        }
        text[size++] = ' ';
      }
      return labels;
    }();

class FigureWriter {
 public:
  FigureWriter(TextSink& out, const FigureLayout& layout,
               const ProjectView& view, const Analysis& analysis)
      : out_(out),
        layout_(layout),
        view_(view),
        analysis_(analysis),
        boxes_(layout.width, layout.height) {}

  void write() {
    open_svg(out_, {}, {}, layout_.width, px(layout_.height));
    // The marks first, which no text may cover; then the texts that always
    // stand, then those that fit where they can.
    take_marks();
    write_figure_legend(out_, boxes_, layout_, view_.settings().outlier_factor);
    for (const Panel& p : layout_.panels) {
      write_panel(p);
    }
    for (const Panel& p : layout_.panels) {
      write_axis_values(p);
    }
    write_axis_titles();
    write_outlines();
    write_flight_lines();
    out_ << "<g class='photographs' stroke='" << k_mark_edge
         << "' stroke-width='0.6'>\n";
    for (const Mark& mark : layout_.marks) {
      if (!mark.marked) {
        write_mark(mark);
      }
    }
    // Vectors over the marks, so that short ones show; an outlier's too,
    // cut where longer, so that a blunder shows its direction. A pinned
    // mark stands at an edge, not where its vector starts.
    out_ << "</g>\n<g class='vectors' stroke='" << k_ink
         << "' stroke-width='1.2'>\n";
    for (const Mark& mark : layout_.marks) {
      if (drawn_with_vector(mark)) {
        write_vector(mark);
      }
    }
    out_ << "</g>\n<g class='marked'>\n";
    write_marked();
    out_ << "</g>\n";
    write_line_numbers();
    out_ << "</svg>\n";
    write_figure_caption(out_, layout_, view_.settings().length_unit,
                         left_out_);
    out_ << "</figure>\n";
    write_group_key();
  }

 private:
  const Photograph& photograph(std::size_t i) const { return view_[i]; }

  // What the flight lines' colours mean, under the figure.
  void write_group_key() {
    const PhotoGroups& groups = analysis_.groups;
    if (!groups.active || groups.names.size() > k_group_colours.size()) {
      return;
    }
    // Indented as the page's headings: the figure's own margin is its SVG's.
    out_ << "<p class='group-key' style='padding:0 16px'>Flight lines in the "
            "colour of their "
            "group:";
    const auto swatch = [&](std::size_t g) {
      out_ << "<span style='color:" << group_colour(g)
           << "'>\xe2\x96\xac</span> ";
    };
    for (std::size_t g = 1; g <= groups.names.size(); ++g) {
      out_ << (g == 1 ? " " : ", ");
      swatch(g);
      write_escaped(out_, groups.names[g - 1]);
    }
    out_ << ", ";
    swatch(0);
    out_ << k_other_group << ".</p>\n";
  }

  // A text that must stand: its box is taken whatever is there.
  void text(double x, double y, std::string_view content, Anchor anchor,
            std::string_view attributes = {}, double font_size = 12,
            bool bold = false) {
    write_standing_text(out_, boxes_, x, y, content, anchor, attributes,
                        font_size, bold);
  }

  // A text drawn only where it overlaps no other text and no mark and stays
  // within its panel.
  bool try_text(double x, double y, std::string_view content, Anchor anchor,
                std::string_view attributes, double font_size,
                const Panel& within) {
    const TextBox box = text_box(x, y, content, font_size, anchor);
    if (!boxes_.free_within(box, {within.x, within.y, within.x + within.width,
                                  within.y + within.height})) {
      return false;
    }
    boxes_.take(box);
    write_text(out_, px(x), px(y), content, anchor, attributes);
    return true;
  }

  struct Place {
    double x, y;
    Anchor anchor;
  };

  // A label at the first of `places` where it fits; else left out, counted.
  template <std::size_t N>
  void place_label(const std::array<Place, N>& places, std::string_view content,
                   std::string_view attributes, double font_size,
                   const Panel& within) {
    for (const Place& at : places) {
      if (try_text(at.x, at.y, content, at.anchor, attributes, font_size,
                   within)) {
        return;
      }
    }
    ++left_out_;
  }

  // Dots, means, rings and the long vectors, which no text may cover;
  // their edges included. Outlines too small to hold a number are marks too.
  void take_marks() {
    for (const Mark& mark : layout_.marks) {
      boxes_.take(mark_box(mark.x, mark.y, mark.marked ? 10 : 4.5));
      if (drawn_with_vector(mark)) {
        take_vector(mark);
      }
    }
    for (const Outline& o : layout_.outlines) {
      if (o.width <= k_small_outline && o.height <= k_small_outline) {
        boxes_.take({o.x - 1, o.y - 1, o.x + o.width + 1, o.y + o.height + 1});
      }
    }
  }

  bool drawn_with_vector(const Mark& mark) const {
    return mark.used && !mark.pinned && !layout_.panels[mark.panel].overview;
  }

  // A ringed mark's vector, one longer than the marks stand apart, or one
  // that may be cut at the panel's edge: most are short, within the dots.
  void take_vector(const Mark& mark) {
    const Panel& panel = layout_.panels[mark.panel];
    const double reach = mark.d[d_xy] * panel.magnification * panel.scale;
    const double edge =
        std::min({mark.x - panel.x, panel.x + panel.width - mark.x,
                  mark.y - panel.y, panel.y + panel.height - mark.y});
    if (!mark.marked && !(reach > panel.vector_pixels) && !(reach >= edge)) {
      return;
    }
    const Vector v = vector_of(mark);
    constexpr double k_step = 4;  // boxes this far apart, half as wide
    const double length = std::hypot(v.dx, v.dy);
    const auto steps = static_cast<std::size_t>(std::ceil(length / k_step));
    for (std::size_t k = 1; k <= steps; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(steps);
      boxes_.take(mark_box(mark.x + t * v.dx, mark.y + t * v.dy, k_step / 2));
    }
  }

  static std::string magnification_label(const Panel& p) {
    return "\xc3\x97" + round_text(p.magnification);
  }

  static std::string marks_text(const Panel& p) {
    if (p.overview) {
      return "areas shaded by rms dXY";
    }
    switch (p.marks) {
      case Marks::dots:
        return "one dot a photograph";
      case Marks::line_means:
        return "means along the lines, " + fixed_text(k_mean_spacing, 0) +
               " px apart";
      case Marks::cell_means:
        return "means in cells of " + fixed_text(k_mean_spacing, 0) + " px";
    }
    return "";
  }

  void write_panel(const Panel& p) {
    out_ << "<g class='panel'>\n";
    text(p.x, p.y - 22, panel_heading(p), Anchor::start,
         "class='panel-heading' font-weight='bold'", 12, true);
    text(p.x, p.y - 7, panel_range(p), Anchor::start, "font-size='11'", 11);
    out_ << "<rect x='" << px(p.x) << "' y='" << px(p.y) << "' width='"
         << px(p.width) << "' height='" << px(p.height) << "' fill='"
         << k_plot_white << "' stroke='" << k_frame_grey << "'/>\n";
    // The scale bar and the reference vector, at this panel's scale.
    const double bottom_y = p.y + p.height;
    double y = bottom_y + 38;
    const double bar = p.scale_bar * p.scale;
    out_ << "<rect class='scale-bar' x='" << px(p.x) << "' y='" << px(y - 4)
         << "' width='" << px(bar) << "' height='4' fill='" << k_dark_grey
         << "'/>\n";
    text(p.x + bar + 6, y,
         round_text(p.scale_bar) + ' ' + view_.settings().length_unit,
         Anchor::start);
    if (p.reference > 0) {
      y += 19;
      const double length = p.reference * p.magnification * p.scale;
      out_ << "<line class='reference-vector' x1='" << px(p.x) << "' y1='"
           << px(y - 4) << "' x2='" << px(p.x + length) << "' y2='" << px(y - 4)
           << "' stroke='" << k_ink << "' stroke-width='1.2'/>\n";
      text(p.x + length + 6, y,
           "dXY " + round_text(p.reference) + " (vector " +
               magnification_label(p) + ")",
           Anchor::start);
    }
    text(p.x, bottom_y + 76, marks_text(p), Anchor::start,
         "class='marks' font-size='11'", 11);
    out_ << "</g>\n";
  }

  // The coordinates at the panel's edges, where they fit.
  void write_axis_values(const Panel& p) {
    const auto [left, right] = axis_end_texts(p.left_e(), p.right_e());
    const auto [bottom, top] = axis_end_texts(p.bottom_n(), p.top_n());
    const double bottom_y = p.y + p.height;
    out_ << "<g class='axes' fill='" << k_dark_grey << "'>\n";
    const TextBox l = text_box(p.x, bottom_y + 16, left, 12, Anchor::start);
    const TextBox r =
        text_box(p.x + p.width, bottom_y + 16, right, 12, Anchor::end);
    if (l.x1 + 8 < r.x0 && boxes_.free(l) && boxes_.free(r)) {
      text(p.x, bottom_y + 16, left, Anchor::start);
      text(p.x + p.width, bottom_y + 16, right, Anchor::end);
    } else {
      left_out_ += 2;
    }
    const TextBox t = turned_box(p.x - 6, p.y, top, 12, Anchor::end);
    const TextBox b = turned_box(p.x - 6, bottom_y, bottom, 12, Anchor::start);
    if (t.y1 + 8 < b.y0 && boxes_.free(t) && boxes_.free(b)) {
      boxes_.take(t);
      boxes_.take(b);
      out_ << "<text transform='translate(" << px(p.x - 6) << ' ' << px(p.y)
           << ") rotate(-90)' text-anchor='end'>" << top
           << "</text>\n<text transform='translate(" << px(p.x - 6) << ' '
           << px(bottom_y) << ") rotate(-90)' text-anchor='start'>" << bottom
           << "</text>\n";
    } else {
      left_out_ += 2;
    }
    out_ << "</g>\n";
  }

  // Under and beside the map's first panel, between its coordinates where
  // they have room; else at the figure's edges, kept for them.
  void write_axis_titles() {
    if (layout_.panels.empty()) {
      return;
    }
    const Panel& p = layout_.panels[0];
    std::string east = view_.settings().northing_first ? "value 2" : "value 1";
    std::string north = view_.settings().northing_first ? "value 1" : "value 2";
    // Longitude and latitude are drawn as metres from a point of the project.
    const bool metres = view_.geographic();
    if (metres) {
      east += ": longitude";
      north += ": latitude";
    }
    constexpr double k_apart = 8;  // from the coordinates beside
    out_ << "<g class='axis-titles' fill='" << k_dark_grey << "'>\n";
    const std::string across = std::string(metres ? "East, m (" : "Easting (") +
                               east + ") \xe2\x86\x92";
    // Between the coordinates under the panel, else after them, else at
    // the foot.
    const double y = p.y + p.height + 16;
    const double cx = p.x + p.width / 2;
    const TextBox under = text_box(cx, y, across, 12, Anchor::middle);
    const TextBox after =
        text_box(p.x + p.width + k_apart, y, across, 12, Anchor::start);
    if (boxes_.free_within(
            {under.x0 - k_apart, under.y0, under.x1 + k_apart, under.y1},
            {p.x, 0, p.x + p.width, layout_.height})) {
      text(cx, y, across, Anchor::middle);
    } else if (boxes_.free(
                   {after.x0, after.y0, after.x1 + k_apart, after.y1})) {
      text(after.x0, y, across, Anchor::start);
    } else {
      text(cx, layout_.height - 8, across, Anchor::middle);
    }
    const std::string up = std::string(metres ? "North, m (" : "Northing (") +
                           north + ") \xe2\x86\x92";
    double x = p.x - 6;
    const double cy = p.y + p.height / 2;
    const TextBox beside = turned_box(x, cy, up, 12, Anchor::middle);
    if (!boxes_.free_within(
            {beside.x0, beside.y0 - k_apart, beside.x1, beside.y1 + k_apart},
            {0, p.y, layout_.width, p.y + p.height})) {
      x = 20;
    }
    boxes_.take(turned_box(x, cy, up, 12, Anchor::middle));
    out_ << "<text transform='translate(" << px(x) << ' ' << px(cy)
         << ") rotate(-90)' text-anchor='middle'>" << up << "</text>\n</g>\n";
  }

  // Each area's outline on the overview, shaded by its rms dXY, numbered
  // where the number fits.
  void write_outlines() {
    if (layout_.outlines.empty()) {
      return;
    }
    out_ << "<g class='areas' stroke='" << k_outline_grey
         << "' stroke-width='0.8'>\n";
    for (const Outline& o : layout_.outlines) {
      const Area& area = analysis_.areas.areas[o.area - 1];
      const Colour c = area_rgb(area.rms_dxy, layout_.rms_range);
      out_ << "<rect x='" << px(o.x) << "' y='" << px(o.y) << "' width='"
           << px(o.width) << "' height='" << px(o.height) << "' fill='" << c
           << "'><title>area " << o.area << ": " << area.photographs
           << " photographs, rms dXY " << fixed_text(area.rms_dxy, 4)
           << ", rms dZ " << fixed_text(area.rms_dz, 4) << ", " << area.outliers
           << " outliers</title></rect>\n";
    }
    out_ << "</g>\n<g class='area-numbers' fill='" << k_ink
         << "' font-size='11'>\n";
    const Panel& overview = layout_.panels[0];
    for (const Outline& o : layout_.outlines) {
      const double cx = o.x + o.width / 2;
      const double cy = o.y + o.height / 2;
      const double right = o.x + o.width;
      const double bottom = o.y + o.height;
      // In the outline, where that is not a mark; else beside it.
      place_label(std::array{Place{cx, cy + 4, Anchor::middle},
                             Place{right + 2, cy + 4, Anchor::start},
                             Place{o.x - 2, cy + 4, Anchor::end},
                             Place{cx, o.y - 2, Anchor::middle},
                             Place{cx, bottom + 11, Anchor::middle},
                             Place{right + 1, o.y - 1, Anchor::start},
                             Place{o.x - 1, o.y - 1, Anchor::end},
                             Place{right + 1, bottom + 10, Anchor::start},
                             Place{o.x - 1, bottom + 10, Anchor::end}},
                  std::to_string(o.area), {}, 11, overview);
    }
    out_ << "</g>\n";
  }

  // Each flight line a thin line through its marks; in its group's colour,
  // and thicker, while the groups have a colour each.
  void write_flight_lines() {
    const PhotoGroups& groups = analysis_.groups;
    const bool coloured =
        groups.active && groups.names.size() <= k_group_colours.size();
    out_ << "<g class='flight-lines' fill='none' stroke='" << k_frame_grey
         << "' stroke-width='0.7'>\n";
    for (const LineRun& run : layout_.line_runs) {
      out_ << "<polyline class='flight-line' ";
      if (coloured) {
        out_ << "stroke='"
             << group_colour(groups.group_of[layout_.marks[run.first].first])
             << "' stroke-width='2' ";
      }
      out_ << "points='";
      for (std::size_t k = run.first; k < run.end; ++k) {
        if (k != run.first) {
          out_ << ' ';
        }
        const Mark& mark = layout_.marks[k];
        out_ << WholePixels{mark.x} << ',' << WholePixels{mark.y};
      }
      out_ << "'/>\n";
    }
    out_ << "</g>\n";
  }

  // The line numbers the layout chose, each only where it overlaps no text.
  void write_line_numbers() {
    out_ << "<g class='line-numbers' fill='" << k_line_number_grey
         << "' font-size='" << k_line_number_size << "'>\n";
    for (const LineNumber& n : layout_.line_numbers) {
      // Left of the line's first mark, else over it, else beside.
      place_label(std::array{Place{n.x, n.y, Anchor::end},
                             Place{n.x + 6, n.y - 2, Anchor::middle},
                             Place{n.x + 12, n.y, Anchor::start},
                             Place{n.x, n.y + 18, Anchor::end},
                             Place{n.x + 12, n.y + 18, Anchor::start}},
                  std::to_string(n.line), {}, k_line_number_size,
                  layout_.panels[n.panel]);
    }
    out_ << "</g>\n";
  }

  // From the mark, along EO minus GIVEN, magnified.
  struct Vector {
    double dx, dy;
    bool clipped;
  };

  Vector vector_of(const Mark& mark) const {
    const Panel& panel = layout_.panels[mark.panel];
    const auto [de, dn] = view_.planar(mark.d);
    const double factor = panel.magnification * panel.scale;
    double dx = de * factor;
    double dy = -dn * factor;
    const double length = std::hypot(dx, dy);
    bool clipped = !(length <= panel.clip_pixels);
    if (clipped) {
      // Along the difference's direction, whatever its size.
      const double longer = std::max(std::abs(de), std::abs(dn));
      const double e = de / longer;
      const double n = dn / longer;
      const double unit = std::hypot(e, n);
      dx = e / unit * panel.clip_pixels;
      dy = -n / unit * panel.clip_pixels;
    }
    // Cut at the panel's edge as well: no vector runs over another panel.
    double t = 1;
    for (const auto& [d, from, low, high] :
         {std::tuple{dx, mark.x, panel.x, panel.x + panel.width},
          std::tuple{dy, mark.y, panel.y, panel.y + panel.height}}) {
      if (d > 0) {
        t = std::min(t, (high - from) / d);
      } else if (d < 0) {
        t = std::min(t, (low - from) / d);
      }
    }
    if (t < 1) {
      t = std::max(t, 0.0);
      dx *= t;
      dy *= t;
      clipped = true;
    }
    return {dx, dy, clipped};
  }

  void write_vector(const Mark& mark) {
    const Vector v = vector_of(mark);
    out_ << "<line x1='" << px(mark.x) << "' y1='" << px(mark.y) << "' x2='"
         << px(mark.x + v.dx) << "' y2='" << px(mark.y + v.dy) << '\'';
    if (v.clipped) {
      out_ << " class='clipped' stroke-dasharray='4 2'";
    }
    out_ << "/>\n";
  }

  std::string_view fill(const Mark& mark) {
    if (!mark.used) {
      return "none";
    }
    colour_ = dz_rgb(mark.d[d_z], layout_.dz_range);
    return colour_.view();
  }

  void write_title(const Mark& mark) {
    const Photograph& p = photograph(mark.first);
    // Names as short as on the figure: thousands of tooltips.
    out_ << "<title>";
    write_escaped(out_, short_name(p.identifier));
    if (mark.count > 1) {
      out_ << " \xe2\x80\x93 ";
      write_escaped(out_, short_name(photograph(mark.last).identifier));
      out_ << ": " << mark.count << " photographs";
      if (mark.used) {
        out_ << ", means";
      }
    }
    if (mark.pinned) {
      const auto [e, n] = position_texts(view_, mark.first, {mark.e, mark.n});
      out_ << "\noutside the map at E " << e << ", N " << n;
    }
    if (mark.used) {
      for (std::size_t c = 0; c < k_components; ++c) {
        const auto& [label, size] = k_title_labels[c];
        out_.put_short(label, size);
        out_ << Fixed{mark.d[c],
                      statistic_decimals(static_cast<Component>(c),
                                         view_.settings().angle_unit)};
      }
    } else if (mark.count > 1) {
      out_ << "\nnone used";
    } else if (p.has_eo() && p.has_given()) {
      out_ << "\nunreadable values";
    } else {
      out_ << (p.has_eo() ? "\nEO only" : "\nGIVEN only");
    }
    out_ << "</title>";
  }

  void write_mark(const Mark& mark) {
    if (mark.count > 1) {
      out_ << "<rect class='mean' x='" << px(mark.x - 4) << "' y='"
           << px(mark.y - 4) << "' width='8' height='8' fill='" << fill(mark)
           << "'>";
      write_title(mark);
      out_ << "</rect>\n";
      return;
    }
    out_ << "<circle cx='" << px(mark.x) << "' cy='" << px(mark.y) << "' r='"
         << k_dot_radius << "' fill='" << fill(mark) << "'>";
    write_title(mark);
    out_ << "</circle>\n";
  }

  // Ringed one by one; each label the layout gave them stands at the first
  // of four places where it overlaps no other text, or not at all.
  void write_marked() {
    for (const Mark& mark : layout_.marks) {
      if (!mark.marked) {
        continue;
      }
      out_ << "<circle";
      if (mark.pinned) {
        out_ << " class='pinned'";
      }
      out_ << " cx='" << px(mark.x) << "' cy='" << px(mark.y) << "' r='"
           << (mark.pinned ? k_pin_radius : k_dot_radius) << "' fill='"
           << fill(mark) << "' stroke='" << k_mark_edge
           << "' stroke-width='0.6'>";
      write_title(mark);
      out_ << "</circle>\n<circle cx='" << px(mark.x) << "' cy='" << px(mark.y)
           << "' r='9' fill='none' stroke='" << k_alert_red
           << "' stroke-width='2'/>\n";
    }
    const std::string label_fill = std::string("fill='") + k_alert_red + '\'';
    for (const MarkLabel& label : layout_.mark_labels) {
      const Mark& mark = layout_.marks[label.mark];
      const double x = mark.x;
      const double y = mark.y;
      // Beside the ring, then at its corners, then over and under it.
      place_label(std::array{Place{x + 11, y + 4, Anchor::start},
                             Place{x - 11, y + 4, Anchor::end},
                             Place{x + 11, y - 9, Anchor::start},
                             Place{x - 11, y - 9, Anchor::end},
                             Place{x + 11, y + 18, Anchor::start},
                             Place{x - 11, y + 18, Anchor::end},
                             Place{x, y - 14, Anchor::middle},
                             Place{x, y + 22, Anchor::middle}},
                  label.text, label_fill, 12, layout_.panels[mark.panel]);
    }
  }

  TextSink& out_;
  Colour colour_{};  // the last fill
  const FigureLayout& layout_;
  const ProjectView& view_;
  const Analysis& analysis_;
  TextBoxes boxes_;
  std::size_t left_out_ = 0;  // labels with no room
};

}  // namespace

std::string dz_colour(double dz, double range) {
  return std::string(dz_rgb(dz, range).view());
}

void write_figure(TextSink& out, const FigureLayout& layout,
                  const ProjectView& view, const Analysis& analysis) {
  FigureWriter(out, layout, view, analysis).write();
}

}  // namespace photo2eo
