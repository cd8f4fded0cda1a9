#include "report/outputs/line_chart_svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/text_fields.h"
#include "report/analysis/groups.h"
#include "report/analysis/outliers.h"
#include "report/analysis/page_limits.h"
#include "report/layout/round_numbers.h"
#include "report/layout/text_boxes.h"
#include "report/outputs/markup.h"
#include "report/outputs/palette.h"
#include "report/outputs/svg.h"

namespace photo2eo {
namespace {

// The charts' marks stay within their share of the page's budget: the
// bars of the histograms; in both views a mark a point in each panel and
// the legend's sectors; the three terms, and a band and a line of each
// direction along and across and one band in height and in each panel of
// the residuals.
constexpr std::size_t k_sectors =
    static_cast<std::size_t>(360 / k_sector_degrees);
static_assert(2 * (k_score_bins + 1) +
                  2 * (k_line_components * k_max_chart_points + k_sectors) + 3 +
                  k_sectors * 2 * 2 + 1 + k_line_components <=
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

// The line chart's plot: x from the left margin, a panel a component.
constexpr double k_left = 80;
constexpr double k_right = k_chart_width - 20;
constexpr double k_panel_height = 170;
constexpr double k_first_top = 56;
constexpr double k_panel_step = 226;  // from one panel's top to the next's

constexpr std::array<std::string_view, k_line_components> k_panel_names = {
    "along-track", "cross-track", "height"};
constexpr std::array<std::string_view, k_line_components> k_term_names = {
    "along-track term", "cross-track term", "shift Z"};

// The bands about the fit: light enough to read the marks through.
constexpr char k_band_opacity[] = "0.15";

// The line means themselves, or what is left of them after the fit.
enum class View { means, residuals };

class LineChartWriter {
 public:
  LineChartWriter(TextSink& out, const LineChart& chart, const Systematic& fit,
                  std::string_view length_unit, std::string_view height_unit,
                  const LineGroups& groups)
      : out_(out),
        chart_(chart),
        groups_(groups),
        fit_(fit),
        units_{length_unit, length_unit, height_unit} {
    for (const ChartPoint& p : chart_.points) {
      last_line_ = std::max(last_line_, p.last_line);
      for (std::size_t c = 0; c < k_line_components; ++c) {
        fitted_[c] = fitted_[c] || std::isfinite(p.fitted[c]);
      }
      set_apart_ = set_apart_ || p.set_apart > 0;
    }
    for (std::size_t c = 0; c < k_line_components; ++c) {
      // A band of no width (no spread beyond the noise) is not drawn.
      band_[c] =
          fitted_[c] && std::isfinite(chart_.band[c]) && chart_.band[c] > 0;
    }
  }

  void write() {
    write_view(View::means, {along_track, cross_track, height});
    std::vector<LineComponent> fitted;
    for (const LineComponent c : {along_track, cross_track, height}) {
      if (fitted_[c]) {
        fitted.push_back(c);
      }
    }
    if (!fitted.empty()) {
      // Indented as the page's headings: the figure's own margin is its
      // SVG's.
      out_ << "<details class='residuals'><summary style='padding:0 16px'>"
              "Residuals after the fitted terms</summary>\n";
      write_view(View::residuals, fitted);
      out_ << "</details>\n";
    }
  }

 private:
  void write_view(View view, const std::vector<LineComponent>& panels) {
    const double bottom =
        k_first_top + k_panel_step * static_cast<double>(panels.size() - 1) +
        k_panel_height;
    open_svg(out_, "chart",
             view == View::means ? "line-chart" : "line-chart residuals",
             k_chart_width, bottom + 50);
    write_legend();
    for (std::size_t k = 0; k < panels.size(); ++k) {
      write_panel(view, panels[k],
                  k_first_top + k_panel_step * static_cast<double>(k));
    }
    write_line_numbers(bottom);
    out_ << "</svg>\n";
    if (view == View::means) {
      write_caption();
    } else {
      write_residual_caption();
    }
    out_ << "</figure>\n";
  }

  double x_of(double line) const {
    return k_left +
           (line - 0.5) / static_cast<double>(last_line_) * (k_right - k_left);
  }

  static double x_middle(const ChartPoint& p) {
    return (static_cast<double>(p.first_line) + p.last_line) / 2.0;
  }

  std::string colour(const ChartPoint& p) const {
    if (!groups_.of_line.empty()) {
      return std::string(group_colour(groups_.of_line[p.first_line - 1]));
    }
    return chart_.scale == DirectionScale::two_ways
               ? std::string(k_two_ways[p.direction])
               : azimuth_colour(p.azimuth);
  }

  // A direction's colour: a sector's that of its middle. Grey where the
  // colours are the groups'.
  std::string direction_colour(std::size_t direction) const {
    if (!groups_.of_line.empty()) {
      return k_fitted_grey;
    }
    return chart_.scale == DirectionScale::two_ways
               ? std::string(k_two_ways[direction])
               : azimuth_colour(k_sector_degrees *
                                (static_cast<double>(direction) + 0.5));
  }

  std::string direction_name(std::size_t direction) const {
    if (chart_.scale == DirectionScale::two_ways) {
      return "flown towards " +
             degrees_text(chart_.first_azimuth +
                          180.0 * static_cast<double>(direction));
    }
    const double from = k_sector_degrees * static_cast<double>(direction);
    return "flown towards " + degrees_text(from) + " to " +
           degrees_text(from + k_sector_degrees);
  }

  void write_legend() {
    out_ << "<g class='legend'>\n";
    double x = k_right;
    if (!groups_.of_line.empty()) {
      write_group_legend(x);
    } else if (chart_.scale == DirectionScale::two_ways) {
      std::array<bool, 2> flown{};
      for (const ChartPoint& p : chart_.points) {
        flown[p.direction] = true;
      }
      for (std::size_t d = 2; d-- > 0;) {
        if (!flown[d]) {
          continue;
        }
        const std::string label = direction_name(d);
        x -= text_width(label, 12);
        chart_text(out_, x, 20, label);
        x -= 18;
        out_ << "<rect x='" << px_lround(x)
             << "' y='10' width='12' height='12' "
             << "fill='" << k_two_ways[d] << "'/>\n";
        x -= 16;
      }
    } else {
      const std::string end = degrees_text(360 - k_sector_degrees);
      x -= text_width(end, 12);
      chart_text(out_, x, 20, end);
      const auto sectors = static_cast<std::size_t>(360 / k_sector_degrees);
      x -= 6 + 14.0 * static_cast<double>(sectors);
      for (std::size_t s = 0; s < sectors; ++s) {
        out_ << "<rect x='" << px_lround(x + 14.0 * static_cast<double>(s))
             << "' y='10' width='14' height='12' fill='" << direction_colour(s)
             << "'><title>" << direction_name(s) << "</title></rect>\n";
      }
      const std::string_view label = "flown towards (azimuth) 0\xc2\xb0";
      chart_text(out_, x - 6, 20, label, Anchor::end);
      x -= 6 + text_width(label, 12) + 16;
    }
    // The band's key, where it leaves the directions room.
    const std::string_view key = "\xc2\xb1 2\xcf\x84: the spread between lines";
    if (std::ranges::any_of(band_, std::identity{}) &&
        k_left + 18 + text_width(key, 12) <= x) {
      out_ << "<rect x='" << k_left << "' y='10' width='12' height='12' fill='"
           << k_fitted_grey << "' fill-opacity='" << k_band_opacity << "'/>\n";
      chart_text(out_, k_left + 18, 20, key);
    }
    out_ << "</g>\n";
  }

  // The groups' colours, "other" last, laid from the right as far as they
  // fit right of the left margin; `x` left of them.
  void write_group_legend(double& x) {
    const std::size_t count = groups_.names.size();
    for (std::size_t k = 0; k <= count; ++k) {
      const std::size_t g = k == 0 ? 0 : count + 1 - k;
      const std::string label =
          g == 0 ? std::string(k_other_group)
                 : terminal_text(groups_.names[g - 1]).substr(0, 24);
      const double width = text_width(label, 12) + 34;
      if (x - width < k_left) {
        break;
      }
      x -= text_width(label, 12);
      chart_text(out_, x, 20, label);
      x -= 18;
      out_ << "<rect x='" << px_lround(x)
           << "' y='10' width='12' height='12' fill='" << group_colour(g)
           << "'/>\n";
      x -= 16;
    }
  }

  // The value drawn of `p` in panel `c`: NaN where the view has none.
  static double value_of(const ChartPoint& p, View view, std::size_t c) {
    return view == View::means ? p.mean[c] : p.residual(c);
  }

  void write_panel(View view, LineComponent c, double top) {
    const bool residuals = view == View::residuals;
    const double band = band_[c] ? chart_.band[c] : 0;
    const Estimate& term = fit_.*k_systematic_terms[c == height        ? 2
                                                    : c == along_track ? 3
                                                                       : 4]
                                     .estimate;
    double low = 0;
    double high = 0;
    const auto reach = [&](double v) {
      if (std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    };
    for (const ChartPoint& p : chart_.points) {
      const double value = value_of(p, view, c);
      const double error = std::isfinite(p.error[c]) ? 2 * p.error[c] : 0;
      reach(value - error);
      reach(value + error);
      if (!residuals) {
        reach(p.fitted[c] - band);
        reach(p.fitted[c] + band);
      }
    }
    reach(-band);
    reach(band);
    if (!residuals && term.available) {
      reach(term.value);
    }
    if (!(high > low) || !std::isfinite(high - low)) {
      // Nothing to spread, or differences too large to span: one unit.
      low = std::isfinite(low) ? std::max(low, -1e300) : 0;
      high = low + 1;
    }
    const Ticks y = ticks(low, high, k_panel_height, 28);
    low = y.step * std::floor(low / y.step);
    high = y.step * std::ceil(high / y.step);
    const auto y_of = [&](double v) {
      return top + (high - v) / (high - low) * k_panel_height;
    };
    const std::string_view name = k_panel_names[c];
    out_ << "<g class='panel " << k_line_component_names[c] << "'>\n";
    chart_text(out_, k_left, top - 12,
               std::string(name) +
                   (residuals ? " mean minus fitted, " : " mean difference, ") +
                   std::string(units_[c]),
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
    if (residuals) {
      if (band_[c]) {
        write_band_rect(c, y_of(band), y_of(-band));
      }
    } else {
      write_fit(c, term, y_of);
    }
    for (const ChartPoint& p : chart_.points) {
      write_mark(p, view, c, y_of);
    }
    out_ << "</g>\n";
  }

  // A band the width of the panel between pixel rows `upper` and `lower`.
  void write_band_rect(LineComponent c, double upper, double lower) {
    out_ << "<rect class='band' x='" << k_left << "' y='" << px_lround(upper)
         << "' width='" << k_right - k_left << "' height='"
         << px_lround(lower - upper) << "' fill='" << k_fitted_grey
         << "' fill-opacity='" << k_band_opacity << "' data-half-width='"
         << fixed_text(chart_.band[c], 4) << "'>";
    write_band_title(c);
    out_ << "</rect>\n";
  }

  void write_band_title(LineComponent c) {
    out_ << "<title>\xc2\xb1 2\xcf\x84 = \xc2\xb1 "
         << fixed_text(chart_.band[c], 4) << ' ';
    write_escaped(out_, units_[c]);
    out_ << ": \xcf\x84 the spread between lines beyond their noise</title>";
  }

  // The term as a dashed grey line; along and across, each direction's
  // fitted values (the shifts add as a line is flown) as a dashed line of
  // its colour in its band, in height the one band about shift Z.
  template <class YOf>
  void write_fit(LineComponent c, const Estimate& term, const YOf& y_of) {
    if (!fitted_[c]) {
      return;
    }
    if (c == height) {
      if (band_[c]) {
        write_band_rect(c, y_of(term.value + chart_.band[c]),
                        y_of(term.value - chart_.band[c]));
      }
    } else {
      std::vector<std::vector<const ChartPoint*>> by_direction;
      for (const ChartPoint& p : chart_.points) {
        if (std::isfinite(p.fitted[c])) {
          by_direction.resize(std::max(by_direction.size(), p.direction + 1));
          by_direction[p.direction].push_back(&p);
        }
      }
      if (band_[c]) {
        // Opaque within a group drawn light: where the directions' bands
        // overlap they do not darken.
        out_ << "<g class='bands' opacity='" << k_band_opacity << "'>\n";
        for (std::size_t d = 0; d < by_direction.size(); ++d) {
          if (!by_direction[d].empty()) {
            write_direction_band(c, d, by_direction[d], y_of);
          }
        }
        out_ << "</g>\n";
      }
      for (std::size_t d = 0; d < by_direction.size(); ++d) {
        if (!by_direction[d].empty()) {
          write_direction_fit(c, d, by_direction[d], y_of);
        }
      }
    }
    if (term.available) {
      out_ << "<line class='fitted' x1='" << k_left << "' y1='"
           << px_lround(y_of(term.value)) << "' x2='" << k_right << "' y2='"
           << px_lround(y_of(term.value)) << "' stroke='" << k_fitted_grey
           << "' stroke-width='2' stroke-dasharray='8 4'>"
              "<title>fitted "
           << k_term_names[c] << ": " << fixed_text(term.value, 4)
           << "</title></line>\n";
    }
  }

  // From half a line before a direction's first point to half a line after
  // its last, through each point's fitted value.
  std::vector<std::pair<double, double>> direction_path(
      LineComponent c, const std::vector<const ChartPoint*>& points) const {
    std::vector<std::pair<double, double>> at;
    at.emplace_back(x_of(points.front()->first_line - 0.5),
                    points.front()->fitted[c]);
    for (const ChartPoint* p : points) {
      at.emplace_back(x_of(x_middle(*p)), p->fitted[c]);
    }
    at.emplace_back(x_of(points.back()->last_line + 0.5),
                    points.back()->fitted[c]);
    return at;
  }

  template <class YOf>
  void write_direction_band(LineComponent c, std::size_t direction,
                            const std::vector<const ChartPoint*>& points,
                            const YOf& y_of) {
    const auto at = direction_path(c, points);
    out_ << "<polygon class='band' points='";
    for (const auto& [x, v] : at) {
      out_ << px_lround(x) << ',' << px_lround(y_of(v + chart_.band[c])) << ' ';
    }
    for (auto k = at.size(); k-- > 0;) {
      out_ << px_lround(at[k].first) << ','
           << px_lround(y_of(at[k].second - chart_.band[c]))
           << (k == 0 ? "" : " ");
    }
    out_ << "' fill='" << direction_colour(direction) << "' data-half-width='"
         << fixed_text(chart_.band[c], 4) << "'>";
    write_band_title(c);
    out_ << "</polygon>\n";
  }

  template <class YOf>
  void write_direction_fit(LineComponent c, std::size_t direction,
                           const std::vector<const ChartPoint*>& points,
                           const YOf& y_of) {
    const auto at = direction_path(c, points);
    out_ << "<polyline class='fitted-direction' points='";
    double least = at.front().second;
    double most = least;
    for (std::size_t k = 0; k < at.size(); ++k) {
      out_ << px_lround(at[k].first) << ',' << px_lround(y_of(at[k].second))
           << (k + 1 == at.size() ? "" : " ");
      least = std::min(least, at[k].second);
      most = std::max(most, at[k].second);
    }
    const std::string low_text = fixed_text(least, 4);
    const std::string high_text = fixed_text(most, 4);
    out_ << "' fill='none' stroke='" << direction_colour(direction)
         << "' stroke-width='1.5' stroke-dasharray='4 3'><title>fitted "
         << k_panel_names[c] << ", lines " << direction_name(direction) << ": "
         << low_text;
    if (high_text != low_text) {
      out_ << " to " << high_text;
    }
    out_ << "</title></polyline>\n";
  }

  template <class YOf>
  void write_mark(const ChartPoint& p, View view, LineComponent c,
                  const YOf& y_of) {
    const double value = value_of(p, view, c);
    if (!std::isfinite(value)) {
      return;
    }
    const double error = p.error[c];
    const double x = x_of(x_middle(p));
    // The value and the half-length of the bar, as the tooltip gives them.
    const std::string value_text = fixed_text(value, 4);
    const std::string bar_text =
        std::isfinite(error) ? fixed_text(2 * error, 4) : "n/a";
    out_ << "<path class='" << k_line_component_names[c]
         << (view == View::residuals ? " residual" : "") << "' d='";
    if (std::isfinite(error)) {
      out_ << 'M' << px_lround(x) << ' ' << px_lround(y_of(value + 2 * error))
           << 'V' << px_lround(y_of(value - 2 * error));
    }
    out_ << 'M' << px_lround(x - 5) << ' ' << px_lround(y_of(value)) << "h10";
    if (p.set_apart > 0) {
      // A ring about the mean.
      out_ << 'M' << px_lround(x - 6) << ' ' << px_lround(y_of(value))
           << "a6 6 0 1 0 12 0a6 6 0 1 0-12 0";
    }
    out_ << "' stroke='" << colour(p) << "' stroke-width='2' fill='none'"
         << " data-direction='" << p.direction
         << (view == View::means ? "' data-mean='" : "' data-residual='")
         << value_text << "' data-bar='" << bar_text << '\'';
    if (p.set_apart > 0) {
      out_ << " data-set-apart='" << p.set_apart << '\'';
    }
    out_ << "><title>";
    if (p.lines == 1) {
      out_ << "line " << p.first_line;
    } else {
      out_ << "lines " << p.first_line << " to " << p.last_line << ", "
           << p.lines << " of them";
    }
    out_ << ", flown towards " << degrees_text(p.azimuth) << ", "
         << p.photographs
         << (p.photographs == 1 ? " photograph" : " photographs") << "\n"
         << k_panel_names[c] << ' ';
    if (view == View::residuals) {
      out_ << fixed_text(p.mean[c], 4) << " \xe2\x88\x92 fitted "
           << fixed_text(p.fitted[c], 4) << " = ";
    }
    out_ << value_text;
    if (std::isfinite(error)) {
      out_ << " \xc2\xb1 " << bar_text << " (2 standard errors)";
    }
    if (p.set_apart > 0) {
      out_ << '\n'
           << (p.lines == 1 ? std::string("set apart: it takes")
                            : std::to_string(p.set_apart) +
                                  " of them set apart: they take")
           << " no part in the fit";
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
            "flight, across it, to its right, and in height, with \xc2\xb1 2 "
            "standard errors of the mean, each from the line's own "
            "photographs allowing for differences that drift along it, "
            "against the line's number; ";
    if (!groups_.of_line.empty()) {
      out_ << "the colour is the line's group (where lines are merged, the "
              "first one's)";
    } else {
      out_ << "the colour is the direction of flight"
           << (chart_.scale == DirectionScale::two_ways
                   ? " (the lines are flown both ways along one axis)"
                   : " (by azimuth, on a colour circle)");
    }
    if (fitted_[along_track]) {
      out_ << ". The dashed grey line is the fitted term (along-track, "
              "cross-track, shift Z); along and across the track the dashed "
           << (groups_.of_line.empty() ? "coloured" : "grey")
           << " lines are the fitted values of each direction, the "
              "shifts E and N added as the line is flown.";
    } else if (fitted_[height]) {
      out_ << ". The dashed grey line is the fitted shift Z; along and "
              "across the track the terms read n/a.";
    } else {
      out_ << "; the terms read n/a, and nothing is fitted.";
    }
    if (std::ranges::any_of(band_, std::identity{})) {
      out_ << " The band: \xc2\xb1 2\xcf\x84 about the fit, \xcf\x84 the "
              "spread between lines beyond their noise.";
    }
    out_ << " How to read it: a timing or lever-arm term puts both "
            "directions in one band away from zero; a common shift splits "
            "them into two bands mirrored about the term's value; a line off "
            "its neighbours stands alone.";
    if (set_apart_) {
      out_ << " A ring marks a line set apart: it takes no part in the fit.";
    }
    out_ << " A line of one photograph has no error bar.";
    if (chart_.per_point > 1) {
      out_ << " " << chart_.lines << " lines: up to " << chart_.per_point
           << " consecutive lines flown in one direction"
           << (chart_.scale == DirectionScale::cyclic
                   ? " (within one " + fixed_text(k_sector_degrees, 0) +
                         "\xc2\xb0 sector)"
                   : std::string())
           << " make one mark, the mean of their lines' means, each line "
              "alike, its error that of the mean of the means of its lines "
              "of two photographs or more; lines are never merged across "
              "directions, which would cancel the bands.";
    }
    out_ << "</figcaption>\n";
  }

  void write_residual_caption() {
    out_ << "<figcaption>Each flight line's mean minus its fitted value: ";
    if (fitted_[along_track]) {
      out_ << "along the track minus (shift E u<sub>E</sub> + shift N "
              "u<sub>N</sub> + along-track), across it minus (shift E "
              "u<sub>N</sub> \xe2\x88\x92 shift N u<sub>E</sub> + "
              "cross-track), u the direction the line is flown"
           << (fitted_[height] ? ", and " : "");
    }
    if (fitted_[height]) {
      out_ << "in height minus shift Z";
    }
    out_ << "; the bars are the line's own, as above, the error of the fit "
            "left out";
    if (std::ranges::any_of(band_, std::identity{})) {
      out_ << ", the band \xc2\xb1 2\xcf\x84 about zero";
    }
    out_ << ". A line off the model stands out from zero.";
    if (set_apart_) {
      out_ << " A ring marks a line set apart: it takes no part in the fit, "
              "and its residual is from the terms fitted without it.";
    }
    out_ << "</figcaption>\n";
  }

  TextSink& out_;
  const LineChart& chart_;
  const LineGroups& groups_;
  const Systematic& fit_;
  std::array<std::string_view, k_line_components> units_;
  std::uint32_t last_line_ = 1;
  std::array<bool, k_line_components> fitted_{};  // some point has a fit
  std::array<bool, k_line_components> band_{};    // drawn
  bool set_apart_ = false;
};

}  // namespace

void write_line_chart(TextSink& out, const LineChart& chart,
                      const Systematic& fit, std::string_view length_unit,
                      std::string_view height_unit, const LineGroups& groups) {
  LineChartWriter(out, chart, fit, length_unit, height_unit, groups).write();
}

}  // namespace photo2eo
