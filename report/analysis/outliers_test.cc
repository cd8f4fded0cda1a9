#include "report/analysis/outliers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "report/analysis/student_t.h"
#include "report/outputs/display.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Whether every one of `wanted` is in `found` (both in file order).
bool holds_all(const std::vector<std::size_t>& found,
               const std::vector<std::size_t>& wanted) {
  return std::includes(found.begin(), found.end(), wanted.begin(),
                       wanted.end());
}

TEST(OutliersTest, RobustScaleOfKnownValues) {
  const struct {
    std::vector<double> values;
    double floor, centre, scale;
  } cases[] = {
      // Median 3, absolute deviations 2 1 0 1 2: MAD 1.
      {{1, 2, 3, 4, 5}, 0.001, 3, 1.4826},
      // An even count: the mean of the middle two, of values and deviations.
      {{1, 2, 4, 100}, 0.001, 3, 1.4826 * 1.5},
      // More than half alike: MAD 0, the mean absolute deviation instead.
      {{0, 0, 0, 0, 0.01}, 0.001, 0, 1.2533 * 0.002},
      // ... never below the finest step of the values.
      {{0, 0, 0, 0, 0.01}, 0.01, 0, 0.01},
      {{7, 7, 7}, 0.001, 7, 0.001},
  };
  for (const auto& c : cases) {
    std::vector<double> values = c.values;
    const RobustScale r = robust_scale(values, c.floor);
    EXPECT_DOUBLE_EQ(c.centre, r.centre);
    EXPECT_NEAR(c.scale, r.scale, 1e-12);
  }
  // Beyond the sample size, an even sample: every third value here.
  std::vector<double> many(3 * k_max_median_sample, 1);
  for (std::size_t k = 0; k < many.size(); k += 3) {
    many[k] = 2;
  }
  EXPECT_EQ(2, sampled_median(many));
}

// The block of twelve lines with five blunders of every kind among 480
// photographs: all five found, and the terms and noise of the rest intact.
TEST(OutliersTest, EveryBlunderOfABlockIsFound) {
  const Truth truth{.shift_e = 0.15,
                    .shift_n = -0.08,
                    .shift_z = 0.2,
                    .along = 0.3,
                    .cross = 0.1,
                    .noise_z = 0.03};
  FlownProject p = serpentine(12, 40, truth);
  p.photographs[25].zero_eo = true;
  p.photographs[100].de += 10000;  // 10 km
  p.photographs[170].dn -= 40;     // 40 m
  p.photographs[260].de += 2.8;    // 4 m, both ways
  p.photographs[260].dn += 2.8;
  p.photographs[333].dz += 1.5;  // 1.5 m in height
  const Analysed a(p.text());
  const std::vector<std::size_t> blunders{25, 100, 170, 260, 333};
  const std::vector<std::size_t> found = a.outliers();
  EXPECT_TRUE(holds_all(found, blunders)) << testing::PrintToString(found);
  // Normal noise alone: about 1.4 of 480 beyond three scales.
  EXPECT_LE(found.size(), blunders.size() + 4);
  const Systematic& s = a.analysis.systematic;
  expect_terms_found(s, truth);
  EXPECT_NEAR(0.02 * std::sqrt(2.0), s.residual_rms.value, 0.005);
  // The figures leave the blunders out; the line under them keeps them.
  EXPECT_LT(a.analysis.statistics.components[d_xy].rms, 0.5);
  EXPECT_LT(a.analysis.agreement.ce95, 1);
  EXPECT_GT(a.analysis.statistics.kept_rms_dxy, 1000);
  EXPECT_NE(std::string::npos,
            a.summary().find("outliers left out: " +
                             std::to_string(found.size()) + " (with them"));
}

TEST(OutliersTest, ACommonShiftHidesNoBlunder) {
  // Twenty photographs in no line (each step turns 90 degrees), all 2.0 east
  // but one at 1.0.
  FlownProject p;
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.02);
  for (int k = 0; k < 20; ++k) {
    p.add(500000 + 1000.0 * k, 5600000 + 1000.0 * (k % 2), 0,
          (k == 7 ? 1.0 : 2.0) + noise(random), noise(random), noise(random));
  }
  const Analysed a(p.text());
  EXPECT_TRUE(a.analysis.lines.lines.empty());
  EXPECT_TRUE(holds_all(a.outliers(), {7}));
  // Measured from the common shift, not from zero.
  EXPECT_NEAR(2.0, a.analysis.outliers.project[0].centre, 0.02);
  EXPECT_LT(a.analysis.outliers.project[0].scale, 0.04);
  // In lines too.
  Truth truth;
  truth.shift_e = 2.0;
  FlownProject lines = serpentine(4, 10, truth);
  lines.photographs[13].de = 1.0;
  EXPECT_EQ(std::vector<std::size_t>{13}, Analysed(lines.text()).outliers());
}

