#include "extract/record_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extract/long_lines.h"

namespace photo2eo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(RecordWriterTest, ReadNumberTakesTheLongestNumber) {
  const struct {
    std::string_view text;
    double value;
    std::string_view rest;
  } cases[] = {
      {"7", 7, ""},
      {" \t\v\f\r\n7 8", 7, " 8"},
      {"1.5abc", 1.5, "abc"},
      {"+2", 2, ""},
      {"-2.25", -2.25, ""},
      {".5", 0.5, ""},
      {"5.", 5, ""},
      {"-.5e1", -5, ""},
      {"1e", 1, "e"},
      {"1e+", 1, "e+"},
      {"1E+2", 100, ""},
      {"2e-3x", 0.002, "x"},
      {"0x1A", 0, "x1A"},
      {"1-2", 1, "-2"},
      {"1e5.5", 100000, ".5"},
      {"00012", 12, ""},
      {"1.2.3", 1.2, ".3"},
      {"612345.2310 5", 612345.231, " 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string_view text = c.text;
    const std::optional<double> value = read_number(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(c.value, *value);
    EXPECT_EQ(c.rest, text);
  }
}

TEST(RecordWriterTest, ReadNumberRejectsWhatIsNotANumber) {
  const std::string_view cases[] = {
      "",
      "   ",
      ".",
      "+",
      "-",
      "+-1",
      "e5",
      "abc",
      "inf",
      "-inf",
      "nan",
      "NaN",
      "infinity",
      ".e1",
      "1e999",
      "-1e999",
      // Far beyond the largest double without an exponent.
      "1000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000",
  };
  for (const std::string_view c : cases) {
    SCOPED_TRACE(c);
    std::string_view text = c;
    EXPECT_FALSE(read_number(text).has_value());
    EXPECT_EQ(c, text);
  }
}

TEST(RecordWriterTest, ReadNumberTurnsTooSmallNumbersIntoZero) {
  const std::string tiny_with_positive_exponent =
      "0." + std::string(400, '0') + "1e50";
  const struct {
    std::string text;
    bool negative;
  } cases[] = {
      {"1e-999", false},
      {"-1e-999", true},
      {"+1e-99999999999999999999", false},
      {tiny_with_positive_exponent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string_view text = c.text;
    const std::optional<double> value = read_number(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(0.0, *value);
    EXPECT_EQ(c.negative, std::signbit(*value));
    EXPECT_TRUE(text.empty());
  }
}

// Random number texts of every shape the notation allows, read as strtod
// reads them (the tests run in the "C" locale). Characters follow the number
// up to the end of the text, at every distance from it, so that the number
// ends both where eight characters can still be read at once and where fewer
// remain; they are read from a buffer of the exact size, where the sanitizer
// sees any read past the end.
TEST(RecordWriterTest, ReadNumberAgreesWithStrtod) {
  std::mt19937_64 random(20261214);
  const auto digits = [&](std::size_t max_count) {
    std::string s(
        std::uniform_int_distribution<std::size_t>(0, max_count)(random), '0');
    for (char& c : s) {
      c = static_cast<char>('0' + random() % 10);
    }
    return s;
  };
  // Either side of the digits in the character set, and bytes with the top
  // bit set.
  constexpr std::string_view k_followers = " \t/:0123456789.eE+-,\x80\xff";
  for (int i = 0; i < 300000; ++i) {
    std::string text(random() % 3, ' ');
    const int sign = static_cast<int>(random() % 3);
    text += sign == 0 ? "" : sign == 1 ? "-" : "+";
    // Short mantissas as real files have them, and long ones.
    const std::size_t length = random() % 2 == 0 ? 9 : 20;
    text += digits(length);
    if (random() % 2 == 0) {
      text += '.' + digits(length);
    }
    if (random() % 3 == 0) {
      text += random() % 2 == 0 ? 'e' : 'E';
      text += random() % 2 == 0 ? "-" : "";
      text += std::to_string(random() % 340);
    }
    for (std::size_t n = random() % 17; n != 0; --n) {
      text += k_followers[random() % k_followers.size()];
    }
    char* end = nullptr;
    errno = 0;
    const double expected = std::strtod(text.c_str(), &end);
    const bool overflow = errno == ERANGE && std::isinf(expected);
    const auto exact = std::make_unique<char[]>(text.size());
    std::memcpy(exact.get(), text.data(), text.size());
    std::string_view view(exact.get(), text.size());
    const std::optional<double> value = read_number(view);
    SCOPED_TRACE(text);
    if (end == text.c_str() || overflow) {
      ASSERT_FALSE(value.has_value());
      ASSERT_EQ(text.size(), view.size());
      continue;
    }
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(expected, *value);
    ASSERT_EQ(std::signbit(expected), std::signbit(*value));
    ASSERT_EQ(static_cast<std::size_t>(end - text.c_str()),
              text.size() - view.size());
  }
}

std::string printf_format(const char* format, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

TEST(RecordWriterTest, FormatValuesWritesFixedDecimals) {
  const struct {
    OrientationValues values;
    std::string_view expected;
  } cases[] = {
      {{{1.23456, 2, -3.5, 0.1, 1.23456, 90}},
       "1.235 2.000 -3.500 0.1000 1.2346 90.0000"},
      {{{0.0005, 1.0005, -0.0004, -0.00004, 0.00005, -0.0}},
       "0.001 1.000 -0.000 -0.0000 0.0001 -0.0000"},
      {{{1e15, -1e15, 0, 0, 0, 0}},
       "1000000000000000.000 -1000000000000000.000 0.000 0.0000 0.0000 "
       "0.0000"},
      {{{612345.231, 5612345.587, 1845.3712, 0.12345678, -1.2345, 90}},
       "612345.231 5612345.587 1845.371 0.1235 -1.2345 90.0000"},
      {{{1, 2, kNan, kNan, kNan, kNan}}, "1.000 2.000 nan nan nan nan"},
      {{{-kNan, kNan, kNan, kNan, kNan, -kNan}}, "nan nan nan nan nan nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, format_values(c.values));
  }
}

TEST(RecordWriterTest, FormatValuesPrintsEveryDigitOfLargeValues) {
  const OrientationValues values = {{1e300, 2, 3, 4, 5, 1e300}};
  EXPECT_EQ(printf_format("%.3f", 1e300) + " 2.000 3.000 4.0000 5.0000 " +
                printf_format("%.4f", 1e300),
            format_values(values));
}

// Random doubles of all magnitudes, and exact binary ties at the last
// decimal, printed as printf prints them.
TEST(RecordWriterTest, FormatValuesAgreesWithPrintf) {
  std::mt19937_64 random(14122026);
  for (int i = 0; i < 1000000; ++i) {
    double value = 0;
    switch (i % 5) {
      case 0: {
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
          continue;
        }
        break;
      }
      case 1:
        value = std::uniform_real_distribution<double>(-1e7, 1e7)(random);
        break;
      case 4:  // around the largest magnitude with the short method
        value = std::uniform_real_distribution<double>(-2e14, 2e14)(random);
        break;
      case 2:  // halves, quarters, ... of the last printed decimal
        value = static_cast<double>(
                    static_cast<std::int64_t>(random() % 2000001) - 1000000) /
                static_cast<double>(1 << (random() % 20));
        break;
      default:
        value =
            std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                       static_cast<int>(random() % 80) - 40);
        break;
    }
    const OrientationValues values = {
        {value, value, value, value, value, value}};
    std::string expected;
    for (const char* format : {"%.3f ", "%.3f ", "%.3f ", "%.4f ", "%.4f "}) {
      expected += printf_format(format, value);
    }
    expected += printf_format("%.4f", value);
    ASSERT_EQ(expected, format_values(values))
        << "value " << printf_format("%a", value);
    for (const int precision : {6, 8}) {
      std::array<char, k_max_value_length> text;
      const char* end = write_fixed(text.data(), value, precision);
      char format[8];
      std::snprintf(format, sizeof format, "%%.%df", precision);
      ASSERT_EQ(printf_format(format, value),
                std::string(static_cast<const char*>(text.data()), end))
          << "value " << printf_format("%a", value) << ", " << precision;
    }
  }
}

// Every precision, both ways with a zero's sign, at the values where digit
// generation and rounding go wrong: powers of ten and what rounds up to
// them, exact ties, subnormals, zeros, the ends of the exact method, and
// random values of every magnitude.
TEST(RecordWriterTest, WriteFixedAgreesWithPrintfAtEveryPrecision) {
  std::mt19937_64 random(15122026);
  std::vector<double> values = {
      0.0,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),
      0.5,
      9.9999995,
      99999.9999995,
      0.99999999,
      9223372036854775807.0,
      std::numeric_limits<double>::max()};
  for (int k = -10; k <= 19; ++k) {
    const double power = std::pow(10.0, k);
    for (int decimals = 1; decimals <= 8; ++decimals) {
      // Half a unit of the last decimal below a power of ten rounds up to it.
      const double up = power - 0.5 * std::pow(10.0, -decimals);
      for (const double v : {power, up, 9 * power}) {
        values.insert(values.end(),
                      {v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v)});
      }
    }
  }
  for (int i = 0; i < 100000; ++i) {
    const auto odd =
        static_cast<double>(random() % (std::uint64_t{1} << 50) | 1);
    // A tie at decimals - 1 places: an odd multiple of 2^-decimals.
    values.push_back(std::ldexp(odd, -static_cast<int>(random() % 60)));
    values.push_back(
        std::ldexp(std::uniform_real_distribution<double>(1, 2)(random),
                   static_cast<int>(random() % 150) - 85));
    values.push_back(std::bit_cast<double>(random() >> 12));  // subnormal
  }
  for (const double magnitude : values) {
    for (const double value : {magnitude, -magnitude}) {
      for (int precision = 1; precision <= 8; ++precision) {
        std::string expected = printf_format(
            ("%." + std::to_string(precision) + "f").c_str(), value);
        std::array<char, k_max_value_length> text;
        char* end = write_fixed(text.data(), value, precision);
        ASSERT_EQ(expected, std::string(text.data(), end))
            << "value " << printf_format("%a", value) << ", " << precision;
        if (expected.find_first_not_of("-0.") == std::string::npos) {
          expected.erase(0, expected.find_first_not_of('-'));
        }
        end = write_fixed(text.data(), value, precision, NegativeZero::drop);
        ASSERT_EQ(expected, std::string(text.data(), end))
            << "value " << printf_format("%a", value) << ", " << precision
            << ", no negative zero";
      }
    }
  }
}

struct Record {
  std::string keyword;
  std::string console;
  std::string output;
};

// Reads `line` whole, as a line that fits the reader's buffer is read, and in
// pieces of `piece` characters, as a longer one is; both must agree.
Record write_record(std::string_view line, std::size_t piece = 1) {
  OrientationValues values;
  const std::string keyword(read_parameters(line, values));

  LongParameterLine long_line;
  std::string long_keyword;
  for (std::size_t i = 0; i < line.size(); i += piece) {
    long_line.feed(line.substr(i, piece),
                   [&](std::string_view k) { long_keyword += k; });
  }
  long_line.finish();
  EXPECT_EQ(keyword, long_keyword);
  EXPECT_EQ(format_values(values), format_values(long_line.values()));

  std::ostringstream console;
  std::ostringstream output;
  RecordWriter().write(values, console, output);
  return {keyword, console.str(), output.str()};
}

TEST(RecordWriterTest, WriteEchoesKeywordAndWritesValuesToBoth) {
  const Record record =
      write_record(" EO_parameters 1.23456 2 -3.5 0.1 1.23456 90 extra fields");
  EXPECT_EQ("EO_parameters", record.keyword);
  EXPECT_EQ("1.235 2.000 -3.500 0.1000 1.2346 90.0000\n", record.console);
  EXPECT_EQ("1.235 2.000 -3.500 0.1000 1.2346 90.0000\n", record.output);
}

TEST(RecordWriterTest, WriteStopsAtTheFirstValueThatCannotBeRead) {
  const struct {
    std::string_view line;
    std::string_view keyword;
    std::string_view values;
  } cases[] = {
      {" EO_parameters 1 2 3 4 5", "EO_parameters",
       "1.000 2.000 3.000 4.0000 5.0000 nan"},
      {" EO_parameters 1 2 abc 4 5 6", "EO_parameters",
       "1.000 2.000 nan nan nan nan"},
      {" EO_parameters 1 2 1.5abc 4 5 6", "EO_parameters",
       "1.000 2.000 1.500 nan nan nan"},
      {" EO_parameters 1 1e999 3 4 5 6", "EO_parameters",
       "1.000 nan nan nan nan nan"},
      {" EO_parameters 1 1e-999 3 4 5 6", "EO_parameters",
       "1.000 0.000 3.000 4.0000 5.0000 6.0000"},
      {" EO_parametersXYZ\t1 2 3 4 5 6", "EO_parametersXYZ",
       "1.000 2.000 3.000 4.0000 5.0000 6.0000"},
      {" GIVEN_parameters", "GIVEN_parameters", "nan nan nan nan nan nan"},
      {" EO_parameters 1,5 2 3 4 5 6", "EO_parameters",
       "1.000 nan nan nan nan nan"},
      // A number may end where the next one starts.
      {" EO_parameters 1.5-2+3.25.5 5e1-6", "EO_parameters",
       "1.500 -2.000 3.250 0.5000 50.0000 -6.0000"},
      {" EO_parameters 1e 2 3 4 5 6", "EO_parameters",
       "1.000 nan nan nan nan nan"},
      {" EO_parameters 1e+ 2", "EO_parameters", "1.000 nan nan nan nan nan"},
      {" EO_parameters 5. .5 -.5 +0 -0 .", "EO_parameters",
       "5.000 0.500 -0.500 0.0000 -0.0000 nan"},
      {" EO_parameters - 1", "EO_parameters", "nan nan nan nan nan nan"},
      {" EO_parameters 1 2 3 4 5 6e", "EO_parameters",
       "1.000 2.000 3.000 4.0000 5.0000 6.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4}}) {
      const Record record = write_record(c.line, piece);
      EXPECT_EQ(c.keyword, record.keyword);
      EXPECT_EQ(std::string(c.values) + "\n", record.console);
      EXPECT_EQ(std::string(c.values) + "\n", record.output);
    }
  }
}

// Digits far beyond what a double holds still round correctly, read whole or
// in pieces.
TEST(RecordWriterTest, LongNumbersAreRoundedCorrectly) {
  const std::string zeros(1000000, '0');
  const std::string nines(5000, '9');
  const struct {
    std::string number;
    std::string value;
  } cases[] = {
      {"0." + zeros + "1e1000001", "1.000"},
      {"1" + zeros + "e-1000000", "1.000"},
      {"0e999999999999", "0.000"},
      {"-0e999999999999", "-0.000"},
      {zeros + "12.5", "12.500"},
      {"12.5" + zeros + "e0", "12.500"},
      {"0." + nines, "1.000"},
      {"1e-9223372036854775809", "0.000"},
      {"1e9223372036854775808", "nan"},
      {"0.0001e-400", "0.000"},
      {"1" + zeros + "e-999990", "10000000000.000"},
      // Halfway between two doubles, decided by a digit far to the right.
      {"9007199254740993" + std::string(3000, '0'), ""},
      {"9007199254740993" + std::string(3000, '0') + "1", ""},
      {"9007199254740993" + std::string(3000, '0') + "e-3000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number.substr(0, 40));
    const std::string line = " EO_parameters " + c.number;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      const Record record = write_record(line, piece);
      if (!c.value.empty()) {
        EXPECT_EQ(c.value + " nan nan nan nan nan\n", record.output);
      }
      // strtod rounds correctly too.
      char* end = nullptr;
      const double expected = std::strtod(c.number.c_str(), &end);
      if (!std::isinf(expected)) {
        OrientationValues values;
        read_parameters(line, values);
        EXPECT_EQ(expected, values.value[0]);
      }
    }
  }
}

TEST(RecordWriterTest, WriteNeverKeepsValuesOfThePreviousRecord) {
  OrientationValues values;
  read_parameters(" EO_parameters 11 12 13 14 15 16", values);
  read_parameters(" EO_parameters 1 2", values);
  EXPECT_EQ("1.000 2.000 nan nan nan nan", format_values(values));
}

// A decimal comma in the user's locale must not change a byte.
TEST(RecordWriterTest, WriteIgnoresTheLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale comma(std::locale::classic(), new CommaDecimal);
  const std::locale previous = std::locale::global(comma);
  std::ostringstream console;
  std::ostringstream output;
  console.imbue(comma);
  output.imbue(comma);
  OrientationValues values;
  read_parameters(" EO_parameters 612345.2310 5612345.5870 1845.3712 1 2 3",
                  values);
  RecordWriter().write(values, console, output);
  std::locale::global(previous);
  EXPECT_EQ("612345.231 5612345.587 1845.371 1.0000 2.0000 3.0000\n",
            output.str());
}

}  // namespace
}  // namespace photo2eo
