#include "report/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <ostream>

#include "common/command_line.h"
#include "common/output_file.h"

#ifndef PHOTO2EO_VERSION
#error "PHOTO2EO_VERSION must name the version"
#endif

namespace photo2eo {
namespace {

constexpr int k_usage_error = 2;

constexpr std::string_view k_usage_head =
    "Usage: photo2eo-report [OPTIONS] [PHOTO]\n"
    "Shows where each photograph's EO position lies against its GIVEN one: a\n"
    "page with the camera positions, their differences and the average camera\n"
    "location error. Reads PHOTO (default: photo in the current directory).\n"
    "\n";
// After a line for each output.
constexpr std::string_view k_usage_tail =
    "      --crs AUTHORITY:CODE    the coordinate system, e.g. EPSG:2180 or\n"
    "                              IGNF:LAMB93\n"
    "      --angle-unit deg|gon|rad\n"
    "                              unit of values 4 to 6 (default: deg)\n"
    "      --axes en|ne            value 1 is easting and value 2 northing "
    "(en,\n"
    "                              the default), or the other way round (ne)\n"
    "      --unit m|ft|ftUS        unit of lengths without --crs\n"
    "      --height-unit m|ft|ftUS\n"
    "                              unit of heights where --crs gives none "
    "(a\n"
    "                              2D system) or with --unit; converted into\n"
    "                              the unit of lengths where they meet\n"
    "      --given-accuracy H[,V]  the GIVEN positions' own RMSE_H and "
    "RMSE_V,\n"
    "                              in the unit of lengths: folded into the\n"
    "                              figures in rows of their own\n"
    "      --outlier-factor F      outlier beyond F robust standard "
    "deviations,\n"
    "                              widened for a scale from few photographs\n"
    "                              (default: 3)\n"
    "      --group-prefix N        group the photographs by the first N bytes\n"
    "                              of their identifiers (1 to 64)\n"
    "      --group REGEX           group them by the one capture group of "
    "the\n"
    "                              POSIX extended REGEX in the first 64 bytes\n"
    "                              of their identifiers\n"
    "  -h, --help                  show this help\n"
    "      --version               show the version\n";

static_assert(k_group_subject == 64 && k_max_group_prefix == 64,
              "the help and the messages say 64");

// Where the help of an option starts.
constexpr std::size_t k_help_column = 30;

enum : int {
  k_crs = 256,
  k_angle_unit,
  k_axes,
  k_outlier_factor,
  k_group_prefix,
  k_group,
  k_unit,
  k_height_unit,
  k_given_accuracy,
  k_version,
  k_first_output  // and on: the outputs without a short option, in turn
};
constexpr option k_other_options[] = {
    {"crs", required_argument, nullptr, k_crs},
    {"angle-unit", required_argument, nullptr, k_angle_unit},
    {"axes", required_argument, nullptr, k_axes},
    {"outlier-factor", required_argument, nullptr, k_outlier_factor},
    {"group-prefix", required_argument, nullptr, k_group_prefix},
    {"group", required_argument, nullptr, k_group},
    {"unit", required_argument, nullptr, k_unit},
    {"height-unit", required_argument, nullptr, k_height_unit},
    {"given-accuracy", required_argument, nullptr, k_given_accuracy},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, k_version},
    {nullptr, 0, nullptr, 0},
};
// The outputs' options first, in the order of k_output_formats.
constexpr auto k_options = [] {
  std::array<option, k_output_count + std::size(k_other_options)> all{};
  for (std::size_t f = 0; f < k_output_count; ++f) {
    const OutputFormat& format = k_output_formats[f];
    all[f] = {format.option, required_argument, nullptr,
              format.short_option != 0 ? format.short_option
                                       : k_first_output + static_cast<int>(f)};
  }
  std::copy(std::begin(k_other_options), std::end(k_other_options),
            all.begin() + k_output_count);
  return all;
}();

// The place in k_output_formats of the output that getopt_long's `c`
// stands for; k_output_count for another option.
std::size_t output_of(int c) {
  std::size_t f = 0;
  while (f < k_output_count && k_options[f].val != c) {
    ++f;
  }
  return f;
}

// getopt_long's short options: the outputs' and -h.
const std::string& short_options() {
  static const std::string text = [] {
    std::string all = "+:";
    for (const OutputFormat& format : k_output_formats) {
      if (format.short_option != 0) {
        all.append({format.short_option, ':'});
      }
    }
    return all.append("h");
  }();
  return text;
}

constexpr std::string_view k_unit_choices = "m, ft or ftUS";

// A length of --given-accuracy: digits, a point and an exponent only, so
// that no space, hexadecimal or "inf" slips through strtod.
std::optional<double> plain_length(std::string_view text) {
  if (text.empty() ||
      text.find_first_not_of("0123456789.eE+-") != std::string_view::npos ||
      (text.front() != '.' && (text.front() < '0' || text.front() > '9'))) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value;
}

// Why --unit and --height-unit cannot be taken with what --crs names;
// empty when they can.
std::string unit_refusal(const ReportOptions& options) {
  const std::optional<CoordinateSystem>& system = options.coordinate_system;
  if (!options.unit.empty() && system) {
    return "--unit and --crs: the coordinate system names the unit of "
           "lengths";
  }
  if (options.height_unit.empty()) {
    return {};
  }
  if (!system && options.unit.empty()) {
    return "--height-unit needs the unit of lengths too, to convert heights "
           "into it: --unit or --crs";
  }
  // The database's factors are rounded otherwise than 1200 / 3937.
  if (system && system->vertical_unit &&
      std::abs(named_unit(options.height_unit)->metres -
               system->vertical_unit->factor) >
          1e-9 * system->vertical_unit->factor) {
    return "--height-unit: '" + options.height_unit + "' is not the unit of " +
           system->name + "'s heights (" +
           std::string(system->vertical_unit->name) + ")";
  }
  return {};
}

}  // namespace

