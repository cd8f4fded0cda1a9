#include "report/outputs/line_chart_svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "report/analysis/outliers.h"
#include "report/analysis/page_limits.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"
#include "report/outputs/palette.h"
#include "report/outputs/svg.h"

namespace photo2eo {
namespace {

// The charts' marks stay within their share of the page's budget: two a
// point, the bars, the legend's sectors and the two fitted terms.
static_assert(2 * k_max_chart_points + 2 * (k_score_bins + 1) +
                  static_cast<std::size_t>(360 / k_sector_degrees) + 2 <=
              k_chart_marks);

// A value in at most 3 significant digits, with an exponent where it needs
// one: for an axis whose fixed decimals would not fit the margin.
std::string compact(double value) {
  std::array<char, 32> digits{};
  const auto result =
      std::to_chars(digits.data(), digits.data() + digits.size(),
                    value == 0 ? 0.0 : value, std::chars_format::general, 3);
  return {digits.data(), result.ptr};
}

// The two ways along one axis, and the hue of an azimuth otherwise: a
// cyclic scale, so that 359 and 1 degrees look alike.
std::string azimuth_colour(double degrees) {
  const double h = std::fmod(degrees, 360) / 60;
  const double chroma = 0.7 * 0.84;
  const double x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  const double m = 0.42 - chroma / 2;
  const std::array<Rgb, 6> sides = {{{chroma, x, 0},
                                     {x, chroma, 0},
                                     {0, chroma, x},
                                     {0, x, chroma},
                                     {x, 0, chroma},
                                     {chroma, 0, x}}};
  const Rgb c = sides[static_cast<std::size_t>(h) % 6];
  return std::string(
      hex_clamped({(c.r + m) * 255, (c.g + m) * 255, (c.b + m) * 255}).view());
}

std::string degrees_text(double degrees) {
  // Rounded first: 359.7 is 0 degrees, not 360.
  return fixed_text(std::fmod(std::round(degrees) + 360, 360), 0) + "\xc2\xb0";
}

// The line chart's plot: x from the left margin, two panels.
constexpr double k_left = 80;
constexpr double k_right = 940;
constexpr double k_panel_height = 170;
constexpr std::array<double, 2> k_panel_top = {56, 282};

class LineChartWriter {
 public:
  LineChartWriter(TextSink& out, const LineChart& chart, const Systematic& fit,
                  std::string_view unit)
      : out_(out), chart_(chart), fit_(fit), unit_(unit) {
    for (const ChartPoint& p : chart_.points) {
      last_line_ = std::max(last_line_, p.last_line);
    }
  }

  void write() {
    const double height = k_panel_top[1] + k_panel_height + 50;
    open_svg(out_, "chart", "line-chart", k_chart_width, height);
    write_legend();
    write_panel(0, "along-track", fit_.along);
    write_panel(1, "cross-track", fit_.cross);
    write_line_numbers(k_panel_top[1] + k_panel_height);
    out_ << "</svg>\n";
    write_caption();
    out_ << "</figure>\n";
  }

 private:
  double x_of(double line) const {
    return k_left +
           (line - 0.5) / static_cast<double>(last_line_) * (k_right - k_left);
  }

  std::string colour(const ChartPoint& p) const {
    return chart_.scale == DirectionScale::two_ways
               ? std::string(k_two_ways[p.direction])
               : azimuth_colour(p.azimuth);
  }

  void write_legend() {
    out_ << "<g class='legend'>\n";
    double x = k_right;
    if (chart_.scale == DirectionScale::two_ways) {
      std::array<bool, 2> flown{};
      for (const ChartPoint& p : chart_.points) {
        flown[p.direction] = true;
      }
      for (std::size_t d = 2; d-- > 0;) {
        if (!flown[d]) {
          continue;
        }
        const std::string label =
            "flown towards " +
            degrees_text(chart_.first_azimuth + 180.0 * static_cast<double>(d));
        x -= text_width(label, 12);
        chart_text(out_, x, 20, label);
        x -= 18;
        out_ << "<rect x='" << px_lround(x)
             << "' y='10' width='12' height='12' "
             << "fill='" << k_two_ways[d] << "'/>\n";
        x -= 16;
      }
      out_ << "</g>\n";
      return;
    }
    const std::string end = degrees_text(360 - k_sector_degrees);
    x -= text_width(end, 12);
    chart_text(out_, x, 20, end);
    const auto sectors = static_cast<std::size_t>(360 / k_sector_degrees);
    x -= 6 + 14.0 * static_cast<double>(sectors);
    for (std::size_t s = 0; s < sectors; ++s) {
      const double degrees = k_sector_degrees * static_cast<double>(s);
      out_ << "<rect x='" << px_lround(x + 14.0 * static_cast<double>(s))
           << "' y='10' width='14' height='12' fill='"
           << azimuth_colour(degrees) << "'><title>flown towards "
           << degrees_text(degrees) << " to "
           << degrees_text(degrees + k_sector_degrees) << "</title></rect>\n";
    }
    chart_text(out_, x - 6, 20, "flown towards (azimuth) 0\xc2\xb0",
               Anchor::end);
    out_ << "</g>\n";
  }

