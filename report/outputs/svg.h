#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/layout/text_boxes.h"
#include "report/outputs/palette.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// What the figure and the charts share of SVG: coordinates and colours as
// text, text elements, axis ticks and the opening of an SVG.

// `value` (not negative) rounded to a whole number by adding a half and
// cutting: neither a tenth of a pixel nor a colour channel needs ties to
// even, and this is the cheapest.
inline std::uint32_t round_up_half(double value) {
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<std::uint32_t>(value + 0.5);
}

// A drawing coordinate in whole tenths of a pixel, written to one decimal:
// a tenth is enough, and exact decimal rounding of hundreds of thousands of
// coordinates would cost more than the rest.
struct Tenths {
  std::int32_t tenths;
};

// The figure's: a half added and cut off, on the magnitude.
inline Tenths px(double value) {
  const double v = clamp_pixels(value);
  const auto tenths =
      static_cast<std::int32_t>(round_up_half(std::abs(v) * 10));
  return {v < 0 ? -tenths : tenths};
}

// The charts': std::lround, a half away from zero. The two differ only
// where adding a half rounds up in binary (0.49999999999999994 tenths).
inline Tenths px_lround(double value) {
  return {static_cast<std::int32_t>(std::lround(clamp_pixels(value) * 10))};
}

inline TextSink& operator<<(TextSink& out, Tenths t) {
  // At most 10^7 tenths: 32-bit arithmetic, written in place.
  char* p = out.reserve_for(16);
  if (t.tenths < 0) {
    *p++ = '-';
  }
  const auto size = static_cast<std::uint32_t>(std::abs(t.tenths));
  p = std::to_chars(p, p + 10, size / 10).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + size % 10);
  out.advance(p);
  return out;
}

// Whole pixels, for lines that need no finer place.
struct WholePixels {
  double value;
};
inline TextSink& operator<<(TextSink& out, WholePixels pixels) {
  const double v = clamp_pixels(pixels.value);
  const auto whole = static_cast<std::int32_t>(round_up_half(std::abs(v)));
  char* p = out.reserve_for(16);
  if (v < 0 && whole != 0) {
    *p++ = '-';
  }
  out.advance(std::to_chars(p, p + 15, whole).ptr);
  return out;
}

// #rrggbb.
struct Colour {
  std::array<char, 7> text;
  std::string_view view() const { return {text.data(), text.size()}; }
};
inline TextSink& operator<<(TextSink& out, const Colour& colour) {
  return out << colour.view();
}

// The figure's mixed colours, whose channels stay within 0 to 255: each a
// half added and cut off.
Colour hex_half_up(const Rgb& c);
// The charts' computed colours: each channel held within 0 to 255 and
// rounded by std::lround.
Colour hex_clamped(const Rgb& c);

// A <text> at (x, y) opened, with `attributes` unless empty; the content
// and </text> follow.
void open_text(TextSink& out, Tenths x, Tenths y, Anchor anchor,
               std::string_view attributes);
// A <text> at (x, y) with `content` escaped.
void write_text(TextSink& out, Tenths x, Tenths y, std::string_view content,
                Anchor anchor = Anchor::start,
                std::string_view attributes = {});

// A figure's <text> that must stand: its box taken in `boxes` whatever is
// there.
void write_standing_text(TextSink& out, TextBoxes& boxes, double x, double y,
                         std::string_view content, Anchor anchor,
                         std::string_view attributes = {},
                         double font_size = 12, bool bold = false);

// A chart's <text>, its coordinates rounded as the charts round them.
inline void chart_text(TextSink& out, double x, double y,
                       std::string_view content, Anchor anchor = Anchor::start,
                       std::string_view attributes = {}) {
  write_text(out, px_lround(x), px_lround(y), content, anchor, attributes);
}

// The charts' width, as the figure's.
inline constexpr double k_chart_width = 1360;

// Values on an axis from `low` to `high`, `pixels` long, whose labels need
// `room` pixels each: a round step at which no two labels meet.
struct Ticks {
  double step;
  int decimals;
};
Ticks ticks(double low, double high, double pixels, double room);

// <figure> and <svg> opened, each with its class unless empty, on a white
// background; the height as the figure's coordinates or a plain number.
void open_svg(TextSink& out, std::string_view figure_class,
              std::string_view svg_class, double width, Tenths height);
void open_svg(TextSink& out, std::string_view figure_class,
              std::string_view svg_class, double width, double height);

}  // namespace photo2eo