// 2,000 photographs in 40 lines with 20 blunders of 0.5 to 5 m, seven in ten
// horizontal in any direction, the rest in height.
TEST(OutliersTest, ManyBlundersAreAllFound) {
  Truth truth;
  truth.shift_e = 0.1;
  truth.along = 0.2;
  truth.noise_z = 0.03;
  FlownProject p = serpentine(40, 50, truth, true, false, 11);
  std::mt19937 random(12);
  std::uniform_real_distribution<double> size(0.5, 5);
  std::uniform_real_distribution<double> direction(0, 2 * std::numbers::pi);
  std::vector<std::size_t> blunders;
  for (std::size_t k = 0; k < 20; ++k) {
    const std::size_t i = 37 + k * 97;
    const double s = size(random);
    if (k % 10 < 7) {
      const double a = direction(random);
      p.photographs[i].de += s * std::cos(a);
      p.photographs[i].dn += s * std::sin(a);
    } else {
      p.photographs[i].dz += k % 2 == 0 ? s : -s;
    }
    blunders.push_back(i);
  }
  const Analysed a(p.text());
  const std::vector<std::size_t> found = a.outliers();
  EXPECT_TRUE(holds_all(found, blunders)) << testing::PrintToString(found);
  EXPECT_LE(found.size(), blunders.size() + 15);
  std::printf("20 blunders among 2,000: %zu outliers\n", found.size());
}

TEST(OutliersTest, ALineOffByItselfIsReportedNotFlagged) {
  FlownProject p = serpentine(12, 40, {}, true, false, 4);
  for (std::size_t k = 200; k < 240; ++k) {  // line 6
    p.photographs[k].de += 0.3;
  }
  const Analysed a(p.text());
  ASSERT_EQ(12U, a.analysis.lines.lines.size());
  for (const std::size_t i : a.outliers()) {
    EXPECT_NE(6U, a.view.line(i)) << "photograph " << i;
  }
  EXPECT_EQ(40U, a.analysis.lines.lines[5].used);
  // The line stands apart from the others, named.
  const Systematic& fit = a.analysis.systematic;
  ASSERT_EQ(std::vector<std::size_t>{5}, fit.set_apart);
  EXPECT_GT(fit.verdicts[5].horizontal(), 3);
  EXPECT_EQ(0U, fit.off_model());
  EXPECT_NE(std::string::npos, a.page().find("<th>off model XY</th>"));
}

TEST(OutliersTest, ValuesMostlyAlikeAndTheFinestStep) {
  // EO copied from GIVEN but for two photographs: the MAD is 0.
  const auto project = [](double de, double dz, const char* format) {
    std::string text;
    for (int k = 0; k < 10; ++k) {
      char block[200];
      // The positions show the decimals they were written with.
      const double e = 100.0 * k + 0.123;
      std::snprintf(block, sizeof block, format, k, e, e + (k == 4 ? de : 0),
                    k == 8 ? dz : 0.0);
      text += block;
    }
    return text;
  };
  // Three decimals: a centimetre stands out against the mean deviation.
  const char* millimetres =
      "begin photo_parameters %d\n GIVEN_parameters %.3f 0.000 0.000 0 0 0\n"
      " EO_parameters %.3f 0.000 %.3f 0 0 0\n";
  EXPECT_EQ((std::vector<std::size_t>{4, 8}),
            Analysed(project(0.01, 0.01, millimetres)).outliers());
  // One decimal: a step of 0.1 is the finest the values tell.
  const char* decimetres =
      "begin photo_parameters %d\n GIVEN_parameters %.1f 0.0 0.0 0 0 0\n"
      " EO_parameters %.1f 0.0 %.1f 0 0 0\n";
  EXPECT_TRUE(Analysed(project(0.1, 0.1, decimetres)).outliers().empty());
  // Ten photographs tell their scale loosely: the limit allows for that.
  EXPECT_EQ(std::vector<std::size_t>{4},
            Analysed(project(1.0, 0.1, decimetres)).outliers());
  // Every difference zero: none.
  EXPECT_TRUE(Analysed(project(0, 0, millimetres)).outliers().empty());
}

TEST(OutliersTest, TwoPhotographsHaveNone) {
  FlownProject p;
  p.add(500000, 5600000, 0, 0.01, 0, 0);
  p.add(500100, 5600000, 0, 500, -300, 40);
  const Analysed two(p.text());
  EXPECT_EQ(2U, two.analysis.statistics.used);
  EXPECT_TRUE(two.outliers().empty());
  EXPECT_FALSE(two.analysis.outliers.tested);
  // A third gives the test its scale.
  p.add(500200, 5600000, 0, 0.02, 0.01, 0);
  EXPECT_EQ(std::vector<std::size_t>{1}, Analysed(p.text()).outliers());
}

