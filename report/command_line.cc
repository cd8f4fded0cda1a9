#include "report/command_line.h"

#include <getopt.h>

#include <cmath>
#include <cstdlib>

namespace photo2eo {
namespace {

constexpr std::string_view k_usage =
    "Usage: photo2eo-report [OPTIONS] [PHOTO]\n"
    "Shows where each photograph's EO position lies against its GIVEN one: a\n"
    "page with the camera positions, their differences and the average camera\n"
    "location error. Reads PHOTO (default: photo in the current directory).\n"
    "\n"
    "  -o, --output FILE           the page (default: photo-report.html)\n"
    "      --csv FILE              also one CSV row per photograph\n"
    "      --geojson FILE          also a GeoJSON point per photograph\n"
    "      --crs AUTHORITY:CODE    the coordinate system, e.g. EPSG:2180 or\n"
    "                              IGNF:LAMB93\n"
    "      --angle-unit deg|gon|rad\n"
    "                              unit of values 4 to 6 (default: deg)\n"
    "      --axes en|ne            value 1 is easting and value 2 northing "
    "(en,\n"
    "                              the default), or the other way round (ne)\n"
    "      --outlier-factor F      outlier beyond F times the robust scale "
    "of\n"
    "                              the differences (default: 3)\n"
    "  -h, --help                  show this help\n"
    "      --version               show the version\n";

enum : int {
  k_csv = 256,
  k_geojson,
  k_crs,
  k_angle_unit,
  k_axes,
  k_outlier_factor,
  k_version
};
constexpr option k_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"csv", required_argument, nullptr, k_csv},
    {"geojson", required_argument, nullptr, k_geojson},
    {"crs", required_argument, nullptr, k_crs},
    {"angle-unit", required_argument, nullptr, k_angle_unit},
    {"axes", required_argument, nullptr, k_axes},
    {"outlier-factor", required_argument, nullptr, k_outlier_factor},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, k_version},
    {nullptr, 0, nullptr, 0},
};

// What is wrong with the option that getopt_long could not take, named as
// the user typed it: `word` is the command-line word it stands in, `status`
// what getopt_long returned.
std::string option_error(std::string_view word, int status) {
  std::string name;
  if (word.starts_with("--")) {
    name = word.substr(0, word.find('='));
  } else {
    name = std::string("-") + static_cast<char>(optopt);
  }
  // "--help=x": some getopt_long report it as a missing argument.
  if (word.starts_with("--") && word.find('=') != std::string_view::npos &&
      optopt != 0) {
    return "option '" + name + "' takes no argument";
  }
  if (status == ':') {
    return "option '" + name + "' needs an argument";
  }
  if (word.starts_with("--") && optopt == 0) {
    int matches = 0;
    for (const option& o : k_options) {
      matches += o.name != nullptr &&
                         std::string_view(o.name).starts_with(name.substr(2))
                     ? 1
                     : 0;
    }
    if (matches > 1) {
      return "option '" + name + "' is ambiguous";
    }
  }
  return "unknown option '" + name + "'";
}

}  // namespace

std::string_view usage() { return k_usage; }

Parsed parse_command_line(int argc, char* argv[], ReportOptions& options,
                          std::string& error) {
  optind = 0;  // start afresh, also when called again
  opterr = 0;  // the messages are ours
  for (;;) {
    // The word the next option is in (optind 0 asks for a fresh start).
    const int word = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, "+:o:h", k_options, nullptr);
    if (c == -1) {
      break;
    }
    const std::string argument = optarg != nullptr ? optarg : "";
    const auto wrong_value = [&](std::string_view option_name,
                                 std::string_view expected) {
      error = std::string(option_name) + ": '" + argument + "' is not " +
              std::string(expected);
      return Parsed::usage_error;
    };
    switch (c) {
      case 'o':
        options.output = argument;
        break;
      case k_csv:
        options.csv = argument;
        break;
      case k_geojson:
        options.geojson = argument;
        break;
      case k_crs: {
        std::string refusal;
        options.coordinate_system = find_coordinate_system(argument, refusal);
        if (options.coordinate_system) {
          refusal = without_horizontal_position(*options.coordinate_system)
                        .value_or("");
        }
        if (!refusal.empty()) {
          error = "--crs: '";
          error.append(argument).append("' ").append(refusal);
          return Parsed::usage_error;
        }
        options.crs = argument;
        break;
      }
      case k_angle_unit:
        if (argument == "deg") {
          options.angle_unit = AngleUnit::deg;
        } else if (argument == "gon") {
          options.angle_unit = AngleUnit::gon;
        } else if (argument == "rad") {
          options.angle_unit = AngleUnit::rad;
        } else {
          return wrong_value("--angle-unit", "deg, gon or rad");
        }
        break;
      case k_axes:
        if (argument != "en" && argument != "ne") {
          return wrong_value("--axes", "en or ne");
        }
        options.northing_first = argument == "ne";
        break;
      case k_outlier_factor: {
        char* end = nullptr;
        const double factor = std::strtod(argument.c_str(), &end);
        if (argument.empty() || *end != '\0' || !std::isfinite(factor) ||
            factor <= 0) {
          return wrong_value("--outlier-factor", "a positive number");
        }
        options.outlier_factor = factor;
        break;
      }
      case 'h':
        return Parsed::help;
      case k_version:
        return Parsed::version;
      default:
        error = option_error(word < argc ? argv[word] : "", c);
        return Parsed::usage_error;
    }
  }
  if (argc - optind > 1) {
    error = std::string("one project file at most, not '") + argv[optind + 1] +
            "' too";
    return Parsed::usage_error;
  }
  if (optind < argc) {
    options.photo = argv[optind];
  }
  if (options.photo.empty() || options.output.empty() ||
      (options.csv && options.csv->empty()) ||
      (options.geojson && options.geojson->empty())) {
    error = "a file name is empty";
    return Parsed::usage_error;
  }
  return Parsed::run;
}

// The outputs' names in the order they are written.
std::vector<std::string> output_names(const ReportOptions& options) {
  std::vector<std::string> names{options.output};
  for (const auto* name : {&options.csv, &options.geojson}) {
    if (*name) {
      names.push_back(**name);
    }
  }
  return names;
}

}  // namespace photo2eo
