#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "report/analysis/flight_lines.h"

namespace photo2eo {

// The five terms are one family: Holm's method holds the chance of any false
// finding among them at this level. The page quotes it with three
// decimals.
inline constexpr double k_family_level = 0.005;

// A line whose mean lies this improbably far from the terms fitted
// without it is off model: that of three standard errors of a normal
// distribution.
inline constexpr double k_finding_level = 0.0027;

// A line is set apart, and the terms fitted without it, below this level
// shared among the lines; at most one line in k_set_apart_share, else the
// spread between lines is the answer.
inline constexpr double k_set_apart_level = 0.01;
inline constexpr std::size_t k_set_apart_share = 4;

// Why a figure reads n/a.
enum class Unavailable {
  none,
  geographic,     // positions that look like degrees, without --crs
  too_few_lines,  // two lines for shift Z, three for the others
  one_direction,  // no two lines 90 degrees or more apart
  indistinct,     // the directions do not tell the terms apart
  too_large,      // the line means overflow a double
};

// An estimate, its standard error and its two-sided probability under
// Student's t; `available` false reads "n/a".
struct Estimate {
  bool available = false;
  double value = 0;
  double error = 0;
  double p = 1;
  bool finding = false;  // by Holm's method over the family
  // No spread about the estimate: the same on every line. Its p is then 0
  // or 1; a p of 0 alone is a finding too strong for a double to hold.
  bool exact = false;
  double level = 0;  // the level Holm's method tested it at; 0 untested
};

// The components of a line mean the model treats apart.
enum LineComponent : std::uint8_t { along_track, cross_track, height };
inline constexpr std::size_t k_line_components = 3;
inline constexpr std::array<std::string_view, k_line_components>
    k_line_component_names = {"along", "cross", "height"};

// A line that lies furthest out in one component, with its signed offset
// from the fitted terms.
struct LineOffset {
  std::size_t line = 0;  // from 0
  double offset = 0;
};

// The spread of the line means in one component beyond their noise.
struct Spread {
  bool available = false;
  double tau = 0;  // restricted maximum likelihood
  // The 95 % interval of tau from the profile of the generalised Q.
  double tau_low = 0, tau_high = 0;
  double sigma = 0;  // of one photograph, pooled within the lines
  // Cochran's Q of the line means with no spread, and its probability.
  double q = 0, q_degrees = 0, q_p = 1;
  double rmse = 0;  // of the component over the photographs counted
  // Significant (q_p below k_finding_level) and material (tau at least a
  // third of rmse): said before the terms.
  bool said_first = false;
  // Up to k_furthest_lines lines furthest out, in line order.
  std::vector<LineOffset> furthest;
};
inline constexpr std::size_t k_furthest_lines = 6;

// How one line's means lie from the terms fitted without it: the signed
// offset and Student's t of each component (NaN where not told).
struct LineVerdict {
  std::array<double, k_line_components> offset;
  std::array<double, k_line_components> t;
  double p = 1;  // the smallest component's, times the components told
  bool off_model = false;  // p below k_finding_level, not set apart
  bool set_apart = false;  // p below k_set_apart_level / lines
  // The largest |t| horizontally (along or across) and in height; the
  // page's "off model" columns.
  double horizontal() const;
  double height_t() const { return t[height]; }
};

// The terms fitted to the line means; see fit_systematic.
struct Systematic {
  std::size_t lines = 0;  // lines with a used photograph that is no outlier
  Estimate shift_e, shift_n, shift_z, along, cross;
  Estimate residual_rms;  // no error
  Unavailable horizontal_reason = Unavailable::none;
  Unavailable height_reason = Unavailable::none;
  // Degrees of freedom of Student's t: those of the component (along or
  // across) with fewer, its lines less its share of the fit (L - 2 along
  // one axis); L - 1 for shift Z;
  // 0 where the terms are n/a. L without the lines set apart.
  double horizontal_degrees = 0;
  double height_degrees = 0;
  std::array<Spread, k_line_components> spread;
  std::vector<LineVerdict> verdicts;   // of each line
  std::vector<std::size_t> set_apart;  // from 0, in line order
  // Lines below the set-apart level when more than one in
  // k_set_apart_share were: none is set apart then.
  std::size_t would_set_apart = 0;
  // With lines set apart, the terms fitted with them.
  std::array<Estimate, 5> with_them{};  // in the order of the terms
  bool any_said_first() const;
  std::size_t off_model() const;
};

// The terms of a fit, in the order every table and sentence lists them: a
// new term is a member of Systematic, its fit, and a row here.
struct SystematicTerm {
  std::string_view name;  // as the tables and sentences name it
  Estimate Systematic::*estimate;
  bool height;  // in the unit of heights, else of lengths
  // What a finding of it is consistent with.
  std::string_view meaning;
};
inline constexpr std::array<SystematicTerm, 5> k_systematic_terms = {{
    {"shift E", &Systematic::shift_e, false,
     "the same horizontal offset on every line: a datum or base-station "
     "difference, or a trigger delay with a head or tail wind (ground "
     "speeds that differ between the directions); the file holds no "
     "times, so it cannot tell these apart"},
    {"shift N", &Systematic::shift_n, false,
     "the same horizontal offset on every line: a datum or base-station "
     "difference, or a trigger delay with a head or tail wind; the file "
     "holds no times, so it cannot tell these apart"},
    {"shift Z", &Systematic::shift_z, true,
     "the same height offset on every line: a vertical datum, the antenna "
     "height or a vertical lever arm; the file cannot tell these apart"},
    {"along-track", &Systematic::along, false,
     "an offset along the direction of flight, the same sign in both "
     "directions: a trigger delay or a forward lever arm; the file holds "
     "no times, so it cannot tell these apart"},
    {"cross-track", &Systematic::cross, false,
     "an offset across the direction of flight: a lateral lever arm"},
}};
inline constexpr std::size_t k_term_count = k_systematic_terms.size();

// How many terms of `fit` were fitted: read other than n/a.
std::size_t fitted_terms(const Systematic& fit);

// Fits the terms to the lines' means (measure_lines): along the track
// mean = shift E u_E + shift N u_N + along, across it mean = shift E r_E +
// shift N r_N + cross, r to the right of the direction u; in height mean =
// shift Z. Each line mean's variance is tau^2 of its component plus its
// noise (sigma^2 / n, sigma pooled within the lines); tau^2 by restricted
// maximum likelihood, the terms by weighted least squares, their standard
// errors scaled by the weighted residuals (Hartung-Knapp). A line far from
// the terms fitted without it is off model, or set apart and left out.
// Positions that look like degrees get shift Z only. The terms are tested
// as one family by Holm's method at k_family_level.
// With `terms_only`, the terms alone: no line judged or set apart, no
// spread (each area's own fit, which shows its terms only).
Systematic fit_systematic(const FlightLines& lines, bool degrees_guessed,
                          bool terms_only = false);

// Holm's method at `level` over the available estimates: marks each one's
// `finding` and `level`.
void holm(std::span<Estimate* const> family, double level);

// The |t| at which a term of `fit` is a finding when tested at `level`, at
// the degrees of freedom of the horizontal terms and of shift Z; 0 where
// those read n/a.
struct CriticalT {
  double horizontal = 0;
  double height = 0;
};
CriticalT critical_t_of(const Systematic& fit, double level);

}  // namespace photo2eo
