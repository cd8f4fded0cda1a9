#include "report/analysis/flight_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/outputs/display.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

std::vector<std::size_t> line_sizes(const FlightLines& lines) {
  std::vector<std::size_t> sizes;
  for (const FlightLine& line : lines.lines) {
    sizes.push_back(line.photographs);
  }
  return sizes;
}

TEST(FlightLinesTest, LinesFollowTheSteps) {
  const Truth none{};
  const std::vector<std::size_t> five_of_ten(5, 10);
  EXPECT_EQ(
      five_of_ten,
      line_sizes(Analysed(serpentine(5, 10, none).text()).analysis.lines));
  // A photograph in each turn belongs to no line, or lengthens one.
  const Analysed turns(serpentine(5, 10, none, true, true).text());
  EXPECT_EQ(5U, turns.analysis.lines.lines.size());
  for (const FlightLine& line : turns.analysis.lines.lines) {
    EXPECT_GE(line.photographs, 10U);
    EXPECT_LE(line.photographs, 11U);
  }
  // A cross strip flown north over the block after it.
  FlownProject cross = serpentine(5, 10, none);
  for (int k = 0; k < 8; ++k) {
    cross.add(500450, 5599900 + 200.0 * k, 0, 0, 0, 0);
  }
  const Analysed crossed(cross.text());
  ASSERT_EQ(6U, crossed.analysis.lines.lines.size());
  const FlightLine& strip = crossed.analysis.lines.lines[5];
  EXPECT_EQ(8U, strip.photographs);
  EXPECT_NEAR(0, strip.u_e, 1e-12);
  EXPECT_NEAR(1, strip.u_n, 1e-12);
  // Lines are numbered in file order, east and west in turn.
  const FlightLines& lines = crossed.analysis.lines;
  EXPECT_EQ(1U, crossed.view.line(0));
  EXPECT_EQ(2U, crossed.view.line(10));
  EXPECT_DOUBLE_EQ(1, lines.lines[0].u_e);
  EXPECT_DOUBLE_EQ(-1, lines.lines[1].u_e);
  EXPECT_EQ(0, azimuth(strip.u_e, strip.u_n, AngleUnit::deg, 4));
  EXPECT_EQ(270, azimuth(-1, 0, AngleUnit::deg, 4));
  EXPECT_EQ(0, azimuth(-1e-9, 1, AngleUnit::deg, 4)) << "359.99999994 rounds";
  EXPECT_FALSE(lines.out_of_order);
}

TEST(FlightLinesTest, ABlunderChangesNoLine) {
  FlownProject p = serpentine(5, 10, {});
  const Analysed clean(p.text());
  // The same, with the sixth photograph's EO 40 units off.
  p.photographs[5].de = 40;
  const Analysed a(p.text());
  ASSERT_EQ(std::vector<std::size_t>{5}, a.outliers());
  EXPECT_EQ(line_sizes(clean.analysis.lines), line_sizes(a.analysis.lines));
  EXPECT_EQ(1U, a.view.line(5));
  EXPECT_EQ(9U, a.analysis.lines.lines[0].used) << "the outlier is left out";
}

TEST(FlightLinesTest, TermsOfAlternatingLinesMatchTheTruth) {
  const Truth truth{.shift_e = 0.05,
                    .shift_n = -0.02,
                    .shift_z = 0.10,
                    .along = 0.30,
                    .cross = 0.10};
  const Analysed a(serpentine(20, 30, truth).text());
  const Systematic& s = a.analysis.systematic;
  EXPECT_EQ(20U, s.lines);
  expect_terms_found(s, truth);
  const std::string page = a.page();
  for (const char* name :
       {"shift E", "shift N", "shift Z", "along-track", "cross-track"}) {
    EXPECT_NE(std::string::npos, page.find(std::string("<li>") + name))
        << name << ": each finding is explained";
  }
  // The noise of one photograph, 0.02 in each of dE and dN.
  ASSERT_TRUE(s.residual_rms.available);
  EXPECT_NEAR(0.02 * std::sqrt(2.0), s.residual_rms.value, 0.005);
  // Along and across each line: 0.3 and 0.1 plus what the shift adds.
  const FlightLine& east = a.analysis.lines.lines[0];
  const FlightLine& west = a.analysis.lines.lines[1];
  EXPECT_NEAR(0.30 + 0.05, east.mean_along, 0.02);
  EXPECT_NEAR(0.30 - 0.05, west.mean_along, 0.02);
  EXPECT_NEAR(0.10 + 0.02, east.mean_cross, 0.02);
  EXPECT_NEAR(0.10 - 0.02, west.mean_cross, 0.02);
}