// The scores the test judged, as the page's histograms count them: every
// photograph used in each, the limit at 1 for both stages, and beyond it
// exactly the outliers by that measure.
TEST(OutliersTest, ScoresCountEveryPhotographOnce) {
  Truth truth;
  truth.shift_e = 0.1;
  truth.along = 0.3;
  FlownProject p = serpentine(6, 20, truth);
  p.photographs[30].de += 1;           // judged in its line, horizontally
  p.photographs[75].dz += 1;           // in height only
  p.add(900000, 5000000, 0, 5, 5, 0);  // in no line: the project judges
  const Analysed a(p.text());
  EXPECT_EQ((std::vector<std::size_t>{30, 75, 120}), a.outliers());
  const OutlierTest& test = a.analysis.outliers;
  const struct {
    const char* name;
    const ScoreHistogram& histogram;
    std::size_t beyond;
  } cases[] = {{"horizontal", test.horizontal, 2},
               {"vertical", test.vertical, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t counted = c.histogram.beyond;
    for (const std::size_t n : c.histogram.counts) {
      counted += n;
    }
    EXPECT_EQ(a.analysis.statistics.used, counted);
    EXPECT_EQ(c.beyond, c.histogram.beyond);
  }
  // Noise of 0.02 against limits of 3 sigma: no good photograph near 1.
  EXPECT_EQ(0U, test.horizontal.counts[k_score_bins - 1]);
}

}  // namespace
}  // namespace photo2eo

