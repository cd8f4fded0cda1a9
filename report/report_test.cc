#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/analysis/statistics.h"
#include "report/layout/round_numbers.h"
#include "report/model/collector.h"
#include "report/outputs/csv.h"
#include "report/outputs/figure_svg.h"
#include "report/outputs/markup.h"
#include "report/outputs/page.h"
#include "report/outputs/summary.h"
#include "report/outputs/text_sink.h"
#include "report/report_test_support.h"
#include "report/util/output_file.h"

namespace photo2eo {
namespace {

using namespace std::string_literals;

// A block with both sets: GIVEN at the origin, EO at (dx, dy, dz), angles
// given and eo.
std::string block(const std::string& id, double dx, double dy, double dz,
                  double kappa_given = 0, double kappa_eo = 0) {
  std::ostringstream text;
  text.precision(17);
  text << "begin photo_parameters " << id << "\n GIVEN_parameters 0 0 0 0 0 "
       << kappa_given << "\n EO_parameters " << dx << ' ' << dy << ' ' << dz
       << " 0 0 " << kappa_eo << "\nend photo_parameters\n";
  return text.str();
}

TEST(ReportTest, CollectsTheFirstLineOfEachKind) {
  std::string photo = "begin photo_parameters ";
  photo.append(300, 'i');
  photo +=
      "\n GIVEN_parameters 1 2 3 4 5 6\n EO_parameters 7 8 9 10 11 12\n"
      " EO_parameters 0 0 0 0 0 0\n GIVEN_parameters 0 0 0 0 0 0\n"
      " GIVEN_parameters 0 0 0 0 0 0\n"
      "begin photo_parameters second\n EO_parameters 1 x 3 4 5 6\n"
      "end photo_parameters\n GIVEN_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters\n";
  const Photographs whole = collect(photo);
  EXPECT_EQ("", collect("begin photo_parameters\n")[0].identifier)
      << "an empty identifier first of all";
  ASSERT_EQ(3U, whole.size());
  EXPECT_EQ(std::string(300, 'i'), whole[0].identifier);
  EXPECT_EQ(7, whole[0].eo.value[0]);
  EXPECT_EQ(6, whole[0].given.value[5]);
  EXPECT_EQ(2, whole[0].eo_lines);
  EXPECT_EQ(3, whole[0].given_lines);
  EXPECT_TRUE(whole[0].repeated_line());
  EXPECT_EQ("second", whole[1].identifier);
  EXPECT_TRUE(whole[1].has_eo());
  EXPECT_FALSE(whole[1].has_given()) << "a GIVEN line after the end line";
  EXPECT_TRUE(std::isnan(whole[1].eo.value[1]));
  EXPECT_EQ("", whole[2].identifier);
  // Lines longer than the buffer, read in pieces, give the same.
  const Photographs pieces = collect(photo, 5);
  ASSERT_EQ(whole.size(), pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].identifier, pieces[i].identifier);
    EXPECT_EQ(whole[i].eo_lines, pieces[i].eo_lines);
    if (whole[i].has_eo()) {  // values are kept only for a set that is there
      EXPECT_EQ(format_values(whole[i].eo), format_values(pieces[i].eo));
    }
    EXPECT_EQ(whole[i].given_lines, pieces[i].given_lines);
  }
}

TEST(ReportTest, TheFinestStepOfThePositions) {
  const struct {
    const char* values;  // of GIVEN; EO is 0 0 0 0 0 0
    double step;
  } cases[] = {
      {"512030 5661975 1850 0 0 0", 1},
      {"512030.12 5661975.4 1850 0 0 0", 0.01},
      {"512030.123 5661975.1 1850.5 0 0 0", 0.001},
      {"0.1 0.25 -1e-3 0 0 0", 0.001},
      // Angles do not count; nor do unreadable values.
      {"1.5 2 3 0.123456 0 0", 0.1},
      {"1.5 x 3 0 0 0", 0.1},
      // Beyond twelve decimals, twelve.
      {"0.1234567890123456 0 0 0 0 0", 1e-12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    const Photographs p =
        collect(std::string("begin photo_parameters a\n GIVEN_parameters ") +
                c.values + "\n EO_parameters 0 0 0 0 0 0\n");
    EXPECT_DOUBLE_EQ(c.step, p.finest_step());
  }
}

TEST(ReportTest, AngleDifferencesWrapAtHalfACircle) {
  const struct {
    AngleUnit unit;
    double eo, given, expected;
  } cases[] = {
      {AngleUnit::deg, 0.1, 359.9, 0.2},
      {AngleUnit::deg, 359.9, 0.1, -0.2},
      {AngleUnit::deg, 180, 0, -180},  // [-half, half)
      {AngleUnit::deg, 0, 180, -180},
      {AngleUnit::deg, 10, -710, 0},
      {AngleUnit::gon, 0.1, 399.9, 0.2},
      {AngleUnit::gon, 200, 0, -200},
      {AngleUnit::gon, 150, -50, -200},
      {AngleUnit::rad, 0.1, 2 * std::numbers::pi - 0.1, 0.2},
      {AngleUnit::rad, std::numbers::pi, 0, -std::numbers::pi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eo) + " - " + std::to_string(c.given));
    const double half = half_circle(c.unit);
    const double d = wrap_angle(c.eo - c.given, half);
    EXPECT_NEAR(c.expected, d, 1e-9);
    EXPECT_GE(d, -half);
    EXPECT_LT(d, half);
  }
}