const NamedUnit* named_unit(std::string_view option) {
  for (const NamedUnit& unit : k_named_units) {
    if (unit.option == option) {
      return &unit;
    }
  }
  return nullptr;
}

std::optional<GivenAccuracy> given_accuracy_named(std::string_view text) {
  const std::size_t comma = text.find(',');
  GivenAccuracy accuracy;
  const auto horizontal = plain_length(text.substr(0, comma));
  if (!horizontal) {
    return std::nullopt;
  }
  accuracy.horizontal = *horizontal;
  if (comma != std::string_view::npos) {
    accuracy.vertical = plain_length(text.substr(comma + 1));
    if (!accuracy.vertical) {
      return std::nullopt;
    }
  }
  return accuracy;
}

std::array<std::optional<std::string>, k_output_count> default_output_names() {
  std::array<std::optional<std::string>, k_output_count> names;
  for (std::size_t f = 0; f < k_output_count; ++f) {
    if (k_output_formats[f].default_name != nullptr) {
      names[f] = k_output_formats[f].default_name;
    }
  }
  return names;
}

const std::string& usage() {
  static const std::string text = [] {
    std::string all(k_usage_head);
    for (const OutputFormat& format : k_output_formats) {
      std::string line = format.short_option != 0
                             ? std::string("  -") + format.short_option + ", "
                             : std::string("      ");
      line.append("--").append(format.option).append(" FILE");
      line.resize(std::max(k_help_column, line.size() + 1), ' ');
      all.append(line).append(format.help).append("\n");
    }
    return all.append(k_usage_tail);
  }();
  return text;
}

Parsed parse_command_line(int argc, char* argv[], ReportOptions& options,
                          std::string& error) {
  optind = 0;  // start afresh, also when called again
  opterr = 0;  // the messages are ours
  for (;;) {
    // The word the next option is in (optind 0 asks for a fresh start).
    const int word = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, short_options().c_str(),
                              k_options.data(), nullptr);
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
    if (const std::size_t f = output_of(c); f < k_output_count) {
      options.outputs[f] = argument;
      continue;
    }
    switch (c) {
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
        if (const auto unit = angle_unit_named(argument)) {
          options.angle_unit = *unit;
        } else {
          return wrong_value("--angle-unit", k_angle_unit_choices);
        }
        break;
      case k_axes:
        if (const auto northing_first = northing_first_named(argument)) {
          options.northing_first = *northing_first;
        } else {
          return wrong_value("--axes", k_axes_choices);
        }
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
      case k_group_prefix: {
        char* end = nullptr;
        const long bytes = std::strtol(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || bytes < 1 ||
            static_cast<unsigned long>(bytes) > k_max_group_prefix) {
          return wrong_value("--group-prefix", "a whole number from 1 to 64");
        }
        options.groups.prefix = static_cast<std::size_t>(bytes);
        break;
      }
      case k_group: {
        std::string refusal;
        if (argument.empty()) {
          error = "--group: the regular expression is empty";
          return Parsed::usage_error;
        }
        if (!group_pattern(argument, refusal)) {
          error = "--group: " + refusal;
          return Parsed::usage_error;
        }
        options.groups.pattern = argument;
        break;
      }
      case k_unit:
      case k_height_unit:
        if (named_unit(argument) == nullptr) {
          return wrong_value(c == k_unit ? "--unit" : "--height-unit",
                             k_unit_choices);
        }
        (c == k_unit ? options.unit : options.height_unit) = argument;
        break;
      case k_given_accuracy:
        if (const auto accuracy = given_accuracy_named(argument)) {
          options.given_horizontal = accuracy->horizontal;
          options.given_vertical = accuracy->vertical;
        } else {
          return wrong_value("--given-accuracy",
                             "H or H,V: lengths of 0 or more");
        }
        break;
      case 'h':
        return Parsed::help;
      case k_version:
        return Parsed::version;
      default:
        error = option_error(word < argc ? argv[word] : "", c, k_options);
        return Parsed::usage_error;
    }
  }
  if (options.groups.prefix > 0 && !options.groups.pattern.empty()) {
    error = "--group-prefix and --group: one way to group at most";
    return Parsed::usage_error;
  }
  if (error = unit_refusal(options); !error.empty()) {
    return Parsed::usage_error;
  }
  if (argc - optind > 1) {
    error = std::string("one project file at most, not '") + argv[optind + 1] +
            "' too";
    return Parsed::usage_error;
  }
  if (optind < argc) {
    options.photo = argv[optind];
  }
  if (options.photo.empty() ||
      std::ranges::any_of(options.outputs, [](const auto& name) {
        return name && name->empty();
      })) {
    error = "a file name is empty";
    return Parsed::usage_error;
  }
  return Parsed::run;
}

