#include "report/layout/round_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace photo2eo {
namespace {

TEST(RoundNumbersTest, RoundNumbersAndTheirTexts) {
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
}

// The quick shortest text is to_chars's, whatever the value.
TEST(RoundNumbersTest, ShortestTextIsWhatToCharsWrites) {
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

}  // namespace
}  // namespace photo2eo
