#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report/analysis/groups.h"
#include "report/model/coordinate_system.h"
#include "report/model/differences.h"
#include "report/model/project_view.h"
#include "report/outputs/formats.h"

namespace photo2eo {

inline constexpr std::string_view k_program = "photo2eo-report";

// The name of each output of k_output_formats that is written unless named
// otherwise; none for the others.
std::array<std::optional<std::string>, k_output_count> default_output_names();

struct ReportOptions {
  std::string photo = "photo";
  // The file each output of k_output_formats is written to, in its order;
  // none for one not asked for.
  std::array<std::optional<std::string>, k_output_count> outputs =
      default_output_names();
  std::string crs;  // AUTHORITY:CODE as typed, or empty
  std::optional<CoordinateSystem> coordinate_system;  // what --crs names
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;
  double outlier_factor = 3;
  GroupRule groups;  // --group-prefix or --group
  // --unit and --height-unit: "m", "ft" or "ftUS" as typed.
  std::string unit;
  std::string height_unit;
  // --given-accuracy H[,V], in the unit of lengths.
  std::optional<double> given_horizontal;
  std::optional<double> given_vertical;
};

// A unit --unit and --height-unit name: its name as the coordinate systems
// give it and the metres in one.
struct NamedUnit {
  std::string_view option;  // "ftUS"
  std::string_view name;    // "US survey foot"
  double metres;
};
inline constexpr std::array<NamedUnit, 3> k_named_units = {{
    {"m", "metre", 1},
    {"ft", "foot", 0.3048},
    {"ftUS", "US survey foot", 1200.0 / 3937},
}};
const NamedUnit* named_unit(std::string_view option);

// The lengths of --given-accuracy, "H" or "H,V": each a finite number at
// least 0, written plainly; nullopt for anything else.
struct GivenAccuracy {
  double horizontal = 0;
  std::optional<double> vertical;
};
std::optional<GivenAccuracy> given_accuracy_named(std::string_view text);

// The text --help shows and a usage error follows.
const std::string& usage();

enum class Parsed { run, help, version, usage_error };

// Reads `argv` into `options`; on a usage error `error` says what is wrong.
// What it read before an error stays in `options`.
Parsed parse_command_line(int argc, char* argv[], ReportOptions& options,
                          std::string& error);

// Why the outputs cannot be written where they are named, a usage error
// too; empty when they can. One is PHOTO or an output before it (all of
// those first), or one is where standard output or standard error go.
std::string refused_output_names(const ReportOptions& options);

// How the project is to be seen: the units, the axes and the outlier factor
// the options give, and the coordinate system --crs named.
ViewSettings view_settings(const ReportOptions& options);

// The outputs' names in the order they are written.
std::vector<std::string> output_names(const ReportOptions& options);

// The program's message `message` on `err`, named by the program.
void report_failure(std::ostream& err, const std::string& message);

// Reads `argv` into `options` and answers --help, --version or a usage error
// (every FIFO named as an output let go) with the exit status that ends the
// run; none, once a deprecated --crs is warned of, when the report is to be
// made.
std::optional<int> answer_command_line(int argc, char* argv[],
                                       ReportOptions& options,
                                       std::ostream& out, std::ostream& err);

}  // namespace photo2eo
