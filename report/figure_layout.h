#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/project_view.h"

namespace photo2eo {

// What the figure draws and where, in SVG user units (pixels at 100 %).
// Computed from the project once; the SVG is written from it.

// A group of photographs far from the others, drawn at its own scale.
struct Panel {
  std::size_t photographs = 0;  // in the area, outliers and all
  // False for the one panel of a project in which no group is an area.
  bool is_area = true;
  // The frame: the extent of the photographs that set it.
  double min_e = 0, max_e = 0, min_n = 0, max_n = 0;
  // Map to the square at (x, y) of `size`: x = x + size / 2 + (e - centre_e)
  // * scale, y = y + size / 2 - (n - centre_n) * scale.
  double centre_e = 0, centre_n = 0, scale = 1;
  double x = 0, y = 0, size = 0;
  double spacing = 0;    // median distance between neighbouring dots, px
  double scale_bar = 1;  // a round length in map units
  double reference = 1;  // a round dXY drawn as the reference vector

  double x_of(double e) const { return x + size / 2 + (e - centre_e) * scale; }
  double y_of(double n) const { return y + size / 2 - (n - centre_n) * scale; }
  // The map units at the edges of the square.
  double left_e() const { return centre_e - size / 2 / scale; }
  double right_e() const { return centre_e + size / 2 / scale; }
  double bottom_n() const { return centre_n - size / 2 / scale; }
  double top_n() const { return centre_n + size / 2 / scale; }
};

// A photograph on the figure.
struct Dot {
  std::size_t index;  // in the project
  std::size_t panel;
  double x, y;    // where it is drawn
  double e, n;    // where it is
  bool used;      // complete: coloured, with a vector
  bool marked;    // ringed and named: it did not set the frame
  bool pinned;    // outside every panel: drawn at the edge of the nearest
  Differences d;  // where used
};

struct FigureLayout {
  double width = 960;
  double height = 720;
  double legend_x = 730;
  std::vector<Panel> panels;
  // Dots that set the frame first, then the marked ones, each in file order.
  std::vector<Dot> dots;
  // Photographs outside every panel, in file order, at most k_max_listed;
  // `outside_count` counts them all.
  std::vector<std::size_t> outside;
  std::size_t outside_count = 0;
  std::size_t positions = 0;    // photographs with a position
  std::size_t sample_step = 1;  // every n-th of them is drawn
  double gap = 0;  // photographs farther apart than this are in two areas
  double magnification = 1;
  double vector_pixels = 40;  // the length the magnification aims at
  double clip_pixels = 120;   // vectors are cut at this length
  double dz_range = 1;
  bool geographic = false;  // the caption says the map is in degrees
};

// Photographs beyond this are drawn as an even sample, with every photograph
// that did not set the frame.
inline constexpr std::size_t k_max_drawn = 100000;
// Lists on the page show this many rows, then point to the CSV.
inline constexpr std::size_t k_max_listed = 1000;
// Areas are parted by gaps of more than this many times the median distance
// between neighbouring photographs.
inline constexpr double k_gap_factor = 20;

// The figure of a project: areas, their panels and scales, the dots, the
// magnification of the vectors and the range of the dZ colours.
// `outliers` is how many the view marks.
FigureLayout lay_out_figure(const ProjectView& view, std::size_t outliers,
                            bool geographic);

}  // namespace photo2eo
