#include "report/outputs/csv.h"

#include <gtest/gtest.h>

#include <string>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

TEST(CsvTest, KeepsTheIdentifier) {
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

}  // namespace
}  // namespace photo2eo
