#include "report/outputs/figure_legend.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "report/analysis/areas.h"
#include "report/layout/round_numbers.h"
#include "report/outputs/palette.h"
#include "report/outputs/svg.h"

namespace photo2eo {
namespace {

// A length for the caption: three significant digits.
std::string significant(double value) {
  if (!(value > 0) || !std::isfinite(value)) {
    return "0";
  }
  return fixed_text(
      value, std::max(0, 2 - static_cast<int>(std::floor(std::log10(value)))));
}

}  // namespace

Colour dz_rgb(double dz, double range) {
  const double t = std::clamp(dz / range, -1.0, 1.0);
  const Rgb& end = t < 0 ? k_dz_negative : k_dz_positive;
  const double f = std::abs(t);
  return hex_half_up({k_dz_middle.r + (end.r - k_dz_middle.r) * f,
                      k_dz_middle.g + (end.g - k_dz_middle.g) * f,
                      k_dz_middle.b + (end.b - k_dz_middle.b) * f});
}

Colour area_rgb(double rms, double range) {
  const double f = std::clamp(rms / range, 0.0, 1.0);
  return hex_half_up({k_area_low.r + (k_area_high.r - k_area_low.r) * f,
                      k_area_low.g + (k_area_high.g - k_area_low.g) * f,
                      k_area_low.b + (k_area_high.b - k_area_low.b) * f});
}

void write_figure_legend(TextSink& out, TextBoxes& boxes,
                         const FigureLayout& layout, double outlier_factor) {
  const auto text = [&](double at_x, double at_y, std::string_view content,
                        Anchor anchor) {
    write_standing_text(out, boxes, at_x, at_y, content, anchor);
  };
  double y = 30;
  const double x = layout.legend_x;
  out << "<g class='legend'>\n";
  // The colour bar, dZ from -range at the bottom to +range at the top.
  out << "<defs><linearGradient id='dz' x1='0' y1='1' x2='0' "
         "y2='0'><stop offset='0' stop-color='"
      << hex_half_up(k_dz_negative) << "'/><stop offset='0.5' stop-color='"
      << hex_half_up(k_dz_middle) << "'/><stop offset='1' stop-color='"
      << hex_half_up(k_dz_positive) << "'/></linearGradient></defs>\n";
  text(x, y, "dZ (EO \xe2\x88\x92 GIVEN)", Anchor::start);
  y += 10;
  const double bar_height = 200;
  out << "<rect class='colour-bar' x='" << x << "' y='" << y
      << "' width='24' height='" << bar_height << "' fill='url(#dz)' stroke='"
      << k_frame_grey << "'/>\n";
  const std::string range = round_text(layout.dz_range);
  for (const auto& [at, label] :
       {std::pair{y, "+" + range},
        std::pair{y + bar_height / 2, std::string("0")},
        std::pair{y + bar_height, "\xe2\x88\x92" + range}}) {
    text(x + 30, at + 4, label, Anchor::start);
  }
  y += bar_height + 36;
  text(x, y, "dXY vectors, magnified", Anchor::start);
  y += 15;
  text(x, y, "as under each panel", Anchor::start);
  y += 18;
  out << "<line x1='" << x << "' y1='" << y - 4 << "' x2='" << x + 40
      << "' y2='" << y - 4 << "' stroke='" << k_dark_grey
      << "' stroke-width='1.2' stroke-dasharray='4 2'/>\n";
  text(x + 46, y, "cut, longer", Anchor::start);
  y += 26;
  // The markers.
  out << "<circle cx='" << x + 4 << "' cy='" << y - 4 << "' r='4' fill='"
      << hex_half_up(k_dz_middle) << "' stroke='" << k_mark_edge << "'/>\n";
  text(x + 14, y, "a photograph", Anchor::start);
  y += 18;
  out << "<rect x='" << x << "' y='" << y - 8 << "' width='8' height='8' fill='"
      << hex_half_up(k_dz_middle) << "' stroke='" << k_mark_edge << "'/>\n";
  text(x + 14, y, "the mean of several", Anchor::start);
  y += 18;
  out << "<circle cx='" << x + 4 << "' cy='" << y - 4
      << "' r='4' fill='none' stroke='" << k_mark_edge << "'/>\n";
  text(x + 14, y, "one set, or unreadable", Anchor::start);
  y += 18;
  out << "<circle cx='" << x + 4 << "' cy='" << y - 4
      << "' r='7' fill='none' stroke='" << k_alert_red
      << "' stroke-width='2'/>\n";
  text(x + 14, y, "outlier (factor " + factor_text(outlier_factor) + ")",
       Anchor::start);
  y += 15;
  text(x + 14, y, "or in no area", Anchor::start);
  if (!layout.outlines.empty()) {
    y += 26;
    text(x, y, "area: rms dXY", Anchor::start);
    y += 6;
    const std::string top = fixed_text(layout.rms_range, 4);
    for (const auto& [k, label] :
         {std::pair{0, std::string("0")}, std::pair{1, "\xe2\x89\xa5" + top}}) {
      const Colour c = area_rgb(k * layout.rms_range, layout.rms_range);
      out << "<rect x='" << x << "' y='" << y << "' width='14' height='10' "
          << "fill='" << c << "' stroke='" << k_outline_grey << "'/>\n";
      text(x + 20, y + 10, label, Anchor::start);
      y += 16;
    }
  }
  out << "</g>\n";
}

void write_figure_caption(TextSink& out, const FigureLayout& layout,
                          std::string_view length_unit, std::size_t left_out) {
  out << "<figcaption><p class='rule'>EO \xe2\x88\x92 GIVEN at each "
         "photograph's position: colour for dZ, a vector for the "
         "horizontal difference, magnified for each panel by the factor "
         "under it; outliers and photographs in no area ringed";
  if (layout.has_overview() && layout.marked_count > layout.overview_rings) {
    const std::size_t more = layout.marked_count - layout.overview_rings;
    const std::string_view what = layout.in_no_area > 0
                                      ? " outliers and photographs in no area"
                                      : " outliers";
    if (layout.overview_rings > 0 && layout.in_no_area > 0) {
      // A photograph in no area competes for a ring whatever its
      // difference.
      out << " (on the overview, of the photographs in no area and the "
             "outliers "
          << fixed_text(k_overview_ring_score, 0)
          << " times beyond their limit or more, the " << layout.overview_rings
          << " furthest, and " << more << " more" << what << ", listed below)";
    } else if (layout.overview_rings > 0) {
      out << " (on the overview the " << layout.overview_rings
          << " furthest beyond their limit, "
          << fixed_text(k_overview_ring_score, 0) << " times or more, and "
          << more << " more" << what << ", listed below)";
    } else {
      out << " (on the overview only outliers "
          << fixed_text(k_overview_ring_score, 0)
          << " times beyond their limit or more: none; " << more << what
          << " listed below)";
    }
  }
  out << '.';
  if (left_out > 0) {
    out << ' ' << left_out
        << (left_out == 1 ? " label left out where it would overlap"
                          : " labels left out where they would overlap")
        << " a mark or another label, or leave its panel.";
  }
  out << "</p>\n<details><summary>The rule in full</summary>\n<p>";
  std::size_t marks = 0;
  std::size_t merged = 0;
  for (const Mark& mark : layout.marks) {
    if (!mark.marked) {
      ++marks;
      merged += mark.count > 1 ? 1 : 0;
    }
  }
  out << "Drawn: " << layout.positions << " photographs with a position, in "
      << layout.areas << (layout.areas == 1 ? " area" : " areas")
      << " (photographs "
      << "joined by steps of at most " << significant(layout.gap) << ' '
      << length_unit << ", " << k_gap_factor
      << " times the median distance between neighbouring photographs; "
         "at least 3, not all at one point), "
      << layout.in_no_area << " in none. ";
  if (layout.has_overview()) {
    out << "The overview shows every area's outline, shaded by its rms "
           "dXY, and rings at most "
        << k_max_overview_rings << " photographs in no area and outliers "
        << fixed_text(k_overview_ring_score, 0)
        << " times beyond their limit or more, those furthest beyond it "
           "by the larger outlier score first ("
        << layout.overview_rings << " ringed, "
        << layout.marked_count - layout.overview_rings
        << " more in the panels that hold them and in the tables); ";
    const std::size_t drawn = layout.panels.size() - 1;
    out << drawn << " of the " << layout.areas
        << " areas have a panel of their own (those with a term that is a "
           "finding first, the strongest first; then those with lines set "
           "apart; then those with more outliers than chance gives at their "
           "size; then the largest rms dXY); the others are in the areas "
           "table. ";
  }
  out << "Each panel says under it how it draws its photographs: one dot "
         "each where they stand at least "
      << fixed_text(k_min_dot_spacing, 0)
      << " px apart, else the means of consecutive photographs of a "
         "flight line, one every "
      << fixed_text(k_mean_spacing, 0)
      << " px, or of the photographs in cells of that size (" << marks
      << " marks, " << merged
      << " of them means; outliers are left out of the means). "
         "The frame, the vectors and the colours are set by the "
         "photographs in an area that are not outliers; every other one is "
         "ringed, and named where the name has room (names that would "
         "pile up become one label with their number: see the tables); "
         "one outside every panel is pinned to the edge on the bearing to "
         "its position where it is ringed (";
  if (layout.outside_count == 0) {
    out << "none is outside every panel";
  } else {
    out << layout.outside_count << " are outside every panel, "
        << layout.outside_pinned << " of them pinned: see Outside the map";
  }
  out << "). Vectors: from each mark along EO "
         "\xe2\x88\x92 GIVEN, drawn over the marks, magnified for each "
         "panel by the largest round factor at which the 95th percentile "
         "of what it draws is no longer than the spacing of its marks; "
         "dashed ones are longer than drawn. Colour: dZ; larger |dZ| take "
         "the end colours. Line numbers: ";
  if (layout.line_step == 1) {
    out << "each where it has room.";
  } else {
    out << "those that divide by " << layout.line_step
        << ", where they have room; lines closer would pile them up.";
  }
  if (layout.geographic) {
    out << " <strong>The coordinates look geographic</strong> (every "
           "position within \xc2\xb1"
           "180 and \xc2\xb1"
           "90): at equal "
           "scale in degrees the map is stretched east\xe2\x80\x93west.";
  }
  out << "</p>\n</details></figcaption>\n";
}

}  // namespace photo2eo
