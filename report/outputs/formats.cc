#include "report/outputs/formats.h"

#include "report/outputs/csv.h"
#include "report/outputs/geojson.h"

namespace photo2eo {

OutputNotes write_page_output(std::ostream& out, const FinishedReport& report) {
  write_page(out, report.view, report.analysis, report.page);
  return {};
}

OutputNotes write_csv_output(std::ostream& out, const FinishedReport& report) {
  write_csv(out, report.view, report.analysis);
  return {};
}

OutputNotes write_geojson_output(std::ostream& out,
                                 const FinishedReport& report) {
  return {.beyond_degrees =
              write_geojson(out, report.view, report.analysis, report.page.crs)
                  .beyond_degrees};
}

}  // namespace photo2eo