TEST(FlightLinesTest, OffsetsOfLinesAloneAreExplainedByNothing) {
  Truth truth;
  truth.line_offset = 0.05;
  const Analysed a(serpentine(20, 30, truth, true, false, 7).text());
  const Systematic& s = a.analysis.systematic;
  ASSERT_TRUE(s.shift_e.available);
  EXPECT_EQ(std::string::npos, a.page().find("consistent with"));
  EXPECT_NE(std::string::npos, a.page().find("No term is a finding"));
}

TEST(FlightLinesTest, DirectionsDecideWhatCanBeTold) {
  Truth truth;
  truth.shift_z = 0.1;
  // All flown east: a shift and an along-track term look the same.
  const Analysed a(serpentine(6, 10, truth, false).text());
  EXPECT_FALSE(a.analysis.systematic.shift_e.available);
  EXPECT_FALSE(a.analysis.systematic.along.available);
  EXPECT_FALSE(a.analysis.systematic.residual_rms.available);
  EXPECT_TRUE(a.analysis.systematic.shift_z.available);
  EXPECT_NE(std::string::npos,
            a.page().find("The horizontal terms read n/a: they need lines "
                          "flown in directions at least 90 degrees apart"));
  EXPECT_NE(std::string::npos,
            a.summary().find("along-track         n/a        n/a       n/a\n"));
  // Lines east, then lines north across them: 90 degrees apart is enough.
  // (With the same noise: the outlier test takes one scale for the project.)
  FlownProject p = serpentine(4, 10, truth, false);
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, truth.noise);
  for (int l = 0; l < 4; ++l) {
    for (int k = 0; k < 10; ++k) {
      p.add(500050 + 200.0 * l, 5599500 + 100.0 * k, 0, noise(random),
            noise(random), 0.1 + noise(random));
    }
  }
  const Analysed across(p.text());
  EXPECT_EQ(8U, across.analysis.lines.lines.size());
  EXPECT_EQ(0U, across.analysis.statistics.outliers);
  EXPECT_TRUE(across.analysis.systematic.shift_e.available);
  EXPECT_TRUE(across.analysis.systematic.cross.available);
  // Two lines only: a height shift, but no horizontal terms.
  const Analysed two(serpentine(2, 10, truth).text());
  EXPECT_TRUE(two.analysis.systematic.shift_z.available);
  EXPECT_FALSE(two.analysis.systematic.shift_e.available);
}

// Without --crs, longitude and latitude get the height's figures only.
TEST(FlightLinesTest, DegreesWithoutCrsGetHeightsOnly) {
  FlownProject p;
  for (int l = 0; l < 4; ++l) {
    for (int k = 0; k < 10; ++k) {
      const double e = l % 2 == 0 ? k : 9 - k;
      p.add(17.03 + 1e-4 * e, 51.1 + 3e-4 * l, l % 2 == 0 ? 90 : 270, 1e-7,
            -1e-7, 0.1);
    }
  }
  const Analysed a(p.text());
  EXPECT_TRUE(a.analysis.degrees_guessed);
  EXPECT_EQ(4U, a.analysis.lines.lines.size());
  EXPECT_FALSE(a.analysis.systematic.shift_e.available);
  EXPECT_TRUE(a.analysis.systematic.shift_z.available);
  EXPECT_TRUE(a.analysis.agreement.available);
  EXPECT_FALSE(a.analysis.agreement.horizontal);
  const std::string summary = a.summary();
  for (const char* row :
       {"shift E             n/a        n/a       n/a\n",
        "cross-track         n/a        n/a       n/a\n",
        "CE90                n/a\n", "RMSEx               n/a\n",
        "RMSEz            0.1000\n", "LE95             0.1960\n",
        "flight lines             4\n"}) {
    EXPECT_NE(std::string::npos, summary.find(row)) << row << summary;
  }
  EXPECT_EQ(std::string::npos, summary.find("shift Z             n/a"));
  const std::string page = a.page();
  EXPECT_NE(std::string::npos, page.find("the positions look like degrees"));
  EXPECT_NE(std::string::npos, page.find("--crs EPSG:4326"));
  const std::string csv = a.csv();
  EXPECT_NE(std::string::npos, csv.find(",1,,,0,1,,0.0000,line,\n")) << csv;
}