// The outputs' names in the order they are written.
std::string refused_output_names(const ReportOptions& options) {
  const auto& names = options.outputs;
  for (std::size_t a = 0; a < k_output_count; ++a) {
    const auto same = [&](const std::string& b, std::string_view what) {
      return same_file(*names[a], b)
                 ? std::string(k_output_formats[a].label) + " is " +
                       std::string(what) + ": '" + *names[a] + "' and '" + b +
                       "' are the same file"
                 : std::string();
    };
    std::string refusal = names[a] ? same(options.photo, "PHOTO") : "";
    for (std::size_t b = 0; b < a && names[a] && refusal.empty(); ++b) {
      if (names[b]) {
        refusal = same(*names[b], k_output_formats[b].label);
      }
    }
    if (!refusal.empty()) {
      return refusal;
    }
  }
  for (std::size_t a = 0; a < k_output_count; ++a) {
    const std::string_view stream =
        names[a] ? standard_stream(*names[a]) : std::string_view{};
    if (!stream.empty()) {
      return std::string(k_output_formats[a].label) + " is " +
             std::string(stream) + ": '" + *names[a] + "'";
    }
  }
  return {};
}

ViewSettings view_settings(const ReportOptions& options) {
  ViewSettings settings;
  settings.angle_unit = options.angle_unit;
  settings.northing_first = options.northing_first;
  settings.outlier_factor = options.outlier_factor;
  if (options.coordinate_system) {
    take_coordinate_system(*options.coordinate_system, settings);
  }
  if (const NamedUnit* unit = named_unit(options.unit)) {
    take_length_unit(unit->name, unit->metres, settings);
    take_height_unit(unit->name, unit->metres, settings);
  }
  if (const NamedUnit* unit = named_unit(options.height_unit)) {
    take_height_unit(unit->name, unit->metres, settings);
  }
  settings.given_horizontal = options.given_horizontal;
  settings.given_vertical = options.given_vertical;
  return settings;
}

std::vector<std::string> output_names(const ReportOptions& options) {
  std::vector<std::string> names;
  for (const std::optional<std::string>& name : options.outputs) {
    if (name) {
      names.push_back(*name);
    }
  }
  return names;
}

void report_failure(std::ostream& err, const std::string& message) {
  err << k_program << ": " << message << '\n';
}

std::optional<int> answer_command_line(int argc, char* argv[],
                                       ReportOptions& options,
                                       std::ostream& out, std::ostream& err) {
  std::string error;
  Parsed parsed = parse_command_line(argc, argv, options, error);
  if (parsed == Parsed::run) {
    error = refused_output_names(options);
    parsed = error.empty() ? Parsed::run : Parsed::usage_error;
  }
  switch (parsed) {
    case Parsed::help:
      release_fifos(output_names(options));
      out << usage();
      return flush_output(out, err, k_program, "help", "");
    case Parsed::version:
      release_fifos(output_names(options));
      out << k_program << ' ' << PHOTO2EO_VERSION << '\n';
      return flush_output(out, err, k_program, "version", "");
    case Parsed::usage_error:
      report_failure(err, error);
      err << usage();
      release_fifos(output_names(options));
      return k_usage_error;
    case Parsed::run:
      break;
  }
  if (options.coordinate_system && options.coordinate_system->deprecated) {
    err << k_program
        << ": warning: " << deprecation_warning(*options.coordinate_system)
        << '\n';
  }
  return std::nullopt;
}

}  // namespace photo2eo