  void write_panel(std::size_t panel, std::string_view name,
                   const Estimate& term) {
    double low = 0;
    double high = 0;
    for (const ChartPoint& p : chart_.points) {
      const double mean = panel == 0 ? p.along : p.cross;
      const double error = panel == 0 ? p.along_error : p.cross_error;
      const double reach = std::isfinite(error) ? 2 * error : 0;
      low = std::min(low, mean - reach);
      high = std::max(high, mean + reach);
    }
    if (term.available) {
      low = std::min(low, term.value);
      high = std::max(high, term.value);
    }
    if (!(high > low) || !std::isfinite(high - low)) {
      // Nothing to spread, or differences too large to span: one unit.
      low = std::isfinite(low) ? std::max(low, -1e300) : 0;
      high = low + 1;
    }
    const Ticks y = ticks(low, high, k_panel_height, 28);
    low = y.step * std::floor(low / y.step);
    high = y.step * std::ceil(high / y.step);
    const double top = k_panel_top[panel];
    const auto y_of = [&](double v) {
      return top + (high - v) / (high - low) * k_panel_height;
    };
    out_ << "<g class='panel " << name << "'>\n";
    chart_text(out_, k_left, top - 12,
               std::string(name) + " mean difference, " + std::string(unit_),
               Anchor::start, "font-weight='bold'");
    out_ << "<rect x='" << k_left << "' y='" << top << "' width='"
         << k_right - k_left << "' height='" << k_panel_height << "' fill='"
         << k_plot_white << "' stroke='" << k_frame_grey << "'/>\n";
    const double first = std::ceil(low / y.step - 1e-9);
    std::vector<double> values;
    bool fits = true;
    for (double k = first; k * y.step <= high + y.step * 1e-9 && k < first + 20;
         ++k) {
      values.push_back(k * y.step);
      fits = fits && text_width(fixed_text(values.back(), y.decimals), 12) <=
                         k_left - 10;
    }
    // Differences of 1e-10 or 1e14 take an exponent instead.
    for (const double v : values) {
      const double py = y_of(v);
      out_ << "<line x1='" << k_left - 4 << "' y1='" << px_lround(py)
           << "' x2='" << k_right << "' y2='" << px_lround(py) << "' stroke='"
           << (v == 0 ? k_zero_grey : k_grid_grey) << "'/>\n";
      chart_text(out_, k_left - 6, py + 4,
                 fits ? fixed_text(v, y.decimals) : compact(v), Anchor::end);
    }
    if (term.available) {
      out_ << "<line class='fitted' x1='" << k_left << "' y1='"
           << px_lround(y_of(term.value)) << "' x2='" << k_right << "' y2='"
           << px_lround(y_of(term.value)) << "' stroke='" << k_fitted_grey
           << "' stroke-width='2' stroke-dasharray='8 4'>"
              "<title>fitted "
           << name << " term: " << fixed_text(term.value, 4)
           << "</title></line>\n";
    }
    for (const ChartPoint& p : chart_.points) {
      write_mark(p, panel, name, y_of);
    }
    out_ << "</g>\n";
  }