TEST(FlightLinesTest, KappaAgainstDirectionTellsOfFileOrder) {
  // Line 2 flown west but listed east to west reversed: its direction in
  // the file runs east like line 1's, its kappa says west.
  FlownProject p;
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 10; ++k) {
      p.add(500000 + 100.0 * k, 5600000 + 300.0 * l, l == 1 ? 270 : 90, 0, 0,
            0);
    }
  }
  EXPECT_TRUE(Analysed(p.text()).analysis.lines.out_of_order);
  EXPECT_NE(std::string::npos,
            Analysed(p.text()).page().find("may not be in flight order"));
}

// A line whose flown kappa is unreadable has no mean kappa to compare (not
// one of 0, half a circle from the others' 180).
TEST(FlightLinesTest, UnreadableKappaTellsNothingOfFileOrder) {
  FlownProject p;
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 10; ++k) {
      p.add(500000 + 100.0 * k, 5600000 + 300.0 * l, l == 1 ? NAN : 180, 0, 0,
            0);
    }
  }
  const Analysed a(p.text());
  ASSERT_EQ(3U, a.analysis.lines.lines.size());
  EXPECT_FALSE(a.analysis.lines.lines[1].kappa_known);
  EXPECT_FALSE(a.analysis.lines.out_of_order);
}

// Differences whose squares add up beyond a double: no infinity anywhere.
TEST(FlightLinesTest, HugeDifferencesStayFinite) {
  FlownProject p;
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 4; ++k) {
      // dXYZ squared 1.29e308: each photograph is used, their sums are not.
      p.add(100.0 * (l == 1 ? 3 - k : k), 300.0 * l, 0, 0.8e154, -0.8e154,
            0.1e154);
    }
  }
  const Analysed a(p.text());
  ASSERT_EQ(3U, a.analysis.lines.lines.size());
  EXPECT_EQ(12U, a.analysis.statistics.used);
  EXPECT_DOUBLE_EQ(0.8e154 * std::sqrt(2.0), a.analysis.lines.lines[0].rms_dxy);
  const std::string summary = a.summary();
  const std::string csv = a.csv();
  for (const std::string& text : {summary, csv, a.page()}) {
    for (const char* word : {"inf", "nan"}) {
      EXPECT_EQ(std::string::npos, text.find(word)) << word << " in\n" << text;
    }
  }
  EXPECT_NE(std::string::npos, summary.find("flight lines             3"));
}

// Differences without noise: a shift the same on every line is reported as
// such, and terms that are zero but for rounding are not reported at all.
TEST(FlightLinesTest, ExactDifferencesNeedNoRatio) {
  Truth truth;
  truth.shift_e = 0.3;
  truth.shift_n = 0.1;
  truth.shift_z = 0.1;
  truth.noise = 1e-300;  // none to speak of
  const Analysed a(serpentine(5, 10, truth).text());
  const std::string page = a.page();
  EXPECT_NE(std::string::npos,
            page.find("<li>shift E 0.3000 units, the same on every line"))
      << page;
  EXPECT_EQ(std::string::npos, page.find("<li>along-track"));
  EXPECT_EQ(std::string::npos, page.find("<li>cross-track"));
  const std::string summary = a.summary();
  EXPECT_NE(std::string::npos, summary.find("along-track      0.0000"))
      << "no sign on a zero: " << summary;
}

