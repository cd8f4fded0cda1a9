#include "report/model/photographs.h"

#include <gtest/gtest.h>

#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

TEST(PhotographsTest, TheFinestStepOfThePositions) {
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

}  // namespace
}  // namespace photo2eo