namespace photo2eo {
namespace {

// The limits widen as the scale's degrees of freedom fall, and keep the
// normal's rates: F(2, 2 nu) beyond the square of the horizontal factor
// and |t(nu)| beyond the height factor as often as the normal beyond k.
TEST(OutliersTest, LimitsAllowForAnEstimatedScale) {
  for (const double k : {2.0, 3.0, 4.0}) {
    for (const double degrees : {3.0, 11.1, 37.0, 1000.0}) {
      SCOPED_TRACE(testing::Message() << "k " << k << ", nu " << degrees);
      const StageFactors f = stage_factors(k, degrees);
      EXPECT_GT(f.height, k);
      EXPECT_GT(f.horizontal, k);
      EXPECT_NEAR(
          1, two_sided_p(f.height, degrees) / std::erfc(k / std::sqrt(2.0)),
          1e-6);
      EXPECT_NEAR(1,
                  f_upper_p(f.horizontal * f.horizontal, 2, 2 * degrees) /
                      std::exp(-k * k),
                  1e-6);
    }
  }
  // With many photographs the limits are k's own.
  const StageFactors many = stage_factors(3, 1e9);
  EXPECT_NEAR(3, many.height, 1e-4);
  EXPECT_NEAR(3, many.horizontal, 1e-4);
  // A factor whose normal tail underflows keeps itself; nothing infinite.
  const StageFactors huge = stage_factors(1e6, 10);
  EXPECT_GE(huge.height, 1e6);
  EXPECT_TRUE(std::isfinite(huge.horizontal));
}

// 8 lines of 30; from the 11th photograph of the fourth line on, each GIVEN
// is the next photograph's position: a camera event missed.
TEST(OutliersTest, AMissedCameraEventIsNamedAndTheRestJudgedWithoutIt) {
  Truth truth;
  truth.noise = truth.noise_z = 0.05;
  FlownProject p = serpentine(8, 30, truth);
  for (std::size_t k = 100; k < 120; ++k) {
    FlownPhotograph& shot = p.photographs[k];
    const double u_e = shot.kappa == 90 ? 1 : -1;
    shot.e += 100 * u_e;
    shot.de -= 100 * u_e;
  }
  const Analysed a(p.text());
  std::vector<std::size_t> shifted(20);
  std::iota(shifted.begin(), shifted.end(), 100);
  EXPECT_EQ(shifted, a.outliers());
  const OutlierTest& test = a.analysis.outliers;
  ASSERT_EQ(1U, test.events.size());
  // The first shifted photograph fits no neighbour: the GIVEN of its own
  // position is the one missing.
  EXPECT_EQ(101U, test.events[0].first);
  EXPECT_EQ(119U, test.events[0].last);
  EXPECT_EQ(19U, test.events[0].photographs);
  EXPECT_TRUE(test.events[0].previous);
  EXPECT_EQ(OutlierPattern::camera_event, a.view.pattern(110));
  EXPECT_NE(std::string::npos,
            a.summary().find("camera event: p101 to p119 (19 photographs): "
                             "each EO fits the GIVEN of the photograph "
                             "before it\n"));
  // The line's correct photographs were judged in their line.
  EXPECT_EQ(OutlierStage::line, a.view.stage(95));
}

// Six lines of 20 flown east and west with an along-track term of 0.30 and
// a line of 4: a blunder there is judged after the terms, not against a
// project scale the along-track split inflates.
TEST(OutliersTest, ShortLinesAreJudgedAfterTheTerms) {
  Truth truth;
  truth.along = 0.30;
  FlownProject p = serpentine(6, 20, truth);
  const FlownProject tail = serpentine(1, 4, truth, true, false, 7);
  for (FlownPhotograph shot : tail.photographs) {
    shot.n += 1800;
    p.photographs.push_back(shot);
  }
  p.photographs[122].dn += 0.8;
  const Analysed a(p.text());
  EXPECT_EQ(std::vector<std::size_t>{122}, a.outliers());
  EXPECT_EQ(OutlierStage::terms, a.view.stage(122));
  EXPECT_EQ(OutlierStage::terms, a.view.stage(121));
  EXPECT_EQ(4U, a.analysis.outliers.after_terms);
  // Fitted again without it: the along-track term is whole.
  EXPECT_NEAR(0.30, a.analysis.systematic.along.value, 0.01);
}

// Outliers already flagged are explained where the file shows why.
TEST(OutliersTest, PatternsExplainOutliers) {
  Truth truth;
  truth.noise = truth.noise_z = 0.03;
  FlownProject p = serpentine(8, 20, truth);
  // Line 4's last 8 photographs share a height offset of 1.
  for (std::size_t k = 72; k < 80; ++k) {
    p.photographs[k].dz += 1;
  }
  std::string text = p.text();
  // Rewrites the GIVEN line of photograph `id`.
  const auto given = [&text](const std::string& id, const std::string& to) {
    const std::string block = "begin photo_parameters " + id + "\n";
    const std::size_t start = text.find(block) + block.size();
    text.replace(start, text.find('\n', start) - start,
                 " GIVEN_parameters " + to);
  };
  given("p30", "0 0 0 0 0 90");
  // Line 3 is flown west; p50 is its 11th photograph: E 500900.
  given("p50", "500900 5600600 -1000 0 0 270");
  const Analysed a(text);
  const std::vector<std::size_t> found = a.outliers();
  EXPECT_TRUE(holds_all(found, {30, 50, 72, 79}))
      << testing::PrintToString(found);
  EXPECT_EQ(OutlierPattern::zero_given, a.view.pattern(30));
  EXPECT_EQ(OutlierPattern::height_sign, a.view.pattern(50));
  for (std::size_t k = 72; k < 80; ++k) {
    EXPECT_EQ(OutlierPattern::line_part, a.view.pattern(k)) << k;
  }
  EXPECT_EQ(OutlierPattern::none, a.view.pattern(71));
  EXPECT_NE(std::string::npos,
            a.page().find("<td>height</td><td>line</td><td>part of its line "
                          "shares one offset</td>"));
  // A jump halfway along a line leaves no median to judge by: all 20 are
  // flagged, each half a part of one offset.
  FlownProject jump = serpentine(8, 20, truth);
  for (std::size_t k = 70; k < 80; ++k) {
    jump.photographs[k].dz += 1;
  }
  const Analysed halves(jump.text());
  std::vector<std::size_t> line(20);
  std::iota(line.begin(), line.end(), 60);
  EXPECT_EQ(line, halves.outliers());
  for (const std::size_t k : line) {
    EXPECT_EQ(OutlierPattern::line_part, halves.view.pattern(k)) << k;
  }
}

}  // namespace
}  // namespace photo2eo

namespace photo2eo {
namespace {

// The verdict, the score shown and the histograms all take the score as
// kept, a float: a double just beyond 1 or beyond a float's range is no
// outlier by one and a pass by another.
TEST(OutliersTest, AVerdictIsThatOfTheScoreKept) {
  Analysed a(serpentine(2, 5, Truth{}).text());
  for (const double score :
       {1 + 1e-9, std::nextafter(1.0, 2.0), 1.0000001, 0.1 - 1e-10, 1e39}) {
    SCOPED_TRACE(score);
    const std::array<float, 2> kept =
        a.view.judge(0, OutlierStage::line, 0.5, score);
    EXPECT_EQ(kept, a.view.scores(0));
    EXPECT_EQ(kept[1] > 1, a.view.outlier(0));
    EXPECT_EQ(a.view.outlier(0), !failed_measure(kept).empty());
  }
}

}  // namespace
}  // namespace photo2eo
