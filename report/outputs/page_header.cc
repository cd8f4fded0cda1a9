#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/analysis/student_t.h"
#include "report/layout/line_chart.h"
#include "report/outputs/display.h"
#include "report/outputs/histogram_svg.h"
#include "report/outputs/line_chart_svg.h"
#include "report/outputs/markup.h"
#include "report/outputs/page.h"
#include "report/outputs/page_sections.h"
#include "report/outputs/palette.h"

// The top of the page: the header with its key figures, the charts, the counts
// and the table of average camera location error.

namespace photo2eo {

namespace {

// What --crs makes of lengths and heights.
void write_units(PageContext& page) {
  const ViewSettings& settings = page.view.settings();
  if (page.view.geographic()) {
    page.out << "<p>Positions in " << settings.position_unit
             << " (longitude, latitude). Every length (dX, dY, dXY, dXYZ, "
                "steps, along, cross, the terms and the figures) is in metres, "
                "in a local frame: east \xce\x94\xce\xbb \xc2\xb7 N \xc2\xb7 "
                "cos \xcf\x86 and north \xce\x94\xcf\x86 \xc2\xb7 M, N and M "
                "the radii of curvature of the ellipsoid at the photograph's "
                "latitude \xcf\x86, \xce\x94\xce\xbb wrapped to half a circle; "
                "the map scales longitude by cos \xcf\x86. Heights in "
             << settings.height_unit_name << '.';
  } else if (page.view.mercator()) {
    page.out << "<p>Positions in " << settings.position_unit
             << " of a Mercator projection, inverse-projected from Mercator "
                "to latitude and longitude on the ellipsoid: every length "
                "(dX, dY, dXY, dXYZ, steps, along, cross, the terms and the "
                "figures) is in metres on the ground, in a local frame as for "
                "longitude and latitude, not on the grid. Heights in "
             << settings.height_unit_name << '.';
  } else {
    page.out << "<p>Lengths in " << settings.length_unit_name << ", heights in "
             << settings.height_unit_name;
    if (const std::string scale = grid_scale_text(settings, "\xe2\x80\x93");
        !scale.empty()) {
      page.out << "; " << escape_markup(scale);
    }
    page.out << '.';
  }
  if (const std::string conversion = conversion_sentence(settings);
      !conversion.empty()) {
    page.out << ' ' << escape_markup(conversion) << '.';
  }
  page.out << "</p>\n";
  page.out << "<p>Height system: "
           << escape_markup(height_system_text(settings)) << ".</p>\n";
  if (!page.options.area_warning.empty()) {
    // The console's sentence, begun with a capital.
    std::string warning = page.options.area_warning;
    warning.front() = static_cast<char>(
        std::toupper(static_cast<unsigned char>(warning.front())));
    page.out << "<p class='warning'>" << escape_markup(warning) << ".</p>\n";
  }
}

// The 2023 standard's figures: the block the summary gives, and what they
// are.
void write_accuracy(PageContext& page) {
  const Agreement& a = page.analysis.agreement;
  const ViewSettings& settings = page.view.settings();
  const std::vector<AccuracyRow> rows = accuracy_rows(a, settings);
  const auto list = [&](std::size_t from, std::size_t to,
                        std::string_view separator = ", ") {
    std::string text;
    for (std::size_t r = from; r < to; ++r) {
      text += r == from ? "" : separator;
      text += rows[r].label;
      text += ' ';
      text += rows[r].text;
    }
    return escape_markup(text);
  };
  // RMSE_H, RMSE_V, RMSE_3D; the three means; the folded rows; n.
  const std::size_t folded_end = rows.size() - 1;
  page.out << "<dt>Agreement (ASPRS 2023)</dt><dd>" << list(0, 3) << "; n "
           << a.n;
  if (a.n > 0 && a.n < k_standard_checkpoints) {
    page.out << ", fewer than the " << k_standard_checkpoints
             << " checkpoints the standard asks for a product accuracy "
                "statement";
  }
  page.out << ".<br/>" << list(3, 6, "; ");
  if (std::any_of(rows.begin() + 3, rows.begin() + 6,
                  [](const AccuracyRow& row) {
                    return row.text.find("(s/sqrt(n))") != std::string::npos;
                  })) {
    page.out << " (" << escape_markup(k_mean_fallback) << ')';
  } else if (a.n > 0) {
    page.out << " (standard errors from the flight lines' means, each line "
                "with an offset of its own";
    // One fit a component, on the same lines: the first one's degrees.
    const auto* const with_degrees = std::find_if(
        a.means.begin(), a.means.end(),
        [](const MeanError& m) { return m.line_model && m.degrees >= 0.5; });
    if (with_degrees != a.means.end()) {
      const double degrees = std::round(with_degrees->degrees);
      page.out << ", on " << fixed_text(degrees, 0)
               << (degrees == 1 ? " degree" : " degrees")
               << " of freedom: \xc2\xb1"
               << fixed_text(critical_t(0.05, degrees), 2)
               << " times the error makes an interval of about 95 % or more, "
                  "not \xc2\xb1"
                  "1.96";
    }
    page.out << ')';
  }
  page.out << ".<br/>";
  if (const std::string conversion = conversion_sentence(settings);
      !conversion.empty()) {
    page.out << escape_markup(conversion) << ".<br/>";
  }
  page.out << "This is the " << k_agreement_meaning << ".</dd>\n";
  if (folded_end > 6) {
    page.out << "<dt>GIVEN accuracy folded in</dt><dd>" << list(6, folded_end)
             << ": " << escape_markup(folded_sentence(settings)) << ".</dd>\n";
  }
}

// After the project's findings, the areas' and the groups': the project's
// terms can hold nothing while a dozen sub-blocks are shifted.
void write_parts_with_findings(PageContext& page) {
  const auto write = [&](const std::vector<AreaSystematic>& fits,
                         std::string_view what, const auto& write_name) {
    std::vector<const AreaSystematic*> found;
    for (const AreaSystematic& fit : fits) {
      if (fit.any_finding()) {
        found.push_back(&fit);
      }
    }
    if (found.empty()) {
      return;
    }
    std::ranges::stable_sort(found, std::greater{},
                             &AreaSystematic::strongest_finding);
    // "By area": the sentence before it speaks of the project's terms.
    page.out << "; by " << what << ", " << found.size() << " with a finding (";
    for (std::size_t k = 0; k < found.size() && k < k_named_in_text; ++k) {
      page.out << (k == 0 ? "" : ", ");
      write_name(found[k]->area);
    }
    page.out << (found.size() > k_named_in_text ? ", \xe2\x80\xa6" : "")
             << "; see Systematic differences by " << what << ')';
  };
  write(page.analysis.area_systematics, "area",
        [&](std::uint32_t area) { page.out << area; });
  const PhotoGroups& groups = page.analysis.groups;
  write(page.analysis.group_systematics, "group", [&](std::uint32_t group) {
    if (group >= 1 && group <= groups.names.size()) {
      // Cut as every identifier the page shows: ten long names would
      // fill the box.
      write_identifier(page.out, groups.names[group - 1]);
    } else {
      page.out << group;
    }
  });
}

// What a reviewer wants first, with units.
void write_key_figures(PageContext& page) {
  const Agreement& a = page.analysis.agreement;
  const auto figures = agreement_figures(a);
  const auto figure = [&](std::size_t f) {
    std::string text = agreement_text(a, figures[f], page.statistics.used > 0);
    if (text != "-" && text != "n/a") {
      text += ' ';
      text += figures[f].horizontal ? page.length_unit
                                    : page.view.settings().height_unit;
    }
    return std::string(figures[f].label) + ' ' + text;
  };
  const Systematic& fit = page.analysis.systematic;
  page.out << "<dl class='key-figures'>\n";
  // Before every figure: the terms below it hold only on average then.
  if (fit.any_said_first()) {
    const std::string sentence = spread_sentence(fit, false);
    page.out << "<dt class='warning'>Lines scatter</dt><dd class='warning'>F"
             << escape_markup(sentence.substr(1));
    for (std::size_t c = 0; c < k_line_components; ++c) {
      if (fit.spread[c].said_first) {
        page.out << "; "
                 << furthest_sentence(fit, static_cast<LineComponent>(c));
      }
    }
    page.out << "</dd>\n";
  }
  write_accuracy(page);
  page.out << "<dt>Photographs</dt><dd>" << page.statistics.used << " used, "
           << page.statistics.outliers
           << (page.statistics.outliers == 1 ? " outlier" : " outliers")
           << " (of " << page.statistics.photographs
           << " in the file)</dd>\n<dt>Horizontal</dt><dd>" << figure(2) << ", "
           << figure(4) << "</dd>\n<dt>Height</dt><dd>" << figure(5) << ", "
           << figure(7) << "</dd>\n<dt>Findings</dt><dd>"
           << escape_markup(
                  findings_sentence(page.analysis.systematic, page.length_unit,
                                    page.view.settings().height_unit));
  write_parts_with_findings(page);
  page.out << "</dd>\n";
  if (!fit.set_apart.empty()) {
    page.out << "<dt>Set apart</dt><dd>";
    write_most_set_apart(page, fit);
    page.out << "; terms fitted without "
             << (fit.set_apart.size() == 1 ? "it" : "them") << "</dd>\n";
  }
  page.out << "</dl>\n";
}

}  // namespace

void write_header(PageContext& page) {
  page.out << "<header>\n<h1>Camera position check</h1>\n<p>File <code>";
  write_escaped(page.out, page.options.file_name);
  page.out << "</code>, " << page.options.file_size << " bytes, modified "
           << page.options.modified << ".</p>\n";
  if (!page.options.crs.empty()) {
    // Letters, a colon, letters, digits and _: checked on the command
    // line.
    page.out << "<p>Coordinate reference system: <code>" << page.options.crs
             << "</code>";
    if (!page.options.crs_description.empty()) {
      page.out << " (";
      write_escaped(page.out, page.options.crs_description);
      page.out << ')';
    }
    page.out << ".</p>\n";
    write_units(page);
  } else if (page.view.settings().length_metres > 0) {
    // --unit: the units and the height system are named all the same.
    write_units(page);
  }
  if (page.analysis.degrees_guessed) {
    page.out << "<p class='warning'>The horizontal figures read n/a: "
             << k_degrees_guessed << ".</p>\n";
  }
  write_key_figures(page);
  if (page.statistics.used == 0) {
    page.out << "<p class='warning'>Nothing to compare: "
             << k_nothing_to_compare << ".</p>\n";
  }
  page.out << "</header>\n";
}

// The pictures of the distributions, between the map and the tables.
void write_charts(PageContext& page, const LineChart& chart) {
  page.out << "<section class='charts'>\n<h2>Outlier scores</h2>\n";
  if (page.analysis.outliers.tested) {
    write_score_histograms(page.out, page.analysis.outliers,
                           page.view.settings().outlier_factor);
  } else {
    page.out << "<p>None: with two photographs used or fewer there is no "
                "test.</p>\n";
  }
  page.out << "<h2>Flight lines: mean differences along and across</h2>\n";
  if (page.analysis.degrees_guessed) {
    page.out << "<p>None: along and across read n/a, " << k_degrees_guessed
             << ".</p>\n";
  } else if (page.analysis.lines.lines.empty()) {
    page.out << "<p>None: no flight line was found.</p>\n";
  } else if (chart.points.empty()) {
    page.out << "<p>None: no flight line has a photograph used.</p>\n";
  } else {
    // Coloured by group while the groups have a colour each.
    const PhotoGroups& groups = page.analysis.groups;
    LineGroups by_group;
    if (groups.active && groups.names.size() <= k_group_colours.size()) {
      by_group.names = groups.names;
      for (const FlightLine& line : page.analysis.lines.lines) {
        by_group.of_line.push_back(groups.group_of[line.first]);
      }
    }
    write_line_chart(page.out,
                     line_chart(page.analysis.lines, page.analysis.systematic),
                     page.analysis.systematic, page.length_unit,
                     page.view.settings().height_unit, by_group);
  }
  page.out << "</section>\n";
}

// The counts of the file's photographs.
void write_counts(PageContext& page) {
  page.out << "<h2>Photographs</h2>\n<table class='counts'>\n";
  for (const CountRow& row : count_rows(page.statistics)) {
    page.out << "<tr><td>" << row.label << "</td><td>" << row.count
             << "</td></tr>\n";
  }
  page.out << "</table>\n";
}

void write_statistics_table(PageContext& page) {
  page.out << "<h2>Average camera location error</h2>\n<table>\n<tr><th>"
              "component</th><th>n</th><th>rms</th><th>mean</th><th>max</th>"
              "<th>at</th><th>std</th></tr>\n";
  for (std::size_t c = 0; c < k_components; ++c) {
    const ComponentStatistics& s = page.statistics.components[c];
    const auto component = static_cast<Component>(c);
    page.out << "<tr><td>" << k_component_names[c] << "</td><td>" << s.n
             << "</td>";
    if (s.n == 0) {
      page.out << "<td>-</td><td>-</td><td>-</td><td>-</td><td>-</td></tr>\n";
      continue;
    }
    const bool not_shown =
        page.analysis.degrees_guessed && horizontal_length(component);
    const auto value = [&](double v) {
      return not_shown ? std::string("n/a")
                       : format_statistic(v, component, page.angle_unit);
    };
    for (const double v : {s.rms, s.mean, s.max}) {
      page.out << "<td>" << value(v) << "</td>";
    }
    page.out << "<td>";
    write_identifier(page, s.max_at);
    page.out << "</td><td>" << (s.n < 2 ? std::string("-") : value(s.std))
             << "</td></tr>\n";
  }
  page.out << "</table>\n";
  write_left_out(page);
}

}  // namespace photo2eo
