#include "report/page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

#include "extract/record_writer.h"
#include "report/text_output.h"

namespace photo2eo {
namespace {

// The figure, in SVG user units (pixels at 100 %).
constexpr double k_width = 960;
constexpr double k_height = 720;
constexpr double k_plot_left = 80;
constexpr double k_plot_top = 20;
constexpr double k_plot_size = 620;
constexpr double k_legend_left = 730;
// The 95th percentile of dXY is drawn this long; vectors are clipped at
// three times that.
constexpr double k_vector_pixels = 40;
constexpr double k_clip_pixels = 3 * k_vector_pixels;
constexpr double k_dot_radius = 4;

constexpr std::string_view k_replacement = "\xef\xbf\xbd";  // U+FFFD

// Writes one code point as escaped UTF-8.
void put_code_point(std::ostream& out, char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xfffe || c == 0xffff) {
    out << k_replacement;
    return;
  }
  switch (c) {
    case '&':
      out << "&amp;";
      return;
    case '<':
      out << "&lt;";
      return;
    case '>':
      out << "&gt;";
      return;
    case '"':
      out << "&quot;";
      return;
    case '\'':
      out << "&#39;";
      return;
    default:
      break;
  }
  char bytes[4];
  std::size_t size = 0;
  if (c < 0x80) {
    bytes[size++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[size++] = static_cast<char>(0xc0 | (c >> 6));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    bytes[size++] = static_cast<char>(0xe0 | (c >> 12));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  } else {
    bytes[size++] = static_cast<char>(0xf0 | (c >> 18));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3f));
  }
  out.write(bytes, static_cast<std::streamsize>(size));
}

// Printable ASCII that needs no escaping.
constexpr bool is_plain(char c) {
  return c >= 0x20 && c < 0x7f && c != '&' && c != '<' && c != '>' &&
         c != '"' && c != '\'';
}

// Decodes UTF-8 as the WHATWG Encoding Standard does: a byte that cannot
// continue a sequence ends it with one U+FFFD and is looked at again.
void write_escaped(std::ostream& out, std::string_view bytes) {
  char32_t code_point = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xbf;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      // Runs of plain printable ASCII go out as they are.
      std::size_t end = i;
      while (end < bytes.size() && is_plain(bytes[end])) {
        ++end;
      }
      if (end > i) {
        out.write(bytes.data() + i, static_cast<std::streamsize>(end - i));
        i = end;
        continue;
      }
      ++i;
      if (byte < 0x80) {
        put_code_point(out, byte);
      } else if (byte >= 0xc2 && byte <= 0xdf) {
        needed = 1;
        code_point = byte & 0x1f;
      } else if (byte >= 0xe0 && byte <= 0xef) {
        lower = byte == 0xe0 ? 0xa0 : 0x80;
        upper = byte == 0xed ? 0x9f : 0xbf;
        needed = 2;
        code_point = byte & 0xf;
      } else if (byte >= 0xf0 && byte <= 0xf4) {
        lower = byte == 0xf0 ? 0x90 : 0x80;
        upper = byte == 0xf4 ? 0x8f : 0xbf;
        needed = 3;
        code_point = byte & 0x7;
      } else {
        out << k_replacement;
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      needed = seen = 0;
      lower = 0x80;
      upper = 0xbf;
      out << k_replacement;
      continue;  // the byte starts afresh
    }
    ++i;
    lower = 0x80;
    upper = 0xbf;
    code_point = (code_point << 6) | (byte & 0x3f);
    if (++seen == needed) {
      put_code_point(out, code_point);
      needed = seen = 0;
    }
  }
  if (needed != 0) {
    out << k_replacement;
  }
}

// A number in fixed notation, formatted on the stack: the figure has
// hundreds of thousands of them.
struct Fixed {
  Fixed(double value, int decimals)
      : size(static_cast<std::size_t>(
            write_fixed(text.data(), value, decimals) - text.data())) {}
  std::array<char, k_max_value_length> text;
  std::size_t size;
};
std::ostream& operator<<(std::ostream& out, const Fixed& number) {
  return out.write(number.text.data(),
                   static_cast<std::streamsize>(number.size));
}

