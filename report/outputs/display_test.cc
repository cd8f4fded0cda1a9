#include "report/outputs/display.h"

#include <gtest/gtest.h>

#include <string>

namespace photo2eo {
namespace {

Estimate term(double value, double p) {
  Estimate e;
  e.available = true;
  e.value = value;
  e.error = 0.01;
  e.p = p;
  e.finding = p < k_finding_level;
  return e;
}

// The key figures' sentence: each finding with two significant digits, its
// unit and p; what the rest are.
TEST(DisplayTest, FindingsInOneSentence) {
  Systematic none;
  Systematic along = none;
  along.shift_e = term(0.001, 0.4);
  along.shift_n = term(-0.002, 0.6);
  along.shift_z = term(0.0, 1);
  along.along = term(0.3012, 1e-20);
  along.cross = term(0.004, 0.2);
  Systematic several = along;
  several.shift_e = term(-12.345, 4.2e-7);
  several.cross = term(0.00567, 0.001);
  Systematic all = several;
  all.shift_n = term(2, 0);  // a standard error of zero
  all.shift_n.error = 0;
  all.shift_n.exact = true;
  // Thousands of lines: a p too small for a double, yet a spread.
  Systematic underflow = none;
  underflow.along = term(0.3, 0);
  all.shift_z = term(0.5, 1e-3);
  Systematic quiet = along;
  quiet.along = term(0.3, 0.01);
  Systematic height_only;
  height_only.shift_z = term(0.12, 1e-9);
  Systematic height_quiet;
  height_quiet.shift_z = term(0.12, 0.3);
  const struct {
    const char* name;
    const Systematic& fit;
    std::string expected;
  } cases[] = {
      {"one finding", along, "along-track 0.30 m, p < 1e-15; no other finding"},
      {"several", several,
       "shift E -12 m, p = 4.2e-07; along-track 0.30 m, p < 1e-15; "
       "cross-track 0.0057 m, p = 0.001; no other finding"},
      {"every term", all,
       "shift E -12 m, p = 4.2e-07; shift N 2.0 m, the same on every line; "
       "shift Z 0.50 ft, p = 0.001; along-track 0.30 m, p < 1e-15; "
       "cross-track 0.0057 m, p = 0.001"},
      {"no finding", quiet, "no term is a finding"},
      {"nothing fitted", none, "no term can be fitted"},
      // Positions taken for degrees: the horizontal terms are not fitted,
      // which a finding on the heights alone must not hide.
      {"height alone", height_only,
       "shift Z 0.12 ft, p = 1e-09; not fitted: shift E, shift N, "
       "along-track, cross-track"},
      {"height alone, no finding", height_quiet,
       "no term is a finding; not fitted: shift E, shift N, along-track, "
       "cross-track"},
      {"p of 0 with a spread", underflow,
       "along-track 0.30 m, p < 1e-15; not fitted: shift E, shift N, "
       "shift Z, cross-track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Heights in another unit than lengths, as a compound system may have.
    EXPECT_EQ(c.expected, findings_sentence(c.fit, "m", "ft"));
  }
}

}  // namespace
}  // namespace photo2eo
