#pragma once

namespace photo2eo {

// The two-sided probability of a Student's t at least as far from zero as
// `t` with `degrees` degrees of freedom (> 0): P(|T| >= |t|).
double two_sided_p(double t, double degrees);

// The |t| whose two-sided probability is `p` (0 < p < 1) at `degrees`.
double critical_t(double p, double degrees);

// The probability of a chi-square with `degrees` (> 0) at least `q`.
double chi_square_upper_p(double q, double degrees);

// The q below which a chi-square with `degrees` falls with probability p.
double chi_square_quantile(double p, double degrees);

// The probability of an F with these degrees (> 0) at least `f`.
double f_upper_p(double f, double numerator, double denominator);

}  // namespace photo2eo
