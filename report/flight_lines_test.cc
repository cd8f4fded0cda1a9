#include "report/flight_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/collector.h"
#include "report/csv.h"
#include "report/page.h"
#include "report/report_test_support.h"
#include "report/summary.h"

namespace photo2eo {
namespace {

// A project made photograph by photograph: GIVEN where it was flown, EO
// where the adjustment put it.
struct Project {
  std::string text;
  int count = 0;
  void add(double e, double n, double kappa, double de, double dn, double dz) {
    std::ostringstream block;
    block.precision(17);
    block << "begin photo_parameters p" << count++ << "\n GIVEN_parameters "
          << e << ' ' << n << " 1000 0 0 " << kappa << "\n EO_parameters "
          << e + de << ' ' << n + dn << ' ' << 1000 + dz << " 0 0 " << kappa
          << "\nend photo_parameters\n";
    text += block.str();
  }
};

// Systematic terms and noise put into the EO positions: EO - GIVEN =
// shift + along * u + cross * r + noise, r to the right of the direction u.
struct Truth {
  double shift_e = 0, shift_n = 0, shift_z = 0, along = 0, cross = 0;
  double noise = 0.02;
  double line_offset = 0;  // a random shift of each line's own
};

// `lines` lines of `photographs` each, 100 apart along and 300 apart across,
// flown east and west in turn (or all east); `turn` adds a photograph in each
// turn.
Project serpentine(int lines, int photographs, const Truth& truth,
                   bool alternate = true, bool turn = false,
                   unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, truth.noise);
  // (drawn from only when there are offsets: a deviation must be positive)
  std::normal_distribution<double> offset(
      0, truth.line_offset > 0 ? truth.line_offset : 1);
  Project p;
  for (int l = 0; l < lines; ++l) {
    const bool east = !alternate || l % 2 == 0;
    const double u_e = east ? 1 : -1;
    const double line_e = truth.line_offset > 0 ? offset(random) : 0;
    const double line_n = truth.line_offset > 0 ? offset(random) : 0;
    for (int k = 0; k < photographs; ++k) {
      const double e = east ? 100.0 * k : 100.0 * (photographs - 1 - k);
      const double n = 300.0 * l;
      // r = (u_N, -u_E) = (0, -u_E)
      p.add(500000 + e, 5600000 + n, east ? 90 : 270,
            truth.shift_e + truth.along * u_e + line_e + noise(random),
            truth.shift_n - truth.cross * u_e + line_n + noise(random),
            truth.shift_z + noise(random));
    }
    if (turn && l + 1 < lines) {
      const double e = east ? 100.0 * photographs : -100;
      p.add(500000 + e, 5600000 + 300.0 * l + 150, 0, 0, 0, 0);
    }
  }
  return p;
}

struct Analysed {
  Photographs photographs;
  Summary summary;
  FlightAnalysis analysis;
};

Analysed analyse(const Project& project) {
  Analysed a{collect(project.text), {}, {}};
  a.summary = summarize(a.photographs, AngleUnit::deg, 3);
  a.analysis = analyse_flight(a.photographs, a.summary, AngleUnit::deg, false);
  return a;
}

std::string page_of(const Analysed& a) {
  std::ostringstream page;
  write_page(page, a.photographs, a.summary, a.analysis, {});
  return page.str();
}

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
  EXPECT_EQ(five_of_ten,
            line_sizes(analyse(serpentine(5, 10, none)).analysis.lines));
  // A photograph in each turn belongs to no line, or lengthens one.
  const Analysed turns = analyse(serpentine(5, 10, none, true, true));
  EXPECT_EQ(5U, turns.analysis.lines.lines.size());
  for (const FlightLine& line : turns.analysis.lines.lines) {
    EXPECT_GE(line.photographs, 10U);
    EXPECT_LE(line.photographs, 11U);
  }
  // A cross strip flown north over the block after it.
  Project cross = serpentine(5, 10, none);
  for (int k = 0; k < 8; ++k) {
    cross.add(500450, 5599900 + 200.0 * k, 0, 0, 0, 0);
  }
  const Analysed crossed = analyse(cross);
  ASSERT_EQ(6U, crossed.analysis.lines.lines.size());
  const FlightLine& strip = crossed.analysis.lines.lines[5];
  EXPECT_EQ(8U, strip.photographs);
  EXPECT_NEAR(0, strip.u_e, 1e-12);
  EXPECT_NEAR(1, strip.u_n, 1e-12);
  // Lines are numbered in file order, east and west in turn.
  const FlightLines& lines = crossed.analysis.lines;
  EXPECT_EQ(1U, lines.line_of[0]);
  EXPECT_EQ(2U, lines.line_of[10]);
  EXPECT_DOUBLE_EQ(1, lines.lines[0].u_e);
  EXPECT_DOUBLE_EQ(-1, lines.lines[1].u_e);
  EXPECT_EQ(0, azimuth(strip.u_e, strip.u_n, AngleUnit::deg, 4));
  EXPECT_EQ(270, azimuth(-1, 0, AngleUnit::deg, 4));
  EXPECT_EQ(0, azimuth(-1e-9, 1, AngleUnit::deg, 4)) << "359.99999994 rounds";
  EXPECT_FALSE(lines.out_of_order);
}

