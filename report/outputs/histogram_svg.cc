#include "report/outputs/histogram_svg.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "report/layout/round_numbers.h"
#include "report/outputs/palette.h"
#include "report/outputs/svg.h"

namespace photo2eo {
namespace {

// Histograms: bins this wide, the plot this high.
constexpr double k_bin_pixels = 17;
constexpr double k_plot_height = 150;
constexpr double k_plot_top = 40;

void write_histogram(TextSink& out, double x0, const ScoreHistogram& h,
                     std::string_view title, std::string_view name) {
  const double bottom = k_plot_top + k_plot_height;
  const double limit_x = x0 + k_bin_pixels * k_score_bins;
  const double overflow_x = limit_x + 12;
  std::size_t most = std::max<std::size_t>(1, h.beyond);
  for (const std::size_t c : h.counts) {
    most = std::max(most, c);
  }
  Ticks y = ticks(0, static_cast<double>(most), k_plot_height, 30);
  y.step = std::max(1.0, y.step);  // counts are whole
  const double top_count =
      y.step * std::ceil(static_cast<double>(most) / y.step);
  const auto y_of = [&](double count) {
    return bottom - count / top_count * k_plot_height;
  };
  out << "<g class='histogram " << name << "'>\n";
  chart_text(out, x0, 18, title, Anchor::start, "font-weight='bold'");
  for (double v = 0; v <= top_count + y.step / 2; v += y.step) {
    out << "<line x1='" << px_lround(x0 - 4) << "' y1='" << px_lround(y_of(v))
        << "' x2='" << px_lround(overflow_x + k_bin_pixels) << "' y2='"
        << px_lround(y_of(v)) << "' stroke='" << k_grid_grey << "'/>\n";
    chart_text(out, x0 - 6, y_of(v) + 4, fixed_text(v, 0), Anchor::end);
  }
  for (std::size_t b = 0; b <= k_score_bins; ++b) {
    const bool beyond = b == k_score_bins;
    const double x =
        beyond ? overflow_x : x0 + k_bin_pixels * static_cast<double>(b);
    const std::size_t n = beyond ? h.beyond : h.counts[b];
    const auto count = static_cast<double>(n);
    out << "<rect class='bin' x='" << px_lround(x + 1) << "' y='"
        << px_lround(y_of(count)) << "' width='" << px_lround(k_bin_pixels - 2)
        << "' height='" << px_lround(bottom - y_of(count)) << "' fill='"
        << (beyond ? k_beyond_red : k_bin_blue) << "' data-count='" << n
        << "'><title>";
    if (beyond) {
      out << "beyond 1 (outliers by this measure): ";
    } else {
      out << fixed_text(static_cast<double>(b) / k_score_bins, 2) << " to "
          << fixed_text(static_cast<double>(b + 1) / k_score_bins, 2) << ": ";
    }
    out << n << (n == 1 ? " photograph" : " photographs")
        << "</title></rect>\n";
  }
  out << "<line x1='" << px_lround(x0) << "' y1='" << px_lround(bottom)
      << "' x2='" << px_lround(overflow_x + k_bin_pixels) << "' y2='"
      << px_lround(bottom) << "' stroke='" << k_dark_grey
      << "'/>\n<line class='limit' x1='" << px_lround(limit_x) << "' y1='"
      << px_lround(k_plot_top - 6) << "' x2='" << px_lround(limit_x) << "' y2='"
      << px_lround(bottom) << "' stroke='" << k_alert_red
      << "' stroke-dasharray='4 3'/>\n";
  for (int q = 0; q <= 3; ++q) {
    chart_text(out, x0 + k_bin_pixels * k_score_bins * q / 4, bottom + 20,
               fixed_text(q / 4.0, 2), Anchor::middle);
  }
  chart_text(out, limit_x, bottom + 20, "1", Anchor::middle);
  chart_text(out, overflow_x + k_bin_pixels / 2 + 4, bottom + 20, "> 1",
             Anchor::middle);
  out << "</g>\n";
}
}  // namespace

void write_score_histograms(TextSink& out, const OutlierTest& test,
                            double factor) {
  const std::string k = factor_text(factor);
  open_svg(out, "chart", "histograms", k_chart_width,
           k_plot_top + k_plot_height + 32);
  write_histogram(out, 60, test.horizontal,
                  "horizontal distance / (fH \xc2\xb7 \xe2\x88\x9a(\xcf\x83"
                  "E\xc2\xb2 + \xcf\x83"
                  "N\xc2\xb2))",
                  "horizontal");
  write_histogram(out, k_chart_width / 2 + 60, test.vertical,
                  "|dZ \xe2\x88\x92 centre| / (fZ \xc2\xb7 \xcf\x83Z)",
                  "vertical");
  out << "</svg>\n<figcaption>What the outlier test judges, in its own "
         "scale: each photograph's horizontal distance and |dZ| from the "
         "centre (the project's median, its line's, or after the terms for "
         "a short line), over the limit of the stage that judged it: fH or "
         "fZ times its scale \xcf\x83, "
      << k
      << " or more where the scale comes from few photographs (see "
         "Outliers), so that "
         "the limit stands at 1 (dashed) for every photograph. The bars count "
         "photographs used, in steps of "
      << fixed_text(1.0 / k_score_bins, 2)
      << "; the axis runs to 1, which holds every photograph that is not an "
         "outlier; the red bar counts those beyond, outliers by that "
         "measure.</figcaption>\n</figure>\n";
}

}  // namespace photo2eo