TEST(ReportTest, CountsSplitThePhotographs) {
  const std::string photo =
      block("a", 1, 0, 0) + block("a", 1, 0, 0) +
      "begin photo_parameters eo\n EO_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters given\n GIVEN_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters none\n"
      "begin photo_parameters bad\n EO_parameters 1 2 3 4 5 6\n"
      " GIVEN_parameters 1 2 3 4 5\n";
  const Analysed a(photo);
  const Summary& s = a.analysis.summary;
  EXPECT_EQ(6U, s.photographs);
  EXPECT_EQ(3U, s.both);
  EXPECT_EQ(1U, s.eo_only);
  EXPECT_EQ(1U, s.given_only);
  EXPECT_EQ(1U, s.neither);
  EXPECT_EQ(2U, s.used);
  EXPECT_EQ(1U, s.unreadable);
  ASSERT_EQ(1U, s.repeated_identifiers.size());
  EXPECT_EQ(0U, s.repeated_identifiers[0].first);
  EXPECT_EQ(2U, s.repeated_identifiers[0].count);
  EXPECT_EQ(1, s.components[d_x].mean);
  EXPECT_EQ(0U, s.components[d_x].at) << "the first to reach the maximum";
}

TEST(ReportTest, RoundNumbersAndColourScale) {
  EXPECT_EQ(5, round_down(7.3));
  EXPECT_EQ(0.02, round_down(0.0299));
  EXPECT_EQ(100, round_down(100));
  EXPECT_EQ(10, round_up(7.3));
  EXPECT_EQ(0.05, round_up(0.0299));
  EXPECT_EQ(2, round_up(2));
  // Printed exactly with the decimals they need, never as 0.
  const struct {
    double value;
    std::string text;
  } round[] = {
      {5, "5"},
      {0.02, "0.02"},
      {1e-7, "0.0000001"},
      {2e-12, "0.000000000002"},
      {500000, "500000"},
      {1e23, "100000000000000000000000"},  // the double is not 1e23 itself
      {0, "0"},
  };
  for (const auto& c : round) {
    EXPECT_EQ(c.text, round_text(c.value)) << c.value;
  }
  EXPECT_EQ(round_text(round_down(3e-7)), "0.0000002");
  // A factor keeps two decimals, or as many as show it.
  EXPECT_EQ("3.00", factor_text(3));
  EXPECT_EQ("0.004", factor_text(0.004));
  EXPECT_EQ("0.00002", factor_text(0.00002));
  // Axis ends: a tenth of the span shows, and the two ends differ.
  const struct {
    double low, high;
    std::string left, right;
  } ends[] = {
      {500000, 500600, "500000", "500600"},
      {500000.25, 500003.75, "500000.2", "500003.8"},
      {17.0300001, 17.0300009, "17.03000010", "17.03000090"},
      {51.1, 51.1000002, "51.10000000", "51.10000020"},
      {0, 0, "0", "0"},
  };
  for (const auto& c : ends) {
    SCOPED_TRACE(c.left);
    EXPECT_EQ(std::pair(c.left, c.right), axis_end_texts(c.low, c.high));
  }
  EXPECT_EQ("#f7f7f7", dz_colour(0, 1));
  EXPECT_EQ("#b2182b", dz_colour(1, 1));
  EXPECT_EQ("#b2182b", dz_colour(30, 1)) << "beyond the range: the end";
  EXPECT_EQ("#2166ac", dz_colour(-0.5, 0.5));
  EXPECT_EQ("#8cafd2", dz_colour(-0.5, 1)) << "half way to blue";
}

TEST(ReportTest, EscapingDecodesUtf8AsABrowserDoes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain_01", "plain_01"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b\"c'd", "a&amp;b&quot;c&#39;d"},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba"},  // Łódź
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xc3", "\xef\xbf\xbd"},
      {"\xc3(", "\xef\xbf\xbd("},
      {"\xe2\x82", "\xef\xbf\xbd"},  // one maximal part: one U+FFFD
      {"\xe2\x82x", "\xef\xbf\xbdx"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xf4\x90\x80\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
      {"a\x01z\x7f", "a\xef\xbf\xbdz\xef\xbf\xbd"},
      {"\xc2\x85", "\xef\xbf\xbd"},      // a C1 control
      {"\xef\xbf\xbe", "\xef\xbf\xbd"},  // U+FFFE, not XML
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.shown, escape_markup(c.bytes));
  }
}