  template <class YOf>
  void write_mark(const ChartPoint& p, std::size_t panel, std::string_view name,
                  const YOf& y_of) {
    const double mean = panel == 0 ? p.along : p.cross;
    const double error = panel == 0 ? p.along_error : p.cross_error;
    const double x =
        x_of((static_cast<double>(p.first_line) + p.last_line) / 2.0);
    // The mean and the half-length of the bar, as the tooltip gives them.
    const std::string mean_text = fixed_text(mean, 4);
    const std::string bar_text =
        std::isfinite(error) ? fixed_text(2 * error, 4) : "n/a";
    out_ << "<path class='" << (panel == 0 ? "along" : "cross") << "' d='";
    if (std::isfinite(error)) {
      out_ << 'M' << px_lround(x) << ' ' << px_lround(y_of(mean + 2 * error))
           << 'V' << px_lround(y_of(mean - 2 * error)) << 'M'
           << px_lround(x - 5) << ' ' << px_lround(y_of(mean)) << "h10";
    } else {
      out_ << 'M' << px_lround(x - 5) << ' ' << px_lround(y_of(mean)) << "h10";
    }
    out_ << "' stroke='" << colour(p) << "' stroke-width='2' fill='none'"
         << " data-direction='" << p.direction << "' data-mean='" << mean_text
         << "' data-bar='" << bar_text << "'><title>";
    if (p.lines == 1) {
      out_ << "line " << p.first_line;
    } else {
      out_ << "lines " << p.first_line << " to " << p.last_line << ", "
           << p.lines << " of them";
    }
    out_ << ", flown towards " << degrees_text(p.azimuth) << ", "
         << p.photographs
         << (p.photographs == 1 ? " photograph" : " photographs") << "\n"
         << name << ' ' << mean_text;
    if (std::isfinite(error)) {
      out_ << " \xc2\xb1 " << bar_text << " (2 standard errors)";
    }
    out_ << "</title></path>\n";
  }

  // Line numbers under the lower panel, far enough apart to read.
  void write_line_numbers(double bottom) {
    const std::string widest = std::to_string(last_line_);
    const double room = text_width(widest, 12) + 16;
    const double most = std::max(1.0, std::floor((k_right - k_left) / room));
    const double step = std::max(
        1.0, std::ceil(round_up(static_cast<double>(last_line_) / most)));
    for (double n = step; n <= last_line_; n += step) {
      // The last may reach past the right edge: held within it.
      const std::string label = fixed_text(n, 0);
      chart_text(
          out_,
          std::min(x_of(n), k_chart_width - text_width(label, 12) / 2 - 1),
          bottom + 20, label, Anchor::middle);
    }
    if (step > 1) {
      chart_text(out_, x_of(1), bottom + 20, "1", Anchor::middle);
    }
    chart_text(out_, (k_left + k_right) / 2, bottom + 40, "flight line",
               Anchor::middle);
  }

  void write_caption() {
    out_ << "<figcaption>Each flight line's mean difference (EO \xe2\x88\x92 "
            "GIVEN, outliers left out) along its track, in the direction of "
            "flight, and across it, to its right, with \xc2\xb1 2 standard "
            "errors of the mean, against the line's number; the colour is "
            "the direction of flight";
    out_ << (chart_.scale == DirectionScale::two_ways
                 ? " (the lines are flown both ways along one axis)"
                 : " (by azimuth, on a colour circle)");
    out_ << ", the dashed grey line the fitted term. How to read it: a "
            "timing or lever-arm term puts both directions in one band away "
            "from zero; a common shift splits them into two bands mirrored "
            "about the term's value; a line off its neighbours stands alone. "
            "A line of one photograph has no error bar.";
    if (chart_.per_point > 1) {
      out_ << " " << chart_.lines << " lines: up to " << chart_.per_point
           << " consecutive lines flown in one direction"
           << (chart_.scale == DirectionScale::cyclic
                   ? " (within one " + fixed_text(k_sector_degrees, 0) +
                         "\xc2\xb0 sector)"
                   : std::string())
           << " make one mark, the mean of their lines' means, each line "
              "alike, its error propagated from those of two photographs or "
              "more; lines are never merged across directions, which would "
              "cancel the bands.";
    }
    out_ << "</figcaption>\n";
  }

  TextSink& out_;
  const LineChart& chart_;
  const Systematic& fit_;
  std::string_view unit_;
  std::uint32_t last_line_ = 1;
};

}  // namespace

void write_line_chart(TextSink& out, const LineChart& chart,
                      const Systematic& fit, std::string_view unit) {
  LineChartWriter(out, chart, fit, unit).write();
}

}  // namespace photo2eo
