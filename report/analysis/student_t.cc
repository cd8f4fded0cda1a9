#include "report/analysis/student_t.h"

#include <cmath>

namespace photo2eo {
namespace {

// The continued fraction of the incomplete beta function (modified Lentz),
// which converges quickly for x < (a + 1) / (a + b + 2).
double beta_fraction(double a, double b, double x) {
  constexpr double epsilon = 1e-16;
  const auto guard = [](double v) {
    constexpr double tiny = 1e-300;
    return std::abs(v) < tiny ? tiny : v;
  };
  // The two running terms of the method, and one step of it with the
  // fraction's next coefficient; the step's factor of the result.
  double c = 1;
  double d = 1 / guard(1 - (a + b) * x / (a + 1));
  const auto step = [&](double coefficient) {
    d = 1 / guard(1 + coefficient * d);
    c = guard(1 + coefficient / c);
    return d * c;
  };
  double result = d;
  for (int m = 1; m <= 1000; ++m) {
    const double twice = 2.0 * m;
    // The even coefficient, then the odd one.
    result *= step(m * (b - m) * x / ((a + twice - 1) * (a + twice)));
    const double change =
        step(-(a + m) * (a + b + m) * x / ((a + twice) * (a + twice + 1)));
    result *= change;
    if (std::abs(change - 1) < epsilon) {
      break;
    }
  }
  return result;
}

// The regularized incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x) {
  if (x <= 0) {
    return 0;
  }
  if (x >= 1) {
    return 1;
  }
  const double log_front = std::lgamma(a + b) - std::lgamma(a) -
                           std::lgamma(b) + a * std::log(x) +
                           b * std::log1p(-x);
  const double front = std::exp(log_front);
  if (x < (a + 1) / (a + b + 2)) {
    return front * beta_fraction(a, b, x) / a;
  }
  return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

// The regularized upper incomplete gamma function Q(a, x): a series below
// a + 1, a continued fraction (modified Lentz) above.
double upper_gamma(double a, double x) {
  if (x <= 0) {
    return 1;
  }
  const double log_front = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 10000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::abs(term) < std::abs(sum) * 1e-16) {
        break;
      }
    }
    return 1 - sum * std::exp(log_front);
  }
  constexpr double tiny = 1e-300;
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    d = std::abs(d) < tiny ? tiny : d;
    c = b + an / c;
    c = std::abs(c) < tiny ? tiny : c;
    d = 1 / d;
    const double change = d * c;
    h *= change;
    if (std::abs(change - 1) < 1e-16) {
      break;
    }
  }
  return std::exp(log_front) * h;
}

}  // namespace

double chi_square_upper_p(double q, double degrees) {
  if (std::isnan(q)) {
    return 1;
  }
  return upper_gamma(degrees / 2, q / 2);
}

double chi_square_quantile(double p, double degrees) {
  // The upper probability falls as q grows: bisection in log q.
  double low = 1e-12;
  double high = 1e9;
  for (int k = 0; k < 300 && high / low > 1 + 1e-12; ++k) {
    const double mid = std::sqrt(low * high);
    (chi_square_upper_p(mid, degrees) > 1 - p ? low : high) = mid;
  }
  return std::sqrt(low * high);
}

double f_upper_p(double f, double numerator, double denominator) {
  if (std::isnan(f)) {
    return 1;
  }
  if (f <= 0) {
    return 1;
  }
  // P(F >= f) = I_{d2 / (d2 + d1 f)}(d2 / 2, d1 / 2).
  return incomplete_beta(denominator / 2, numerator / 2,
                         denominator / (denominator + numerator * f));
}

double two_sided_p(double t, double degrees) {
  if (std::isnan(t)) {
    return 1;
  }
  if (std::isinf(t)) {
    return 0;
  }
  // P(|T| >= |t|) = I_{v / (v + t^2)}(v / 2, 1 / 2).
  const double x = degrees / (degrees + t * t);
  return incomplete_beta(degrees / 2, 0.5, x);
}

double critical_t(double p, double degrees) {
  // The probability falls as |t| grows: bisection in log |t|, to the
  // digits a page shows.
  double low = 1e-6;
  double high = 1e8;
  for (int k = 0; k < 200 && high / low > 1 + 1e-9; ++k) {
    const double mid = std::sqrt(low * high);
    (two_sided_p(mid, degrees) > p ? low : high) = mid;
  }
  return std::sqrt(low * high);
}

}  // namespace photo2eo
