#include "report/outputs/text_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "report/layout/round_numbers.h"

namespace photo2eo {
namespace {

// A value that rounds to zero is written without a sign, whoever makes the
// digits: the writer up to 8 decimals, to_chars beyond and for magnitudes
// the writer leaves to it.
TEST(TextSinkTest, FixedNumbersHaveNoNegativeZero) {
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

}  // namespace
}  // namespace photo2eo
