#include "report/outputs/page.h"

#include "report/layout/figure_layout.h"
#include "report/layout/line_chart.h"
#include "report/outputs/figure_svg.h"
#include "report/outputs/markup.h"
#include "report/outputs/page_sections.h"
#include "report/outputs/page_style.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

void write_page(std::ostream& out, const ProjectView& view,
                const Analysis& analysis, const PageOptions& options) {
  TextSink sink(out);
  PageContext page{.out = sink,
                   .view = view,
                   .analysis = analysis,
                   .statistics = analysis.statistics,
                   .options = options,
                   .angle_unit = view.settings().angle_unit,
                   .length_unit = view.settings().length_unit};
  // The page's layout, all of it made before the page is written.
  const FigureLayout layout = lay_out_figure(view, analysis);
  const LineChart chart = line_chart(analysis.lines);
  // The sections in the order the page shows them.
  page.out << "<!DOCTYPE html>\n"
              "<html xmlns='http://www.w3.org/1999/xhtml' lang='en'>\n"
              "<head>\n<meta charset='utf-8'/>\n<title>Camera positions: ";
  write_escaped(page.out, page.options.file_name);
  page.out << "</title>\n<style>\n"
           << k_page_style << "</style>\n</head>\n<body>\n";
  write_header(page);
  write_figure(page.out, layout, page.view, page.analysis);
  write_charts(page, chart);
  page.out << "<main>\n";
  write_counts(page);
  write_statistics_table(page);
  write_systematic(page);
  write_area_systematics(page);
  write_group_systematics(page);
  write_agreement(page);
  write_flight_lines(page);
  write_areas(page, layout);
  write_outside(page, layout);
  write_outliers(page);
  write_lists(page);
  page.out << "</main>\n</body>\n</html>\n";
}

}  // namespace photo2eo
