#include <cmath>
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

// The |t| a finding needs, so that "no finding" from few lines is not read
// as "no term".
void write_critical_t(PageContext& page, const Systematic& s,
                      const CriticalT& at) {
  const auto critical = [&](double t, double degrees) {
    page.out << fixed_text(t, t < 100 ? 2 : 0) << " (" << fixed_text(degrees, 0)
             << (degrees == 1 ? " degree" : " degrees") << " of freedom)";
  };
  if (s.shift_e.available) {
    page.out << "<p>A horizontal term is a finding beyond |t| = ";
    critical(at.horizontal, s.horizontal_degrees);
    page.out << (s.shift_z.available ? "; shift Z beyond |t| = " : ".</p>\n");
  } else if (s.shift_z.available) {
    page.out << "<p>Shift Z is a finding beyond |t| = ";
  }
  if (s.shift_z.available) {
    critical(at.height, s.height_degrees);
    page.out << ". With few lines these are large: no finding is not the same "
                "as no term.</p>\n";
  }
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
             << ", ";
    page.out << escape_markup(significance_text(e)) << ": " << term.meaning
             << ".</li>\n";
  }
  if (found > 0) {
    page.out << "</ul>\n";
  } else if (fitted_terms(s) > 0) {
    page.out << "<p>No term is a finding.</p>\n";
  }
  if (const std::string unfitted = unfitted_terms(s); !unfitted.empty()) {
    page.out << "<p>Not fitted: " << unfitted << ".</p>\n";
  }
}

}  // namespace

void write_systematic(PageContext& page) {
  const Systematic& s = page.analysis.systematic;
  const FlightLines& lines = page.analysis.lines;
  page.out << "<h2>Systematic differences</h2>\n";
  open_rule(page,
            "Terms fitted to the mean differences of the flight lines "
            "(consecutive photographs in one direction), each line alike; a "
            "term is a finding when its p is below " +
                format_p(k_finding_level) + ".");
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
      << " flight lines. The terms below are fitted to the mean "
         "differences of the "
      << s.lines
      << " lines with a photograph used (outliers left out), each line "
         "weighted alike: dE = shift E + along \xc2\xb7 u<sub>E</sub> + "
         "cross \xc2\xb7 r<sub>E</sub>, dN = shift N + along \xc2\xb7 "
         "u<sub>N</sub> + cross \xc2\xb7 r<sub>N</sub>, u the line's "
         "direction and r the direction to its right. Each term's p is the "
         "two-sided probability of Student's t with the fit's degrees of "
         "freedom; a term is a finding when p is below "
      << format_p(k_finding_level) << '.';
  close_rule(page);
  if (lines.out_of_order) {
    page.out
        << "<p class='warning'>Two flight lines flown within 90\xc2\xb0 "
           "of each other have mean kappa about half a circle apart: the "
           "file may not be in flight order, and the lines' directions "
           "with the along-track and cross-track terms may be wrong.</p>\n";
  }
  page.out << "<table class='systematic'>\n<tr><th>term</th><th>estimate</th>"
              "<th>std.error</th><th>p</th></tr>\n";
  const auto row = [&](std::string_view label, const Estimate& e,
                       bool with_error) {
    page.out << "<tr><td>" << label << "</td><td>"
             << (e.available ? format_length(e.value) : "n/a") << "</td>";
    if (with_error) {
      page.out << "<td>" << (e.available ? format_length(e.error) : "n/a")
               << "</td><td>" << (e.available ? format_p(e.p) : "n/a")
               << "</td>";
    } else {
      page.out << "<td></td><td></td>";
    }
    page.out << "</tr>\n";
  };
  for (const SystematicTerm& term : k_systematic_terms) {
    row(term.name, s.*term.estimate, true);
  }
  row("residual rms", s.residual_rms, false);
  page.out << "</table>\n";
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
  page.out << "<p>These are what the differences measure; a cause needs "
              "checking. A roll or pitch misalignment would show as mean "
              "d\xcf\x89 or d\xcf\x86 changing sign between lines flown in "
              "opposite directions, a yaw misalignment as one mean d\xce\xba "
              "on every line: see the flight lines below.</p>\n";
}

