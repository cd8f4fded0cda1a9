#include "report/outputs/page.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        "RMSEz 0.", "shift E 0.20 units, p = ", "along-track 0.30 units, p = ",
        "; no other finding</dd>"}) {
    EXPECT_NE(std::string::npos, figures.find(part)) << part << figures;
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

// The terms' table gives each term the level Holm's method tested it at:
// 0.005 / 5 for the smallest p, up to 0.005 for the largest; findings in
// bold. The |t| the first test needs is that of Student's t at 0.001 two-
// sided: 8.61 on 4 degrees of freedom (six lines along one axis), 6.87 on
// 5 (shift Z).
TEST(PageTest, TermsShowTheirHolmLevels) {
  const Analysed a(block_with_outlier().text());
  const std::string page = a.page();
  const std::size_t table = at(page, "<table class='systematic'>");
  const std::string rows =
      page.substr(table, page.find("</table>", table) - table);
  const std::regex row(
      "<tr><td>(<b>)?([a-zA-Z -]+)(</b>)?</td>(?:<td>(?:<b>)?[^<]*(?:</b>)?"
      "</td>){2}<td>(?:<b>)?([^<]*)(?:</b>)?</td><td>(?:<b>)?([^<]*)(?:</b>)?"
      "</td></tr>");
  struct Tested {
    double p, level;
    bool bold;
  };
  std::vector<Tested> tested;
  for (auto m = std::sregex_iterator(rows.begin(), rows.end(), row);
       m != std::sregex_iterator(); ++m) {
    if ((*m)[2] == "residual rms") {
      continue;
    }
    tested.push_back({std::stod((*m)[4]), std::stod((*m)[5]), (*m)[1].matched});
  }
  ASSERT_EQ(5U, tested.size()) << rows;
  std::ranges::stable_sort(tested, {}, &Tested::p);
  const double levels[] = {0.001, 0.00125, 0.00167, 0.0025, 0.005};
  bool passing = true;
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(levels[k], tested[k].level);
    passing = passing && tested[k].p < tested[k].level;
    EXPECT_EQ(passing, tested[k].bold);
  }
  EXPECT_TRUE(tested[0].bold) << "shift E and along-track are findings";
  EXPECT_NE(std::string::npos,
            page.find("at 0.005 / 5 = 0.001: no term is a finding unless one "
                      "reaches |t| = 8.61 (4 degrees of freedom) for a "
                      "horizontal term, |t| = 6.87 (5 degrees of freedom) for "
                      "shift Z."));
}

