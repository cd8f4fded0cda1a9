#include "report/layout/text_boxes.h"

#include <algorithm>
#include <cmath>

namespace photo2eo {

double text_width(std::string_view text, double font_size, bool bold) {
  // DejaVu Sans, which Chromium takes for sans-serif here, rounded up; any
  // other letter as wide as an em.
  double ems = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      if ((c & 0xc0) != 0x80) {
        ems += 1.05;  // a code point beyond ASCII
      }
    } else if (c >= '0' && c <= '9') {
      ems += 0.64;
    } else if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' ||
               c == '!' || c == '|' || c == '\'' || c == 'i' || c == 'j' ||
               c == 'l' || c == 'I') {
      ems += 0.36;
    } else if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@' ||
               c == '%') {
      ems += 1.02;
    } else {
      ems += 0.76;
    }
  }
  return ems * font_size * (bold ? 1.1 : 1.0) + 1;
}

TextBox text_box(double x, double y, std::string_view text, double font_size,
                 Anchor anchor, bool bold) {
  const double w = text_width(text, font_size, bold);
  const double x0 = anchor == Anchor::start
                        ? x
                        : (anchor == Anchor::middle ? x - w / 2 : x - w);
  return {x0, y - 0.96 * font_size, x0 + w, y + 0.27 * font_size};
}

TextBox turned_box(double x, double y, std::string_view text, double font_size,
                   Anchor anchor) {
  const double w = text_width(text, font_size);
  const double y0 = anchor == Anchor::end
                        ? y
                        : (anchor == Anchor::middle ? y - w / 2 : y - w);
  return {x - 0.96 * font_size, y0, x + 0.27 * font_size, y0 + w};
}

TextBoxes::TextBoxes(double width, double height)
    : width_(width),
      height_(height),
      // Figures are at most a few thousand pixels: a cell for each place.
      columns_(static_cast<std::size_t>(
                   std::ceil(std::clamp(width, 0.0, 1e4) / k_cell)) +
               1),
      rows_(static_cast<std::size_t>(
                std::ceil(std::clamp(height, 0.0, 1e4) / k_cell)) +
            1),
      cells_(columns_ * rows_) {}

bool TextBoxes::free_within(const TextBox& b, const TextBox& frame) const {
  return b.x0 >= frame.x0 && b.y0 >= frame.y0 && b.x1 <= frame.x1 &&
         b.y1 <= frame.y1 && free(b);
}

bool TextBoxes::free(const TextBox& b) const {
  if (!(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= width_ && b.y1 <= height_)) {
    return false;
  }
  bool clear = true;
  visit(b, [&](const std::vector<TextBox>& cell) {
    for (const TextBox& o : cell) {
      if (b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) {
        clear = false;
      }
    }
  });
  return clear;
}

void TextBoxes::take(const TextBox& b) {
  visit(b, [&](std::vector<TextBox>& cell) { cell.push_back(b); });
}

template <class Visit>
void TextBoxes::visit(const TextBox& b, Visit&& each) const {
  // Beyond the figure, the cells at its edges: a box there is never free.
  const auto cell = [](double v, std::size_t cells) {
    return static_cast<std::size_t>(std::clamp(std::floor(v / k_cell), 0.0,
                                               static_cast<double>(cells - 1)));
  };
  if (std::isnan(b.x0 + b.x1 + b.y0 + b.y1)) {
    return;
  }
  const std::size_t x1 = cell(b.x1, columns_);
  const std::size_t y0 = cell(b.y0, rows_);
  const std::size_t y1 = cell(b.y1, rows_);
  for (std::size_t cx = cell(b.x0, columns_); cx <= x1; ++cx) {
    for (std::size_t cy = y0; cy <= y1; ++cy) {
      each(cells_[cy * columns_ + cx]);
    }
  }
}

std::string short_name(std::string_view identifier) {
  std::size_t characters = 0;
  for (std::size_t k = 0; k < identifier.size(); ++k) {
    if ((static_cast<unsigned char>(identifier[k]) & 0xc0) != 0x80 &&
        characters++ == k_name_characters) {
      return std::string(identifier.substr(0, k)) + "\xe2\x80\xa6";
    }
  }
  return std::string(identifier);
}

}  // namespace photo2eo
