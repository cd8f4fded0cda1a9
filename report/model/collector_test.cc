#include "report/model/collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extract/record_writer.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

TEST(CollectorTest, CollectsTheFirstLineOfEachKind) {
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

}  // namespace
}  // namespace photo2eo