TEST(ReportTest, TerminalAndCsvKeepTheIdentifier) {
  EXPECT_EQ("01_0251", terminal_identifier("01_0251"));
  EXPECT_EQ("\"\"", terminal_identifier(""));
  EXPECT_EQ("a\\xc3\\xb3\\x01~", terminal_identifier("a\xc3\xb3\x01~"));

  const std::string photo =
      "begin photo_parameters plain\n"
      "begin photo_parameters with,comma\n"
      "begin photo_parameters \"quoted\"\n"
      "begin photo_parameters cr\rinside\n"
      "begin photo_parameters \xff\n";
  EXPECT_EQ(
      "identifier,x,y,z,dx,dy,dz,domega,dphi,dkappa,line,along,cross,outlier,"
      "area\n"
      "plain,,,,,,,,,,,,,0,0\n"
      "\"with,comma\",,,,,,,,,,,,,0,0\n"
      "\"\"\"quoted\"\"\",,,,,,,,,,,,,0,0\n"
      "cr,,,,,,,,,,,,,0,0\n"  // a CR is white space: it ends the identifier
      "\xff,,,,,,,,,,,,,0,0\n",
      Analysed(photo).csv());
}

// The quick shortest text is to_chars's, whatever the value.
TEST(ReportTest, ShortestTextIsWhatToCharsWrites) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> coordinate(-2e7, 2e7);
  std::uniform_int_distribution<int> decimals(0, 10);
  std::vector<double> values = {
      0.5,   1.5,  100, 500000,       1e7 - 0.5, 9999999.99999999,
      -3.25, 1e-7, 0.1, 12.345678901, 2.5e-300,  1.7e308};
  for (int k = 0; k < 200000; ++k) {
    // Decimals as a file writes them, and any bit pattern at all.
    const double scale = std::pow(10.0, decimals(random));
    values.push_back(std::round(coordinate(random) * scale) / scale);
    values.push_back(std::bit_cast<double>(random()));
  }
  for (const double v : values) {
    if (!std::isfinite(v)) {
      continue;
    }
    std::array<char, 64> ours;
    std::array<char, 64> theirs;
    const std::string_view quick(ours.data(), write_shortest(ours.data(), v));
    const std::string_view general(
        theirs.data(),
        std::to_chars(theirs.data(), theirs.data() + theirs.size(), v).ptr);
    ASSERT_EQ(general, quick) << v;
  }
}

// A value that rounds to zero is written without a sign, whoever makes the
// digits: the writer up to 8 decimals, to_chars beyond and for magnitudes
// the writer leaves to it.
TEST(ReportTest, FixedNumbersHaveNoNegativeZero) {
  const auto sink_text = [](double value, int decimals) {
    std::ostringstream stream;
    {
      TextSink sink(stream);
      sink << Fixed{value, decimals};
    }
    return stream.str();
  };
  const struct {
    double value;
    int decimals;
    std::string_view text;
  } cases[] = {
      {-0.0, 3, "0.000"},
      {-0.0004, 3, "0.000"},
      {-0.0006, 3, "-0.001"},
      {-0.25, 1, "-0.2"},  // a tie: to even
      {-0.05, 1, "-0.1"},  // just above the tie in binary
      {-4e-9, 8, "0.00000000"},
      {-6e-9, 8, "-0.00000001"},
      {-std::numeric_limits<double>::denorm_min(), 6, "0.000000"},
      {-1e-10, 9, "0.000000000"},
      {-1e-10, 12, "-0.000000000100"},
      {-1e17, 2, "-100000000000000000.00"},
      {-std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, sink_text(c.value, c.decimals))
        << c.value << ", " << c.decimals;
  }
  // Small values of both signs at every number of decimals, as to_chars
  // writes them with the sign of a zero dropped; one sink for them all.
  std::mt19937_64 random(7);
  std::vector<Fixed> numbers;
  std::ostringstream stream;
  {
    TextSink sink(stream);
    for (int i = 0; i < 100000; ++i) {
      const int decimals = 1 + static_cast<int>(random() % 12);
      const double value =
          std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                     static_cast<int>(random() % 64) - 48);
      numbers.push_back({value, decimals});
      sink << numbers.back() << '\n';
    }
  }
  std::istringstream lines(stream.str());
  for (const Fixed& number : numbers) {
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(fixed_text(number.value, number.decimals), line)
        << number.value << ", " << number.decimals;
  }
}

