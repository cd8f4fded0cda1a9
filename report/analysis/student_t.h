#pragma once

namespace photo2eo {

// The two-sided probability of a Student's t at least as far from zero as
// `t` with `degrees` degrees of freedom (> 0): P(|T| >= |t|).
double two_sided_p(double t, double degrees);

// The |t| whose two-sided probability is `p` (0 < p < 1) at `degrees`.
double critical_t(double p, double degrees);

}  // namespace photo2eo