Fixed fixed(double value, int decimals) { return {value, decimals}; }

// Pixels, to one decimal.
Fixed px(double value) { return {value, 1}; }

// The value at `fraction` of the sorted `values`, which it reorders.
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

struct Rgb {
  double r, g, b;
};
constexpr Rgb k_negative{33, 102, 172};  // blue
constexpr Rgb k_middle{247, 247, 247};   // near white
constexpr Rgb k_positive{178, 24, 43};   // red

std::string hex_colour(const Rgb& c) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string text = "#";
  for (const double channel : {c.r, c.g, c.b}) {
    const auto v = static_cast<unsigned>(std::lround(channel));
    text += k_hex[v >> 4];
    text += k_hex[v & 0xf];
  }
  return text;
}

// A photograph on the map: where it stands and what is known of it.
struct Mark {
  std::size_t index;
  double east, north;  // the EO position, or the GIVEN one without EO
  bool used;
};

class PageWriter {
 public:
  PageWriter(std::ostream& out, const Photographs& photographs,
             const Summary& summary, const PageOptions& options)
      : out_(out),
        photographs_(photographs),
        summary_(summary),
        options_(options),
        half_(half_circle(options.angle_unit)) {}

  void write() {
    out_ << "<!DOCTYPE html>\n"
            "<html xmlns='http://www.w3.org/1999/xhtml' lang='en'>\n"
            "<head>\n<meta charset='utf-8'/>\n<title>Camera positions: ";
    write_escaped(out_, options_.file_name);
    out_ << "</title>\n<style>\n" << k_style << "</style>\n</head>\n<body>\n";
    write_header();
    write_figure();
    out_ << "<main>\n";
    write_statistics_table();
    write_outliers();
    write_lists();
    out_ << "</main>\n</body>\n</html>\n";
  }

 private:
  static constexpr std::string_view k_style =
      "body{margin:0;font:14px/1.4 sans-serif;color:#222;display:grid;"
      "grid-template-columns:960px minmax(320px,1fr);"
      "grid-template-areas:'figure header' 'main main'}\n"
      "header{grid-area:header;padding:0 16px}\n"
      "figure{grid-area:figure;margin:0}\n"
      "figure svg{display:block}\n"
      "figcaption{padding:4px 16px}\n"
      "main{grid-area:main;padding:0 16px 16px}\n"
      "table{border-collapse:collapse;margin:4px 0 12px}\n"
      "th,td{padding:1px 8px;border-bottom:1px solid #ddd;text-align:right}\n"
      "th:first-child,td:first-child{text-align:left}\n"
      "h1{font-size:20px}h2{font-size:16px;margin:16px 0 4px}\n";

  const Photograph& photograph(std::size_t i) const { return photographs_[i]; }

  void write_identifier(std::size_t i) {
    write_escaped(out_, photograph(i).identifier);
  }

  void write_header() {
    out_ << "<header>\n<h1>Camera position check</h1>\n<p>File <code>";
    write_escaped(out_, options_.file_name);
    out_ << "</code>, " << options_.file_size << " bytes, modified "
         << options_.modified << ".</p>\n<table class='counts'>\n";
    const auto row = [&](std::string_view label, std::size_t count) {
      out_ << "<tr><td>" << label << "</td><td>" << count << "</td></tr>\n";
    };
    row("photographs", summary_.photographs);
    row("with EO and GIVEN", summary_.both);
    row("EO only", summary_.eo_only);
    row("GIVEN only", summary_.given_only);
    row("neither", summary_.neither);
    row("used in statistics", summary_.used);
    row("unreadable values", summary_.unreadable);
    row("repeated in a block", summary_.repeated_in_block);
    row("repeated identifiers", summary_.repeated_identifiers.size());
    out_ << "</table>\n</header>\n";
  }