// What questions the terms reads first: lines that scatter head the key
// figures as a warning; a line set apart is named there, in the terms'
// section with the terms it would have given, and in its row of the
// flight lines.
TEST(PageTest, ScatterAndLinesSetApartAreSaid) {
  Truth truth;
  truth.noise = 0.01;
  truth.line_offset = 0.2;
  FlownProject scatter = serpentine(8, 20, truth);
  FlownProject apart = serpentine(8, 20, Truth{});
  for (std::size_t k = 60; k < 80; ++k) {  // the fourth line
    apart.photographs[k].dz += 1;
  }
  const struct {
    const char* name;
    const FlownProject& project;
    std::vector<std::string> key;      // in the key figures, in order
    std::vector<std::string> section;  // in the terms' section
    std::string status;                // of line 4
  } cases[] = {
      {"lines that scatter",
       scatter,
       {"<dt class='warning'>Lines scatter</dt><dd class='warning'>Flight-line "
        "means scatter more than the noise within lines explains (along: "
        "\xcf\x84 0.",
        "; furthest out in along: line ", "<dt>Photographs</dt>"},
       {"<p class='warning'>The flight-line means scatter",
        "<table class='systematic'>", "<table class='spread'>",
        "<tr><td>along</td><td><b>0."},
       ""},
      {"a line 1 higher",
       apart,
       {"<dt>Findings</dt>", "<dt>Set apart</dt><dd>line 4 (", "height +0.99",
        "; terms fitted without it</dd>"},
       {"<table class='systematic'>", "<p class='left-out'>Set apart: line 4 (",
        "; terms fitted without it (with it: shift E ", "shift Z 0.12"},
       "set apart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Analysed a(c.project.text());
    const std::string page = a.page();
    const std::size_t key = at(page, "<dl class='key-figures'>");
    const std::string figures = page.substr(key, page.find("</dl>", key) - key);
    std::size_t from = 0;
    for (const std::string& part : c.key) {
      from = figures.find(part, from);
      ASSERT_NE(std::string::npos, from) << part << figures;
    }
    EXPECT_EQ(c.status.empty(), figures.find("Set apart") == std::string::npos);
    EXPECT_EQ(c.status.empty(), figures.find("warning") != std::string::npos);
    const std::size_t begin = at(page, "<h2>Systematic differences</h2>");
    const std::string section =
        page.substr(begin, page.find("<h2>", begin + 1) - begin);
    from = 0;
    for (const std::string& part : c.section) {
      from = section.find(part, from);
      ASSERT_NE(std::string::npos, from) << part << section;
    }
    const std::size_t row = at(page, "<tr><td>4</td><td>");
    const std::string line_row = page.substr(row, page.find('\n', row) - row);
    EXPECT_NE(std::string::npos,
              line_row.find("<td>" + c.status + "</td></tr>"))
        << line_row;
  }
}

// Two areas, each six lines: their F test stands before their table,
// whole; only when they differ is a term tested, and then a finding in bold
// with the level it was tested at.
TEST(PageTest, AreasAreComparedBeforeTheirTerms) {
  const auto two_areas = [](double second_shift_z) {
    FlownProject p = serpentine(6, 20, Truth{}, true, false, 1);
    Truth second;
    second.shift_z = second_shift_z;
    for (FlownPhotograph photograph :
         serpentine(6, 20, second, true, false, 2).photographs) {
      photograph.e += 200000;
      p.photographs.push_back(photograph);
    }
    return p;
  };
  const struct {
    const char* name;
    double shift_z;  // of the second area
    std::string said;
    bool bold;
  } cases[] = {
      {"alike", 0, ": the areas do not differ, and no area's term is tested",
       false},
      {"the second 0.3 higher", 0.3,
       ": the areas differ. Their terms are then one family", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Analysed a(two_areas(c.shift_z).text());
    ASSERT_EQ(2U, a.analysis.area_systematics.size());
    const std::string page = a.page();
    EXPECT_EQ(std::string::npos, page.find('\0'));
    const std::size_t begin =
        at(page, "<h2>Systematic differences by area</h2>");
    const std::string section =
        page.substr(begin, page.find("</table>", begin) - begin);
    const std::regex f(
        "gives F = [0-9.e+-]+ on [0-9]+ and [0-9]+ degrees of freedom, p = "
        "[0-9.e-]+, against the level 0\\.005");
    EXPECT_TRUE(std::regex_search(section, f)) << section;
    EXPECT_NE(std::string::npos, section.find(c.said)) << section;
    EXPECT_LT(section.find(c.said), section.find("<table"));
    EXPECT_EQ(c.bold, section.find("<b>") != std::string::npos) << section;
    // The key figures point at the area whose term is a finding.
    const std::size_t key = at(page, "<dt>Findings</dt>");
    EXPECT_EQ(c.bold, page.substr(key, page.find("</dd>", key) - key)
                          .ends_with("; by area, 1 with a finding (2; see "
                                     "Systematic differences by area)"))
        << page.substr(key, 300);
    if (c.bold) {
      const std::size_t row = section.find("<tr><td>2</td>");
      ASSERT_NE(std::string::npos, row);
      EXPECT_NE(std::string::npos, section.find("<b>0.3", row)) << section;
      EXPECT_NE(std::string::npos, section.find(" (0.00", row)) << section;
    }
  }
}

// Photographs in no area far from both blocks: the page says which of them
// the overview pins to its edge, and the caption that they compete for its
// rings.
TEST(PageTest, PhotographsOutsideTheMapAreCountedAsDrawn) {
  const struct {
    const char* name;
    int isolated;
    std::string outside;
    std::string rule;  // in the figure's rule in full
  } cases[] = {
      {"every one ringed", 30,
       "Photographs outside every panel, pinned to its edge on the figure: "
       "30.</p>",
       "(30 are outside every panel, 30 of them pinned: "},
      {"more than the overview rings", 80,
       "Photographs outside every panel: 80; the 50 ringed on the overview "
       "are pinned to its edge; the others are not drawn.</p>",
       "(80 are outside every panel, 50 of them pinned: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlownProject p = serpentine(6, 20, Truth{}, true, false, 1);
    for (FlownPhotograph photograph :
         serpentine(6, 20, Truth{}, true, false, 2).photographs) {
      photograph.e += 20000;
      p.photographs.push_back(photograph);
    }
    for (int k = 0; k < c.isolated; ++k) {
      p.add(500000 + 10000.0 * k, 5700000, 0, 0.01, 0.01, 0.01);
    }
    const std::string page = Analysed(p.text()).page();
    EXPECT_NE(std::string::npos, page.find(c.outside)) << c.name;
    EXPECT_NE(std::string::npos, page.find(c.rule)) << c.name;
    if (c.isolated > 50) {
      EXPECT_NE(std::string::npos,
                page.find("(on the overview, of the photographs in no area "
                          "and the outliers 10 times beyond their limit or "
                          "more, the 50 furthest, and "))
          << page.substr(page.find("<figcaption>"), 600);
    }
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
// first, the first 20 shown and the rest folded, and sends the reader to
// the CSV for the others.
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
  const std::size_t shown_end = page.find("</table>", table);
  const std::size_t end = page.find("</details>", table);
  ASSERT_NE(std::string::npos, table);
  ASSERT_NE(std::string::npos, end);
  EXPECT_NE(std::string::npos,
            page.find("<summary>180 more lines</summary>", shown_end));
  const std::string rows = page.substr(table, end - table);
  std::size_t count = 0;
  for (std::size_t row = 0;
       (row = rows.find("<tr><td>", row)) != std::string::npos; ++row) {
    ++count;
  }
  EXPECT_EQ(200U, count);
  EXPECT_EQ(rows.find("<tr><td>"), rows.find("<tr><td>250</td>"));
  // The twentieth worst is the last shown before the fold.
  EXPECT_LT(page.find("<tr><td>231</td>", table), shown_end);
  EXPECT_GT(page.find("<tr><td>230</td>", table), shown_end);
  EXPECT_NE(std::string::npos, rows.find("<tr><td>51</td>"));
  EXPECT_EQ(std::string::npos, rows.find("<tr><td>50</td>"));
  EXPECT_NE(std::string::npos,
            page.find("The 200 lines set apart, off model and of largest "
                      "rms dXY are shown; 50 more: see the CSV (column "
                      "line)"));
}

}  // namespace
}  // namespace photo2eo
