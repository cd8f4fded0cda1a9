#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "report/analysis/page_limits.h"
#include "report/layout/round_numbers.h"
#include "report/outputs/display.h"
#include "report/outputs/markup.h"
#include "report/outputs/page_sections.h"

// The systematic terms, of the project and of each area, the agreement figures
// and the flight lines.

namespace photo2eo {

namespace {

// A level Holm's method tested at, with the digits that tell 0.005 / 4
// from 0.005 / 3; "-" where untested.
std::string level_text(double level) {
  if (!(level > 0)) {
    return "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", level);
  return text;
}

// The |t| the first term Holm's method tests needs: no term is a finding
// unless one reaches it, so that "no finding" from few lines is not read
// as "no term".
void write_critical_t(PageContext& page, const Systematic& s,
                      const CriticalT& at) {
  const auto critical = [&](double t, double degrees) {
    page.out << fixed_text(t, t < 100 ? 2 : 0) << " (" << fixed_text(degrees, 0)
             << (degrees == 1 ? " degree" : " degrees") << " of freedom)";
  };
  const std::size_t fitted = fitted_terms(s);
  if (fitted == 0) {
    return;
  }
  page.out << "<p>Holm's method tests the term of smallest p first, at "
           << fixed_text(k_family_level, 3) << " / " << fitted << " = "
           << level_text(k_family_level / static_cast<double>(fitted))
           << ": no term is a finding unless one reaches ";
  if (s.shift_e.available) {
    page.out << "|t| = ";
    critical(at.horizontal, s.horizontal_degrees);
    page.out << (s.shift_z.available ? " for a horizontal term, " : "");
  }
  if (s.shift_z.available) {
    page.out << "|t| = ";
    critical(at.height, s.height_degrees);
    page.out << " for shift Z";
  }
  page.out << ". With few lines these are large: no finding is not the same "
              "as no term.</p>\n";
}

// What each finding is consistent with.
void write_findings(PageContext& page, const Systematic& s) {
  std::size_t found = 0;
  for (const SystematicTerm& term : k_systematic_terms) {
    const Estimate& e = s.*term.estimate;
    if (!e.available || !e.finding) {
      continue;
    }
    page.out << (found++ == 0 ? "<ul class='findings'>\n" : "") << "<li>"
             << term.name << ' ' << format_length(e.value) << ' '
             << (term.height ? page.view.settings().height_unit
                             : page.length_unit)
             << ", " << escape_markup(significance_text(e));
    if (!e.exact) {
      page.out << " (level " << level_text(e.level) << ')';
    }
    page.out << ": consistent with " << term.meaning << ".</li>\n";
  }
  const std::size_t fitted = fitted_terms(s);
  if (found > 0) {
    page.out << "</ul>\n";
    if (found < fitted) {
      page.out << "<p>No other finding (" << family_text(s) << ").</p>\n";
    }
  } else if (fitted > 0) {
    page.out << "<p>No term is a finding (" << family_text(s) << ").</p>\n";
  }
  if (const std::string unfitted = unfitted_terms(s); !unfitted.empty()) {
    page.out << "<p>Not fitted: " << unfitted << ".</p>\n";
  }
}

// The lines set apart, the terms with them; or why none was.
void write_set_apart(PageContext& page, const Systematic& s) {
  if (!s.set_apart.empty()) {
    const bool one = s.set_apart.size() == 1;
    page.out << "<p class='left-out'>Set apart: ";
    write_most_set_apart(page, s);
    page.out << "; terms fitted without " << (one ? "it" : "them") << " (with "
             << (one ? "it" : "them") << ": ";
    for (std::size_t t = 0; t < k_term_count; ++t) {
      const Estimate& e = s.with_them[t];
      page.out << (t == 0 ? "" : ", ") << k_systematic_terms[t].name << ' '
               << (e.available ? format_length(e.value) : "n/a");
    }
    page.out << ").</p>\n";
  } else if (s.would_set_apart > 0) {
    page.out << "<p>Set apart: none. " << s.would_set_apart
             << (s.would_set_apart == 1 ? " line stands" : " lines stand")
             << " apart from the terms fitted without "
             << (s.would_set_apart == 1 ? "it" : "them")
             << ", more than one in " << k_set_apart_share
             << ": the lines scatter, and the spread between them below is "
                "the answer rather than a few lines.</p>\n";
  }
}

// Whether the line means scatter beyond their noise, per component.
void write_spread(PageContext& page, const Systematic& s) {
  if (std::ranges::none_of(s.spread,
                           [](const Spread& c) { return c.available; })) {
    return;
  }
  page.out << "<h3>Spread between lines</h3>\n"
              "<p>\xcf\x84: how far the line means scatter about the terms "
              "beyond the noise of their photographs, with its 95 % interval "
              "(from the profile of the generalised Q); \xcf\x83: the noise of "
              "one photograph, pooled within the lines; Q: Cochran's Q of "
              "the line means with no spread, on its degrees of freedom, and "
              "its p: Q over its degrees against F on those and the degrees "
              "within the lines, since \xcf\x83 is itself estimated. The "
              "spread is said first when p is below "
           << format_p(k_finding_level)
           << " and \xcf\x84 is at least a third of the RMSE of the "
              "component.</p>\n"
              "<table class='spread'>\n<tr><th>component</th><th>\xcf\x84</th>"
              "<th>95 % interval</th><th>\xcf\x83</th><th>RMSE</th><th>Q</th>"
              "<th>degrees of freedom</th><th>p</th></tr>\n";
  for (std::size_t c = 0; c < k_line_components; ++c) {
    const Spread& x = s.spread[c];
    page.out << "<tr><td>" << k_line_component_names[c] << "</td>";
    if (!x.available) {
      page.out << "<td>n/a</td><td>n/a</td><td>n/a</td><td>n/a</td>"
                  "<td>n/a</td><td>n/a</td><td>n/a</td></tr>\n";
      continue;
    }
    const auto bold = [&](const std::string& text) {
      return x.said_first ? "<b>" + text + "</b>" : text;
    };
    // Sums of squares beyond a double read n/a, as the terms do.
    const auto length = [](double v) {
      return std::isfinite(v) ? format_length(v) : std::string("n/a");
    };
    page.out << "<td>" << bold(length(x.tau)) << "</td><td>"
             << length(x.tau_low) << " \xe2\x80\x93 " << length(x.tau_high)
             << "</td><td>" << length(x.sigma) << "</td><td>" << length(x.rmse)
             << "</td><td>" << (std::isfinite(x.q) ? fixed_text(x.q, 1) : "n/a")
             << "</td><td>" << fixed_text(x.q_degrees, 0) << "</td><td>"
             << bold(escape_markup(format_p(x.q_p))) << "</td></tr>\n";
  }
  page.out << "</table>\n";
}

// The spread, when said first: before the terms it questions.
void write_spread_first(PageContext& page, const Systematic& s) {
  const std::string sentence = spread_sentence(s, false);
  if (sentence.empty()) {
    return;
  }
  page.out << "<p class='warning'>The f" << escape_markup(sentence.substr(1));
  for (std::size_t c = 0; c < k_line_components; ++c) {
    if (s.spread[c].said_first) {
      page.out << "; " << furthest_sentence(s, static_cast<LineComponent>(c));
    }
  }
  page.out << ". The terms below hold for the lines on average; a line's "
              "own offset is not one of them.</p>\n";
}

}  // namespace

void write_systematic(PageContext& page) {
  const Systematic& s = page.analysis.systematic;
  const FlightLines& lines = page.analysis.lines;
  page.out << "<h2>Systematic differences</h2>\n";
  open_rule(page,
            "Terms fitted to the mean differences of the flight lines "
            "(consecutive photographs in one direction), each line weighted "
            "by how well its mean is known; the five terms are one family, a "
            "finding by Holm's method at " +
                fixed_text(k_family_level, 3) + " family-wise.");
  page.out
      << "Flight lines: the "
         "photographs in file order, by their flown positions (GIVEN where "
         "readable, else EO), before any outlier test; a photograph "
         "continues a line when its step is at most "
      << fixed_text(k_step_factor, 0) << " times the median step ("
      << (lines.median_step > 0 ? format_length(lines.median_step) : "-") << ' '
      << page.length_unit << ") and turns at most "
      << fixed_text(k_turn_degrees, 0)
      << "\xc2\xb0 from the line's first step (a step of length zero "
         "continues it; a group of two broken by a turn starts again at its "
         "second photograph); a group of 3 or more not all at one point is "
         "a line, its direction from its first to its last photograph. "
      << lines.lines.size()
      << " flight lines.</p>\n<p>The terms are fitted to the mean "
         "differences of the "
      << s.lines
      << " lines with a photograph used (outliers and lines set apart left "
         "out): along the line, mean = shift E \xc2\xb7 u<sub>E</sub> + "
         "shift N \xc2\xb7 u<sub>N</sub> + along; across it, mean = shift E "
         "\xc2\xb7 r<sub>E</sub> + shift N \xc2\xb7 r<sub>N</sub> + cross; "
         "in height, mean = shift Z; u the line's direction and r the "
         "direction to its right. The model: each line's mean of a component "
         "(along, across, height) is the terms, plus an offset of the line's "
         "own, drawn for each line with a spread \xcf\x84 of that component, "
         "plus the noise of its n photographs, \xcf\x83\xc2\xb2 / n "
         "(\xcf\x83 pooled within the lines, the photographs of a line taken "
         "as independent). \xcf\x84\xc2\xb2 is estimated by restricted "
         "maximum likelihood, and each line weighted by 1 / (\xcf\x84\xc2\xb2 "
         "+ \xcf\x83\xc2\xb2 / n): long lines count more, unless the lines "
         "scatter more than their noise, when they count more alike. The "
         "terms are the weighted least-squares fit; their standard errors "
         "are scaled by the weighted residuals (Hartung-Knapp-Sidik-Jonkman), "
         "so that they stay honest when \xcf\x84 is poorly known. What they "
         "estimate is the offset common to every line; a line's own offset "
         "is the spread.</p>\n<p>Each term's p is the two-sided probability "
         "of Student's t on the degrees of freedom of the component with "
         "fewer (its lines less its share of the fit: L \xe2\x88\x92 2 "
         "where all lines run along one axis, about that with cross "
         "strips), each component's share of the errors scaled by its own "
         "residuals, and L \xe2\x88\x92 1 for shift Z, L the lines "
         "fitted. The five terms are one family: Holm's method "
         "tests them from the smallest p up, the first at "
      << fixed_text(k_family_level, 3) << " / 5, the next at "
      << fixed_text(k_family_level, 3)
      << " / 4 and so on (over the terms fitted), and stops at the first "
         "that misses its level; those before it are findings. The chance of "
         "any false finding among the five is then at most "
      << fixed_text(k_family_level, 3)
      << ".</p>\n<p>Each line is also judged against the terms fitted "
         "without it: its offset over the standard error of that offset "
         "(its noise, \xcf\x84 and the uncertainty of the terms), Student's "
         "t, the p of its largest component times the components judged. A "
         "line is off model below p = "
      << format_p(k_finding_level) << ", set apart below " << format_p(0.01)
      << " / L, and the terms then fitted without it; at most one line in "
      << k_set_apart_share
      << " is set apart: when more stand apart none is, and the spread "
         "between lines is the answer.";
  close_rule(page);
  if (lines.out_of_order) {
    page.out
        << "<p class='warning'>Two flight lines flown within 90\xc2\xb0 "
           "of each other have mean kappa about half a circle apart: the "
           "file may not be in flight order, and the lines' directions "
           "with the along-track and cross-track terms may be wrong.</p>\n";
  }
  write_spread_first(page, s);
  page.out << "<table class='systematic'>\n<tr><th>term</th><th>estimate</th>"
              "<th>std.error</th><th>p</th><th>level</th></tr>\n";
  for (const SystematicTerm& term : k_systematic_terms) {
    const Estimate& e = s.*term.estimate;
    const auto cell = [&](const std::string& text) {
      page.out << "<td>" << (e.finding ? "<b>" + text + "</b>" : text)
               << "</td>";
    };
    page.out << "<tr>";
    cell(std::string(term.name));
    cell(e.available ? format_length(e.value) : "n/a");
    cell(e.available ? format_length(e.error) : "n/a");
    cell(e.available ? escape_markup(format_p(e.p)) : "n/a");
    cell(e.available ? level_text(e.level) : "n/a");
    page.out << "</tr>\n";
  }
  page.out << "<tr><td>residual rms</td><td>"
           << (s.residual_rms.available ? format_length(s.residual_rms.value)
                                        : "n/a")
           << "</td><td></td><td></td><td></td></tr>\n</table>\n";
  write_set_apart(page, s);
  write_left_out(page);
  if (s.horizontal_reason != Unavailable::none) {
    page.out << "<p>The horizontal terms read n/a: "
             << unavailable_text(s.horizontal_reason, false) << ".</p>\n";
  }
  if (s.height_reason != Unavailable::none) {
    page.out << "<p>Shift Z reads n/a: "
             << unavailable_text(s.height_reason, true) << ".</p>\n";
  }
  write_critical_t(page, s, page.analysis.critical_t);
  write_findings(page, s);
  write_spread(page, s);
  page.out << "<p>These are what the differences measure; a cause needs "
              "checking. A roll or pitch misalignment would show as mean "
              "d\xcf\x89 or d\xcf\x86 changing sign between lines flown in "
              "opposite directions, a yaw misalignment as one mean d\xce\xba "
              "on every line: see the flight lines below.</p>\n";
}

namespace {

// The cells of a fit's terms, findings in bold, and its residual rms; the
// row closed.
void write_term_cells(PageContext& page, const AreaSystematic& part) {
  const Systematic& f = part.fit;
  for (std::size_t t = 0; t < k_term_count; ++t) {
    const Estimate& e = f.*k_systematic_terms[t].estimate;
    page.out << "<td>";
    if (!e.available) {
      page.out << "n/a";
    } else {
      std::string text = format_length(e.value) + " \xc2\xb1 " +
                         format_length(e.error) + ", p " +
                         escape_markup(format_p(e.p));
      if (e.level > 0) {
        text += " (" + level_text(e.level) + ')';
      }
      page.out << (part.finding[t] ? "<b>" + text + "</b>" : text);
    }
    page.out << "</td>";
  }
  page.out << "<td>"
           << (f.residual_rms.available ? format_length(f.residual_rms.value)
                                        : "n/a")
           << "</td></tr>\n";
}

// Whether the parts' terms differ, and how they are tested then: the
// areas' sentence and the groups'. `of` follows the count of parts fitted.
void write_differ(PageContext& page, const AreasDiffer& differ,
                  const std::vector<AreaSystematic>& fits,
                  std::string_view part, const std::string& of) {
  char f[32];
  std::snprintf(f, sizeof f, "%.3g", differ.f);
  page.out << " Whether their terms differ at all comes first: the "
              "Knapp-Hartung F test of the line means with each "
           << part << "'s own terms against one set for all gives F = "
           << std::string_view(f) << " on " << fixed_text(differ.numerator, 0)
           << " and " << fixed_text(differ.denominator, 0)
           << " degrees of freedom, " << escape_markup(p_equation(differ.p))
           << ", against the level " << fixed_text(k_family_level, 3);
  if (!differ.differ) {
    page.out << ": the " << part << "s do not differ, and no " << part
             << "'s term is tested (their p are shown, none is a finding).";
    return;
  }
  std::size_t terms = 0;
  for (const AreaSystematic& fit : fits) {
    terms += fitted_terms(fit.fit);
  }
  page.out << ": the " << part
           << "s differ. Their terms are then one family: a term is a "
              "finding (in bold) by Holm's method over the "
           << terms << " terms of the " << fits.size() << ' ' << part
           << "s fitted" << of << " at " << fixed_text(k_family_level, 3)
           << " family-wise, each tested at the level in brackets.";
}

}  // namespace

// Each area's own terms, where it has lines in two directions.
void write_area_systematics(PageContext& page) {
  const std::vector<AreaSystematic>& fits = page.analysis.area_systematics;
  if (fits.empty()) {
    return;
  }
  const std::size_t areas = page.analysis.areas.areas.size();
  const AreasDiffer& differ = page.analysis.areas_differ;
  page.out << "<h2>Systematic differences by area</h2>\n<p>Sub-blocks may be "
              "flown on other days with other bases: each area whose lines "
              "were flown in directions at least 90\xc2\xb0 apart gets the "
              "fit above on its own lines.";
  if (differ.tested) {
    write_differ(page, differ, fits, "area",
                 " (of " + std::to_string(areas) + ")");
  } else {
    page.out << " With one area fitted (of " << areas
             << ") there is nothing to compare: no area's term is tested.";
  }
  page.out << " The areas with a finding come first, the strongest first "
              "(|estimate| / standard error), then the others in their "
              "order.</p>\n";
  std::string head =
      "<table class='area-systematic'>\n<tr><th>area</th>"
      "<th>lines</th>";
  for (const SystematicTerm& term : k_systematic_terms) {
    head += "<th>";
    head += term.name;
    head += "</th>";
  }
  head += "<th>residual rms</th></tr>\n";
  page.out << head;
  std::vector<std::size_t> order(fits.size());
  std::vector<double> strongest(fits.size());
  for (std::size_t k = 0; k < fits.size(); ++k) {
    order[k] = k;
    strongest[k] = fits[k].strongest_finding();
  }
  std::ranges::stable_sort(order, std::greater<>(),
                           [&](std::size_t k) { return strongest[k]; });
  for (std::size_t row = 0; row < order.size(); ++row) {
    fold_rows(page, row, order.size(), "areas", head);
    const AreaSystematic& area = fits[order[row]];
    page.out << "<tr><td>" << area.area << "</td><td>" << area.fit.lines
             << "</td>";
    write_term_cells(page, area);
  }
  end_table(page, order.size());
}

namespace {

// The rows of the error ellipses, after CE95's.
void write_ellipses(PageContext& page) {
  const Agreement& a = page.analysis.agreement;
  for (const EllipseRow& row : ellipse_rows(a)) {
    const EllipseText text =
        ellipse_text(a, row.ellipse, page.statistics.used > 0);
    page.out << "<tr><td>" << row.label << "</td><td>" << text.major
             << (text.rest.empty() ? "" : " ") << escape_markup(text.rest)
             << "</td><td>semi-axes \xe2\x88\x9a(\xce\xbb<sub>i</sub> \xc2\xb7 "
             << fixed_text(-2 * std::log1p(-row.probability), 4)
             << "), \xce\xbb<sub>i</sub> the eigenvalues of the covariance "
                "of dX and dY</td></tr>\n";
  }
}

}  // namespace

// Each group's own terms, and whether the groups differ, as for the areas.
void write_group_systematics(PageContext& page) {
  const Analysis& analysis = page.analysis;
  const PhotoGroups& groups = analysis.groups;
  if (!groups.active) {
    return;
  }
  const AreasDiffer& differ = analysis.groups_differ;
  const std::vector<AreaSystematic>& fits = analysis.group_systematics;
  page.out << "<h2>Systematic differences by group</h2>\n<p>The "
              "photographs are grouped by their identifiers (campaigns, "
              "sorties); a flight line never spans two groups. Each group "
              "with two flight lines gets the fit above on its own lines; its "
              "horizontal terms need lines flown in directions at least "
              "90\xc2\xb0 apart, else they read n/a. The "
           << groups.other << " photographs in " << k_other_group
           << " are counted, not compared.";
  if (differ.tested) {
    write_differ(page, differ, fits, "group", "");
  } else {
    page.out << " With fewer than two groups fitted there is nothing to "
                "compare: no group's term is tested.";
  }
  std::string head =
      "<table class='group-systematic'>\n<tr><th>group</th><th>photographs"
      "</th><th>lines</th>";
  for (const SystematicTerm& term : k_systematic_terms) {
    head += "<th>";
    head += term.name;
    head += "</th>";
  }
  head += "<th>residual rms</th></tr>\n";
  page.out << "</p>\n" << head;
  const std::size_t shown = std::min(groups.names.size(), k_max_listed);
  // The groups, then the row of the others.
  for (std::size_t g = 1; g <= shown; ++g) {
    fold_rows(page, g - 1, shown + 1, "groups", head);
    page.out << "<tr><td>";
    write_escaped(page.out, groups.names[g - 1]);
    page.out << "</td><td>" << groups.photographs[g - 1] << "</td><td>"
             << analysis.group_lines[g - 1] << "</td>";
    const auto fit = std::ranges::find(fits, g, &AreaSystematic::area);
    if (fit == fits.end()) {
      for (std::size_t t = 0; t <= k_term_count; ++t) {
        page.out << "<td>n/a</td>";
      }
      page.out << "</tr>\n";
    } else {
      write_term_cells(page, *fit);
    }
  }
  fold_rows(page, shown, shown + 1, "groups", head);
  page.out << "<tr><td>" << k_other_group << "</td><td>" << groups.other
           << "</td><td></td>";
  for (std::size_t t = 0; t <= k_term_count; ++t) {
    page.out << "<td></td>";
  }
  page.out << "</tr>\n";
  end_list(page, groups.names.size(), shown + 1);
}

void write_agreement(PageContext& page) {
  const Agreement& a = page.analysis.agreement;
  page.out << "<h2>Agreement (NSSDA formulas)</h2>\n";
  open_rule(page,
            "Over every photograph used, outliers left out; two estimates "
            "compared, not a product against a reference.");
  page.out << "Over every photograph "
              "used, outliers left out. The formulas assume normally "
              "distributed, unbiased differences; EO \xe2\x88\x92 GIVEN "
              "compares two estimates, not a product against a reference, so "
              "these figures tell how well the two agree.";
  close_rule(page);
  if (page.analysis.degrees_guessed) {
    page.out << "<p>RMSEx to CE95 read n/a: " << k_degrees_guessed << ".</p>\n";
  }
  page.out << "<table class='agreement'>\n<tr><th>figure</th><th>value</th>"
              "<th>formula</th></tr>\n";
  // CE90 and CE95 read n/a for degrees: no rule gave them.
  const bool exact = a.horizontal && a.rule == CircularRule::exact;
  // The factors as the formulas quote them.
  const auto times = [](double factor) {
    return fixed_text(factor, 4) + " \xc2\xb7 ";
  };
  const std::string_view mean = "\xc2\xbd(RMSE<sub>X</sub> + RMSE<sub>Y</sub>)";
  const std::string formulas[k_agreement_figures] = {
      a.northing_first ? "RMSE of dY, the easting" : "RMSE of dX",
      a.northing_first ? "RMSE of dX, the northing" : "RMSE of dY",
      "\xe2\x88\x9a(RMSE<sub>X</sub>\xc2\xb2 + RMSE<sub>Y</sub>\xc2\xb2)",
      exact ? "exact radius holding 90 %"
            : times(k_ce90_factor) + std::string(mean),
      exact ? "exact radius holding 95 %"
            : times(k_ce95_factor) + std::string(mean),
      "RMSE of dZ",
      times(k_le90_factor) + "RMSEz",
      times(k_le95_factor) + "RMSEz"};
  const auto figures = agreement_figures(a);
  for (std::size_t f = 0; f < k_agreement_figures; ++f) {
    page.out << "<tr><td>" << figures[f].label << "</td><td>"
             << agreement_text(a, figures[f], page.statistics.used > 0)
             << "</td><td>" << formulas[f] << "</td></tr>\n";
    if (figures[f].label == "CE95") {
      write_ellipses(page);
    }
  }
  page.out << "</table>\n";
  write_left_out(page);
  page.out << "<p>The CE90 and CE95 ellipses hold 90 % and 95 % of a normal "
              "distribution with the covariance of dX and dY about their "
              "mean, correlation included, centred on that mean, where "
              "NSSDA's CE90 and CE95 are circles about zero that take dX and "
              "dY as uncorrelated; the azimuth of the major axis, clockwise "
              "from north (grid north on a projection), is given where |r| "
              "&gt; "
           << fixed_text(k_ellipse_correlation, 1) << ".</p>\n";
  if (a.available && exact) {
    page.out << "<p>The smaller of RMSE<sub>X</sub> and RMSE<sub>Y</sub> is "
                "under "
             << fixed_text(k_circular_ratio, 1)
             << " times the larger, where the circular approximation "
                "does not apply: CE90 and CE95 are the radii of the circles "
                "that hold 90 % and 95 % of a normal distribution with these "
                "two RMSEs, integrated numerically.</p>\n";
  }
}

void write_flight_lines(PageContext& page) {
  const FlightLines& lines = page.analysis.lines;
  page.out << "<h2>Flight lines</h2>\n";
  if (lines.lines.empty()) {
    page.out << "<p>None.</p>\n";
    return;
  }
  const std::string_view head =
      "<table class='flight-lines'>\n<tr><th>line</th><th>first</th><th>"
      "last</th><th>photographs</th><th>azimuth</th><th>mean along</th><th>"
      "mean cross</th><th>mean dZ</th><th>mean domega</th><th>mean dphi</th>"
      "<th>mean dkappa</th><th>rms dXY</th><th>off model XY</th><th>off "
      "model Z</th><th>line status</th></tr>\n";
  page.out << head;
  const int angle_decimals = statistic_decimals(d_kappa, page.angle_unit);
  const auto angle = [&](double v) {
    return format_statistic(v, d_kappa, page.angle_unit);
  };
  // Standard errors of the line's own means; "-" where not known.
  const auto errors = [](double v) {
    if (std::isinf(v)) {
      return std::string("\xe2\x88\x9e");  // off lines that agree exactly
    }
    return std::isfinite(v) ? fixed_text(v, 1) : std::string("-");
  };
  // Those set apart and off model first; beyond k_max_lines, the worst
  // lines by rms dXY; the rest in the CSV.
  const std::vector<std::size_t>& shown = page.analysis.lines_shown;
  for (std::size_t row = 0; row < shown.size(); ++row) {
    fold_rows(page, row, shown.size(), "lines", head);
    const std::size_t k = shown[row];
    const FlightLine& line = lines.lines[k];
    page.out << "<tr><td>" << k + 1 << "</td><td>";
    write_identifier(page, line.first);
    page.out << "</td><td>";
    write_identifier(page, line.last);
    page.out << "</td><td>" << line.photographs << "</td><td>";
    if (page.analysis.degrees_guessed) {
      page.out << "n/a";
    } else {
      page.out << fixed_text(
          azimuth(line.u_e, line.u_n, page.angle_unit, angle_decimals),
          angle_decimals);
    }
    page.out << "</td>";
    const LineVerdict& off = page.analysis.systematic.verdicts[k];
    if (line.used == 0) {
      for (int c = 0; c < 9; ++c) {
        page.out << "<td>-</td>";
      }
    } else {
      const std::string along = page.analysis.degrees_guessed
                                    ? "n/a"
                                    : format_length(line.mean_along);
      const std::string cross = page.analysis.degrees_guessed
                                    ? "n/a"
                                    : format_length(line.mean_cross);
      page.out << "<td>" << along << "</td><td>" << cross << "</td><td>"
               << format_length(line.mean_dz) << "</td><td>"
               << angle(line.mean_domega) << "</td><td>"
               << angle(line.mean_dphi) << "</td><td>"
               << angle(line.mean_dkappa) << "</td><td>"
               << format_length(line.rms_dxy) << "</td><td>"
               << errors(off.horizontal()) << "</td><td>"
               << errors(std::abs(off.height_t())) << "</td>";
    }
    page.out << "<td>" << line_status(page.analysis.systematic, k)
             << "</td></tr>\n";
  }
  end_table(page, shown.size());
  if (lines.lines.size() > k_max_lines) {
    page.out << "<p>The " << k_max_lines
             << " lines set apart, off model and of largest rms dXY are "
                "shown; "
             << lines.lines.size() - k_max_lines
             << " more: see the CSV (column line)</p>\n";
  }
  write_left_out(page);
  const Systematic& fit = page.analysis.systematic;
  if (fit.shift_z.available) {
    page.out << "<p>Off model XY and Z: how far the line's means lie from the "
                "terms fitted without that line, as |t|, the offset over its "
                "standard error (the line's noise, the spread \xcf\x84 "
                "between lines and the uncertainty of the terms); XY the "
                "larger of along and across. Line status: off model when the "
                "p of the line's largest |t|, times the components judged, is "
                "below "
             << format_p(k_finding_level) << "; set apart below "
             << format_p(k_set_apart_level) << " / "
             << fit.lines + fit.set_apart.size()
             << " lines, when at most one line in " << k_set_apart_share
             << " is, and the terms fitted without it. Lines off model: "
             << page.analysis.lines_off_model
             << "; set apart: " << fit.set_apart.size()
             << ". A line off model lies further from the others than their "
                "spread explains: an offset of its own, or drift along the "
                "line, which moves its mean too; the file cannot tell which. "
                "Its photographs are judged against its own median, never "
                "made outliers for it.</p>\n";
  }
  if (page.analysis.degrees_guessed) {
    page.out << "<p>Azimuth, along and cross read n/a: " << k_degrees_guessed
             << ".</p>\n";
  }
}

}  // namespace photo2eo