  // Easting and northing of values 1 and 2 of a set.
  std::pair<double, double> en(const OrientationValues& values) const {
    return options_.northing_first
               ? std::pair{values.value[1], values.value[0]}
               : std::pair{values.value[0], values.value[1]};
  }

  // Where photograph `i` stands on the map; nullopt when it has no
  // readable position.
  std::optional<Mark> mark(std::size_t i) const {
    const Photograph& p = photograph(i);
    const bool used = p.has_eo() && p.has_given() && all_readable(p);
    for (const auto* set :
         {p.has_eo() ? &p.eo : nullptr, p.has_given() ? &p.given : nullptr}) {
      if (set == nullptr) {
        continue;
      }
      const auto [east, north] = en(*set);
      if (std::isfinite(east) && std::isfinite(north)) {
        return Mark{i, east, north, used};
      }
    }
    return std::nullopt;
  }

  void write_figure() {
    // Equal scale on both axes, the extent of every position.
    std::size_t positions = 0;
    double min_e = 0;
    double max_e = 0;
    double min_n = 0;
    double max_n = 0;
    for (std::size_t i = 0; i < photographs_.size(); ++i) {
      const std::optional<Mark> m = mark(i);
      if (!m) {
        continue;
      }
      if (positions++ == 0) {
        min_e = max_e = m->east;
        min_n = max_n = m->north;
      }
      min_e = std::min(min_e, m->east);
      max_e = std::max(max_e, m->east);
      min_n = std::min(min_n, m->north);
      max_n = std::max(max_n, m->north);
    }
    // An even sample of a very large project, with every outlier.
    std::vector<Mark> drawn;
    const std::size_t step = (positions + k_max_drawn - 1) / k_max_drawn;
    std::size_t next_outlier = 0;
    for (std::size_t i = 0, k = 0; i < photographs_.size(); ++i) {
      const std::optional<Mark> m = mark(i);
      if (!m) {
        continue;
      }
      while (next_outlier < summary_.outliers.size() &&
             summary_.outliers[next_outlier] < i) {
        ++next_outlier;
      }
      const bool outlier = next_outlier < summary_.outliers.size() &&
                           summary_.outliers[next_outlier] == i;
      if (step <= 1 || k % step == 0 || outlier) {
        drawn.push_back(*m);
      }
      ++k;
    }

    double extent = std::max(max_e - min_e, max_n - min_n);
    if (!(extent > 0) || !std::isfinite(extent)) {
      extent = 1;
    }
    scale_ = 0.9 * k_plot_size / extent;
    centre_e_ = min_e / 2 + max_e / 2;
    centre_n_ = min_n / 2 + max_n / 2;

    // Magnification and colour range from the 95th percentiles, so that one
    // blunder does not shrink every other vector or wash out the colours.
    std::vector<double> dxy;
    std::vector<double> dz;
    for (std::size_t i = 0; i < photographs_.size(); ++i) {
      const Photograph& p = photograph(i);
      if (p.has_eo() && p.has_given() && all_readable(p)) {
        const Differences d = *differences(p, half_);
        dxy.push_back(d[d_xy]);
        dz.push_back(std::abs(d[d_z]));
      }
    }
    const double dxy_95 = percentile(dxy, 0.95);
    const double dz_95 = percentile(dz, 0.95);
    magnification_ = magnification(dxy_95, scale_, k_vector_pixels);
    dz_range_ = dz_95 > 0 && std::isfinite(dz_95) ? round_up(dz_95) : 1;
    std::vector<double>().swap(dxy);
    std::vector<double>().swap(dz);

    out_ << "<figure>\n<svg xmlns='http://www.w3.org/2000/svg' width='"
         << k_width << "' height='" << k_height << "' viewBox='0 0 " << k_width
         << ' ' << k_height
         << "' font-family='sans-serif' font-size='12'>\n"
            "<rect width='100%' height='100%' fill='#fff'/>\n"
            "<rect x='"
         << k_plot_left << "' y='" << k_plot_top << "' width='" << k_plot_size
         << "' height='" << k_plot_size << "' fill='#fcfcfc' stroke='#999'/>\n";
    write_axes();
    // Vectors under the dots, outlier rings and labels on top.
    out_ << "<g class='vectors' stroke='#333' stroke-width='1.2'>\n";
    for (const Mark& m : drawn) {
      if (m.used) {
        write_vector(m);
      }
    }
    out_ << "</g>\n<g class='photographs' stroke='#444' "
            "stroke-width='0.6'>\n";
    for (const Mark& m : drawn) {
      write_dot(m);
    }
    out_ << "</g>\n<g class='outliers'>\n";
    for (const Mark& m : drawn) {
      if (std::binary_search(summary_.outliers.begin(), summary_.outliers.end(),
                             m.index)) {
        write_outlier(m);
      }
    }
    out_ << "</g>\n";
    write_legend();
    out_ << "</svg>\n<figcaption>";
    if (drawn.size() < positions) {
      out_ << "Drawn: an even sample of " << drawn.size() << " of " << positions
           << " photographs with a position, every outlier "
           << "among them. ";
    } else {
      out_ << "Drawn: all " << positions << " photographs with a position. ";
    }
    out_ << "Dots: EO positions (GIVEN where there is no EO); hollow: one set "
            "only or unreadable values. Vectors: from the GIVEN to the EO "
            "position, magnified "
         << magnification_label()
         << "; dashed ones are longer than drawn. Colour: dZ. Ringed: "
            "outliers.</figcaption>\n</figure>\n";
  }