TEST(FlightLinesTest, ABlunderChangesNoLine) {
  Project p = serpentine(5, 10, {});
  const Analysed clean = analyse(p);
  // The same, with the sixth photograph's EO set 40 units off.
  std::string text = p.text;
  const std::size_t at = text.find("begin photo_parameters p5\n");
  const std::size_t eo = text.find(" EO_parameters ", at);
  text.replace(eo, text.find('\n', eo) - eo,
               " EO_parameters 500540 5600000 1000 0 0 90");
  Project blundered;
  blundered.text = text;
  const Analysed a = analyse(blundered);
  ASSERT_EQ(std::vector<std::size_t>{5}, a.summary.outliers);
  EXPECT_EQ(line_sizes(clean.analysis.lines), line_sizes(a.analysis.lines));
  EXPECT_EQ(1U, a.analysis.lines.line_of[5]);
  EXPECT_EQ(9U, a.analysis.lines.lines[0].used) << "the outlier is left out";
}

TEST(FlightLinesTest, TermsOfAlternatingLinesMatchTheTruth) {
  Truth truth;
  truth.shift_e = 0.05;
  truth.shift_n = -0.02;
  truth.shift_z = 0.10;
  truth.along = 0.30;
  truth.cross = 0.10;
  const Analysed a = analyse(serpentine(20, 30, truth));
  const Systematic& s = a.analysis.systematic;
  EXPECT_EQ(20U, s.lines);
  const struct {
    const char* name;
    const Estimate& estimate;
    double truth;
  } terms[] = {
      {"shift E", s.shift_e, truth.shift_e},
      {"shift N", s.shift_n, truth.shift_n},
      {"shift Z", s.shift_z, truth.shift_z},
      {"along", s.along, truth.along},
      {"cross", s.cross, truth.cross},
  };
  const std::string page = page_of(a);
  for (const auto& term : terms) {
    SCOPED_TRACE(term.name);
    ASSERT_TRUE(term.estimate.available);
    EXPECT_GT(term.estimate.error, 0);
    EXPECT_LE(std::abs(term.estimate.value - term.truth),
              3 * term.estimate.error);
    EXPECT_NE(std::string::npos, page.find(std::string("<li>") + term.name))
        << "each term well beyond its error is explained";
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
  const Analysed a = analyse(serpentine(20, 30, truth, true, false, 7));
  const Systematic& s = a.analysis.systematic;
  ASSERT_TRUE(s.shift_e.available);
  EXPECT_EQ(std::string::npos, page_of(a).find("consistent with"));
  EXPECT_NE(std::string::npos,
            page_of(a).find("No term exceeds three standard errors"));
}

TEST(FlightLinesTest, DirectionsDecideWhatCanBeTold) {
  Truth truth;
  truth.shift_z = 0.1;
  // All flown east: a shift and an along-track term look the same.
  Analysed a = analyse(serpentine(6, 10, truth, false));
  EXPECT_FALSE(a.analysis.systematic.shift_e.available);
  EXPECT_FALSE(a.analysis.systematic.along.available);
  EXPECT_FALSE(a.analysis.systematic.residual_rms.available);
  EXPECT_TRUE(a.analysis.systematic.shift_z.available);
  EXPECT_NE(std::string::npos,
            page_of(a).find("The horizontal terms read n/a: they need lines "
                            "flown in directions at least 90 degrees apart"));
  std::ostringstream summary;
  write_summary(summary, a.photographs, a.summary, AngleUnit::deg, a.analysis);
  EXPECT_NE(std::string::npos,
            summary.str().find("along-track         n/a        n/a\n"));
  // Lines east, then lines north across them: 90 degrees apart is enough.
  Project p = serpentine(4, 10, truth, false);
  for (int l = 0; l < 4; ++l) {
    for (int k = 0; k < 10; ++k) {
      p.add(500050 + 200.0 * l, 5599500 + 100.0 * k, 0, 0, 0, 0.1);
    }
  }
  a = analyse(p);
  EXPECT_EQ(8U, a.analysis.lines.lines.size());
  EXPECT_TRUE(a.analysis.systematic.shift_e.available);
  EXPECT_TRUE(a.analysis.systematic.cross.available);
  // Two lines only: a height shift, but no horizontal terms.
  a = analyse(serpentine(2, 10, truth));
  EXPECT_TRUE(a.analysis.systematic.shift_z.available);
  EXPECT_FALSE(a.analysis.systematic.shift_e.available);
}

TEST(FlightLinesTest, GeographicCoordinatesGetNoLengths) {
  Project p;
  for (int l = 0; l < 4; ++l) {
    for (int k = 0; k < 10; ++k) {
      const double e = l % 2 == 0 ? k : 9 - k;
      p.add(17.03 + 1e-4 * e, 51.1 + 3e-4 * l, l % 2 == 0 ? 90 : 270, 1e-7,
            -1e-7, 0.1);
    }
  }
  const Analysed a = analyse(p);
  EXPECT_TRUE(a.analysis.geographic);
  EXPECT_EQ(4U, a.analysis.lines.lines.size());
  EXPECT_FALSE(a.analysis.systematic.shift_z.available);
  EXPECT_FALSE(a.analysis.agreement.available);
  std::ostringstream summary;
  write_summary(summary, a.photographs, a.summary, AngleUnit::deg, a.analysis);
  for (const char* row :
       {"shift Z             n/a        n/a\n", "CE90                n/a\n",
        "LE95                n/a\n", "flight lines             4\n"}) {
    EXPECT_NE(std::string::npos, summary.str().find(row)) << row;
  }
  const std::string page = page_of(a);
  EXPECT_NE(std::string::npos,
            page.find("the coordinates look geographic (degrees)"));
  std::ostringstream csv;
  write_csv(csv, a.photographs, a.summary, AngleUnit::deg, false, a.analysis);
  EXPECT_NE(std::string::npos, csv.str().find(",1,,,0\n")) << csv.str();
}

TEST(FlightLinesTest, KappaAgainstDirectionTellsOfFileOrder) {
  // Line 2 flown west but listed east to west reversed: its direction in
  // the file runs east like line 1's, its kappa says west.
  Project p;
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 10; ++k) {
      p.add(500000 + 100.0 * k, 5600000 + 300.0 * l, l == 1 ? 270 : 90, 0, 0,
            0);
    }
  }
  EXPECT_TRUE(analyse(p).analysis.lines.out_of_order);
  EXPECT_NE(std::string::npos,
            page_of(analyse(p)).find("may not be in flight order"));
}

