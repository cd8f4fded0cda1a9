#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/analysis/page_limits.h"
#include "report/layout/figure_layout.h"
#include "report/layout/round_numbers.h"
#include "report/outputs/display.h"
#include "report/outputs/page_sections.h"

// The page's lists: the areas, the photographs outside the map, the outliers
// and the photographs with something missing or repeated.

namespace photo2eo {

namespace {

// A length, or n/a where it is too large for a double.
std::string finite_length(double value) {
  return std::isfinite(value) ? format_length(value) : "n/a";
}

void write_differences(PageContext& page, const Differences& d) {
  for (std::size_t c = 0; c < k_components; ++c) {
    page.out << "<td>"
             << format_statistic(d[c], static_cast<Component>(c),
                                 page.angle_unit)
             << "</td>";
  }
}

// The opening of a list's table and its head row.
std::string list_head(std::string_view column) {
  std::string head = "<table>\n<tr><th>identifier</th><th>";
  head += column;
  head += "</th></tr>\n";
  return head;
}

// The title of a list of `total` rows and its table's head; false, with
// "None.", when there is no row.
bool open_list(PageContext& page, std::string_view title,
               std::string_view column, std::size_t total) {
  page.out << "<h2>" << title << "</h2>\n";
  if (total == 0) {
    page.out << "<p>None.</p>\n";
    return false;
  }
  page.out << list_head(column);
  return true;
}

// A list of the `total` photographs of which `listed` are shown, each with
// the text `detail` gives.
template <class Detail>
void write_list(PageContext& page, std::string_view title,
                std::string_view column, std::size_t total,
                const std::vector<std::size_t>& listed, Detail&& detail) {
  if (!open_list(page, title, column, total)) {
    return;
  }
  const std::string head = list_head(column);
  for (std::size_t row = 0; row < listed.size(); ++row) {
    fold_rows(page, row, listed.size(), "photographs", head);
    page.out << "<tr><td>";
    write_identifier(page, listed[row]);
    page.out << "</td><td>" << detail(page.view[listed[row]]) << "</td></tr>\n";
  }
  end_list(page, total, listed.size());
}

void write_unreadable(PageContext& page) {
  if (!open_list(page, "Photographs with unreadable values", "unreadable",
                 page.statistics.unreadable)) {
    return;
  }
  const std::string head = list_head("unreadable");
  const std::size_t rows = page.analysis.unreadable.size();
  for (std::size_t row = 0; row < rows; ++row) {
    fold_rows(page, row, rows, "photographs", head);
    const Unreadable& u = page.analysis.unreadable[row];
    std::string text;
    const auto add = [&](std::string_view name) {
      text += (text.empty() ? "" : ", ");
      text += name;
    };
    for (const auto& [name, bits] :
         {std::pair{"EO", u.eo}, std::pair{"GIVEN", u.given}}) {
      for (unsigned v = 0; (bits >> v) != 0; ++v) {
        if ((bits & (1U << v)) != 0) {
          add(std::string(name) + ' ' + static_cast<char>('1' + v));
        }
      }
    }
    if (text.empty()) {
      // Readable, but too large to subtract or square.
      for (std::size_t c = 0; c < k_components; ++c) {
        if ((u.overflowing & (1U << c)) != 0) {
          add(k_component_names[c]);
        }
      }
      text += " overflow";
    }
    page.out << "<tr><td>";
    write_identifier(page, u.photograph);
    page.out << "</td><td>" << text << "</td></tr>\n";
  }
  end_list(page, page.statistics.unreadable, rows);
}

// The areas as the panels are chosen while they stand out or have a panel,
// so that those a reviewer must see come before the fold; then the rest in
// the figure's numbering.
std::vector<std::uint32_t> table_order(PageContext& page,
                                       const FigureLayout& layout) {
  const ProjectAreas& areas = page.analysis.areas;
  const std::vector<AreaStanding> standings =
      area_standings(page.view, page.analysis);
  const std::vector<std::uint32_t> by_standing =
      order_by_standing(standings, areas);
  std::size_t lead = 0;
  for (const Panel& p : layout.panels) {
    lead += !p.overview && p.area > 0 ? 1 : 0;
  }
  std::size_t standing_out = 0;
  for (const AreaStanding& s : standings) {
    if (s.finding > 0 || s.set_apart > 0 || s.outliers_beyond_chance) {
      ++standing_out;
    }
  }
  lead = std::min(std::max(lead, standing_out), by_standing.size());
  std::vector<std::uint32_t> order(
      by_standing.begin(),
      by_standing.begin() + static_cast<std::ptrdiff_t>(lead));
  std::vector<char> taken(areas.areas.size() + 1, 0);
  for (const std::uint32_t a : order) {
    taken[a] = 1;
  }
  for (std::uint32_t a = 1; a <= areas.areas.size(); ++a) {
    if (taken[a] == 0) {
      order.push_back(a);
    }
  }
  return order;
}

}  // namespace

// The project's areas: those that stand out first.
void write_areas(PageContext& page, const FigureLayout& layout) {
  const ProjectAreas& areas = page.analysis.areas;
  page.out << "<h2>Areas</h2>\n";
  open_rule(page, "Areas: groups of photographs joined by short steps; " +
                      std::to_string(areas.areas.size()) + ", with " +
                      std::to_string(areas.in_none) + " photographs in none.");
  page.out << "Groups of at least 3 photographs joined by "
              "steps of at most "
           << (areas.gap > 0 ? format_length(areas.gap) : "-") << ' '
           << page.length_unit << ": " << areas.areas.size() << "; "
           << areas.in_none
           << " photographs with a position are in none. The figure gives a "
              "panel to "
           << (layout.panels.size() - (layout.has_overview() ? 1 : 0))
           << " of them. The rows begin with the areas that stand out, in the "
              "order the panels are chosen, then the rest by number.";
  close_rule(page);
  if (areas.areas.empty()) {
    page.out << "<p>None.</p>\n";
    return;
  }
  const std::string_view head =
      "<table class='areas'>\n<tr><th>area</th><th>photographs</th><th>rms "
      "dXY</th><th>rms dZ</th><th>outliers</th><th>panel</th></tr>\n";
  page.out << head;
  std::vector<char> has_panel(areas.areas.size() + 1, 0);
  for (const Panel& p : layout.panels) {
    if (!p.overview && p.area > 0) {
      has_panel[p.area] = 1;
    }
  }
  const std::size_t rows = std::min(areas.areas.size(), k_max_listed);
  const std::vector<std::uint32_t> order = table_order(page, layout);
  for (std::size_t row = 0; row < rows; ++row) {
    fold_rows(page, row, rows, "areas", head);
    const std::uint32_t a = order[row];
    const Area& area = areas.areas[a - 1];
    page.out << "<tr><td>" << a << "</td><td>" << area.photographs << "</td>";
    if (area.used > 0) {
      page.out << "<td>" << finite_length(area.rms_dxy) << "</td><td>"
               << finite_length(area.rms_dz) << "</td>";
    } else {
      page.out << "<td>-</td><td>-</td>";
    }
    page.out << "<td>" << area.outliers << "</td><td>"
             << (has_panel[a] != 0 ? "yes" : "-") << "</td></tr>\n";
  }
  end_list(page, areas.areas.size(), rows);
}

// The photographs the figure pins to the edge of a panel.
void write_outside(PageContext& page, const FigureLayout& layout) {
  const std::size_t pinned = layout.outside_pinned;
  const bool all_pinned = pinned == layout.outside_count;
  page.out << "<h2>Outside the map</h2>\n<p>Photographs outside every panel"
           << (all_pinned ? ", pinned to its edge on the figure: " : ": ");
  if (layout.outside_count == 0) {
    page.out << "none.</p>\n";
    return;
  }
  std::string head = "<table>\n<tr><th>identifier</th>";
  head += page.view.geographic() ? "<th>longitude</th><th>latitude</th>"
                                 : "<th>easting</th><th>northing</th>";
  for (const std::string_view name : k_component_names) {
    head += "<th>";
    head += name;
    head += "</th>";
  }
  head += "</tr>\n";
  page.out << layout.outside_count;
  if (!all_pinned) {
    // The overview rings only the furthest beyond their limit.
    if (pinned == 0) {
      page.out << "; none is drawn on the figure";
    } else if (layout.has_overview()) {
      page.out << "; the " << pinned
               << " ringed on the overview are pinned to its edge; the "
                  "others are not drawn";
    } else {
      page.out << "; the first " << pinned
               << " are pinned to the edge of the nearest panel; the others "
                  "are not drawn";
    }
  }
  page.out << ".</p>\n" << head;
  const std::size_t rows = layout.outside.size();
  for (std::size_t row = 0; row < rows; ++row) {
    fold_rows(page, row, rows, "photographs", head);
    const std::size_t i = layout.outside[row];
    page.out << "<tr><td>";
    write_identifier(page, i);
    const Planar at = page.view.map_position(i).value_or(Planar{});
    const auto [e, n] = position_texts(page.view, i, at);
    page.out << "</td><td>" << e << "</td><td>" << n << "</td>";
    if (const std::optional<Differences> d = page.view.used_differences(i)) {
      write_differences(page, *d);
    } else {
      for (std::size_t c = 0; c < k_components; ++c) {
        page.out << "<td>-</td>";
      }
    }
    page.out << "</tr>\n";
  }
  end_list(page, layout.outside_count, rows);
}

void write_outliers(PageContext& page) {
  const OutlierTest& test = page.analysis.outliers;
  const std::string factor = factor_text(page.view.settings().outlier_factor);
  page.out << "<h2>Outliers</h2>\n";
  open_rule(
      page,
      "An outlier lies beyond the limit that " + factor +
          " robust standard deviations give, allowing for a scale estimated "
          "from few photographs: from the median of the project, of its "
          "flight line, or of the terms for a short line; outliers are left "
          "out of every statistic and chart; the map rings them.");
  page.out
      << "Judged component by component (dE, dN, "
         "dZ) in up to three stages. Stage 1, over every photograph used: the "
         "median, and the median absolute deviation from it times "
      << fixed_text(k_mad_to_sigma, 4)
      << " as the scale \xcf\x83 (where that is 0, "
      << fixed_text(k_mean_deviation_to_sigma, 4)
      << " times the mean absolute deviation; never below "
      << round_text(page.view.photographs().finest_step())
      << ", the finest decimal step of the positions). Stage 2, for a "
         "photograph in a flight line of "
      << k_line_median
      << " or more used: its difference from the median of the others in "
         "its line, against the scale of those "
         "differences over the project; this verdict replaces stage "
         "1's. Stage 3, for a photograph in a shorter line: its difference "
         "less the fitted terms for its line's direction, along the track, "
         "across it and in height, against the median and scale (as above) "
         "of those residuals over every photograph in a line, so that lines "
         "flown in opposite directions do not widen its scale; the terms are "
         "fitted again when that changes an outlier. An outlier lies more "
         "than f<sub>H</sub> \xc2\xb7 "
         "\xe2\x88\x9a(\xcf\x83<sub>E</sub>\xc2\xb2 + "
         "\xcf\x83<sub>N</sub>\xc2\xb2) from the centre horizontally, or "
         "more than f<sub>Z</sub> \xc2\xb7 \xcf\x83<sub>Z</sub> in height. "
         "A median absolute deviation over n values is worth about "
      << fixed_text(k_mad_degrees, 2)
      << " n degrees of freedom \xce\xbd, so f<sub>Z</sub> is Student's t "
         "on \xce\xbd at the normal's two-sided tail beyond "
      << factor
      << " and f<sub>H</sub> the root of F(2, 2\xce\xbd) at exp(\xe2\x88\x92"
      << factor << "\xc2\xb2): with many photographs both are " << factor
      << ", and the rates of normal differences stay those of " << factor
      << " at any size. A run of " << k_event_run
      << " or more photographs of one line whose own difference fails "
         "stage 1 while their EO passes it against the GIVEN of the "
         "photograph before (or after) each is a camera event missed or "
         "added: the run is flagged whole, named, and left out of its "
         "line's median. With two photographs used or fewer there is no "
         "outlier. Outliers are left out of the line means, the fit, the "
         "statistics and the agreement figures.";
  close_rule(page);
  if (test.tested) {
    page.out << "<table class='outlier-scales'>\n<tr><th>stage</th>"
                "<th>photographs judged</th><th>\xcf\x83<sub>E</sub></th>"
                "<th>\xcf\x83<sub>N</sub></th><th>\xcf\x83<sub>Z</sub></th>"
                "<th>\xce\xbd</th><th>f<sub>H</sub></th><th>f<sub>Z</sub></th>"
                "</tr>\n";
    const auto scales = [&](std::string_view stage, std::size_t count,
                            const std::array<double, 3>& s,
                            const StageFactors& f) {
      page.out << "<tr><td>" << stage << "</td><td>" << count << "</td>";
      for (const double scale : s) {
        page.out << "<td>" << format_length(scale) << "</td>";
      }
      page.out << "<td>" << fixed_text(f.degrees, 0) << "</td><td>"
               << fixed_text(f.horizontal, 3) << "</td><td>"
               << fixed_text(f.height, 3) << "</td></tr>\n";
    };
    const auto of = [](const std::array<RobustScale, 3>& s) {
      return std::array<double, 3>{s[0].scale, s[1].scale, s[2].scale};
    };
    scales("1, the project",
           page.statistics.used - test.in_lines - test.after_terms,
           of(test.project), test.project_factors);
    if (test.in_lines > 0) {
      scales("2, within lines", test.in_lines, of(test.within_lines),
             test.line_factors);
    }
    if (test.after_terms > 0) {
      scales("3, after the terms (along, across, height)", test.after_terms,
             test.term_scales, test.term_factors);
    }
    page.out << "</table>\n";
  }
  if (!test.events.empty()) {
    const std::string_view head =
        "<table>\n<tr><th>first</th><th>last</th><th>photographs</th><th>its "
        "EO fits the GIVEN</th></tr>\n";
    page.out << "<p>Camera events: " << test.events.size() << ", "
             << test.in_events << " photographs.</p>\n"
             << head;
    const std::size_t rows = std::min(test.events.size(), k_max_listed);
    for (std::size_t e = 0; e < rows; ++e) {
      fold_rows(page, e, rows, "camera events", head);
      const CameraEvent& event = test.events[e];
      page.out << "<tr><td>";
      write_identifier(page, event.first);
      page.out << "</td><td>";
      write_identifier(page, event.last);
      page.out << "</td><td>" << event.photographs << "</td><td>"
               << (event.previous ? "before it" : "after it") << "</td></tr>\n";
    }
    end_list(page, test.events.size(), rows);
  }
  if (page.statistics.outliers == 0) {
    page.out << "<p>Outliers: none.</p>\n";
    return;
  }
  std::string head = "<table>\n<tr><th>identifier</th>";
  for (const std::string_view name : k_component_names) {
    head += "<th>";
    head += name;
    head += "</th>";
  }
  head += "<th>score</th><th>measure</th><th>stage</th><th>pattern</th></tr>\n";
  page.out << "<p>Outliers: " << page.statistics.outliers
           << ", those furthest beyond their limit first. The score is the "
              "distance over its stage's limit: beyond 1 fails.</p>\n"
           << head;
  const std::vector<std::size_t>& listed = page.analysis.outliers_listed;
  for (std::size_t row = 0; row < listed.size(); ++row) {
    fold_rows(page, row, listed.size(), "outliers", head);
    const std::size_t i = listed[row];
    page.out << "<tr><td>";
    write_identifier(page, i);
    page.out << "</td>";
    write_differences(page, *page.view.differences(i));
    const double score = outlier_score(page.view, i);
    page.out << "<td>"
             << (std::isfinite(score) ? fixed_text(score, 2)
                                      : std::string("\xe2\x88\x9e"))
             << "</td><td>" << failed_measure(page.view.scores(i))
             << "</td><td>" << stage_name(page.view.stage(i)) << "</td><td>"
             << pattern_name(page.view.pattern(i)) << "</td></tr>\n";
  }
  end_list(page, page.statistics.outliers, listed.size());
}

void write_lists(PageContext& page) {
  write_list(page, "Photographs with a missing set", "missing",
             page.statistics.eo_only + page.statistics.given_only +
                 page.statistics.neither,
             page.analysis.missing_set, [](const Photograph& p) {
               return p.has_eo() ? "GIVEN"
                                 : (p.has_given() ? "EO" : "EO and GIVEN");
             });
  write_unreadable(page);
  write_list(page, "Photographs with a repeated parameter line",
             "EO lines, GIVEN lines", page.statistics.repeated_in_block,
             page.analysis.repeated_line, [](const Photograph& p) {
               return std::to_string(p.eo_lines) + ", " +
                      std::to_string(p.given_lines);
             });
  page.out << "<h2>Repeated identifiers</h2>\n";
  if (page.statistics.repeated_identifiers.empty()) {
    page.out << "<p>None.</p>\n";
    return;
  }
  const std::string head = list_head("photographs");
  page.out << head;
  const std::size_t rows =
      std::min(page.statistics.repeated_identifiers.size(), k_max_listed);
  for (std::size_t k = 0; k < rows; ++k) {
    fold_rows(page, k, rows, "identifiers", head);
    const RepeatedIdentifier& r = page.statistics.repeated_identifiers[k];
    page.out << "<tr><td>";
    write_identifier(page, r.first);
    page.out << "</td><td>" << r.count << "</td></tr>\n";
  }
  end_list(page, page.statistics.repeated_identifiers.size(), rows);
}

}  // namespace photo2eo