  double x_of(double east) const {
    return k_plot_left + k_plot_size / 2 + (east - centre_e_) * scale_;
  }
  double y_of(double north) const {
    return k_plot_top + k_plot_size / 2 - (north - centre_n_) * scale_;
  }

  // "x500", "x0.05": the factor is a round number.
  std::string magnification_label() const {
    std::ostringstream label;
    label << "\xc3\x97";
    if (magnification_ >= 1 && magnification_ < 1e15) {
      label << static_cast<long long>(magnification_);
    } else {
      const int decimals = std::clamp(
          static_cast<int>(-std::floor(std::log10(magnification_))), 1, 8);
      label << fixed(magnification_, decimals);
    }
    return label.str();
  }

  void write_axes() {
    const std::string east = options_.northing_first ? "value 2" : "value 1";
    const std::string north = options_.northing_first ? "value 1" : "value 2";
    const double bottom = k_plot_top + k_plot_size;
    const double left_e = centre_e_ - k_plot_size / 2 / scale_;
    const double right_e = centre_e_ + k_plot_size / 2 / scale_;
    const double top_n = centre_n_ + k_plot_size / 2 / scale_;
    const double bottom_n = centre_n_ - k_plot_size / 2 / scale_;
    out_ << "<g class='axes' fill='#333'>\n"
         << "<text x='" << k_plot_left + k_plot_size / 2 << "' y='"
         << bottom + 40 << "' text-anchor='middle'>Easting (" << east
         << ") \xe2\x86\x92</text>\n"
         << "<text transform='translate(20 " << k_plot_top + k_plot_size / 2
         << ") rotate(-90)' text-anchor='middle'>Northing (" << north
         << ") \xe2\x86\x92</text>\n"
         << "<text x='" << k_plot_left << "' y='" << bottom + 16
         << "' text-anchor='start'>" << fixed(left_e, 2) << "</text>\n"
         << "<text x='" << k_plot_left + k_plot_size << "' y='" << bottom + 16
         << "' text-anchor='end'>" << fixed(right_e, 2) << "</text>\n"
         << "<text transform='translate(" << k_plot_left - 6 << ' '
         << k_plot_top << ") rotate(-90)' text-anchor='end'>" << fixed(top_n, 2)
         << "</text>\n"
         << "<text transform='translate(" << k_plot_left - 6 << ' ' << bottom
         << ") rotate(-90)' text-anchor='start'>" << fixed(bottom_n, 2)
         << "</text>\n</g>\n";
  }

