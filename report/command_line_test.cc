#include "report/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace photo2eo {
namespace {

// argv as getopt_long takes it: writable words after the program's name,
// which `words` gets first, and a null pointer.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  words.insert(words.begin(), "photo2eo-report");
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return argv;
}

Parsed parse(std::vector<std::string> words, ReportOptions& options,
             std::string& error) {
  std::vector<char*> argv = argv_of(words);
  return parse_command_line(static_cast<int>(words.size()), argv.data(),
                            options, error);
}

// Each output's option fills its own place of the table, whatever the order
// on the command line; output_names() gives them in the table's order.
TEST(CommandLineTest, EachOutputOptionNamesItsOwnOutput) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> names;  // page, then CSV and GeoJSON if named
  };
  const Case cases[] = {
      {{}, {"photo-report.html"}},
      {{"--geojson", "g", "--csv=c", "-o", "p"}, {"p", "c", "g"}},
      {{"--geoj", "g", "P"}, {"photo-report.html", "g"}},
      {{"--csv", "c", "--output=p"}, {"p", "c"}},
  };
  for (const Case& c : cases) {
    ReportOptions options;
    std::string error;
    ASSERT_EQ(Parsed::run, parse(c.words, options, error)) << error;
    EXPECT_EQ(c.names, output_names(options)) << c.words.size();
  }
}

TEST(CommandLineTest, UsageErrorsOfTheOutputOptions) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"--geojson", ""}, "a file name is empty"},
      {{"-o", ""}, "a file name is empty"},
      {{"--csv"}, "option '--csv' needs an argument"},
      {{"--o", "x"}, "option '--o' is ambiguous"},
      {{"-x"}, "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    ReportOptions options;
    std::string error;
    EXPECT_EQ(Parsed::usage_error, parse(c.words, options, error));
    EXPECT_EQ(c.error, error);
  }
}

// --group-prefix takes 1 to 64 bytes, --group a pattern of one capture
// group; not both.
TEST(CommandLineTest, GroupingOptions) {
  struct Case {
    std::vector<std::string> words;
    std::string error;  // empty: the rule below is read
    std::size_t prefix = 0;
    std::string pattern;
  };
  const std::string not_prefix = "' is not a whole number from 1 to 64";
  const Case cases[] = {
      {{"--group-prefix", "3"}, "", 3, ""},
      {{"--group-prefix=64"}, "", 64, ""},
      {{"--group", "^([AB])_"}, "", 0, "^([AB])_"},
      {{"--group-prefix", "0"}, "--group-prefix: '0" + not_prefix, 0, ""},
      {{"--group-prefix", "65"}, "--group-prefix: '65" + not_prefix, 0, ""},
      {{"--group-prefix", "-1"}, "--group-prefix: '-1" + not_prefix, 0, ""},
      {{"--group-prefix", "2x"}, "--group-prefix: '2x" + not_prefix, 0, ""},
      {{"--group-prefix", ""}, "--group-prefix: '" + not_prefix, 0, ""},
      {{"--group-prefix", "99999999999999999999"},
       "--group-prefix: '99999999999999999999" + not_prefix,
       0,
       ""},
      {{"--group", ""}, "--group: the regular expression is empty", 0, ""},
      {{"--group", "(a"},
       "--group: '(a' is no regular expression (Mismatched '(' and ')' in "
       "regular expression)",
       0,
       ""},
      {{"--group", "a"}, "--group: 'a' has 0 capture groups, not one", 0, ""},
      {{"--group", "(a)(b)"},
       "--group: '(a)(b)' has 2 capture groups, not one",
       0,
       ""},
      {{"--group", "(a)", "--group-prefix", "1"},
       "--group-prefix and --group: one way to group at most",
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    ReportOptions options;
    std::string error;
    EXPECT_EQ(c.error.empty() ? Parsed::run : Parsed::usage_error,
              parse(c.words, options, error));
    EXPECT_EQ(c.error, error);
    if (c.error.empty()) {
      EXPECT_EQ(c.prefix, options.groups.prefix);
      EXPECT_EQ(c.pattern, options.groups.pattern);
    }
  }
}

// --unit, --height-unit and --given-accuracy: what each takes, what they
// refuse together with --crs, and the settings they make.
TEST(CommandLineTest, UnitAndAccuracyOptions) {
  struct Case {
    std::vector<std::string> words;
    std::string error;  // empty: the settings below are read
    std::string lengths = "units", heights = "units";
    double scale = 1;  // lengths in one unit of heights
    std::optional<double> given_h = {}, given_v = {};
  };
  const std::string accuracy = "' is not H or H,V: lengths of 0 or more";
  const double us_foot = 1200.0 / 3937;
  const Case cases[] = {
      {{"--unit", "ftUS"}, "", "ftUS", "ftUS"},
      {{"--unit", "ft", "--height-unit", "m"}, "", "ft", "m", 1 / 0.3048},
      {{"--height-unit", "m", "--unit", "ftUS"}, "", "ftUS", "m", 1 / us_foot},
      {{"--crs", "EPSG:2263", "--height-unit", "m"},
       "",
       "ftUS",
       "m",
       1 / us_foot},
      {{"--crs", "EPSG:4326", "--height-unit", "ft"}, "", "m", "ft", 0.3048},
      {{"--crs", "EPSG:7406", "--height-unit", "ftUS"},
       "",
       "m",
       "ftUS",
       us_foot},
      {{"--crs", "EPSG:7406"}, "", "m", "ftUS", us_foot},
      {{"--crs", "EPSG:7406", "--height-unit", "m"},
       "--height-unit: 'm' is not the unit of EPSG:7406's heights (US survey "
       "foot)"},
      {{"--unit", "m", "--crs", "EPSG:2180"},
       "--unit and --crs: the coordinate system names the unit of lengths"},
      {{"--crs", "EPSG:2180", "--unit", "m"},
       "--unit and --crs: the coordinate system names the unit of lengths"},
      {{"--height-unit", "m"},
       "--height-unit needs the unit of lengths too, to convert heights into "
       "it: --unit or --crs"},
      {{"--unit", "yd"}, "--unit: 'yd' is not m, ft or ftUS"},
      {{"--unit", "M"}, "--unit: 'M' is not m, ft or ftUS"},
      {{"--height-unit", ""}, "--height-unit: '' is not m, ft or ftUS"},
      {{"--given-accuracy", "0.05"}, "", "units", "units", 1, 0.05},
      {{"--given-accuracy", "0.05,0.08"}, "", "units", "units", 1, 0.05, 0.08},
      {{"--given-accuracy", "0,.5e-1"}, "", "units", "units", 1, 0, 0.05},
      {{"--given-accuracy", ""}, "--given-accuracy: '" + accuracy},
      {{"--given-accuracy", ","}, "--given-accuracy: '," + accuracy},
      {{"--given-accuracy", "0.05,"}, "--given-accuracy: '0.05," + accuracy},
      {{"--given-accuracy", ",0.08"}, "--given-accuracy: ',0.08" + accuracy},
      {{"--given-accuracy", "-0.05"}, "--given-accuracy: '-0.05" + accuracy},
      {{"--given-accuracy", "0.05,-1"},
       "--given-accuracy: '0.05,-1" + accuracy},
      {{"--given-accuracy", "inf"}, "--given-accuracy: 'inf" + accuracy},
      {{"--given-accuracy", "nan,1"}, "--given-accuracy: 'nan,1" + accuracy},
      {{"--given-accuracy", "1e999"}, "--given-accuracy: '1e999" + accuracy},
      {{"--given-accuracy", "0x1p-3"}, "--given-accuracy: '0x1p-3" + accuracy},
      {{"--given-accuracy", " 0.05"}, "--given-accuracy: ' 0.05" + accuracy},
      {{"--given-accuracy", "0.05 "}, "--given-accuracy: '0.05 " + accuracy},
      {{"--given-accuracy", "5cm"}, "--given-accuracy: '5cm" + accuracy},
      {{"--given-accuracy", "0.05,0.08,0.1"},
       "--given-accuracy: '0.05,0.08,0.1" + accuracy},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) {
      trace += word + ' ';
    }
    SCOPED_TRACE(trace);
    ReportOptions options;
    std::string error;
    EXPECT_EQ(c.error.empty() ? Parsed::run : Parsed::usage_error,
              parse(c.words, options, error));
    EXPECT_EQ(c.error, error);
    if (c.error.empty()) {
      const ViewSettings settings = view_settings(options);
      EXPECT_EQ(c.lengths, settings.length_unit);
      EXPECT_EQ(c.heights, settings.height_unit);
      EXPECT_NEAR(c.scale, settings.height_scale(), 1e-15);
      EXPECT_EQ(c.given_h, settings.given_horizontal);
      EXPECT_EQ(c.given_v, settings.given_vertical);
    }
  }
}

