#include "report/report_driver.h"

#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/project_file.h"
#include "report/command_line.h"
#include "report/model/collector.h"
#include "report/model/crs_checks.h"
#include "report/outputs/display.h"
#include "report/outputs/formats.h"
#include "report/outputs/page.h"
#include "report/outputs/summary.h"
#include "report/util/large_memory.h"

namespace photo2eo {
namespace {

// As for a usage error: the data cannot be what --crs says.
constexpr int k_refused_data = 2;

// The run once the command line is taken: the outputs made, the project
// read and analysed, each output written, all committed, the summary shown.
int write_report(const ReportOptions& options, std::ostream& out,
                 std::ostream& err) {
  std::string error;
  // Every output that is replaced is created, as a temporary file, before
  // the project is read: one that cannot be written costs no reading, and
  // leaves nothing touched.
  ReportOutputs outputs(options.outputs);
  if (!outputs.prepare(error)) {
    report_failure(err, error);
    return 1;
  }

  PhotographCollector collector;
  if (!scan_project_file(options.photo, collector,
                         PhotographCollector::options(), error)) {
    report_failure(err, error);
    return 1;
  }
  // Only now: while the project is read, a long identifier's blocks must be
  // given back as it grows.
  keep_freed_heap();
  const Photographs& photographs = collector.photographs();
  if (photographs.empty()) {
    // Not a project at all, or not this program's: no report of nothing.
    report_failure(err, "no photograph in " + options.photo);
    return 1;
  }
  ProjectView view(photographs, view_settings(options));
  std::optional<OutsideArea> outside;
  if (options.coordinate_system) {
    if (const auto refusal =
            latitude_refusal(view, *options.coordinate_system)) {
      report_failure(err, "--crs " + options.crs + ": " + *refusal);
      return k_refused_data;
    }
    outside = outside_area_of_use(view, *options.coordinate_system);
  }
  const Analysis analysis = analyse(view, options.groups);
  if (analysis.degrees_guessed) {
    err << k_program << ": warning: " << k_degrees_guessed << '\n';
  }

  PageOptions page =
      page_options(options.photo, options.crs, options.coordinate_system);
  if (outside) {
    page.area_warning =
        outside_area_warning(*outside, *options.coordinate_system);
    err << k_program << ": warning: " << page.area_warning << '\n';
  }
  OutputNotes notes;
  if (!outputs.write({view, analysis, page}, notes, error) ||
      !outputs.commit(error)) {
    report_failure(err, error);
    return 1;
  }
  if (analysis.statistics.used == 0) {
    err << k_program
        << ": warning: nothing to compare: " << k_nothing_to_compare << '\n';
  }
  if (notes.beyond_degrees && options.crs.empty()) {
    err << k_program
        << ": warning: GIS programs take GeoJSON without --crs as longitude "
           "and latitude, which these positions are not; --crs names their "
           "system (for example --crs EPSG:2180)\n";
  }
  // Last, so that a summary that cannot be shown leaves the files whole.
  write_summary(out, view, analysis, options.crs);
  return flush_output(out, err, k_program, "summary",
                      " (the files were written)");
}

}  // namespace

int run_report(int argc, char* argv[], std::ostream& out, std::ostream& err) {
  ReportOptions options;
  if (const std::optional<int> status =
          answer_command_line(argc, argv, options, out, err)) {
    return *status;
  }
  return write_report(options, out, err);
}

}  // namespace photo2eo