  // EO minus GIVEN in map directions.
  std::pair<double, double> en_difference(const Differences& d) const {
    return options_.northing_first ? std::pair{d[d_y], d[d_x]}
                                   : std::pair{d[d_x], d[d_y]};
  }

  void write_vector(const Mark& m) {
    const Photograph& p = photograph(m.index);
    const Differences d = *differences(p, half_);
    const auto [given_e, given_n] = en(p.given);
    const auto [de, dn] = en_difference(d);
    const double x = x_of(given_e);
    const double y = y_of(given_n);
    double dx = de * magnification_ * scale_;
    double dy = -dn * magnification_ * scale_;
    const double length = std::hypot(dx, dy);
    const bool clipped = length > k_clip_pixels;
    if (clipped) {
      dx *= k_clip_pixels / length;
      dy *= k_clip_pixels / length;
    }
    out_ << "<line x1='" << px(x) << "' y1='" << px(y) << "' x2='" << px(x + dx)
         << "' y2='" << px(y + dy) << '\'';
    if (clipped) {
      out_ << " class='clipped' stroke-dasharray='4 2'";
    }
    out_ << "/>\n";
  }

  void write_dot(const Mark& m) {
    const Photograph& p = photograph(m.index);
    out_ << "<circle cx='" << px(x_of(m.east)) << "' cy='" << px(y_of(m.north))
         << "' r='" << k_dot_radius << "' fill='";
    if (m.used) {
      out_ << dz_colour(differences(p, half_)->at(d_z), dz_range_);
    } else {
      out_ << "none";
    }
    out_ << "'><title>";
    write_identifier(m.index);
    if (m.used) {
      const Differences d = *differences(p, half_);
      for (std::size_t c = 0; c < k_components; ++c) {
        out_ << (c == 0 ? "\n" : ", ") << k_component_names[c] << ' '
             << fixed(d[c], statistic_decimals(static_cast<Component>(c),
                                               options_.angle_unit));
      }
    } else if (p.has_eo() && p.has_given()) {
      out_ << "\nunreadable values";
    } else {
      out_ << (p.has_eo() ? "\nEO only" : "\nGIVEN only");
    }
    out_ << "</title></circle>\n";
  }

  void write_outlier(const Mark& m) {
    const double x = x_of(m.east);
    const double y = y_of(m.north);
    out_ << "<circle cx='" << px(x) << "' cy='" << px(y)
         << "' r='9' fill='none' stroke='#d00' stroke-width='2'/>\n"
         << "<text x='" << px(x + 11) << "' y='" << px(y - 9)
         << "' fill='#d00'>";
    write_identifier(m.index);
    out_ << "</text>\n";
  }