// Differences whose squares add up beyond a double: no infinity anywhere.
TEST(FlightLinesTest, HugeDifferencesStayFinite) {
  Project p;
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < 4; ++k) {
      // dXYZ squared 1.29e308: each photograph is used, their sums are not.
      p.add(100.0 * (l == 1 ? 3 - k : k), 300.0 * l, 0, 0.8e154, -0.8e154,
            0.1e154);
    }
  }
  const Analysed a = analyse(p);
  ASSERT_EQ(3U, a.analysis.lines.lines.size());
  EXPECT_EQ(12U, a.summary.used);
  EXPECT_DOUBLE_EQ(0.8e154 * std::sqrt(2.0), a.analysis.lines.lines[0].rms_dxy);
  std::ostringstream summary;
  write_summary(summary, a.photographs, a.summary, AngleUnit::deg, a.analysis);
  std::ostringstream csv;
  write_csv(csv, a.photographs, a.summary, AngleUnit::deg, false, a.analysis);
  for (const std::string& text : {summary.str(), csv.str(), page_of(a)}) {
    for (const char* word : {"inf", "nan"}) {
      EXPECT_EQ(std::string::npos, text.find(word)) << word << " in\n" << text;
    }
  }
  EXPECT_NE(std::string::npos,
            summary.str().find("flight lines             3"));
}

// Differences without noise: a shift the same on every line is reported as
// such, and terms that are zero but for rounding are not reported at all.
TEST(FlightLinesTest, ExactDifferencesNeedNoRatio) {
  Truth truth;
  truth.shift_e = 0.3;
  truth.shift_n = 0.1;
  truth.shift_z = 0.1;
  truth.noise = 1e-300;  // none to speak of
  const Analysed a = analyse(serpentine(5, 10, truth));
  const std::string page = page_of(a);
  EXPECT_NE(std::string::npos,
            page.find("<li>shift E 0.3000 units, the same on every line"))
      << page;
  EXPECT_EQ(std::string::npos, page.find("<li>along-track"));
  EXPECT_EQ(std::string::npos, page.find("<li>cross-track"));
  std::ostringstream summary;
  write_summary(summary, a.photographs, a.summary, AngleUnit::deg, a.analysis);
  EXPECT_NE(std::string::npos, summary.str().find("along-track      0.0000"))
      << "no sign on a zero: " << summary.str();
}

}  // namespace
}  // namespace photo2eo