// Each area's own terms, where it has lines in two directions.
void write_area_systematics(PageContext& page) {
  const std::vector<AreaSystematic>& fits = page.analysis.area_systematics;
  if (fits.empty()) {
    return;
  }
  const std::size_t areas = page.analysis.areas.areas.size();
  page.out
      << "<h2>Systematic differences by area</h2>\n<p>Sub-blocks may be "
         "flown on other days with other bases: each area whose lines were "
         "flown in directions at least 90\xc2\xb0 apart gets the fit "
         "above on its own lines. With "
      << areas
      << " areas, a term is a finding (in bold) by Holm's method "
         "over every area's terms at "
      << fixed_text(k_family_level, 3) << " family-wise, once the areas differ."
      << "</p>\n<table class='area-systematic'>\n<tr><th>area</th>"
         "<th>lines</th>";
  for (const SystematicTerm& term : k_systematic_terms) {
    page.out << "<th>" << term.name << "</th>";
  }
  page.out << "<th>residual rms</th></tr>\n";
  for (const AreaSystematic& area : fits) {
    const Systematic& f = area.fit;
    page.out << "<tr><td>" << area.area << "</td><td>" << f.lines << "</td>";
    for (std::size_t t = 0; t < k_term_count; ++t) {
      const Estimate& e = f.*k_systematic_terms[t].estimate;
      page.out << "<td>";
      if (!e.available) {
        page.out << "n/a";
      } else {
        const std::string text = format_length(e.value) + " \xc2\xb1 " +
                                 format_length(e.error) + ", p " +
                                 format_p(e.p);
        page.out << (area.finding[t] ? "<b>" + text + "</b>" : text);
      }
      page.out << "</td>";
    }
    page.out << "<td>"
             << (f.residual_rms.available ? format_length(f.residual_rms.value)
                                          : "n/a")
             << "</td></tr>\n";
  }
  page.out << "</table>\n";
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
  const bool exact = a.rule == CircularRule::exact;
  // The factors as the formulas quote them.
  const auto times = [](double factor) {
    return fixed_text(factor, 4) + " \xc2\xb7 ";
  };
  const std::string_view mean = "\xc2\xbd(RMSE<sub>X</sub> + RMSE<sub>Y</sub>)";
  const std::string formulas[k_agreement_figures] = {
      "RMSE of dX",
      "RMSE of dY",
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
  }
  page.out << "</table>\n";
  write_left_out(page);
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
  page.out
      << "<table class='flight-lines'>\n<tr><th>"
         "line</th><th>first</th><th>last</th><th>photographs</th><th>"
         "azimuth</th><th>mean along</th><th>mean cross</th><th>mean dZ"
         "</th><th>mean domega</th><th>mean dphi</th><th>mean dkappa</th>"
         "<th>rms dXY</th><th>off model XY</th><th>off model Z</th></tr>\n";
  const int angle_decimals = statistic_decimals(d_kappa, page.angle_unit);
  const auto angle = [&](double v) {
    return format_statistic(v, d_kappa, page.angle_unit);
  };
  // Standard errors of the line's own means; "-" where not known.
  const auto errors = [](double v) {
    return std::isfinite(v) ? fixed_text(v, 1) : std::string("-");
  };
  // Beyond k_max_lines, the worst lines by rms dXY; the rest in the CSV.
  for (const std::size_t k : page.analysis.lines_shown) {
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
    page.out << "</tr>\n";
  }
  page.out << "</table>\n";
  if (lines.lines.size() > k_max_lines) {
    page.out << "<p>The " << k_max_lines
             << " lines of largest rms dXY are shown; "
             << lines.lines.size() - k_max_lines
             << " more: see the CSV (column line)</p>\n";
  }
  write_left_out(page);
  if (page.analysis.systematic.shift_z.available) {
    page.out << "<p>Off model: how far the line's mean differences lie from "
                "the fitted terms, in standard errors of those means. Lines "
                "beyond "
             << factor_text(page.view.settings().outlier_factor) << ": "
             << page.analysis.lines_off_model
             << ". Lines carry offsets of their own (a GNSS bias per line, for "
                "example); such a line is shown here, and its photographs are "
                "judged against its own median, never made outliers for "
                "it.</p>\n";
  }
  if (page.analysis.degrees_guessed) {
    page.out << "<p>Azimuth, along and cross read n/a: " << k_degrees_guessed
             << ".</p>\n";
  }
}

}  // namespace photo2eo
