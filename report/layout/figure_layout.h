#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/analysis/analysis.h"
#include "report/analysis/areas.h"
#include "report/analysis/page_limits.h"
#include "report/model/project_view.h"

namespace photo2eo {

// What the figure draws and where, in SVG user units (pixels at 100 %).
// Computed from the project once; the SVG is written from it.

// How a panel draws the photographs that set its frame.
enum class Marks {
  dots,        // one a photograph
  line_means,  // consecutive photographs of a flight line merged
  cell_means,  // photographs merged in square cells
};

// The overview of the project, or an area at its own scale.
struct Panel {
  std::uint32_t area = 0;  // 1, 2, ...; 0 for the overview or no area
  bool overview = false;
  std::size_t photographs = 0;  // in the area, outliers and all
  // The frame: the extent of the photographs that set it.
  double min_e = 0, max_e = 0, min_n = 0, max_n = 0;
  // Map to the rectangle at (x, y): x = x + width / 2 + (e - centre_e) *
  // scale, y = y + height / 2 - (n - centre_n) * scale.
  double centre_e = 0, centre_n = 0, scale = 1;
  double x = 0, y = 0, width = 0, height = 0;
  Marks marks = Marks::dots;
  double spacing = 0;  // between its marks, px
  double magnification = 1;
  double vector_pixels = 40;  // the length the magnification aims at
  double clip_pixels = 120;   // vectors are cut at this length
  double scale_bar = 1;       // a round length in map units
  double reference = 0;       // a round dXY drawn as the reference vector

  double x_of(double e) const { return x + width / 2 + (e - centre_e) * scale; }
  double y_of(double n) const {
    return y + height / 2 - (n - centre_n) * scale;
  }
  // The map units at the edges of the rectangle.
  double left_e() const { return centre_e - width / 2 / scale; }
  double right_e() const { return centre_e + width / 2 / scale; }
  double bottom_n() const { return centre_n - height / 2 / scale; }
  double top_n() const { return centre_n + height / 2 / scale; }
  bool holds(double px, double py) const {
    return px >= x && px <= x + width && py >= y && py <= y + height;
  }
};

// Whether the first of `panels` is the overview of the whole project.
inline bool starts_with_overview(const std::vector<Panel>& panels) {
  return !panels.empty() && panels[0].overview;
}

// A mark on the figure: one photograph, or the mean of several.
struct Mark {
  std::size_t panel;
  double x, y;              // where it is drawn
  double e, n;              // where it is (of the first photograph)
  std::size_t first, last;  // its photographs, in file order
  std::size_t count;        // how many
  std::uint32_t line;       // the flight line of a dot or a line mean, or 0
  bool used;                // with differences: coloured, with a vector
  bool marked;              // ringed: an outlier or in no area
  bool named;               // a marked one whose name the figure shows
  bool pinned;              // outside every panel: drawn at the edge of one
  Differences d;            // the photograph's, or the means of those used
};

// An area's outline on the overview.
struct Outline {
  std::uint32_t area;
  double x, y, width, height;
};

// A flight line drawn through marks [first, end), consecutive marks of one
// panel that set its frame.
struct LineRun {
  std::size_t first, end;
};

// A flight line's number, the right end of its baseline at (x, y), by the
// line's first mark.
struct LineNumber {
  double x, y;
  std::uint32_t line;
  std::size_t panel;
};

// One label for the named marks of a panel that stand close together: the
// name of one, or how many share it; drawn beside `mark` where it has room.
struct MarkLabel {
  std::size_t mark;
  std::string text;
};

// Line numbers are 10 px high.
inline constexpr double k_line_number_size = 10;

struct FigureLayout {
  double width = 1360;
  double height = 720;
  double legend_x = 1190;
  // The overview first when there is one, then the areas drawn.
  std::vector<Panel> panels;
  // The marks that set the frames first, then the marked ones.
  std::vector<Mark> marks;
  std::vector<Outline> outlines;
  std::vector<MarkLabel> mark_labels;  // in the order of their marks
  std::vector<LineRun> line_runs;
  // The numbers of every `line_step`-th line drawn: the least step of 1, 2,
  // 5, 10, ... at which nine in ten of them stand clear of each other.
  std::uint32_t line_step = 1;
  std::vector<LineNumber> line_numbers;
  // Photographs outside every panel, in file order, at most k_max_listed;
  // `outside_count` counts them all.
  std::vector<std::size_t> outside;
  std::size_t outside_count = 0;
  std::size_t outside_pinned = 0;  // of them, drawn at the edge of a panel
  std::size_t positions = 0;       // photographs with a position
  std::size_t areas = 0;
  std::size_t in_no_area = 0;
  std::size_t marked_count = 0;    // outliers and photographs in no area
  std::size_t overview_rings = 0;  // of them, ringed on the overview
  double gap = 0;  // photographs farther apart than this are in two areas
  double dz_range = 1;
  double rms_range = 1;     // of the areas' rms dXY, for their shading
  bool geographic = false;  // the caption says the map is in degrees

