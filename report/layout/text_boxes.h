#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace photo2eo {

// The figures' texts as Chromium's sans-serif draws them, so that none is
// put over another and none leaves its SVG.

// Drawing coordinates are kept within this: a far position magnified must
// not become a number no viewer can take.
inline constexpr double k_max_pixels = 1e6;

// `value` within the drawing range; 0 for NaN.
inline double clamp_pixels(double value) {
  return std::isnan(value) ? 0 : std::clamp(value, -k_max_pixels, k_max_pixels);
}

// The width of `text` as Chromium's sans-serif draws it at `font_size`, a
// little more rather than less.
double text_width(std::string_view text, double font_size, bool bold = false);

// Where a text stands on the figure, a little larger than drawn.
struct TextBox {
  double x0, y0, x1, y1;
};

enum class Anchor { start, middle, end };

// The box of `text` with its baseline at `y`, anchored at `x`.
TextBox text_box(double x, double y, std::string_view text, double font_size,
                 Anchor anchor, bool bold = false);

// The box of `text` turned to read upwards about (x, y).
TextBox turned_box(double x, double y, std::string_view text, double font_size,
                   Anchor anchor);

// The texts and marks on the figure so far, so that no text is put over
// them: boxes kept in square cells of the figure.
class TextBoxes {
 public:
  TextBoxes(double width, double height);

  // Within the figure and over no text or mark taken.
  bool free(const TextBox& b) const;
  // The same, and within `frame` as well.
  bool free_within(const TextBox& b, const TextBox& frame) const;
  void take(const TextBox& b);

 private:
  static constexpr double k_cell = 32;

  template <class Visit>
  void visit(const TextBox& b, Visit&& each) const;

  double width_, height_;
  std::size_t columns_, rows_;
  mutable std::vector<std::vector<TextBox>> cells_;
};

// Where a mark of `radius` (its stroke included) centred at (x, y) stands.
inline TextBox mark_box(double x, double y, double radius) {
  return {x - radius, y - radius, x + radius, y + radius};
}

// A name on the figure: at most this many characters, then an ellipsis.
inline constexpr std::size_t k_name_characters = 24;

// `identifier` cut to k_name_characters characters (not bytes), with an
// ellipsis where cut.
std::string short_name(std::string_view identifier);

}  // namespace photo2eo
