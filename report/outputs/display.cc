#include "report/outputs/display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "extract/record_writer.h"
#include "report/layout/round_numbers.h"

namespace photo2eo {

int statistic_decimals(Component component, AngleUnit unit) {
  return component >= d_omega && unit == AngleUnit::rad ? 6 : 4;
}

std::string format_statistic(double value, Component component,
                             AngleUnit unit) {
  std::array<char, k_max_value_length> text;
  const char* end =
      write_fixed(text.data(), value, statistic_decimals(component, unit),
                  NegativeZero::drop);
  return {text.data(), static_cast<std::size_t>(end - text.data())};
}

std::string format_length(double value) {
  return format_statistic(value, d_x, AngleUnit::deg);
}

double azimuth(double u_e, double u_n, AngleUnit unit, int decimals) {
  const double full = 2 * half_circle(unit);
  double value = std::atan2(u_e, u_n) * half_circle(unit) / std::numbers::pi;
  if (value < 0) {
    value += full;
  }
  const double step = std::pow(10.0, decimals);
  value = std::round(value * step) / step;
  return value >= full ? 0 : value;
}

std::string grid_scale_text(const ViewSettings& settings,
                            std::string_view dash) {
  if (!settings.grid_scale) {
    return {};
  }
  char text[96];
  std::snprintf(text, sizeof text, "%.4f",
                std::floor((*settings.grid_scale)[0] * 1e4) / 1e4);
  std::string sentence = "grid lengths; grid scale ";
  sentence += text;
  sentence += dash;
  std::snprintf(text, sizeof text, "%.4f",
                std::ceil((*settings.grid_scale)[1] * 1e4) / 1e4);
  sentence += text;
  sentence += " over this CRS's area of use";
  return sentence;
}

std::string height_system_text(const ViewSettings& settings) {
  return settings.height_system.empty() ? "as given" : settings.height_system;
}

std::array<std::string, 2> position_texts(const ProjectView& view,
                                          std::size_t i, Planar on_map) {
  if (view.mercator()) {
    const Planar at = view.planar(*view.map_set(i));
    return {fixed_text(at.e, 3), fixed_text(at.n, 3)};
  }
  if (view.geographic()) {
    const Planar at = view.planar(*view.map_set(i));
    return {fixed_text(at.e, 9), fixed_text(at.n, 9)};
  }
  return {fixed_text(on_map.e, 3), fixed_text(on_map.n, 3)};
}

std::string format_p(double p) {
  if (!(p >= 1e-15)) {
    return "<1e-15";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2g", std::min(p, 1.0));
  return text;
}

std::string p_equation(double p) {
  return p >= 1e-15 ? "p = " + format_p(p) : "p < 1e-15";
}

std::array<CountRow, k_count_rows> count_rows(
    const ProjectStatistics& statistics) {
  return {{{"photographs", statistics.photographs},
           {"with EO and GIVEN", statistics.both},
           {"EO only", statistics.eo_only},
           {"GIVEN only", statistics.given_only},
           {"neither", statistics.neither},
           {"used in statistics", statistics.used},
           {"unreadable values", statistics.unreadable},
           {"repeated in a block", statistics.repeated_in_block},
           {"repeated identifiers", statistics.repeated_identifiers.size()}}};
}

std::string outliers_left_out(const ProjectStatistics& statistics,
                              bool degrees_guessed) {
  return "outliers left out: " + std::to_string(statistics.outliers) +
         " (with them: rms dXY " +
         (degrees_guessed ? std::string("n/a")
                          : format_length(statistics.kept_rms_dxy)) +
         ", rms dZ " + format_length(statistics.kept_rms_dz) + ")";
}

std::array<AgreementFigure, k_agreement_figures> agreement_figures(
    const Agreement& a) {
  return {{{"RMSEx", a.rmse_x, true},
           {"RMSEy", a.rmse_y, true},
           {"RMSEr", a.rmse_r, true},
           {"CE90", a.ce90, true},
           {"CE95", a.ce95, true},
           {"RMSEz", a.rmse_z, false},
           {"LE90", a.le90, false},
           {"LE95", a.le95, false}}};
}

std::string agreement_text(const Agreement& agreement,
                           const AgreementFigure& figure, bool used) {
  if (!used) {
    return "-";
  }
  if (!agreement.available || (figure.horizontal && !agreement.horizontal)) {
    return "n/a";
  }
  return format_length(figure.value);
}

std::vector<AccuracyRow> accuracy_rows(const Agreement& a,
                                       const ViewSettings& settings) {
  const bool used = a.n > 0;
  const auto length = [&](double value, bool horizontal,
                          std::string_view unit) {
    if (!used) {
      return std::string("-");
    }
    if (!a.available || (horizontal && !a.horizontal) ||
        !std::isfinite(value)) {
      return std::string("n/a");
    }
    std::string text = format_length(value);
    text += ' ';
    text += unit;
    return text;
  };
  const std::string& lengths = settings.length_unit;
  const std::string& heights = settings.height_unit;
  std::vector<AccuracyRow> rows = {
      {"RMSE_H", length(a.rmse_r, true, lengths)},
      {"RMSE_V", length(a.rmse_z, false, heights)},
      {"RMSE_3D", length(a.rmse_3d, true, lengths)},
  };
  constexpr std::array<std::string_view, k_mean_components> names = {
      "mean dE", "mean dN", "mean dZ"};
  for (std::size_t c = 0; c < k_mean_components; ++c) {
    const MeanError& m = a.means[c];
    std::string text;
    if (!used) {
      text = "-";
    } else if (!m.available) {
      text = "n/a";
    } else {
      text = signed_length(m.value);
      text += ' ';
      text += c < 2 ? lengths : heights;
      text += ", std.error ";
      text += std::isfinite(m.error) ? format_length(m.error) : "n/a";
      if (!m.line_model) {
        text += " (s/sqrt(n))";
      }
    }
    rows.push_back({names[c], text});
  }
  if (settings.given_horizontal) {
    rows.push_back(
        {"RMSE_H folded",
         length(root_sum_square(a.rmse_r, *settings.given_horizontal), true,
                lengths),
         true});
  }
  if (settings.given_horizontal && settings.given_vertical) {
    // Given in the unit of lengths; RMSE_V is in that of heights.
    const double given = *settings.given_vertical / settings.height_scale();
    rows.push_back({"RMSE_V folded",
                    length(root_sum_square(a.rmse_z, given), false, heights),
                    true});
  }
  rows.push_back({"n", std::to_string(a.n)});
  return rows;
}

std::string folded_sentence(const ViewSettings& settings) {
  std::string sentence =
      "with the GIVEN accuracy folded in, sqrt(RMSE^2 + GIVEN^2), the GIVEN "
      "positions' own RMSE_H ";
  sentence += format_length(settings.given_horizontal.value_or(0));
  sentence += ' ';
  sentence += settings.length_unit;
  if (settings.given_vertical) {
    sentence += " and RMSE_V ";
    sentence += format_length(*settings.given_vertical);
    sentence += ' ';
    sentence += settings.length_unit;
  }
  sentence += " (--given-accuracy): not the EO's accuracy";
  return sentence;
}

std::string conversion_sentence(const ViewSettings& settings) {
  if (!settings.units_differ()) {
    return {};
  }
  char factor[32];
  std::snprintf(factor, sizeof factor, "%.9g", settings.height_scale());
  std::string sentence = "dXYZ and RMSE_3D take heights in ";
  sentence += settings.length_unit;
  sentence += ": 1 ";
  sentence += settings.height_unit;
  sentence += " = ";
  sentence += factor;
  sentence += ' ';
  sentence += settings.length_unit;
  return sentence;
}

std::array<EllipseRow, 2> ellipse_rows(const Agreement& a) {
  return {{{"CE90 ellipse", a.ce90_ellipse, 0.90},
           {"CE95 ellipse", a.ce95_ellipse, 0.95}}};
}

EllipseText ellipse_text(const Agreement& agreement,
                         const ErrorEllipse& ellipse, bool used) {
  if (!used) {
    return {"-", ""};
  }
  if (!agreement.available || !agreement.horizontal || !agreement.ellipse) {
    return {"n/a", ""};
  }
  std::string rest = "by " + format_length(ellipse.semi_minor) + ", azimuth ";
  if (ellipse.oriented) {
    // Rounded first, so that 179.97 reads 0.0.
    const double rounded = std::round(ellipse.azimuth * 10) / 10;
    rest += fixed_text(rounded >= 180 ? 0 : rounded, 1) + " deg";
  } else if (ellipse.semi_major == 0) {
    rest += "n/a: no spread";
  } else {
    rest += "n/a: |r| " + fixed_text(std::abs(agreement.correlation), 2) +
            " <= " + fixed_text(k_ellipse_correlation, 1);
  }
  // Easting first, each by the name the component table gives it.
  rest += agreement.northing_first ? ", centre dY " : ", centre dX ";
  rest += format_length(agreement.centre_x);
  rest += agreement.northing_first ? " dX " : " dY ";
  rest += format_length(agreement.centre_y);
  return {format_length(ellipse.semi_major), rest};
}

std::string significance_text(const Estimate& e) {
  return e.exact       ? "the same on every line"
         : e.p < 1e-15 ? "p < 1e-15"
                       : "p = " + format_p(e.p);
}

std::string unfitted_terms(const Systematic& fit) {
  std::string names;
  if (fitted_terms(fit) == 0) {
    return names;
  }
  for (const SystematicTerm& term : k_systematic_terms) {
    if (!(fit.*term.estimate).available) {
      names += (names.empty() ? "" : ", ") + std::string(term.name);
    }
  }
  return names;
}

std::string findings_sentence(const Systematic& fit, std::string_view unit,
                              std::string_view height_unit) {
  const std::size_t fitted = fitted_terms(fit);
  if (fitted == 0) {
    return "no term can be fitted";
  }
  std::string sentence;
  std::size_t found = 0;
  for (const SystematicTerm& term : k_systematic_terms) {
    const Estimate& e = fit.*term.estimate;
    if (!e.available || !e.finding) {
      continue;
    }
    // Two significant digits: enough to tell the size of a term.
    const int decimals =
        e.value == 0 || !std::isfinite(e.value)
            ? 0
            : std::max(0, 1 - static_cast<int>(
                                  std::floor(std::log10(std::abs(e.value)))));
    sentence += (found++ == 0 ? "" : "; ");
    sentence += std::string(term.name) + ' ' + fixed_text(e.value, decimals) +
                ' ' + std::string(term.height ? height_unit : unit) + ", " +
                significance_text(e);
  }
  if (found == 0) {
    sentence = "no term is a finding";
  } else if (found < fitted) {
    sentence += "; no other finding";
  }
  const std::string unfitted = unfitted_terms(fit);
  return unfitted.empty() ? sentence : sentence + "; not fitted: " + unfitted;
}

std::string findings_list(const Systematic& fit) {
  std::string list;
  for (const SystematicTerm& term : k_systematic_terms) {
    if ((fit.*term.estimate).finding) {
      list += (list.empty() ? "" : ", ");
      list += term.name;
    }
  }
  return list.empty() ? "none" : list;
}

std::string family_text(const Systematic& fit) {
  std::string text = "Holm over ";
  text += std::to_string(fitted_terms(fit));
  text += fitted_terms(fit) == 1 ? " term" : " terms";
  text += ", family-wise ";
  text += fixed_text(k_family_level, 3);
  return text;
}

std::string signed_length(double value) {
  std::string text = format_length(value);
  return value >= 0 && std::isfinite(value) ? "+" + text : text;
}

std::string spread_sentence(const Systematic& fit, bool plain) {
  std::string said;
  for (std::size_t c = 0; c < k_line_components; ++c) {
    const Spread& s = fit.spread[c];
    if (s.said_first) {
      said += said.empty() ? "" : "; ";
      said += k_line_component_names[c];
      said += plain ? ": tau " : ": \xcf\x84 ";
      said += format_length(s.tau);
    }
  }
  if (said.empty()) {
    return said;
  }
  std::string sentence =
      "flight-line means scatter more than the noise within lines explains "
      "(";
  sentence += said;
  sentence += plain ? "): offsets per line, or drift along the lines - the "
                      "file cannot tell which"
                    : "): offsets per line, or drift along the lines \xe2\x80"
                      "\x94 the file cannot tell which";
  return sentence;
}

std::string furthest_sentence(const Systematic& fit, LineComponent c) {
  std::string sentence = "furthest out in ";
  sentence += k_line_component_names[c];
  sentence += ':';
  for (const LineOffset& o : fit.spread[c].furthest) {
    sentence += (sentence.back() == ':' ? " line " : ", line ");
    sentence += std::to_string(o.line + 1) + ' ' + signed_length(o.offset);
  }
  return sentence;
}

std::string set_apart_text(const Systematic& fit, std::size_t line) {
  const LineVerdict& v = fit.verdicts[line];
  std::string text = "line " + std::to_string(line + 1) + " (";
  bool first = true;
  for (std::size_t c = 0; c < k_line_components; ++c) {
    if (std::isfinite(v.offset[c])) {
      text += first ? "" : ", ";
      first = false;
      text += std::string(k_line_component_names[c]) + ' ' +
              signed_length(v.offset[c]);
    }
  }
  text += (first ? "p " : ", p ") + format_p(v.p) + ")";
  return text;
}

std::string_view line_status(const Systematic& fit, std::size_t line) {
  if (line >= fit.verdicts.size()) {
    return "";
  }
  const LineVerdict& v = fit.verdicts[line];
  return v.set_apart ? "set apart" : v.off_model ? "off model" : "";
}

std::string_view stage_name(OutlierStage stage) {
  switch (stage) {
    case OutlierStage::none:
      break;
    case OutlierStage::project:
      return "project";
    case OutlierStage::line:
      return "line";
    case OutlierStage::terms:
      return "terms";
  }
  return "";
}

std::string_view failed_measure(const std::array<float, 2>& scores) {
  // A score that is not a number fails.
  const bool horizontal = !(scores[0] <= 1);
  const bool height = !(scores[1] <= 1);
  return horizontal && height ? "both"
         : horizontal         ? "horizontal"
         : height             ? "height"
                              : "";
}

std::string_view pattern_name(OutlierPattern pattern) {
  switch (pattern) {
    case OutlierPattern::none:
      break;
    case OutlierPattern::camera_event:
      return "camera event";
    case OutlierPattern::zero_given:
      return "GIVEN 0 0 0";
    case OutlierPattern::height_sign:
      return "height sign flipped";
    case OutlierPattern::line_part:
      return "part of its line shares one offset";
  }
  return "";
}

std::string event_text(const CameraEvent& event) {
  std::string text = "(";
  text += std::to_string(event.photographs);
  text += " photographs): each EO fits the GIVEN of the photograph ";
  text += event.previous ? "before it" : "after it";
  return text;
}

std::string_view unavailable_text(Unavailable reason, bool height) {
  switch (reason) {
    case Unavailable::none:
      break;
    case Unavailable::geographic:
      return k_degrees_guessed;
    case Unavailable::too_few_lines:
      return height ? "it needs two flight lines with a photograph used"
                    : "they need three flight lines with a photograph used";
    case Unavailable::one_direction:
      return "they need lines flown in directions at least 90 degrees apart: "
             "along one direction a shift and an along-track or cross-track "
             "term look the same";
    case Unavailable::indistinct:
      return "the directions of the lines do not tell the terms apart";
    case Unavailable::too_large:
      return height ? "the lines' mean dZ are too large to fit in a double"
                    : "the differences of the lines are too large to fit in a "
                      "double";
  }
  return "";
}

}  // namespace photo2eo
