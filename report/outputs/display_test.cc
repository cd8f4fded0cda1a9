#include "report/outputs/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// The 2023 block: the figures with their units, the means with their
// errors, the folded rows only with --given-accuracy (V taken into the unit
// of heights), n/a horizontally for degrees and "-" with nothing used.
TEST(DisplayTest, AccuracyRowsAndFolding) {
  Agreement a;
  a.available = true;
  a.horizontal = true;
  a.n = 40;
  a.rmse_r = 3;
  a.rmse_z = 1;
  a.rmse_3d = 5;
  a.means[0] = {true, 0.25, 0.125, true};
  a.means[1] = {true, -0.5, 0.0625, false};
  a.means[2] = {true, 0, NAN, false};
  ViewSettings metres;
  take_length_unit("metre", 1, metres);
  take_height_unit("metre", 1, metres);
  ViewSettings feet = metres;  // lengths in ftUS, heights in metres
  take_length_unit("US survey foot", 1200.0 / 3937, feet);
  Agreement degrees = a;
  degrees.horizontal = false;
  Agreement none;
  struct Case {
    std::string name;
    const Agreement& agreement;
    ViewSettings settings;
    std::optional<double> given_h, given_v;
    std::vector<std::string> rows;  // "label: text", in order
  };
  const std::vector<std::string> figures = {
      "RMSE_H: 3.0000 m",
      "RMSE_V: 1.0000 m",
      "RMSE_3D: 5.0000 m",
      "mean dE: +0.2500 m, std.error 0.1250",
      "mean dN: -0.5000 m, std.error 0.0625 (s/sqrt(n))",
      "mean dZ: +0.0000 m, std.error n/a (s/sqrt(n))"};
  const auto with = [&](std::vector<std::string> rows,
                        const std::vector<std::string>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  const Case cases[] = {
      {"nothing given", a, metres, {}, {}, with(figures, {"n: 40"})},
      {"H only: no vertical row",
       a,
       metres,
       4,
       {},
       with(figures, {"RMSE_H folded: 5.0000 m", "n: 40"})},
      {"H and V", a, metres, 4, 0.75,
       with(figures,
            {"RMSE_H folded: 5.0000 m", "RMSE_V folded: 1.2500 m", "n: 40"})},
      {"V in feet folded into metres",
       a,
       feet,
       0,
       0.75 * 3937 / 1200,
       {"RMSE_H: 3.0000 ftUS", "RMSE_V: 1.0000 m", "RMSE_3D: 5.0000 ftUS",
        "mean dE: +0.2500 ftUS, std.error 0.1250",
        "mean dN: -0.5000 ftUS, std.error 0.0625 (s/sqrt(n))",
        "mean dZ: +0.0000 m, std.error n/a (s/sqrt(n))",
        "RMSE_H folded: 3.0000 ftUS", "RMSE_V folded: 1.2500 m", "n: 40"}},
      {"degrees: no horizontal figure",
       degrees,
       metres,
       4,
       0.75,
       {"RMSE_H: n/a", "RMSE_V: 1.0000 m", "RMSE_3D: n/a",
        "mean dE: +0.2500 m, std.error 0.1250",
        "mean dN: -0.5000 m, std.error 0.0625 (s/sqrt(n))",
        "mean dZ: +0.0000 m, std.error n/a (s/sqrt(n))", "RMSE_H folded: n/a",
        "RMSE_V folded: 1.2500 m", "n: 40"}},
      {"nothing used",
       none,
       metres,
       4,
       {},
       {"RMSE_H: -", "RMSE_V: -", "RMSE_3D: -", "mean dE: -", "mean dN: -",
        "mean dZ: -", "RMSE_H folded: -", "n: 0"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.settings.given_horizontal = c.given_h;
    c.settings.given_vertical = c.given_v;
    std::vector<std::string> rows;
    for (const AccuracyRow& row : accuracy_rows(c.agreement, c.settings)) {
      std::string text(row.label);
      text += ": ";
      text += row.text;
      rows.push_back(text);
    }
    EXPECT_EQ(c.rows, rows);
  }
}

// Where heights are in another unit than lengths the factor is named, both
// units with it; otherwise nothing is said.
TEST(DisplayTest, ConversionNamesBothUnits) {
  ViewSettings settings;
  EXPECT_EQ("", conversion_sentence(settings)) << "units not known";
  take_length_unit("metre", 1, settings);
  take_height_unit("US survey foot", 1200.0 / 3937, settings);
  EXPECT_EQ("dXYZ and RMSE_3D take heights in m: 1 ftUS = 0.30480061 m",
            conversion_sentence(settings));
  take_height_unit("metre", 1, settings);
  EXPECT_EQ("", conversion_sentence(settings)) << "one unit";
}

// Below 1e-15 a p says so, in every place it is printed.
TEST(DisplayTest, PBelowItsFloor) {
  EXPECT_EQ("0.31", format_p(0.31));
  EXPECT_EQ("1e-15", format_p(1e-15));
  EXPECT_EQ("<1e-15", format_p(9e-16));
  EXPECT_EQ("<1e-15", format_p(0));
  EXPECT_EQ("p = 0.0012", p_equation(0.0012));
  EXPECT_EQ("p < 1e-15", p_equation(0));
}

}  // namespace
}  // namespace photo2eo
