#include "report/outputs/summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

#include "common/text_fields.h"
#include "report/layout/round_numbers.h"
#include "report/outputs/display.h"

namespace photo2eo {
namespace {

void write_count(std::ostream& out, std::string_view label, std::size_t count) {
  char line[64];
  const int size =
      std::snprintf(line, sizeof line, "%-20.*s %5zu\n",
                    static_cast<int>(label.size()), label.data(), count);
  out.write(line, size);
}

// The `at` column is as wide as its identifiers, up to this.
constexpr std::size_t k_max_at_width = 24;

// The columns `identifier` takes on the terminal.
std::size_t terminal_width(std::string_view identifier) {
  if (identifier.empty()) {
    return 2;  // ""
  }
  std::size_t width = 0;
  for (const char c : identifier) {
    width += c >= 0x20 && c < 0x7f ? 1 : 4;  // \xNN
  }
  return width;
}

// `text` followed by spaces up to `width` columns.
std::string pad(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.resize(std::max(width, text.size()), ' ');
  return padded;
}

// `text` right-aligned in `width` columns after one space.
void write_column(std::ostream& out, std::string_view text, std::size_t width) {
  out << ' ';
  for (std::size_t i = text.size(); i < width; ++i) {
    out << ' ';
  }
  out << text;
}

// One line a group: its photographs, its lines and the terms it has, each
// with its standard error and p; then the photographs in none.
template <class DifferLine>
void write_groups(std::ostream& out, const Analysis& analysis,
                  const DifferLine& differ_line) {
  const PhotoGroups& groups = analysis.groups;
  if (analysis.groups_differ.tested) {
    differ_line("groups", analysis.groups_differ);
  } else {
    out << '\n';
  }
  for (std::size_t g = 1; g <= groups.names.size(); ++g) {
    out << "group ";
    write_terminal_text(out, groups.names[g - 1]);
    out << ": " << groups.photographs[g - 1]
        << (groups.photographs[g - 1] == 1 ? " photograph, " : " photographs, ")
        << analysis.group_lines[g - 1]
        << (analysis.group_lines[g - 1] == 1 ? " line" : " lines");
    const auto fit =
        std::ranges::find(analysis.group_systematics, g, &AreaSystematic::area);
    if (fit == analysis.group_systematics.end()) {
      out << "; terms n/a: "
          << unavailable_text(Unavailable::too_few_lines, true) << '\n';
      continue;
    }
    const char* separator = "; ";
    for (std::size_t t = 0; t < k_term_count; ++t) {
      const Estimate& e = fit->fit.*k_systematic_terms[t].estimate;
      if (e.available) {
        out << separator << k_systematic_terms[t].name << ' '
            << format_length(e.value) << " (std.error "
            << format_length(e.error) << ", p " << format_p(e.p)
            << (fit->finding[t] ? ", finding)" : ")");
        separator = ", ";
      }
    }
    if (fit->fit.horizontal_reason != Unavailable::none) {
      out << "; horizontal terms n/a: "
          << unavailable_text(fit->fit.horizontal_reason, false);
    }
    out << '\n';
  }
  out << k_other_group << ": " << groups.other << " photographs";
  if (groups.folded > 0) {
    out << " (" << groups.folded << " of them in groups beyond the first "
        << k_max_groups << ')';
  }
  out << ", not compared\n";
}

// The figures of the 2023 standard, before the terms.
void write_accuracy(std::ostream& out, const Agreement& agreement,
                    const ViewSettings& settings) {
  out << "\nagreement (ASPRS 2023)\n";
  const std::vector<AccuracyRow> rows = accuracy_rows(agreement, settings);
  bool folded = false;
  for (const AccuracyRow& row : rows) {
    if (row.folded && !folded) {
      folded = true;
      out << folded_sentence(settings) << '\n';
    }
    const std::size_t space = row.text.find(' ');
    out << pad(row.label, 17);
    write_column(out, std::string_view(row.text).substr(0, space), 9);
    if (space != std::string::npos) {
      out << row.text.substr(space);
    }
    if (row.label == "n" && agreement.n > 0 &&
        agreement.n < k_standard_checkpoints) {
      out << " (fewer than " << k_standard_checkpoints
          << ": too few for a product accuracy statement)";
    }
    out << '\n';
  }
  if (std::ranges::any_of(rows, [](const AccuracyRow& row) {
        return row.text.find("(s/sqrt(n))") != std::string::npos;
      })) {
    out << k_mean_fallback << '\n';
  }
  if (const std::string conversion = conversion_sentence(settings);
      !conversion.empty()) {
    out << conversion << '\n';
  }
  if (agreement.n > 0) {
    out << k_agreement_meaning << '\n';
  }
}

}  // namespace

void write_summary(std::ostream& out, const ProjectView& view,
                   const Analysis& analysis, std::string_view crs) {
  const ProjectStatistics& project = analysis.statistics;
  const AngleUnit unit = view.settings().angle_unit;
  for (const CountRow& row : count_rows(project)) {
    write_count(out, row.label, row.count);
  }
  // The identifiers in the `at` column are padded to one width, so that the
  // standard deviation after them stands in a column.
  // A long identifier is not copied, and pushes the column on its own row
  // only.
  std::array<std::size_t, k_components> at_widths{};
  std::size_t at_width = 2;
  for (std::size_t c = 0; c < k_components; ++c) {
    const ComponentStatistics& statistics = project.components[c];
    at_widths[c] = statistics.n == 0
                       ? 1
                       : terminal_width(view[statistics.max_at].identifier);
    at_width = std::max(at_width, std::min(at_widths[c], k_max_at_width));
  }
  out << "\ncomponent     n       rms      mean       max  "
      << pad("at", at_width) << "       std\n";
  for (std::size_t c = 0; c < k_components; ++c) {
    const ComponentStatistics& statistics = project.components[c];
    const auto component = static_cast<Component>(c);
    char name[16];
    std::snprintf(name, sizeof name, "%-9s",
                  std::string(k_component_names[c]).c_str());
    out << name;
    write_column(out, std::to_string(statistics.n), 5);
    const bool not_shown =
        analysis.degrees_guessed && horizontal_length(component);
    const auto value = [&](double v) {
      if (statistics.n == 0) {
        return std::string("-");
      }
      return not_shown ? std::string("n/a")
                       : format_statistic(v, component, unit);
    };
    write_column(out, value(statistics.rms), 9);
    write_column(out, value(statistics.mean), 9);
    write_column(out, value(statistics.max), 9);
    out << "  ";
    if (statistics.n == 0) {
      out << '-';
    } else {
      write_terminal_text(out, view[statistics.max_at].identifier);
    }
    if (at_widths[c] < at_width) {
      out << std::string(at_width - at_widths[c], ' ');
    }
    write_column(
        out, statistics.n < 2 ? std::string("-") : value(statistics.std), 9);
    out << '\n';
  }
  // Under each table that leaves the outliers out.
  const auto left_out = [&] {
    if (project.used > 0) {
      out << outliers_left_out(project, analysis.degrees_guessed) << '\n';
    }
  };
  left_out();
  const std::vector<CameraEvent>& events = analysis.outliers.events;
  // A few name themselves; the page lists the rest.
  constexpr std::size_t k_named_events = 20;
  for (std::size_t e = 0; e < events.size() && e < k_named_events; ++e) {
    out << "camera event: ";
    write_terminal_text(out, view[events[e].first].identifier);
    out << " to ";
    write_terminal_text(out, view[events[e].last].identifier);
    out << ' ' << event_text(events[e]) << '\n';
  }
  if (events.size() > k_named_events) {
    out << "camera events: " << events.size() - k_named_events
        << " more, on the page\n";
  }

  out << '\n';
  write_count(out, "flight lines", analysis.lines.lines.size());
  const ViewSettings& settings = view.settings();
  if (!crs.empty() || settings.length_metres > 0) {
    if (!crs.empty()) {
      out << pad("crs", 17) << ' ' << crs << '\n';
    }
    if (view.geographic()) {
      out << pad("positions", 17) << ' ' << settings.position_unit << '\n';
    } else if (view.mercator()) {
      out << pad("positions", 17) << ' ' << settings.position_unit
          << ", inverse-projected from Mercator to latitude and longitude\n";
    }
    out << pad("lengths", 17) << ' ' << settings.length_unit_name << '\n';
    if (const std::string scale = grid_scale_text(settings, "-");
        !scale.empty()) {
      out << pad("grid scale", 17) << ' ' << scale << '\n';
    }
    out << pad("heights", 17) << ' ' << settings.height_unit_name << '\n';
    if (!crs.empty()) {
      out << pad("height system", 17) << ' ' << height_system_text(settings)
          << '\n';
    }
  }

  const auto row = [&](std::string_view label, const std::string& estimate,
                       const std::string& error, const std::string& p) {
    out << pad(label, 13);
    write_column(out, estimate, 9);
    if (!error.empty()) {
      write_column(out, error, 10);
      write_column(out, p, 9);
    }
    out << '\n';
  };
  const auto estimate_row = [&](std::string_view label, const Estimate& e) {
    if (e.available) {
      row(label, format_length(e.value), format_length(e.error), format_p(e.p));
    } else {
      row(label, "n/a", "n/a", "n/a");
    }
  };
  const auto terms = [&](const Systematic& s) {
    for (const SystematicTerm& term : k_systematic_terms) {
      estimate_row(term.name, s.*term.estimate);
    }
    row("residual rms",
        s.residual_rms.available ? format_length(s.residual_rms.value) : "n/a",
        "", "");
  };
  const Systematic& fit = analysis.systematic;
  // What does not fit the model comes before the terms it questions.
  if (const std::string spread = spread_sentence(fit, true); !spread.empty()) {
    out << "\nspread: " << spread << '\n';
    for (std::size_t c = 0; c < k_line_components; ++c) {
      if (fit.spread[c].said_first) {
        out << "spread: "
            << furthest_sentence(fit, static_cast<LineComponent>(c)) << '\n';
      }
    }
  }
  write_accuracy(out, analysis.agreement, view.settings());
  out << "\nsystematic     estimate  std.error         p\n";
  terms(fit);
  if (fitted_terms(fit) > 0) {
    out << "findings: " << findings_list(fit) << " (" << family_text(fit)
        << ")\n";
  }
  if (!fit.set_apart.empty()) {
    out << "set apart:";
    for (const std::size_t l : fit.set_apart) {
      out << ' ' << set_apart_text(fit, l)
          << (l == fit.set_apart.back() ? "" : ";");
    }
    out << "; terms fitted without "
        << (fit.set_apart.size() == 1 ? "it" : "them") << '\n'
        << "with " << (fit.set_apart.size() == 1 ? "it" : "them") << ':';
    for (std::size_t t = 0; t < k_term_count; ++t) {
      const Estimate& e = fit.with_them[t];
      out << (t == 0 ? " " : ", ") << k_systematic_terms[t].name << ' '
          << (e.available ? format_length(e.value) : "n/a");
    }
    out << '\n';
  } else if (fit.would_set_apart > 0) {
    out << "set apart: none; " << fit.would_set_apart
        << (fit.would_set_apart == 1 ? " line stands" : " lines stand")
        << " apart, more than one in " << k_set_apart_share
        << ": see the spread between lines\n";
  }
  if (const std::size_t off = fit.off_model(); off > 0) {
    out << "off model: " << off << (off == 1 ? " line\n" : " lines\n");
  }
  left_out();
  if (std::ranges::any_of(fit.spread,
                          [](const Spread& s) { return s.available; })) {
    out << "\nline model        tau     sigma  spread p\n";
    for (std::size_t c = 0; c < k_line_components; ++c) {
      const Spread& s = fit.spread[c];
      out << pad(k_line_component_names[c], 13);
      if (s.available) {
        write_column(out, format_length(s.tau), 9);
        write_column(out, format_length(s.sigma), 9);
        write_column(out, format_p(s.q_p), 10);
      } else {
        write_column(out, "n/a", 9);
        write_column(out, "n/a", 9);
        write_column(out, "n/a", 10);
      }
      out << '\n';
    }
  }
  const auto differ_line = [&](std::string_view what,
                               const AreasDiffer& differ) {
    if (differ.tested) {
      char f[32];
      std::snprintf(f, sizeof f, "%.3g", differ.f);
      out << '\n'
          << what << " differ: F " << f << " on "
          << fixed_text(differ.numerator, 0) << " and "
          << fixed_text(differ.denominator, 0) << " degrees of freedom, p "
          << format_p(differ.p) << " (level " << fixed_text(k_family_level, 3)
          << ")\n";
    }
  };
  differ_line("areas", analysis.areas_differ);
  // Only the areas with a finding: a project of many areas would bury them.
  for (const AreaSystematic& area : analysis.area_systematics) {
    if (area.any_finding()) {
      out << "\narea " << area.area << " systematic\n";
      terms(area.fit);
    }
  }
  if (analysis.groups.active) {
    write_groups(out, analysis, differ_line);
  }

  const Agreement& a = analysis.agreement;
  out << "\nagreement (NSSDA formulas)\n";
  for (const AgreementFigure& figure : agreement_figures(a)) {
    row(figure.label, agreement_text(a, figure, project.used > 0), "", "");
    if (figure.label == "CE95") {
      for (const EllipseRow& ellipse : ellipse_rows(a)) {
        const EllipseText text =
            ellipse_text(a, ellipse.ellipse, project.used > 0);
        out << pad(ellipse.label, 13);
        write_column(out, text.major, 9);
        out << (text.rest.empty() ? "" : " ") << text.rest << '\n';
      }
    }
  }
  if (a.available && a.horizontal && a.rule == CircularRule::exact) {
    out << "CE90 and CE95 are the exact radii: RMSEx and RMSEy differ too "
           "much for the circular approximation\n";
  }
  left_out();
}

}  // namespace photo2eo
