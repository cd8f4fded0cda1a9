#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/analysis/analysis.h"
#include "report/layout/figure_layout.h"
#include "report/layout/line_chart.h"
#include "report/model/project_view.h"
#include "report/outputs/page.h"
#include "report/outputs/text_sink.h"

// The sections of the page, each a function that writes finished values,
// and what they share.

namespace photo2eo {

// What every section reads: where it writes, the project and its analysis.
struct PageContext {
  TextSink& out;
  const ProjectView& view;
  const Analysis& analysis;
  const ProjectStatistics& statistics;  // the analysis's
  const PageOptions& options;
  AngleUnit angle_unit;
  const std::string& length_unit;
};

// Photograph `i`'s identifier, as the page shows identifiers.
void write_identifier(PageContext& page, std::size_t i);

// A rule as one short caption, its full wording folded away; the text
// between open_rule and close_rule is that wording.
void open_rule(PageContext& page, std::string_view caption);

void close_rule(PageContext& page);

// Under each table whose figures leave the outliers out.
void write_left_out(PageContext& page);

// A table shows its first k_rows_shown rows; the rest fold into a
// <details> whose summary counts them. Called before row `row` (from 0) of
// `rows`: at k_rows_shown it closes the table and opens the fold with
// `head`, the table's opening tag and head row, again.
inline constexpr std::size_t k_rows_shown = 20;
void fold_rows(PageContext& page, std::size_t row, std::size_t rows,
               std::string_view what, std::string_view head);
// Closes a table of `rows` rows, and its fold.
void end_table(PageContext& page, std::size_t rows);

// Closes a list of `total` photographs of which `rows` rows, at most
// k_max_listed, were shown.
void end_list(PageContext& page, std::size_t total, std::size_t rows);

// Where the page names the parts that stand out in a sentence (lines set
// apart, areas and groups with a finding): this many, the rest counted.
inline constexpr std::size_t k_named_in_text = 10;

// The lines set apart, the most significant first: at most
// k_named_in_text named, the rest counted ("; and 92 more, listed under
// Flight lines").
void write_most_set_apart(PageContext& page, const Systematic& fit);

// page_header.cc
void write_header(PageContext& page);
// The pictures of the distributions, between the map and the tables.
void write_charts(PageContext& page, const LineChart& chart);
// The counts of the file's photographs.
void write_counts(PageContext& page);
void write_statistics_table(PageContext& page);

// page_terms.cc
void write_systematic(PageContext& page);
// Each area's own terms, where it has lines in two directions.
void write_area_systematics(PageContext& page);
void write_group_systematics(PageContext& page);
void write_agreement(PageContext& page);
void write_flight_lines(PageContext& page);

// page_lists.cc
// The project's areas: those that stand out or have a panel first, as the
// panels are chosen, then the rest as the figure numbers them.
void write_areas(PageContext& page, const FigureLayout& layout);
// The photographs the figure pins to the edge of a panel.
void write_outside(PageContext& page, const FigureLayout& layout);
void write_outliers(PageContext& page);
void write_lists(PageContext& page);

}  // namespace photo2eo
