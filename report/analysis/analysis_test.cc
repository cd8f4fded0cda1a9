#include "report/analysis/analysis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "report/analysis/page_limits.h"
#include "report/report_test_support.h"

namespace photo2eo {
namespace {

using Indices = std::vector<std::size_t>;

// The page's lists name the photographs in file order, each list only its
// own kind.
TEST(AnalysisTest, ListsThePhotographsOfEachKind) {
  const std::string photo =
      photograph_block("fine", 0.01, 0, 0) +
      "begin photo_parameters eo\n EO_parameters 1 2 3 4 5 6\n" +
      photograph_block("far", 50, 0, 0) +
      "begin photo_parameters given\n GIVEN_parameters 1 2 3 4 5 6\n"
      "begin photo_parameters twice\n GIVEN_parameters 0 0 0 0 0 0\n"
      " EO_parameters 0 0 0 0 0 0\n EO_parameters 0 0 0 0 0 0\n"
      "begin photo_parameters none\n" +
      photograph_block("a", 0.02, 0, 0) + photograph_block("b", 0, 0.01, 0) +
      photograph_block("c", 0, 0, 0.01) + photograph_block("d", 0.01, 0, 0);
  const Analysed a(photo);
  EXPECT_EQ((Indices{1, 3, 5}), a.analysis.missing_set);
  EXPECT_EQ((Indices{4}), a.analysis.repeated_line);
  EXPECT_EQ(a.outliers(), a.analysis.outliers_listed);
  EXPECT_EQ((Indices{2}), a.analysis.outliers_listed);
}

// More than the page shows: the first k_max_listed, and no more.
TEST(AnalysisTest, ListsStopAtThePagesLimit) {
  std::string photo;
  for (std::size_t k = 0; k < k_max_listed + 2; ++k) {
    photo += "begin photo_parameters e" + std::to_string(k) +
             "\n EO_parameters 1 2 3 4 5 6\n EO_parameters 1 2 3 4 5 6\n";
  }
  const Analysed a(photo);
  for (const Indices* listed :
       {&a.analysis.missing_set, &a.analysis.repeated_line}) {
    ASSERT_EQ(k_max_listed, listed->size());
    EXPECT_EQ(0U, listed->front());
    EXPECT_EQ(k_max_listed - 1, listed->back());
  }
  EXPECT_TRUE(a.analysis.outliers_listed.empty());
}

TEST(AnalysisTest, FirstPhotographsStopsAtTheCount) {
  const Analysed a(photograph_block("a", 0, 0, 0) +
                   photograph_block("b", 0, 0, 0) +
                   photograph_block("c", 0, 0, 0));
  std::vector<std::size_t> asked;
  const auto even = [&](std::size_t i) {
    asked.push_back(i);
    return i % 2 == 0;
  };
  const struct {
    std::size_t count;
    Indices found;
    Indices asked;
  } cases[] = {
      {0, {}, {}},
      {1, {0}, {0}},
      {2, {0, 2}, {0, 1, 2}},
      {5, {0, 2}, {0, 1, 2}},  // fewer than asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    asked.clear();
    EXPECT_EQ(c.found, first_photographs(a.view, c.count, even));
    EXPECT_EQ(c.asked, asked) << "the scan ends at the last one found";
  }
}

}  // namespace
}  // namespace photo2eo
