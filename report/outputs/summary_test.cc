#include "report/outputs/summary.h"

#include <gtest/gtest.h>

namespace photo2eo {
namespace {

TEST(SummaryTest, TerminalKeepsTheIdentifier) {
  EXPECT_EQ("01_0251", terminal_identifier("01_0251"));
  EXPECT_EQ("\"\"", terminal_identifier(""));
  EXPECT_EQ("a\\xc3\\xb3\\x01~", terminal_identifier("a\xc3\xb3\x01~"));
}

}  // namespace
}  // namespace photo2eo
