#include "report/outputs/formats.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "report/outputs/csv.h"
#include "report/outputs/geojson.h"

namespace photo2eo {
namespace {

// "YYYY-MM-DD HH:MM:SS UTC" of the file's modification time, or "at an
// unknown time".
std::string modification_time(const std::string& path) {
  using namespace std::chrono;
  std::error_code code;
  const std::filesystem::file_time_type time =
      std::filesystem::last_write_time(path, code);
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

// False, with `error`, why `output` cannot be written, made the message.
bool failed(const OutputFile& output, std::string& error) {
  error = "cannot write " + output.target() + ": " + error;
  return false;
}

}  // namespace

PageOptions page_options(
    const std::string& photo, const std::string& crs,
    const std::optional<CoordinateSystem>& coordinate_system) {
  PageOptions page;
  page.file_name = photo;
  std::error_code code;
  page.file_size = std::filesystem::file_size(photo, code);
  if (code) {
    page.file_size = 0;
  }
  page.modified = modification_time(photo);
  page.crs = crs;
  if (coordinate_system) {
    page.crs_description = describe(*coordinate_system);
  }
  return page;
}

ReportOutputs::ReportOutputs(
    const std::array<std::optional<std::string>, k_output_count>& names) {
  for (std::size_t f = 0; f < k_output_count; ++f) {
    if (names[f]) {
      made_.push_back(&files_[f].emplace(*names[f]));
    }
  }
}

bool ReportOutputs::prepare(std::string& error) {
  for (OutputFile* output : made_) {
    if (!output->prepare(error)) {
      return failed(*output, error);
    }
  }
  return true;
}

bool ReportOutputs::write(const FinishedReport& report, OutputNotes& notes,
                          std::string& error) {
  for (std::size_t f = 0; f < k_output_count; ++f) {
    if (!files_[f]) {
      continue;
    }
    OutputFile& output = *files_[f];
    if (!output.begin(error)) {
      return failed(output, error);
    }
    const OutputNotes found =
        k_output_formats[f].write(output.stream(), report);
    notes.beyond_degrees = notes.beyond_degrees || found.beyond_degrees;
    if (output.in_place() && !output.finish(error)) {
      return failed(output, error);
    }
  }
  return true;
}

bool ReportOutputs::commit(std::string& error) {
  if (!finish_and_commit(made_, error)) {
    error = "cannot write " + error;
    return false;
  }
  return true;
}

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
