#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_file.h"
#include "report/analysis/analysis.h"
#include "report/model/coordinate_system.h"
#include "report/model/project_view.h"
#include "report/outputs/page.h"

namespace photo2eo {

// What every output is written from: the project analysed, and what the
// page tells of its file and coordinate system (the GeoJSON names
// `page.crs` too).
struct FinishedReport {
  const ProjectView& view;
  const Analysis& analysis;
  const PageOptions& page;
};

// What the page says of the project file `photo` (its size and when it
// was changed) and of the coordinate system --crs named.
PageOptions page_options(
    const std::string& photo, const std::string& crs,
    const std::optional<CoordinateSystem>& coordinate_system);

// What writing an output found that the run warns of once all are written.
struct OutputNotes {
  // A GeoJSON position beyond +-180 / +-90: not longitude and latitude.
  bool beyond_degrees = false;
};

using OutputWriter = OutputNotes (*)(std::ostream& out,
                                     const FinishedReport& report);

OutputNotes write_page_output(std::ostream& out, const FinishedReport& report);
OutputNotes write_csv_output(std::ostream& out, const FinishedReport& report);
OutputNotes write_geojson_output(std::ostream& out,
                                 const FinishedReport& report);

// One output of the report: its option, how the messages name it and its
// writer.
struct OutputFormat {
  const char* option;        // the long option, without "--"
  char short_option;         // or 0
  std::string_view label;    // "the CSV" in "the CSV is the page"
  const char* default_name;  // written unless named; nullptr: when named
  std::string_view help;     // its line of the usage, after the option
  OutputWriter write;
};

// Every output, in the order the command line shows them, the names are
// checked in and the files are written in.
inline constexpr std::array k_output_formats{
    OutputFormat{"output", 'o', "the page", "photo-report.html",
                 "the page (default: photo-report.html)", write_page_output},
    OutputFormat{"csv", 0, "the CSV", nullptr,
                 "also one CSV row per photograph", write_csv_output},
    OutputFormat{"geojson", 0, "the GeoJSON", nullptr,
                 "also a GeoJSON point per photograph", write_geojson_output},
};
inline constexpr std::size_t k_output_count = k_output_formats.size();

// The outputs of a run, by k_output_formats: each named one made before the
// project is read, written in the table's order and committed together.
// However the run ends, a reader of an output not yet written is let go,
// before the temporary files are removed, in the order written.
class ReportOutputs {
 public:
  explicit ReportOutputs(
      const std::array<std::optional<std::string>, k_output_count>& names);
  ReportOutputs(const ReportOutputs&) = delete;
  ReportOutputs& operator=(const ReportOutputs&) = delete;

  // Creates every output that is replaced, as a temporary file; devices and
  // FIFOs wait for their turn. False with `error` the message.
  bool prepare(std::string& error);
  // Writes each output, each device or FIFO opened and closed in its turn,
  // so that one reader can take them one after the other; what the writers
  // found is added to `notes`. False with `error` the message.
  bool write(const FinishedReport& report, OutputNotes& notes,
             std::string& error);
  // Finishes and replaces every file; false with `error` the message.
  bool commit(std::string& error);

 private:
  std::array<std::optional<OutputFile>, k_output_count> files_;
  std::vector<OutputFile*> made_;  // in files_' order
  ReleaseUnwritten release_unwritten_{made_};
};

}  // namespace photo2eo