// The outputs' lines of the usage come from the table, in its order and at
// the column of the others.
TEST(CommandLineTest, UsageShowsEachOutput) {
  const std::string& text = usage();
  const std::size_t page = text.find(
      "\n  -o, --output FILE           the page (default: "
      "photo-report.html)\n");
  const std::size_t csv = text.find(
      "\n      --csv FILE              also one CSV row per "
      "photograph\n");
  const std::size_t geojson = text.find(
      "\n      --geojson FILE          also a GeoJSON point per "
      "photograph\n");
  ASSERT_NE(std::string::npos, page);
  EXPECT_LT(page, csv);
  EXPECT_LT(csv, geojson);
  EXPECT_NE(std::string::npos, geojson);
}

// What ends the run at the command line is answered with its status; a run
// to be made is left to the report, nothing written yet.
TEST(CommandLineTest, AnswersWhatEndsTheRunThere) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> status;
    std::string out;
    std::string err;  // before the usage, which follows a usage error
  };
  const Case cases[] = {
      {{"P"}, std::nullopt, "", ""},
      {{"--help", "P"}, 0, usage(), ""},
      {{"--outlier-factor", "x"},
       2,
       "",
       "photo2eo-report: --outlier-factor: 'x' is not a positive number\n"},
      // Outputs refused where they are named: a usage error too.
      {{"-o", "P", "P"},
       2,
       "",
       "photo2eo-report: the page is PHOTO: 'P' and 'P' are the same file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    std::vector<std::string> words = c.words;
    std::vector<char*> argv = argv_of(words);
    ReportOptions options;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(c.status, answer_command_line(static_cast<int>(words.size()),
                                            argv.data(), options, out, err));
    EXPECT_EQ(c.out, out.str());
    EXPECT_EQ(c.err + (c.status == 2 ? usage() : ""), err.str());
  }
}

}  // namespace
}  // namespace photo2eo
