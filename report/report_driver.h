#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "report/model/coordinate_system.h"
#include "report/model/differences.h"

namespace photo2eo {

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

// One run of photo2eo-report with the command line `argv`: reads the project,
// writes the page (and the CSV) and prints the summary on `out`; errors go to
// `err`. Returns the exit status: 0 when the outputs were written, 1 when the
// project cannot be read or an output cannot be written, 2 for a usage error.
int run_report(int argc, char* argv[], std::ostream& out, std::ostream& err);

}  // namespace photo2eo