  void write_legend() {
    double y = k_plot_top + 10;
    const double x = k_legend_left;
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
    const auto label = [&](double at, double value) {
      out_ << "<text x='" << x + 30 << "' y='" << px(at + 4) << "'>"
           << (value > 0 ? "+" : "") << fixed(value, 4) << "</text>\n";
    };
    label(y, dz_range_);
    label(y + bar_height / 2, 0);
    label(y + bar_height, -dz_range_);
    y += bar_height + 40;

    // The reference vector.
    const double reference =
        round_down(k_vector_pixels / (magnification_ * scale_));
    const double reference_pixels = reference * magnification_ * scale_;
    out_ << "<text x='" << x << "' y='" << y << "'>dXY vectors "
         << magnification_label() << "</text>\n";
    y += 16;
    out_ << "<line class='reference-vector' x1='" << x << "' y1='" << y
         << "' x2='" << px(x + reference_pixels) << "' y2='" << y
         << "' stroke='#333' stroke-width='1.2'/>\n"
         << "<text x='" << px(x + reference_pixels + 6) << "' y='" << y + 4
         << "'>" << fixed(reference, reference >= 1 ? 1 : 6) << "</text>\n";
    y += 18;
    out_ << "<line x1='" << x << "' y1='" << y << "' x2='" << x + 40 << "' y2='"
         << y << "' stroke='#333' stroke-width='1.2' stroke-dasharray='4 2'/>"
         << "<text x='" << x + 46 << "' y='" << y + 4
         << "'>clipped, longer</text>\n";
    y += 40;

    // The scale bar.
    const double bar = round_down(k_plot_size / 4 / scale_);
    out_ << "<text x='" << x << "' y='" << y << "'>Scale</text>\n";
    y += 12;
    out_ << "<rect class='scale-bar' x='" << x << "' y='" << y << "' width='"
         << px(bar * scale_) << "' height='4' "
         << "fill='#333'/>\n<text x='" << x << "' y='" << y + 20 << "'>"
         << fixed(bar, bar >= 1 ? 1 : 6) << " units</text>\n";
    y += 48;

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
         << fixed(options_.outlier_factor, 2) << ")</text>\n</g>\n";
  }

  void write_statistics_table() {
    out_ << "<h2>Average camera location error</h2>\n<table>\n<tr><th>"
            "component</th><th>n</th><th>rms</th><th>mean</th><th>max</th>"
            "<th>at</th></tr>\n";
    for (std::size_t c = 0; c < k_components; ++c) {
      const ComponentStatistics& s = summary_.components[c];
      const auto component = static_cast<Component>(c);
      out_ << "<tr><td>" << k_component_names[c] << "</td><td>" << s.n
           << "</td>";
      if (s.n == 0) {
        out_ << "<td>-</td><td>-</td><td>-</td><td>-</td></tr>\n";
        continue;
      }
      for (const double v : {s.rms, s.mean, s.max}) {
        out_ << "<td>" << format_statistic(v, component, options_.angle_unit)
             << "</td>";
      }
      out_ << "<td>";
      write_identifier(s.at);
      out_ << "</td></tr>\n";
    }
    out_ << "</table>\n";
  }

  // Closes a list of `total` rows of which at most k_max_listed were shown.
  void end_list(std::size_t total) {
    out_ << "</table>\n";
    if (total > k_max_listed) {
      out_ << "<p>" << total - k_max_listed << " more: see the CSV</p>\n";
    }
  }

  void write_outliers() {
    out_ << "<h2>Outliers</h2>\n<p>dXY above "
         << fixed(options_.outlier_factor, 2)
         << " times the RMS dXY of all other photographs used, or |dZ| above "
            "that many times their RMS dZ: "
         << summary_.outliers.size()
         << ".</p>\n<table>\n<tr><th>identifier</th>";
    for (const std::string_view name : k_component_names) {
      out_ << "<th>" << name << "</th>";
    }
    out_ << "</tr>\n";
    for (std::size_t k = 0; k < summary_.outliers.size() && k < k_max_listed;
         ++k) {
      const std::size_t i = summary_.outliers[k];
      const Differences d = *differences(photograph(i), half_);
      out_ << "<tr><td>";
      write_identifier(i);
      out_ << "</td>";
      for (std::size_t c = 0; c < k_components; ++c) {
        out_ << "<td>"
             << format_statistic(d[c], static_cast<Component>(c),
                                 options_.angle_unit)
             << "</td>";
      }
      out_ << "</tr>\n";
    }
    end_list(summary_.outliers.size());
  }

