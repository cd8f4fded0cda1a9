#include "report/outputs/page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "report/report_test_support.h"

namespace photo2eo {
namespace {

// Where `part` first stands in `page`; npos fails the test.
std::size_t at(const std::string& page, const std::string& part) {
  const std::size_t k = page.find(part);
  EXPECT_NE(std::string::npos, k) << part;
  return k;
}

// Six lines flown east and west in turn with a shift and an along-track
// term, one photograph 1 off.
FlownProject block_with_outlier() {
  Truth truth;
  truth.shift_e = 0.2;
  truth.along = 0.3;
  FlownProject block = serpentine(6, 20, truth);
  block.photographs[30].de += 1;
  return block;
}

// The page reads top down (title, file, key figures, map, charts, tables),
// no table is only a head, and a section with nothing says so in a line.
TEST(PageTest, ReadsTopDownWithoutEmptyTables) {
  const FlownProject block = block_with_outlier();
  FlownProject two;
  two.add(500000, 5600000, 0, 0.01, 0, 0);
  two.add(500100, 5600000, 0, 0.02, 0, 0);
  const struct {
    const char* name;
    std::string photo;
    std::vector<std::string> none;  // what the page says is not there
  } cases[] = {
      {"a block with an outlier",
       block.text(),
       {"<h2>Photographs with a missing set</h2>\n<p>None.</p>",
        "<h2>Repeated identifiers</h2>\n<p>None.</p>",
        "pinned to its edge on the figure: none.</p>"}},
      {"two photographs",
       two.text(),
       {"<h2>Outlier scores</h2>\n<p>None: ",
        "<h2>Flight lines</h2>\n<p>None.</p>", "<p>Outliers: none.</p>",
        "<h2>Photographs with unreadable values</h2>\n<p>None.</p>"}},
      {"an EO set alone",
       "begin photo_parameters a\n EO_parameters 1 2 3 4 5 6\n",
       {"<h2>Areas</h2>",
        "<h2>Flight lines: mean differences along and "
        "across</h2>\n<p>None: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = Analysed(c.photo).page();
    const std::size_t order[] = {at(page, "<h1>"),
                                 at(page, "<p>File <code>"),
                                 at(page, "<dl class='key-figures'>"),
                                 at(page, "<figure>\n<svg"),
                                 at(page, "<section class='charts'>"),
                                 at(page, "<main>")};
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
    for (const std::string& none : c.none) {
      EXPECT_NE(std::string::npos, page.find(none)) << none;
    }
    for (std::size_t k = page.find("<table"); k != std::string::npos;
         k = page.find("<table", k + 1)) {
      const std::size_t end = page.find("</table>", k);
      EXPECT_NE(std::string::npos, page.substr(k, end - k).find("<td>"))
          << page.substr(k, 80);
    }
  }
}

// The key figures with their units; the histograms' bars count every
// photograph used; the line chart draws each line in both panels.
TEST(PageTest, KeyFiguresAndCharts) {
  const Analysed a(block_with_outlier().text());
  const std::string page = a.page();
  const std::size_t key = at(page, "<dl class='key-figures'>");
  const std::string figures = page.substr(key, page.find("</dl>", key) - key);
  for (const std::string part :
       {"120 used, 1 outlier (of 120", "RMSEr 0.", " units, CE95 0.",
        "RMSEz 0.", "along-track 0.30 units, p &lt; 1e-15"}) {
    EXPECT_NE(std::string::npos, figures.find(part)) << part;
  }
  for (const std::string histogram : {"horizontal", "vertical"}) {
    SCOPED_TRACE(histogram);
    const std::size_t begin = at(page, "<g class='histogram " + histogram);
    const std::string g = page.substr(begin, page.find("</g>", begin) - begin);
    const std::regex count("data-count='(\\d+)'");
    std::size_t counted = 0;
    std::size_t bars = 0;
    for (auto m = std::sregex_iterator(g.begin(), g.end(), count);
         m != std::sregex_iterator(); ++m) {
      counted += std::stoul((*m)[1]);
      ++bars;
    }
    EXPECT_EQ(a.analysis.statistics.used, counted);
    EXPECT_EQ(k_score_bins + 1, bars);
  }
  for (const std::string mark :
       {"<path class='along'", "<path class='cross'"}) {
    std::size_t marks = 0;
    for (std::size_t k = page.find(mark); k != std::string::npos;
         k = page.find(mark, k + 1)) {
      ++marks;
    }
    EXPECT_EQ(6U, marks) << mark;
  }
}

// A blunder's vector is drawn, cut and dashed, so that its direction shows;
// the other vectors fit.
TEST(PageTest, AnOutliersVectorShowsItsDirection) {
  FlownProject block = block_with_outlier();
  block.photographs[30].de += 50;
  const std::string page = Analysed(block.text()).page();
  const std::size_t vectors = at(page, "<g class='vectors'");
  const std::string g =
      page.substr(vectors, page.find("</g>", vectors) - vectors);
  std::size_t clipped = 0;
  for (std::size_t k = g.find("class='clipped'"); k != std::string::npos;
       k = g.find("class='clipped'", k + 1)) {
    ++clipped;
  }
  EXPECT_EQ(1U, clipped);
}

// A long identifier is cut on the page at the start of a character, with an
// ellipsis, wherever the page names it; the short ones stay whole.
TEST(PageTest, LongIdentifiersAreCut) {
  // 63 bytes, then a two-byte character across the 64-byte limit.
  const std::string long_name = std::string(63, 'a') + "\xc5\x82" + "zzqq";
  const std::string page =
      Analysed("begin photo_parameters " + long_name +
               "\n EO_parameters 1 2 3 4 5 6\nend photo_parameters\n"
               "begin photo_parameters short\n"
               " EO_parameters 1 2 3 4 5 6\nend photo_parameters\n")
          .page();
  const std::string shown = std::string(63, 'a') + "\xe2\x80\xa6";
  EXPECT_NE(std::string::npos, page.find("<td>" + shown + "</td>"));
  EXPECT_EQ(std::string::npos, page.find("zzqq"));
  EXPECT_EQ(std::string::npos, page.find("\xef\xbf\xbd"));  // no broken byte
  EXPECT_NE(std::string::npos, page.find("<td>short</td>"));
}

// 250 flight lines: the table lists the 200 of largest rms dXY, worst
// first, and sends the reader to the CSV for the others.
TEST(PageTest, ManyLinesListTheWorstTwoHundred) {
  FlownProject p;
  for (int line = 1; line <= 250; ++line) {
    for (int k = 0; k < 3; ++k) {
      p.add(500000 + 100.0 * k, 5600000 + 300.0 * line, 0, 0.001 * line, 0, 0);
    }
  }
  const Analysed f(p.text());
  ASSERT_EQ(250U, f.analysis.lines.lines.size());
  const std::string page = f.page();
  const std::size_t table = page.find("<table class='flight-lines'>");
  const std::size_t end = page.find("</table>", table);
  ASSERT_NE(std::string::npos, table);
  const std::string rows = page.substr(table, end - table);
  std::size_t count = 0;
  for (std::size_t row = 0;
       (row = rows.find("<tr><td>", row)) != std::string::npos; ++row) {
    ++count;
  }
  EXPECT_EQ(200U, count);
  EXPECT_EQ(rows.find("<tr><td>"), rows.find("<tr><td>250</td>"));
  EXPECT_NE(std::string::npos, rows.find("<tr><td>51</td>"));
  EXPECT_EQ(std::string::npos, rows.find("<tr><td>50</td>"));
  EXPECT_NE(std::string::npos,
            page.find("The 200 lines of largest rms dXY are shown; 50 more: "
                      "see the CSV (column line)"));
}

}  // namespace
}  // namespace photo2eo
