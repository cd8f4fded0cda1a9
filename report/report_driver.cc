#include "report/report_driver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "report/command_line.h"
#include "report/model/collector.h"
#include "report/outputs/csv.h"
#include "report/outputs/display.h"
#include "report/outputs/geojson.h"
#include "report/outputs/page.h"
#include "report/outputs/summary.h"
#include "report/util/large_memory.h"
#include "report/util/output_file.h"

#ifndef PHOTO2EO_VERSION
#error "PHOTO2EO_VERSION must name the version"
#endif

namespace photo2eo {
namespace {

namespace fs = std::filesystem;

constexpr int k_usage_error = 2;

// "YYYY-MM-DD HH:MM:SS UTC" of the file's modification time, or "at an
// unknown time".
std::string modification_time(const std::string& path) {
  using namespace std::chrono;
  std::error_code code;
  const fs::file_time_type time = fs::last_write_time(path, code);
  if (code) {
    return "at an unknown time";
  }
  const auto system = time_point_cast<seconds>(file_clock::to_sys(time));
  const auto day = floor<days>(system);
  const year_month_day date(day);
  const hh_mm_ss clock(system - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld UTC",
                static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

void fail(std::ostream& err, const std::string& message) {
  err << k_program << ": " << message << '\n';
}

}  // namespace

int run_report(int argc, char* argv[], std::ostream& out, std::ostream& err) {
  ReportOptions options;
  std::string error;
  // Text for standard output that cannot be written is a failure too.
  const auto written = [&](std::string_view what, std::string_view after) {
    errno = 0;
    out.flush();
    if (out.good()) {
      return 0;
    }
    const int reason = errno != 0 ? errno : EIO;
    fail(err, "cannot write the " + std::string(what) + ": " +
                  std::strerror(reason) + std::string(after));
    return 1;
  };
  switch (parse_command_line(argc, argv, options, error)) {
    case Parsed::help:
      release_fifos(output_names(options));
      out << usage();
      return written("help", "");
    case Parsed::version:
      release_fifos(output_names(options));
      out << k_program << ' ' << PHOTO2EO_VERSION << '\n';
      return written("version", "");
    case Parsed::usage_error:
      fail(err, error);
      err << usage();
      release_fifos(output_names(options));
      return k_usage_error;
    case Parsed::run:
      break;
  }
  const std::string csv_name = options.csv.value_or("");
  const std::string geojson_name = options.geojson.value_or("");
  for (const auto& [a, b, what] :
       {std::tuple{options.output, options.photo, "the page is PHOTO"},
        std::tuple{csv_name, options.photo, "the CSV is PHOTO"},
        std::tuple{csv_name, options.output, "the CSV is the page"},
        std::tuple{geojson_name, options.photo, "the GeoJSON is PHOTO"},
        std::tuple{geojson_name, options.output, "the GeoJSON is the page"},
        std::tuple{geojson_name, csv_name, "the GeoJSON is the CSV"}}) {
    if (b.empty()) {
      continue;
    }
    if (!a.empty() && same_file(a, b)) {
      std::string message = what;
      message.append(": '").append(a).append("' and '").append(b).append(
          "' are the same file");
      fail(err, message);
      err << usage();
      release_fifos(output_names(options));
      return k_usage_error;
    }
  }
  for (const auto& [name, what] :
       {std::pair{options.output, "the page"}, std::pair{csv_name, "the CSV"},
        std::pair{geojson_name, "the GeoJSON"}}) {
    const std::string_view stream =
        name.empty() ? std::string_view{} : standard_stream(name);
    if (!stream.empty()) {
      fail(err, std::string(what) + " is " + std::string(stream) + ": '" +
                    name + "'");
      err << usage();
      release_fifos(output_names(options));
      return k_usage_error;
    }
  }

  if (options.coordinate_system && options.coordinate_system->deprecated) {
    err << k_program
        << ": warning: " << deprecation_warning(*options.coordinate_system)
        << '\n';
  }

  // Every output that is replaced is created, as a temporary file, before
  // the project is read: one that cannot be written costs no reading, and
  // leaves nothing touched. Devices and FIFOs wait for their turn.
  OutputFile page(options.output);
  std::optional<OutputFile> csv;
  std::optional<OutputFile> geojson;
  std::vector<OutputFile*> outputs{&page};
  if (options.csv) {
    outputs.push_back(&csv.emplace(*options.csv));
  }
  if (options.geojson) {
    outputs.push_back(&geojson.emplace(*options.geojson));
  }
  // However the run ends from here, a reader of an output not yet written is
  // let go; before the temporary files are removed, in the order written.
  struct ReleaseUnwritten {
    const std::vector<OutputFile*>& outputs;
    explicit ReleaseUnwritten(const std::vector<OutputFile*>& all)
        : outputs(all) {}
    ReleaseUnwritten(const ReleaseUnwritten&) = delete;
    ReleaseUnwritten& operator=(const ReleaseUnwritten&) = delete;
    ~ReleaseUnwritten() {
      std::vector<std::string> names;
      for (const OutputFile* output : outputs) {
        if (!output->begun()) {
          names.push_back(output->target());
        }
      }
      release_fifos(names);
    }
  } const release_unwritten{outputs};
  for (OutputFile* output : outputs) {
    if (!output->prepare(error)) {
      fail(err, "cannot write " + output->target() + ": " + error);
      return 1;
    }
  }

  std::error_code code;
  if (fs::is_directory(options.photo, code)) {
    fail(err, "cannot read " + options.photo + ": " + std::strerror(EISDIR));
    return 1;
  }
  std::ifstream input(options.photo, std::ios::binary);
  if (!input.is_open()) {
    fail(err, "cannot read " + options.photo + ": " + std::strerror(errno));
    return 1;
  }
  PhotographCollector collector;
  BlockScanner<PhotographCollector> scanner(collector,
                                            PhotographCollector::options());
  if (scanner.scan(input) == ScanResult::read_error) {
    fail(err, "cannot read " + options.photo + ": " + std::strerror(errno));
    return 1;
  }
  input.close();
  // Only now: while the project is read, a long identifier's blocks must be
  // given back as it grows.
  keep_freed_heap();
  const Photographs& photographs = collector.photographs();
  if (photographs.empty()) {
    // Not a project at all, or not this program's: no report of nothing.
    fail(err, "no photograph in " + options.photo);
    return 1;
  }
  ViewSettings settings;
  settings.angle_unit = options.angle_unit;
  settings.northing_first = options.northing_first;
  settings.outlier_factor = options.outlier_factor;
  if (options.coordinate_system) {
    take_coordinate_system(*options.coordinate_system, settings);
  }
  ProjectView view(photographs, settings);
  const Analysis analysis = analyse(view);
  if (analysis.degrees_guessed) {
    err << k_program << ": warning: " << k_degrees_guessed << '\n';
  }

  PageOptions page_options;
  page_options.file_name = options.photo;
  page_options.file_size = fs::file_size(options.photo, code);
  if (code) {
    page_options.file_size = 0;
  }
  page_options.modified = modification_time(options.photo);
  page_options.crs = options.crs;
  if (options.coordinate_system) {
    page_options.crs_description = describe(*options.coordinate_system);
  }

  // In a fixed order, each device or FIFO opened and closed in its turn, so
  // that one reader can take them one after the other.
  const auto write_output = [&](OutputFile& output, const auto& write) {
    if (!output.begin(error)) {
      return false;
    }
    write(output.stream());
    return !output.in_place() || output.finish(error);
  };
  bool beyond_degrees = false;
  for (OutputFile* output : outputs) {
    const bool done = write_output(*output, [&](std::ostream& stream) {
      if (output == &page) {
        write_page(stream, view, analysis, page_options);
      } else if (csv && output == &*csv) {
        write_csv(stream, view, analysis);
      } else {
        beyond_degrees =
            write_geojson(stream, view, analysis, options.crs).beyond_degrees;
      }
    });
    if (!done) {
      fail(err, "cannot write " + output->target() + ": " + error);
      return 1;
    }
  }
  if (!finish_and_commit(outputs, error)) {
    fail(err, "cannot write " + error);
    return 1;
  }
  if (analysis.summary.used == 0) {
    err << k_program
        << ": warning: nothing to compare: " << k_nothing_to_compare << '\n';
  }
  if (beyond_degrees && options.crs.empty()) {
    err << k_program
        << ": warning: GIS programs take GeoJSON without --crs as longitude "
           "and latitude, which these positions are not; --crs names their "
           "system (for example --crs EPSG:2180)\n";
  }
  // Last, so that a summary that cannot be shown leaves the files whole.
  write_summary(out, view, analysis, options.crs);
  return written("summary", " (the files were written)");
}

}  // namespace photo2eo
