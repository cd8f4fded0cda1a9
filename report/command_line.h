#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/model/coordinate_system.h"
#include "report/model/differences.h"

namespace photo2eo {

inline constexpr std::string_view k_program = "photo2eo-report";

struct ReportOptions {
  std::string photo = "photo";
  std::string output = "photo-report.html";
  std::optional<std::string> csv;
  std::optional<std::string> geojson;
  std::string crs;  // AUTHORITY:CODE as typed, or empty
  std::optional<CoordinateSystem> coordinate_system;  // what --crs names
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;
  double outlier_factor = 3;
};

// The text --help shows and a usage error follows.
std::string_view usage();

enum class Parsed { run, help, version, usage_error };

// Reads `argv` into `options`; on a usage error `error` says what is wrong.
// What it read before an error stays in `options`.
Parsed parse_command_line(int argc, char* argv[], ReportOptions& options,
                          std::string& error);

// The outputs' names in the order they are written.
std::vector<std::string> output_names(const ReportOptions& options);

}  // namespace photo2eo