  // A list of the photographs for which `detail` gives text.
  template <class Detail>
  void write_list(std::string_view title, std::string_view column,
                  Detail&& detail) {
    out_ << "<h2>" << title << "</h2>\n<table>\n<tr><th>identifier</th><th>"
         << column << "</th></tr>\n";
    std::size_t total = 0;
    for (std::size_t i = 0; i < photographs_.size(); ++i) {
      const std::string text = detail(photograph(i));
      if (text.empty()) {
        continue;
      }
      if (++total <= k_max_listed) {
        out_ << "<tr><td>";
        write_identifier(i);
        out_ << "</td><td>" << text << "</td></tr>\n";
      }
    }
    end_list(total);
  }

  void write_lists() {
    write_list("Photographs with a missing set", "missing",
               [](const Photograph& p) -> std::string {
                 if (p.has_eo() && p.has_given()) {
                   return "";
                 }
                 return p.has_eo() ? "GIVEN"
                                   : (p.has_given() ? "EO" : "EO and GIVEN");
               });
    write_list("Photographs with unreadable values", "unreadable",
               [](const Photograph& p) {
                 std::string text;
                 if (!p.has_eo() || !p.has_given()) {
                   return text;
                 }
                 for (const auto& [name, set] :
                      {std::pair{"EO", &p.eo}, std::pair{"GIVEN", &p.given}}) {
                   for (std::size_t v = 0; v < set->value.size(); ++v) {
                     if (std::isnan(set->value[v])) {
                       text += (text.empty() ? "" : ", ");
                       text += name;
                       text += ' ';
                       text += static_cast<char>('1' + v);
                     }
                   }
                 }
                 return text;
               });
    write_list("Photographs with a repeated parameter line",
               "EO lines, GIVEN lines", [](const Photograph& p) {
                 return p.repeated_line() ? std::to_string(p.eo_lines) + ", " +
                                                std::to_string(p.given_lines)
                                          : std::string();
               });
    out_ << "<h2>Repeated identifiers</h2>\n<table>\n<tr><th>identifier</th>"
            "<th>photographs</th></tr>\n";
    for (std::size_t k = 0;
         k < summary_.repeated_identifiers.size() && k < k_max_listed; ++k) {
      const RepeatedIdentifier& r = summary_.repeated_identifiers[k];
      out_ << "<tr><td>";
      write_identifier(r.first);
      out_ << "</td><td>" << r.count << "</td></tr>\n";
    }
    end_list(summary_.repeated_identifiers.size());
  }

  std::ostream& out_;
  const Photographs& photographs_;
  const Summary& summary_;
  const PageOptions& options_;
  double half_;
  double scale_ = 1;
  double centre_e_ = 0;
  double centre_n_ = 0;
  double magnification_ = 1;
  double dz_range_ = 1;
};

}  // namespace

std::string escape_markup(std::string_view bytes) {
  std::ostringstream out;
  write_escaped(out, bytes);
  return out.str();
}

double round_down(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= value) {
      return step * power;
    }
  }
  return power;  // log10 rounded up: value is just below the power
}

double round_up(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) {
      return step * power;
    }
  }
  return 10 * power;
}

double magnification(double dxy_95th_percentile, double scale,
                     double target_pixels) {
  if (!(dxy_95th_percentile > 0) || !std::isfinite(dxy_95th_percentile)) {
    return 1;
  }
  const double wanted = target_pixels / (dxy_95th_percentile * scale);
  return std::isfinite(wanted) && wanted > 0 ? round_down(wanted) : 1;
}

std::string dz_colour(double dz, double range) {
  const double t = std::clamp(dz / range, -1.0, 1.0);
  const Rgb& end = t < 0 ? k_negative : k_positive;
  const double f = std::abs(t);
  return hex_colour({k_middle.r + (end.r - k_middle.r) * f,
                     k_middle.g + (end.g - k_middle.g) * f,
                     k_middle.b + (end.b - k_middle.b) * f});
}

void write_page(std::ostream& out, const Photographs& photographs,
                const Summary& summary, const PageOptions& options) {
  PageWriter(out, photographs, summary, options).write();
}

}  // namespace photo2eo
