#include "report/outputs/csv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
      "area,line_status,score,stage,group\n"
      "plain,,,,,,,,,,,,,0,0,,,,\n"
      "\"with,comma\",,,,,,,,,,,,,0,0,,,,\n"
      "\"\"\"quoted\"\"\",,,,,,,,,,,,,0,0,,,,\n"
      "cr,,,,,,,,,,,,,0,0,,,,\n"  // a CR is white space: it ends the identifier
      "\xff,,,,,,,,,,,,,0,0,,,,\n",
      Analysed(photo).csv());
}

// Each photograph carries its line's status, then its outlier score, the
// stage that judged it and its group: "set apart"
// on every row of a line 1 higher than the rest (the fourth), "off model"
// on those of a line off model, empty elsewhere.
TEST(CsvTest, EachRowHasItsLinesStatus) {
  FlownProject block = serpentine(8, 20, Truth{});
  for (std::size_t k = 60; k < 80; ++k) {
    block.photographs[k].dz += 1;
  }
  const Analysed a(block.text());
  ASSERT_EQ(std::vector<std::size_t>{3}, a.analysis.systematic.set_apart);
  std::istringstream csv(a.csv());
  std::string row;
  std::getline(csv, row);
  // The group, last, is empty without a grouping option.
  ASSERT_TRUE(row.ends_with(",line_status,score,stage,group"));
  std::size_t rows = 0;
  while (std::getline(csv, row)) {
    SCOPED_TRACE(row);
    ++rows;
    // identifier, 9 values, then the line
    std::size_t comma = 0;
    for (int field = 0; field < 10; ++field) {
      comma = row.find(',', comma) + 1;
    }
    const int line = std::stoi(row.substr(comma));
    ASSERT_TRUE(row.ends_with(','));
    row.pop_back();
    // The status is the third field from the end.
    const std::size_t stage = row.rfind(',');
    const std::size_t score = row.rfind(',', stage - 1);
    const std::size_t before = row.rfind(',', score - 1);
    const std::string status = row.substr(before + 1, score - before - 1);
    EXPECT_EQ("line", row.substr(stage + 1));
    EXPECT_LE(std::stod(row.substr(score + 1)), 1.0);
    const std::string_view expected =
        line == 4 ? "set apart"
        : a.analysis.systematic.verdicts[static_cast<std::size_t>(line - 1)]
                .off_model
            ? "off model"
            : "";
    EXPECT_EQ(expected, status);
  }
  EXPECT_EQ(160U, rows);
}

}  // namespace
}  // namespace photo2eo