// Differences too large for a double, or whose squares are, count as
// unreadable: named in the list and left out of every statistic.
TEST(ReportTest, DifferencesThatOverflowAreUnreadable) {
  const std::string photo =
      "begin photo_parameters big\n"
      " GIVEN_parameters 1e308 -1e308 1e308 0 0 0\n"
      " EO_parameters -1e308 1e308 -1e308 0 0 0\n"
      "begin photo_parameters squares\n"
      " GIVEN_parameters 0 0 0 0 0 0\n"
      " EO_parameters 1e200 0 0 0 0 0\n"
      "begin photo_parameters angle\n"
      " GIVEN_parameters 0 0 0 0 0 1e308\n"
      " EO_parameters 0 0 0 0 0 -1e308\n" +
      block("fine", 0.1, 0.2, 0.3);
  const Analysed a(photo);
  const Summary& s = a.analysis.summary;
  EXPECT_EQ(4U, s.both);
  EXPECT_EQ(1U, s.used);
  EXPECT_EQ(3U, s.unreadable);
  EXPECT_NEAR(0.1, s.components[d_x].rms, 1e-12);

  const std::string csv = a.csv();
  const std::string page = a.page();
  for (const std::string& text : {a.summary(), csv, page}) {
    for (const char* word : {"inf", "nan"}) {
      EXPECT_EQ(std::string::npos, text.find(word)) << word << " in\n" << text;
    }
  }
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>big</td><td>dX, dY, dZ, dXY, dXYZ "
                      "overflow</td></tr>"));
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>squares</td><td>dX, dXY, dXYZ "
                      "overflow</td></tr>"));
  EXPECT_NE(std::string::npos,
            page.find("<tr><td>angle</td><td>dkappa overflow</td>"));
  // Values that overflow are left empty; the others are written.
  EXPECT_NE(std::string::npos,
            csv.find("\nbig,-100000000000000001097906362944"));
  EXPECT_NE(std::string::npos, csv.find(".000000,,,,0.00000000,0.00000000,"
                                        "0.00000000,,,,0,0\nsquares,"));
  EXPECT_NE(std::string::npos,
            csv.find("\nangle,0.000000,0.000000,0.000000,0.000000,"
                     "0.000000,0.000000,0.00000000,0.00000000,,,,,0,0\n"));
}

// Sums of squares that overflow though each square does not: the statistics
// stay finite and exact to the scale of the values.
TEST(ReportTest, StatisticsOfHugeDifferencesStayFinite) {
  const Analysed a(block("a", 1.2e154, 0, 0) + block("b", 1.2e154, 0, 0) +
                   block("c", -1.2e154, 0, 0));
  const Summary& s = a.analysis.summary;
  EXPECT_EQ(3U, s.used);
  EXPECT_DOUBLE_EQ(1.2e154, s.components[d_x].rms);
  EXPECT_DOUBLE_EQ(0.4e154, s.components[d_x].mean);
  EXPECT_DOUBLE_EQ(1.2e154, s.components[d_xy].rms);
  EXPECT_EQ(0U, s.outliers);
  // The standard deviation too: 0, 8e153, 8e153 deviate by 8e153 / 3 * (2,
  // 1, 1), sqrt((4 + 1 + 1) / 9 * 64e306 / 2) = 4.6188e153.
  const Analysed t(block("a", 0, 0, 0) + block("b", 8e153, 0, 0) +
                   block("c", 8e153, 0, 0));
  EXPECT_NEAR(4.6188e153, t.analysis.summary.components[d_x].std, 1e149);
}

// A target that cannot be replaced after another was: the message says which
// one already was, and the rest stay as they were.
TEST(ReportTest, AFailedReplacementNamesTheOnesAlreadyReplaced) {
  namespace fs = std::filesystem;
  const fs::path directory =
      fs::temp_directory_path() /
      ("photo2eo_outputs_" + std::to_string(std::random_device{}()));
  fs::create_directories(directory);
  const std::string rows = (directory / "rows.csv").string();
  const std::string page = (directory / "page.html").string();
  {
    OutputFile first(rows);
    OutputFile second(page);
    std::string error;
    ASSERT_TRUE(first.prepare(error)) << error;
    ASSERT_TRUE(second.prepare(error)) << error;
    first.stream() << "new rows\n";
    second.stream() << "new page\n";
    // The page's target becomes a folder that is not empty after the check.
    fs::create_directories(directory / "page.html" / "inside");
    EXPECT_FALSE(finish_and_commit({&first, &second}, error));
    EXPECT_EQ(0U, error.find(page + ": ")) << error;
    EXPECT_NE(std::string::npos,
              error.find("(" + rows + " was already replaced)"))
        << error;
  }
  std::ifstream written(rows);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ("new rows", line);
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    left += entry.path().filename().string().find(".tmp") != std::string::npos;
  }
  EXPECT_EQ(0U, left) << "no temporary file left behind";
  fs::remove_all(directory);
}

}  // namespace
}  // namespace photo2eo
