#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "report/analysis/flight_lines.h"

namespace photo2eo {

// A term is a finding below this two-sided probability: that of three
// standard errors of a normal distribution. The page quotes it with four
// decimals.
inline constexpr double k_finding_level = 0.0027;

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
  bool finding = false;  // p below k_finding_level
  // No spread about the estimate: the same on every line. Its p is then 0
  // or 1; a p of 0 alone is a finding too strong for a double to hold.
  bool exact = false;
};

// How far a line's means lie from the fitted terms, in standard errors of
// its own means; NaN where it cannot be told.
struct Departure {
  double horizontal = 0;
  double height = 0;
};

// Line means fitted with a shift, an along-track and a cross-track term.
struct Systematic {
  std::size_t lines = 0;  // lines with a used photograph that is no outlier
  Estimate shift_e, shift_n, shift_z, along, cross;
  Estimate residual_rms;  // no error
  Unavailable horizontal_reason = Unavailable::none;
  Unavailable height_reason = Unavailable::none;
  // Degrees of freedom: 2L - 4 and L - 1; 0 where the terms are n/a.
  double horizontal_degrees = 0;
  double height_degrees = 0;
  std::vector<Departure> departures;  // of each line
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
     "a constant horizontal shift, the same on every line: consistent "
     "with a difference in the reference frame (datum, projection or "
     "base-station coordinates), or with a lever arm only if the aircraft "
     "kept its heading on the return lines"},
    {"shift N", &Systematic::shift_n, false,
     "a constant horizontal shift, the same on every line: consistent "
     "with what a shift in easting is consistent with"},
    {"shift Z", &Systematic::shift_z, true,
     "a constant height shift: consistent with a difference in the height "
     "reference (ellipsoidal against normal heights) or with the vertical "
     "lever arm"},
    {"along-track", &Systematic::along, false,
     "a constant term along the direction of flight, with the same sign "
     "in both directions: consistent with the trigger or event timing or "
     "with a lever arm along the aircraft"},
    {"cross-track", &Systematic::cross, false,
     "a constant term across the direction of flight: consistent with a "
     "lever arm across the aircraft"},
}};
inline constexpr std::size_t k_term_count = k_systematic_terms.size();

// How many terms of `fit` were fitted: read other than n/a.
std::size_t fitted_terms(const Systematic& fit);

// Fits the terms to the lines' means (measure_lines): dE = shift E + along
// u_E + cross r_E, dN = shift N + along u_N + cross r_N, r to the right of
// the direction u; dZ = shift Z. Each line weighs alike. Positions that
// look like degrees get shift Z only.
Systematic fit_systematic(const FlightLines& lines, bool degrees_guessed);

// The |t| at which a term of `fit` is a finding, at the degrees of freedom
// of the horizontal terms and of shift Z; 0 where those read n/a.
struct CriticalT {
  double horizontal = 0;
  double height = 0;
};
CriticalT critical_t_of(const Systematic& fit);

// The lines whose means lie more than `factor` standard errors from the
// fitted terms, horizontally or in height.
std::size_t lines_off_model(const Systematic& fit, double factor);

}  // namespace photo2eo