// The lines a table of a few rows shows: the worst by rms dXY, lines with a
// photograph used before those without, ties among themselves in any
// order; all of them in file order when they fit.
TEST(FlightLinesTest, TheWorstLinesAreShownFirst) {
  FlightLines lines;
  // rms dXY of each line; a negative one has no photograph used.
  for (const double rms : {1.0, 3.0, -9.0, 3.0, 2.0, 3.0}) {
    FlightLine line;
    line.used = rms < 0 ? 0 : 4;
    line.rms_dxy = std::abs(rms);
    lines.lines.push_back(line);
  }
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(all, lines_shown(lines, 6));
  EXPECT_EQ(all, lines_shown(lines, 200));
  const struct {
    std::size_t limit;
    std::vector<std::size_t> tied;  // the three of rms 3, in any order
    std::vector<std::size_t> then;
  } cases[] = {
      {1, {}, {}},
      {3, {1, 3, 5}, {}},
      {4, {1, 3, 5}, {4}},
      {5, {1, 3, 5}, {4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::size_t> shown = lines_shown(lines, c.limit);
    ASSERT_EQ(c.limit, shown.size());
    if (c.tied.empty()) {
      EXPECT_EQ(3.0, lines.lines[shown[0]].rms_dxy);
      continue;
    }
    std::vector<std::size_t> head(shown.begin(), shown.begin() + 3);
    std::sort(head.begin(), head.end());
    EXPECT_EQ(c.tied, head);
    EXPECT_EQ(c.then, std::vector<std::size_t>(shown.begin() + 3, shown.end()));
  }
}

// Means of values that drift (a first-order autoregression) get error bars
// that cover the true mean about as often as two standard errors should,
// where s / sqrt(n) covered it a quarter of the time at rho 0.9.
TEST(FlightLinesTest, ErrorsOfDriftingMeansCoverTheTruth) {
  std::mt19937 random(11);
  std::normal_distribution<double> normal(0, 1);
  const struct {
    double rho;
    std::size_t n;
    double low, high;  // of the share of runs covered by two errors
  } cases[] = {{0, 40, 0.93, 0.98},
               {0.5, 40, 0.89, 0.97},
               {0.9, 40, 0.78, 0.92},
               {0.9, 200, 0.88, 0.96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rho " << c.rho << ", n " << c.n);
    constexpr int k_runs = 2000;
    int covered = 0;
    int naive = 0;
    for (int run = 0; run < k_runs; ++run) {
      std::vector<double> x(c.n);
      double value = normal(random);
      for (std::size_t i = 0; i < c.n; ++i) {
        if (i > 0) {
          value = c.rho * value + std::sqrt(1 - c.rho * c.rho) * normal(random);
        }
        x[i] = value;
      }
      double mean = 0;
      for (const double v : x) {
        mean += v / static_cast<double>(c.n);
      }
      double spread = 0;
      double neighbours = 0;
      for (std::size_t i = 0; i < c.n; ++i) {
        spread += (x[i] - mean) * (x[i] - mean);
        neighbours += i > 0 ? (x[i] - mean) * (x[i - 1] - mean) : 0;
      }
      const double error = drifting_mean_error(spread, neighbours, c.n);
      covered += std::abs(mean) <= 2 * error ? 1 : 0;
      const auto n = static_cast<double>(c.n);
      naive += std::abs(mean) <= 2 * std::sqrt(spread / (n - 1) / n) ? 1 : 0;
    }
    EXPECT_GE(covered, c.low * k_runs);
    EXPECT_LE(covered, c.high * k_runs);
    EXPECT_GE(covered, naive);
  }
  EXPECT_TRUE(std::isnan(drifting_mean_error(0, 0, 1)));
  EXPECT_EQ(0, drifting_mean_error(0, 0, 5)) << "no spread, no error";
}

// measure_lines sums the products of neighbours in file order: a line whose
// height drifts steadily gets a wide error, one that alternates the plain
// s / sqrt(n).
TEST(FlightLinesTest, LinesThatDriftGetWiderErrors) {
  FlownProject p;
  for (int line = 0; line < 2; ++line) {
    for (int k = 0; k < 20; ++k) {
      const double dz = line == 0 ? 0.01 * k : (k % 2 == 0 ? 0.05 : -0.05);
      p.add(500000 + 100.0 * k, 5600000 + 300.0 * line, 90, 0, 0, dz);
    }
  }
  const Analysed a(p.text());
  ASSERT_EQ(2U, a.analysis.lines.lines.size());
  const FlightLine& drifting = a.analysis.lines.lines[0];
  const FlightLine& alternating = a.analysis.lines.lines[1];
  const auto plain = [](const FlightLine& line) {
    const auto n = static_cast<double>(line.used);
    return std::sqrt(line.spread_z / (n - 1) / n);
  };
  ASSERT_EQ(20U, drifting.used);
  EXPECT_GT(drifting.error_z, 3 * plain(drifting));
  EXPECT_NEAR(plain(alternating), alternating.error_z, 1e-12);
}

}  // namespace
}  // namespace photo2eo
