/*
 * Writes the figure as an SVG inside an HTML figure, followed by its figcaption, from a
 * FigureLayout that is already computed and a ProjectView that supplies identifiers, flight lines
 * and settings. FigureWriter::write draws the panels, axis titles, flight lines, vectors, plain
 * dots, marked dots and the legend in that order, so each layer paints over the one before it.
 * Every coordinate goes through px or WholePixels, which clamp the value to ±1e6 and write digits
 * straight into the TextSink. Dot fills come from dz_rgb, which blends blue through near white to
 * red according to dZ over the layout's dz_range.
 */
#include "report/figure_svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include "extract/record_writer.h"
#include "report/display.h"
#include "report/markup.h"
#include "report/round_numbers.h"
#include "report/text_sink.h"

namespace photo2eo {
namespace {

// The radii of a dot and of a pinned marker, as the SVG has them.
constexpr std::string_view k_dot_radius = "4";
constexpr std::string_view k_pin_radius = "5";
// Drawing coordinates are kept within this: a far GIVEN position magnified
// must not become a number no viewer can take.
constexpr double k_max_pixels = 1e6;
// A line number takes about this many pixels each way.
constexpr double k_label_size = 12;

// `value` (not negative) rounded to a whole number, a half up: neither a
// tenth of a pixel nor a colour channel needs ties to even.
std::uint32_t round_up_half(double value) {
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<std::uint32_t>(value + 0.5);
}

// Pixels, to one decimal: a tenth of a pixel needs no exact decimal
// rounding, and the figure has hundreds of thousands of them.
struct Pixels {
  double value;
};
// NaN becomes 0 and the value is clamped, so the formatter below never sees more than 10^7 tenths
// and that count fits a uint32.
Pixels px(double value) {
  return {std::isnan(value) ? 0
                            : std::clamp(value, -k_max_pixels, k_max_pixels)};
}
// Writes an optional sign, the whole pixels and one decimal digit. For example, -2.34 gives 24
// tenths rounded half up from 23.4 + 0.5, so 23, and prints "-2.3".
TextSink& operator<<(TextSink& out, Pixels pixels) {
  // At most 10^7 tenths: 32-bit arithmetic, written in place.
  const std::uint32_t tenths = round_up_half(std::abs(pixels.value) * 10);
  // Sixteen bytes cover the longest output: a sign, seven digits for 1e6, the point and one digit.
  char* p = out.reserve_for(16);
  // The sign is left out when the rounded value is zero, so -0.04 prints "0.0" rather than "-0.0".
  if (pixels.value < 0 && tenths != 0) {
    *p++ = '-';
  }
  // The whole part is tenths / 10, and tenths % 10 is always a single digit for the decimal.
  p = std::to_chars(p, p + 10, tenths / 10).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + tenths % 10);
  // Commits only the bytes actually written into the reserved space.
  out.advance(p);
  return out;
}

// Whole pixels, for lines that need no finer place.
struct WholePixels {
  double value;
};
// Handles NaN and clamping itself, then rounds the magnitude half up and restores the sign. So
// -3.5 prints "-4": halves round away from zero.
TextSink& operator<<(TextSink& out, WholePixels pixels) {
  const double v = std::clamp(std::isnan(pixels.value) ? 0 : pixels.value,
                              -k_max_pixels, k_max_pixels);
  // The value is at most 1e6 after clamping, so it fits an int32.
  const auto whole = static_cast<std::int32_t>(round_up_half(std::abs(v)));
  char* p = out.reserve_for(16);
  if (v < 0 && whole != 0) {
    *p++ = '-';
  }
  out.advance(std::to_chars(p, p + 15, whole).ptr);
  return out;
}

// The channels are doubles, so the blends in dz_rgb stay fractional until hex rounds them.
struct Rgb {
  double r, g, b;
};
constexpr Rgb k_negative{33, 102, 172};  // blue
constexpr Rgb k_middle{247, 247, 247};   // near white
constexpr Rgb k_positive{178, 24, 43};   // red

// #rrggbb.
using Colour = std::array<char, 7>;

// Writes '#' and then two lowercase hex digits for each channel, with no terminator. Each channel
// is rounded half up, so 247 becomes 0xf7, written "f7". The inputs are blends of the constants
// above, which keeps every channel in 0 to 255.
Colour hex(const Rgb& c) {
  static constexpr char k_hex[] = "0123456789abcdef";
  // Only the first char is given here; the loop fills the other six.
  Colour text{'#'};
  std::size_t k = 1;
  for (const double channel : {c.r, c.g, c.b}) {
    const std::uint32_t v = round_up_half(channel);  // 0 to 255
    text[k++] = k_hex[v >> 4];
    text[k++] = k_hex[v & 0xf];
  }
  return text;
}

// The same colour as a string, used for the legend's gradient stops and markers.
std::string hex_colour(const Rgb& c) {
  const Colour text = hex(c);
  return {text.data(), text.size()};
}

// t is dZ over the range, clamped to [-1, 1]. Negative t blends the middle colour toward blue and
// positive t toward red, by |t|. For example, dz 0.5 with range 2 gives t 0.25, which yields
// channels 229.75, 191.25 and 196, written "#e6bfc4". Any |dz| of the range or more takes the end
// colour.
Colour dz_rgb(double dz, double range) {
  const double t = std::clamp(dz / range, -1.0, 1.0);
  const Rgb& end = t < 0 ? k_negative : k_positive;
  const double f = std::abs(t);
  return hex({k_middle.r + (end.r - k_middle.r) * f,
              k_middle.g + (end.g - k_middle.g) * f,
              k_middle.b + (end.b - k_middle.b) * f});
}

// What comes before each difference in a tooltip, padded for a fixed copy.
constexpr std::array<std::pair<std::array<char, 16>, std::size_t>, k_components>
    k_title_labels = [] {
      // Built at compile time. Each entry is "\n" before the first component, or ", " before the
      // others, then the name and a space, along with its length; for example ", dY " has length
      // 5. The longest entry, ", dkappa ", fits in 16 chars.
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

// A length for the caption: three significant digits.
std::string significant(double value) {
  // Zero, negative, NaN or infinite input gives "0", which also keeps log10 from being called on
  // it.
  if (!(value > 0) || !std::isfinite(value)) {
    return "0";
  }
  // Asks for 2 - floor(log10 value) decimals, never fewer than 0. So 123.4 gets 0 decimals ("123")
  // and 0.0456 gets 4 ("0.0456").
  return fixed_text(
      value, std::max(0, 2 - static_cast<int>(std::floor(std::log10(value)))));
}

// Holds only references: the sink, layout and view must outlive it, and it is used for one
// write().
class FigureWriter {
 public:
  FigureWriter(TextSink& out, const FigureLayout& layout,
               const ProjectView& view)
      : out_(out), layout_(layout), view_(view) {}

  void write() {
    out_ << "<figure>\n<svg xmlns='http://www.w3.org/2000/svg' width='"
         << layout_.width << "' height='" << px(layout_.height)
         << "' viewBox='0 0 " << layout_.width << ' ' << px(layout_.height)
         << "' font-family='sans-serif' font-size='12'>\n"
            "<rect width='100%' height='100%' fill='#fff'/>\n";
    for (std::size_t a = 0; a < layout_.panels.size(); ++a) {
      write_panel(a);
    }
    write_axis_titles();
    write_flight_lines();
    // Vectors under the dots, rings and names on top.
    out_ << "<g class='vectors' stroke='#333' stroke-width='1.2'>\n";
    for (const Dot& dot : layout_.dots) {
      // Pinned markers stand at a panel edge rather than at their position, so they get no vector.
      if (dot.used && !dot.pinned) {
        write_vector(dot);
      }
    }
    out_ << "</g>\n<g class='photographs' stroke='#444' "
            "stroke-width='0.6'>\n";
    // Marked dots are skipped here and drawn by write_marked, so their rings and names lie above
    // every plain dot.
    for (const Dot& dot : layout_.dots) {
      if (!dot.marked) {
        write_dot(dot);
      }
    }
    out_ << "</g>\n<g class='marked'>\n";
    write_marked();
    out_ << "</g>\n";
    write_legend();
    out_ << "</svg>\n";
    write_caption();
    out_ << "</figure>\n";
  }

 private:
  const Photograph& photograph(std::size_t i) const { return view_[i]; }

  // A multiplication sign in UTF-8 followed by the rounded magnification.
  std::string magnification_label() const {
    return "\xc3\x97" + round_text(layout_.magnification);
  }

  // The extent line under the heading gives the frame, meaning the photographs' extent. The axis
  // end labels give the square's edges, which lie wider because the frame fills only part of the
  // square.
  void write_panel(std::size_t a) {
    const Panel& p = layout_.panels[a];
    const auto [left, right] = axis_end_texts(p.left_e(), p.right_e());
    const auto [bottom, top] = axis_end_texts(p.bottom_n(), p.top_n());
    const auto [min_e, max_e] = axis_end_texts(p.min_e, p.max_e);
    const auto [min_n, max_n] = axis_end_texts(p.min_n, p.max_n);
    out_ << "<g class='panel'>\n<text class='panel-heading' x='" << px(p.x)
         << "' y='" << px(p.y - 22) << "' font-weight='bold'>";
    // Areas are numbered from 1. The fallback panel of a project without areas gets no number.
    if (p.is_area) {
      out_ << "area " << a + 1 << ": ";
    }
    out_ << p.photographs
         << (p.photographs == 1 ? " photograph" : " photographs")
         << "</text>\n<text x='" << px(p.x) << "' y='" << px(p.y - 7)
         << "' font-size='11'>E " << min_e << " \xe2\x80\x93 " << max_e
         << ", N " << min_n << " \xe2\x80\x93 " << max_n << "</text>\n";
    const double bottom_y = p.y + p.size;
    out_ << "<rect x='" << px(p.x) << "' y='" << px(p.y) << "' width='"
         << px(p.size) << "' height='" << px(p.size)
         << "' fill='#fcfcfc' stroke='#999'/>\n"
         << "<g class='axes' fill='#333'>\n<text x='" << px(p.x) << "' y='"
         << px(bottom_y + 16) << "' text-anchor='start'>" << left
         << "</text>\n<text x='" << px(p.x + p.size) << "' y='"
         << px(bottom_y + 16) << "' text-anchor='end'>" << right
         << "</text>\n<text transform='translate(" << px(p.x - 6) << ' '
         << px(p.y) << ") rotate(-90)' text-anchor='end'>" << top
         << "</text>\n<text transform='translate(" << px(p.x - 6) << ' '
         << px(bottom_y) << ") rotate(-90)' text-anchor='start'>" << bottom
         << "</text>\n</g>\n";
    // The scale bar and the reference vector, at this panel's scale.
    double y = bottom_y + 44;
    // The bar's width in pixels is its round length in map units times the panel's pixels per
    // unit.
    out_ << "<rect class='scale-bar' x='" << px(p.x) << "' y='" << px(y - 4)
         << "' width='" << px(p.scale_bar * p.scale)
         << "' height='4' fill='#333'/>\n<text x='"
         << px(p.x + p.scale_bar * p.scale + 6) << "' y='" << px(y) << "'>"
         << round_text(p.scale_bar) << " units</text>\n";
    // The layout sets reference to 0 when no finite positive round value exists; the panel then
    // shows no reference vector.
    if (p.reference > 0) {
      y += 20;
      // For example, a reference of 0.05 at magnification 200 and scale 2 px per unit draws 20 px.
      const double length = p.reference * layout_.magnification * p.scale;
      out_ << "<line class='reference-vector' x1='" << px(p.x) << "' y1='"
           << px(y - 2) << "' x2='" << px(p.x + length) << "' y2='" << px(y - 2)
           << "' stroke='#333' stroke-width='1.2'/>\n<text x='"
           << px(p.x + length + 6) << "' y='" << px(y) << "'>dXY "
           << round_text(p.reference) << " (vector " << magnification_label()
           << ")</text>\n";
    }
    out_ << "</g>\n";
  }

  // Which input value is the easting depends on northing_first, so the titles name value 1 or
  // value 2 accordingly.
  void write_axis_titles() {
    const std::string east =
        view_.settings().northing_first ? "value 2" : "value 1";
    const std::string north =
        view_.settings().northing_first ? "value 1" : "value 2";
    out_ << "<g class='axis-titles' fill='#333'>\n<text x='390' y='"
         << px(layout_.height - 8) << "' text-anchor='middle'>Easting (" << east
         << ") \xe2\x86\x92</text>\n<text transform='translate(20 "
         << px(layout_.height / 2)
         << ") rotate(-90)' text-anchor='middle'>Northing (" << north
         << ") \xe2\x86\x92</text>\n</g>\n";
  }

  // Each flight line a thin line through its dots, its number at its start.
  void write_flight_lines() {
    out_ << "<g class='flight-lines' fill='none' stroke='#999' "
            "stroke-width='0.7'>\n";
    // Holds the first dot of each run of a line, in drawing order; these are where the numbers go.
    std::vector<std::pair<std::uint32_t, const Dot*>> starts;
    std::uint32_t current = 0;
    std::size_t panel = 0;
    for (const Dot& dot : layout_.dots) {
      if (dot.marked) {
        break;  // the dots that set the frame come first
      }
      const std::uint32_t line = view_.line(dot.index);
      if (line != current || dot.panel != panel) {
        if (current != 0) {
          out_ << "'/>\n";
        }
        current = line;
        panel = dot.panel;
        if (line != 0) {
          out_ << "<polyline class='flight-line' points='";
          // A line split only by a panel change keeps its first number. If the line reappears
          // after another line, it gets a further start.
          if (starts.empty() || starts.back().first != line) {
            starts.emplace_back(line, &dot);
          }
        }
      } else if (line != 0) {
        out_ << ' ';
      }
      if (line != 0) {
        out_ << WholePixels{dot.x} << ',' << WholePixels{dot.y};
      }
    }
    if (current != 0) {
      out_ << "'/>\n";
    }
    out_ << "</g>\n<g class='line-numbers' fill='#666' font-size='10'>\n";
    // A number only where no other stands within a label's size: lines a
    // few pixels apart would pile their numbers into one smudge.
    std::unordered_set<std::uint64_t> taken;
    // Packs the 12-px grid cell of a point into one key: x in the high 32 bits and y in the low.
    // The 1e6 offset turns negative cell indices positive before the cast.
    const auto cell = [](double x, double y) {
      return static_cast<std::uint64_t>(std::floor(x / k_label_size) + 1e6)
                 << 32 |
             static_cast<std::uint32_t>(std::floor(y / k_label_size) + 1e6);
    };
    for (const auto& [line, dot] : starts) {
      const double x = dot->x;
      const double y = dot->y;
      bool crowded = false;
      // Checks the 3×3 block of cells around the start. Starts that come earlier in the list claim
      // their cells first, and later ones nearby lose their number.
      for (const double dx : {-k_label_size, 0.0, k_label_size}) {
        for (const double dy : {-k_label_size, 0.0, k_label_size}) {
          crowded = crowded || taken.contains(cell(x + dx, y + dy));
        }
      }
      if (crowded) {
        continue;
      }
      // Only the start's own cell is recorded, so two numbers can still stand about one cell
      // apart.
      taken.insert(cell(x, y));
      out_ << "<text x='" << px(x - 4) << "' y='" << px(y - 6)
           << "' text-anchor='end'>" << line << "</text>\n";
    }
    out_ << "</g>\n";
  }

  // Draws from the GIVEN position to where the magnified difference points. y is negated because
  // SVG y grows downward.
  void write_vector(const Dot& dot) {
    const Panel& panel = layout_.panels[dot.panel];
    const Photograph& p = photograph(dot.index);
    const Differences& d =
        *differences_of(dot);  // a dot with a vector has them
    const auto [given_e, given_n] = view_.planar(p.given);
    const auto [de, dn] = view_.planar(d);
    const double x = panel.x_of(given_e);
    const double y = panel.y_of(given_n);
    // Pixels per unit of difference: the magnification times the panel's pixels per map unit.
    const double factor = layout_.magnification * panel.scale;
    double dx = de * factor;
    double dy = -dn * factor;
    const double length = std::hypot(dx, dy);
    // Written as a negation so that a NaN or infinite length also counts as clipped and is drawn
    // at clip length.
    const bool clipped = !(length <= layout_.clip_pixels);
    if (clipped) {
      // Along the difference's direction, whatever its size.
      const double longer = std::max(std::abs(de), std::abs(dn));
      // Dividing by the larger magnitude first keeps hypot working on values no larger than 1. For
      // example, de 3e200 and dn 4e200 give 0.75 and 1, unit 1.25, and so a vector of 0.6 and -0.8
      // times clip_pixels.
      const double e = de / longer;
      const double n = dn / longer;
      const double unit = std::hypot(e, n);
      dx = e / unit * layout_.clip_pixels;
      dy = -n / unit * layout_.clip_pixels;
    }
    out_ << "<line x1='" << px(x) << "' y1='" << px(y) << "' x2='" << px(x + dx)
         << "' y2='" << px(y + dy) << '\'';
    if (clipped) {
      out_ << " class='clipped' stroke-dasharray='4 2'";
    }
    out_ << "/>\n";
  }

  // The differences of a dot that has them; nullptr for one that has not.
  static const Differences* differences_of(const Dot& dot) {
    if (!dot.used) {
      return nullptr;
    }
    return &dot.d;
  }

  // The returned view points into colour_ and is overwritten by the next call, so callers stream
  // it at once.
  std::string_view fill(const Differences* d) {
    if (d == nullptr) {
      return "none";
    }
    colour_ = dz_rgb((*d)[d_z], layout_.dz_range);
    return {colour_.data(), colour_.size()};
  }

  // The tooltip holds the escaped identifier. A pinned dot adds its true coordinates to three
  // decimals. Complete differences follow with the prebuilt labels; otherwise the title gives the
  // reason there are none.
  void write_title(const Dot& dot, const Differences* d) {
    const Photograph& p = photograph(dot.index);
    out_ << "<title>";
    write_escaped(out_, p.identifier);
    if (dot.pinned) {
      out_ << "\noutside the map at E " << fixed_text(dot.e, 3) << ", N "
           << fixed_text(dot.n, 3);
    }
    if (d != nullptr) {
      for (std::size_t c = 0; c < k_components; ++c) {
        const auto& [label, size] = k_title_labels[c];
        out_.put_short(label, size);
        // Four decimals per value, or six for angles in radians, as the summary shows them.
        out_ << Fixed{(*d)[c], statistic_decimals(static_cast<Component>(c),
                                                  view_.settings().angle_unit)};
      }
    } else if (p.has_eo() && p.has_given()) {
      // Both sets are present but differences were not produced, so some value could not be read.
      out_ << "\nunreadable values";
    } else {
      out_ << (p.has_eo() ? "\nEO only" : "\nGIVEN only");
    }
    out_ << "</title>";
  }

  void write_dot(const Dot& dot) {
    const Differences* const d = differences_of(dot);
    out_ << "<circle cx='" << px(dot.x) << "' cy='" << px(dot.y) << "' r='"
         << k_dot_radius << "' fill='" << fill(d) << "'>";
    write_title(dot, d);
    out_ << "</circle>\n";
  }

  // Ringed and named; names of markers pinned at one place are stacked.
  void write_marked() {
    // The positions of the pinned markers written so far, used to stack the labels of markers
    // pinned at one place.
    std::vector<std::pair<double, double>> pins;
    for (const Dot& dot : layout_.dots) {
      if (!dot.marked) {
        continue;
      }
      double label_y = dot.y - 9;
      if (dot.pinned) {
        for (const auto& [x, y] : pins) {
          // Each earlier pin within 12 px on both axes moves this label down 14 px. A third pin at
          // one spot therefore sits 28 px lower.
          if (std::abs(x - dot.x) < 12 && std::abs(y - dot.y) < 12) {
            label_y += 14;
          }
        }
        pins.emplace_back(dot.x, dot.y);
      }
      const Differences* const d = differences_of(dot);
      out_ << "<circle";
      if (dot.pinned) {
        out_ << " class='pinned'";
      }
      out_ << " cx='" << px(dot.x) << "' cy='" << px(dot.y) << "' r='"
           << (dot.pinned ? k_pin_radius : k_dot_radius) << "' fill='"
           << fill(d) << "' stroke='#444' stroke-width='0.6'>";
      write_title(dot, d);
      // A red ring of radius 9 over the dot, with the identifier 11 px to its right.
      out_ << "</circle>\n<circle cx='" << px(dot.x) << "' cy='" << px(dot.y)
           << "' r='9' fill='none' stroke='#d00' stroke-width='2'/>\n"
           << "<text x='" << px(dot.x + 11) << "' y='" << px(label_y)
           << "' fill='#d00'>";
      write_escaped(out_, photograph(dot.index).identifier);
      out_ << "</text>\n";
    }
  }

  // Stacks its entries downward from y 30 at legend_x, each step a fixed number of pixels.
  void write_legend() {
    double y = 30;
    const double x = layout_.legend_x;
    out_ << "<g class='legend'>\n";
    // The colour bar, dZ from -range at the bottom to +range at the top.
    out_ << "<defs><linearGradient id='dz' x1='0' y1='1' x2='0' "
            "y2='0'><stop offset='0' stop-color='"
         << hex_colour(k_negative) << "'/><stop offset='0.5' stop-color='"
         << hex_colour(k_middle) << "'/><stop offset='1' stop-color='"
         << hex_colour(k_positive) << "'/></linearGradient></defs>\n"
         << "<text x='" << x << "' y='" << y
         << "'>dZ (EO \xe2\x88\x92 GIVEN)</text>\n";
    y += 10;
    const double bar_height = 200;
    out_ << "<rect class='colour-bar' x='" << x << "' y='" << y
         << "' width='24' height='" << bar_height
         << "' fill='url(#dz)' stroke='#999'/>\n";
    const std::string range = round_text(layout_.dz_range);
    // Labels for +range at the top of the bar, 0 in the middle and minus range at the bottom. The
    // 4 px offset lowers each baseline toward the stop it names.
    for (const auto& [at, label] :
         {std::pair{y, "+" + range},
          std::pair{y + bar_height / 2, std::string("0")},
          std::pair{y + bar_height, "\xe2\x88\x92" + range}}) {
      out_ << "<text x='" << x + 30 << "' y='" << px(at + 4) << "'>" << label
           << "</text>\n";
    }
    y += bar_height + 40;
    out_ << "<text x='" << x << "' y='" << y << "'>dXY vectors "
         << magnification_label() << "</text>\n";
    y += 18;
    out_ << "<line x1='" << x << "' y1='" << y << "' x2='" << x + 40 << "' y2='"
         << y << "' stroke='#333' stroke-width='1.2' stroke-dasharray='4 2'/>"
         << "<text x='" << x + 46 << "' y='" << y + 4
         << "'>cut, longer</text>\n";
    y += 40;
    // The markers.
    out_ << "<circle cx='" << x + 4 << "' cy='" << y << "' r='4' fill='"
         << hex_colour(k_middle) << "' stroke='#444'/><text x='" << x + 14
         << "' y='" << y + 4 << "'>EO and GIVEN</text>\n";
    y += 18;
    out_ << "<circle cx='" << x + 4 << "' cy='" << y
         << "' r='4' fill='none' stroke='#444'/><text x='" << x + 14 << "' y='"
         << y + 4 << "'>one set, or unreadable</text>\n";
    y += 18;
    out_ << "<circle cx='" << x + 4 << "' cy='" << y
         << "' r='7' fill='none' stroke='#d00' stroke-width='2'/>"
         << "<text x='" << x + 14 << "' y='" << y + 4 << "'>outlier (factor "
         << factor_text(view_.settings().outlier_factor) << ")</text>\n";
    y += 14;
    out_ << "<text x='" << x + 14 << "' y='" << y + 4
         << "'>or outside an area</text>\n</g>\n";
  }

  // drawn counts every dot except the pinned markers, marked ones included.
  void write_caption() {
    out_ << "<figcaption>";
    std::size_t drawn = 0;
    for (const Dot& dot : layout_.dots) {
      drawn += dot.pinned ? 0 : 1;
    }
    // sample_step exceeds 1 only when the project holds more photographs than k_max_drawn, as
    // choose_candidates sets it.
    if (layout_.sample_step > 1) {
      out_ << "Drawn: an even sample of " << drawn << " of "
           << layout_.positions
           << " photographs with a position, with every one ringed. ";
    } else {
      out_ << "Drawn: all " << layout_.positions
           << " photographs with a position. ";
    }
    out_ << "Dots: EO positions (GIVEN where there is no EO); hollow: one set "
            "only or unreadable values. Areas: photographs joined by steps of "
            "at most "
         << significant(layout_.gap) << " units (" << k_gap_factor
         << " times the median distance between neighbouring photographs), "
            "at least 3 and 1 % of them, each in a panel at its own scale. "
            "The frame, the vectors and the colours are set by the "
            "photographs in an area that are not outliers; every other one "
            "is ringed and named, pinned to the edge of the nearest panel on "
            "the bearing to its position when it lies outside every panel ("
         << layout_.outside_count
         << " do: see Outside the map). Vectors: from the GIVEN to the EO "
            "position, magnified "
         << magnification_label()
         << ", the largest round factor at which the 95th percentile of dXY "
            "is drawn no longer than the median distance between "
            "neighbouring dots where they stand closest ("
         << significant(layout_.vector_pixels)
         << " px); dashed ones are longer than drawn. Colour: dZ; larger "
            "|dZ| take the end colours.";
    // The layout decides whether the coordinates look geographic; this only adds the warning to
    // the caption.
    if (layout_.geographic) {
      out_ << " <strong>The coordinates look geographic</strong> (every "
              "position within \xc2\xb1"
              "180 and \xc2\xb1"
              "90): at equal "
              "scale in degrees the map is stretched east\xe2\x80\x93west.";
    }
    out_ << "</figcaption>\n";
  }

  TextSink& out_;
  // Backs the string_view that fill returns.
  Colour colour_{};  // the last fill
  const FigureLayout& layout_;
  const ProjectView& view_;
};

}  // namespace

// The same blend as the dots, as a string, for callers outside this file.
std::string dz_colour(double dz, double range) {
  const Colour text = dz_rgb(dz, range);
  return {text.data(), text.size()};
}

// Builds a writer for one call; the layout and view need only live through it.
void write_figure(TextSink& out, const FigureLayout& layout,
                  const ProjectView& view) {
  FigureWriter(out, layout, view).write();
}

}  // namespace photo2eo
