#include "report/outputs/page_sections.h"

#include <algorithm>
#include <vector>

#include "report/analysis/page_limits.h"
#include "report/outputs/display.h"
#include "report/outputs/markup.h"

namespace photo2eo {

// Photograph `i`'s identifier, as the page shows identifiers.
void write_identifier(PageContext& page, std::size_t i) {
  photo2eo::write_identifier(page.out, page.view[i].identifier);
}

// A rule as one short caption, its full wording folded away; the text
// between open_rule and close_rule is that wording.
void open_rule(PageContext& page, std::string_view caption) {
  page.out << "<p class='rule'>" << caption
           << "</p>\n<details><summary>The rule in full</summary>\n<p>";
}

void close_rule(PageContext& page) { page.out << "</p>\n</details>\n"; }

// Under each table whose figures leave the outliers out.
void write_left_out(PageContext& page) {
  if (page.statistics.used > 0) {
    page.out << "<p class='left-out'>"
             << outliers_left_out(page.statistics,
                                  page.analysis.degrees_guessed)
             << ".</p>\n";
  }
}

void fold_rows(PageContext& page, std::size_t row, std::size_t rows,
               std::string_view what, std::string_view head) {
  if (row == k_rows_shown && rows > k_rows_shown) {
    page.out << "</table>\n<details class='more-rows'><summary>"
             << rows - k_rows_shown << " more " << what << "</summary>\n"
             << head;
  }
}

void end_table(PageContext& page, std::size_t rows) {
  page.out << "</table>\n";
  if (rows > k_rows_shown) {
    page.out << "</details>\n";
  }
}

// Closes a list of `total` rows of which at most k_max_listed were shown.
void end_list(PageContext& page, std::size_t total, std::size_t rows) {
  end_table(page, rows);
  if (total > k_max_listed) {
    page.out << "<p>" << total - k_max_listed << " more: see the CSV</p>\n";
  }
}

void write_most_set_apart(PageContext& page, const Systematic& fit) {
  // Hundreds of lines would bury what follows: the flight lines table lists
  // them all.
  std::vector<std::size_t> lines = fit.set_apart;
  std::stable_sort(lines.begin(), lines.end(),
                   [&](std::size_t x, std::size_t y) {
                     return fit.verdicts[x].p < fit.verdicts[y].p;
                   });
  for (std::size_t i = 0; i < lines.size() && i < k_named_in_text; ++i) {
    page.out << (i == 0 ? "" : "; ")
             << escape_markup(set_apart_text(fit, lines[i]));
  }
  if (lines.size() > k_named_in_text) {
    page.out << "; and " << lines.size() - k_named_in_text
             << " more, listed under Flight lines";
  }
}

}  // namespace photo2eo