  // The overview, where there is one, is the first panel.
  bool has_overview() const { return starts_with_overview(panels); }
};

// At most this many areas get a panel.
inline constexpr std::size_t k_max_panels = 6;
// The overview rings at most this many photographs, and of the outliers
// only those this many times beyond their limit: on a large project most
// outliers are chance flags just beyond it, which would pile over the
// areas and hide the blunders.
inline constexpr std::size_t k_max_overview_rings = 50;
inline constexpr double k_overview_ring_score = 10;
// Dots closer than this are merged; merged marks stand this far apart.
inline constexpr double k_min_dot_spacing = 8;
inline constexpr double k_mean_spacing = 14;

// What makes an area worth a reviewer's look, most first: a term that is
// a finding, lines set apart from the project's terms, more outliers than
// chance gives at its size.
struct AreaStanding {
  double finding = 0;         // AreaSystematic::strongest_finding
  std::size_t set_apart = 0;  // the project's lines set apart in it
  // The chance of at least its outliers among its photographs judged at
  // chance_outlier_rate; beyond chance by Holm's method over the areas at
  // k_family_level.
  double outlier_p = 1;
  bool outliers_beyond_chance = false;
};

// The share of photographs the outlier test flags in normal differences at
// `factor`: the height test's and the horizontal one's.
double chance_outlier_rate(double factor);
// P(at least `outliers` of `judged`) at that rate, binomial.
double outliers_by_chance_p(std::size_t outliers, std::size_t judged,
                            double rate);
// Of each area, area k at k - 1.
std::vector<AreaStanding> area_standings(const ProjectView& view,
                                         const Analysis& analysis);

// The order in which areas get a panel: findings first, the strongest
// first (|estimate| / standard error); then the most lines set apart; then
// outliers beyond chance, the least likely first; then the largest rms
// dXY; then the first in the file. Area numbers, 1, 2, ...
std::vector<std::uint32_t> panel_order(const ProjectView& view,
                                       const Analysis& analysis);
// The same from each area's standing (area k at k - 1).
std::vector<std::uint32_t> order_by_standing(
    const std::vector<AreaStanding>& standings, const ProjectAreas& areas);

// A panel's heading (what it shows and how many photographs) and its
// coordinate range.
std::string panel_heading(const Panel& p);
std::string panel_range(const Panel& p);

// The figure of a project: the overview, the areas' panels and scales, the
// marks, each panel's magnification and the range of the dZ colours.
// Its steps are in figure_panels (the panels, their scales and
// magnifications), figure_marks (the marks) and figure_labels (the lines'
// runs and numbers, the ringed names).
FigureLayout lay_out_figure(const ProjectView& view, const Analysis& analysis);

}  // namespace photo2eo
