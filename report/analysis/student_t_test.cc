#include "report/analysis/student_t.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "report/analysis/systematic.h"

namespace photo2eo {
namespace {

TEST(StudentTTest, StudentsTAgainstClosedForms) {
  // One degree of freedom is Cauchy, p = 1 - 2 atan(t) / pi; two give
  // p = 1 - t / sqrt(2 + t^2).
  for (const double t : {0.0, 0.5, 1.0, 3.0, 19.2, 235.8, 1e4}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(1 - 2 * std::atan(t) / std::numbers::pi, two_sided_p(t, 1),
                1e-12);
    EXPECT_NEAR(1 - t / std::sqrt(2 + t * t), two_sided_p(t, 2), 1e-12);
    EXPECT_DOUBLE_EQ(two_sided_p(t, 5), two_sided_p(-t, 5));
  }
  // Many degrees: the normal distribution's 0.27 % at three.
  EXPECT_NEAR(0.0027, two_sided_p(3, 1e7), 1e-5);
  // Tables of t: 12.706 at 1 and 2.228 at 10 degrees for p = 0.05.
  EXPECT_NEAR(0.05, two_sided_p(12.706, 1), 1e-5);
  EXPECT_NEAR(0.05, two_sided_p(2.228, 10), 1e-4);
  EXPECT_EQ(1, two_sided_p(NAN, 3));
  EXPECT_EQ(0, two_sided_p(INFINITY, 3));
  // The |t| a finding needs: 236 at one degree, 19.2 at two.
  EXPECT_NEAR(235.8, critical_t(k_finding_level, 1), 0.1);
  EXPECT_NEAR(19.21, critical_t(k_finding_level, 2), 0.01);
  for (const double degrees : {1.0, 3.0, 7.0, 36.0}) {
    EXPECT_NEAR(k_finding_level,
                two_sided_p(critical_t(k_finding_level, degrees), degrees),
                1e-9);
  }
}

// Reference values from the density integrated numerically at 40 digits
// (and, for t, that integral solved for its bound), apart from the
// incomplete beta function the code uses. 2.228138851986 is the table's t
// at 0.975 with 10 degrees. With many degrees the log-gamma terms of the
// beta function's front are large and nearly cancel: some 1e-16 times the
// degrees is lost, relative, which `within` allows; the page shows t to two
// decimals.

TEST(StudentTTest, TwoSidedProbabilityAgainstTheIntegral) {
  const struct {
    double t, degrees, p;
    double within = 1e-12;  // relative
  } cases[] = {
      {0.1, 1, 0.93654896513889286},
      {1, 3, 0.39100221895577064},
      {2.5, 2.5, 0.10456996307815539},  // degrees need not be whole
      {2.228138851986, 10, 0.050000000000023297},
      {4, 7, 0.0051899133492968116},
      {3, 30, 0.0053899640656519466},
      {10, 4, 0.00056200362271599116},
      {60, 5, 2.4336377589983798e-8},
      {1000, 3, 2.2053076425765927e-9},
      {0.5, 200, 0.61762475231646067},
      {3, 1e4, 0.0027064481899976663, 1e-11},
      {3, 1e6, 0.0026998625414217971, 1e-9},
      {3, 1e9, 0.0026997961297379157, 2e-6},  // the normal's 0.27 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << ", " << c.degrees);
    EXPECT_NEAR(c.p, two_sided_p(c.t, c.degrees), c.within * c.p);
    EXPECT_EQ(two_sided_p(c.t, c.degrees), two_sided_p(-c.t, c.degrees));
  }
  EXPECT_EQ(1, two_sided_p(0, 1));
  EXPECT_EQ(1, two_sided_p(0, 1e6));
}

TEST(StudentTTest, CriticalTAgainstTheIntegral) {
  const struct {
    double p, degrees, t;
    double within = 2e-9;  // relative: the bisection stops at 1e-9
  } cases[] = {
      {0.05, 1, 12.706204736174704},
      {0.05, 10, 2.2281388519862747},
      {0.0027, 5, 5.5069849673548471},
      {0.01, 30, 2.7499956535672253},
      {0.001, 2, 31.59905457644362},
      {0.5, 4, 0.74069708411268263},
      {0.9, 3, 0.13659819935369888},
      {0.999, 10, 0.001284989406456591},
      {1e-6, 1, 636619.77236705777},  // cot(pi p / 2)
      {1e-8, 7, 30.718382119193693},
      {0.05, 1e3, 1.9623390808264085},
      {0.05, 1e6, 1.959966356814107},
      {0.05, 1e9, 1.9599639869123254, 1e-6},  // the normal's 1.9599639845
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "p " << c.p << ", " << c.degrees);
    EXPECT_NEAR(c.t, critical_t(c.p, c.degrees), c.within * c.t);
  }
}

// Chi-square and F against closed forms and tables: two degrees of freedom
// give exp(-q / 2); one is the normal's two tails; F with 2 and d2 degrees
// is (1 + 2 f / d2)^(-d2 / 2).
TEST(StudentTTest, ChiSquareAndFAgainstClosedForms) {
  for (const double q : {0.01, 0.5, 3.0, 20.0, 200.0}) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(std::exp(-q / 2), chi_square_upper_p(q, 2), 1e-13);
    EXPECT_NEAR(std::erfc(std::sqrt(q / 2)), chi_square_upper_p(q, 1), 1e-12);
    for (const double d2 : {3.0, 10.0, 300.0}) {
      EXPECT_NEAR(std::pow(1 + 2 * q / d2, -d2 / 2), f_upper_p(q, 2, d2),
                  1e-12);
    }
  }
  // Tables: 18.307 at 10 degrees and 3.841 at 1 for 0.05; 20.483 the
  // 0.975 quantile at 10.
  EXPECT_NEAR(0.05, chi_square_upper_p(18.307, 10), 1e-5);
  EXPECT_NEAR(0.05, chi_square_upper_p(3.841, 1), 1e-4);
  EXPECT_NEAR(20.483, chi_square_quantile(0.975, 10), 1e-3);
  EXPECT_NEAR(3.247, chi_square_quantile(0.025, 10), 1e-3);
  EXPECT_EQ(1, chi_square_upper_p(NAN, 3));
  EXPECT_EQ(1, f_upper_p(0, 4, 10));
  // F(4, 10) at 0.05 is 3.478.
  EXPECT_NEAR(0.05, f_upper_p(3.478, 4, 10), 1e-4);
}

}  // namespace
}  // namespace photo2eo
