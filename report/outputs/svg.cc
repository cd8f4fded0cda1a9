#include "report/outputs/svg.h"

#include "report/layout/round_numbers.h"
#include "report/outputs/markup.h"

namespace photo2eo {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

template <class Height>
void open_svg_with(TextSink& out, std::string_view figure_class,
                   std::string_view svg_class, double width, Height height) {
  out << "<figure";
  if (!figure_class.empty()) {
    out << " class='" << figure_class << '\'';
  }
  out << ">\n<svg";
  if (!svg_class.empty()) {
    out << " class='" << svg_class << '\'';
  }
  out << " xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='"
      << height << "' viewBox='0 0 " << width << ' ' << height
      << "' font-family='sans-serif' font-size='12'>\n"
         "<rect width='100%' height='100%' fill='"
      << k_white << "'/>\n";
}

}  // namespace

Colour hex_half_up(const Rgb& c) {
  Colour colour{{'#'}};
  std::size_t k = 1;
  for (const double channel : {c.r, c.g, c.b}) {
    const std::uint32_t v = round_up_half(channel);  // 0 to 255
    colour.text[k++] = k_hex[v >> 4];
    colour.text[k++] = k_hex[v & 0xf];
  }
  return colour;
}

Colour hex_clamped(const Rgb& c) {
  Colour colour{{'#'}};
  std::size_t k = 1;
  for (const double channel : {c.r, c.g, c.b}) {
    const auto v =
        static_cast<unsigned>(std::lround(std::clamp(channel, 0.0, 255.0)));
    colour.text[k++] = k_hex[(v >> 4) & 0xf];
    colour.text[k++] = k_hex[v & 0xf];
  }
  return colour;
}

void open_text(TextSink& out, Tenths x, Tenths y, Anchor anchor,
               std::string_view attributes) {
  out << "<text x='" << x << "' y='" << y << '\'';
  if (anchor != Anchor::start) {
    out << " text-anchor='" << (anchor == Anchor::middle ? "middle" : "end")
        << '\'';
  }
  if (!attributes.empty()) {
    out << ' ' << attributes;
  }
  out << '>';
}

void write_text(TextSink& out, Tenths x, Tenths y, std::string_view content,
                Anchor anchor, std::string_view attributes) {
  open_text(out, x, y, anchor, attributes);
  write_escaped(out, content);
  out << "</text>\n";
}

void write_standing_text(TextSink& out, TextBoxes& boxes, double x, double y,
                         std::string_view content, Anchor anchor,
                         std::string_view attributes, double font_size,
                         bool bold) {
  boxes.take(text_box(x, y, content, font_size, anchor, bold));
  write_text(out, px(x), px(y), content, anchor, attributes);
}

Ticks ticks(double low, double high, double pixels, double room) {
  if (!(high > low) || !std::isfinite(high - low)) {
    return {1, 0};
  }
  const double most = std::max(1.0, std::floor(pixels / room));
  const double step = round_up((high - low) / most);
  return {step,
          std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)))};
}

void open_svg(TextSink& out, std::string_view figure_class,
              std::string_view svg_class, double width, Tenths height) {
  open_svg_with(out, figure_class, svg_class, width, height);
}

void open_svg(TextSink& out, std::string_view figure_class,
              std::string_view svg_class, double width, double height) {
  open_svg_with(out, figure_class, svg_class, width, height);
}

}  // namespace photo2eo
