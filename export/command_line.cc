/*
 * Parses photo2eo-export's command line with getopt_long into ExportOptions. Each option's
 * argument is checked as soon as it is met, and values that depend on other options are held in
 * locals until the loop ends. After the loop, the combinations of options are checked, the
 * defaults that depend on the format are filled in, and the pinhole camera is built for colmap and
 * transforms. Numbers are read with from_chars, so the locale never changes how they are read. The
 * first problem found ends the parse with a usage error and its message.
 */
#include "export/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>

#include "common/command_line.h"

#ifndef PHOTO2EO_VERSION
#error "PHOTO2EO_VERSION must name the version"
#endif

namespace photo2eo {
namespace {

// Long-only options get codes from 256 up, above any single-byte short option character, so one
// switch can tell every option apart.
enum : int {
  k_set = 256,
  k_image_size,
  k_focal_px,
  k_focal_mm,
  k_pixel_size,
  k_principal_point,
  k_image_name,
  k_angle_unit,
  k_axes,
  k_origin,
  k_version,
};
// The all-null entry ends the table for getopt_long.
constexpr option k_options[] = {
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"set", required_argument, nullptr, k_set},
    {"image-size", required_argument, nullptr, k_image_size},
    {"focal-px", required_argument, nullptr, k_focal_px},
    {"focal-mm", required_argument, nullptr, k_focal_mm},
    {"pixel-size-um", required_argument, nullptr, k_pixel_size},
    {"principal-point", required_argument, nullptr, k_principal_point},
    {"image-name", required_argument, nullptr, k_image_name},
    {"angle-unit", required_argument, nullptr, k_angle_unit},
    {"axes", required_argument, nullptr, k_axes},
    {"origin", required_argument, nullptr, k_origin},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, k_version},
    {nullptr, 0, nullptr, 0},
};

// Positions beyond 2^1000 are not read; an origin up to there keeps every
// difference finite.
constexpr double k_origin_limit = 0x1p1000;

// A whole argument as one number, in C notation whatever the locale.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, status] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars skips no white space and takes no leading plus, so " 5" and "+5" are refused;
  // trailing text, out-of-range values, inf and nan are refused too.
  if (text.empty() || status != std::errc() ||
      end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "A,B" or "A,B,C": exactly N numbers, commas between them.
template <std::size_t N>
std::optional<std::array<double, N>> numbers(std::string_view text) {
  std::array<double, N> values{};
  for (std::size_t k = 0; k < N; ++k) {
    const std::size_t comma = text.find(',');
    // A comma must follow every value but the last, and none may follow the last: for N=2, "1,2"
    // passes, while "1" and "1,2,3" fail.
    if ((comma == std::string_view::npos) != (k + 1 == N)) {
      return std::nullopt;
    }
    const auto value = number(text.substr(0, comma));
    if (!value) {
      return std::nullopt;
    }
    values[k] = *value;
    // After the last value there is nothing left to split, so the whole remainder is dropped.
    text.remove_prefix(k + 1 == N ? text.size() : comma + 1);
  }
  return values;
}

}  // namespace

// colmap breaks out of the switch to the final return, so every path returns a name.
std::string_view default_output(ExportFormat format) {
  switch (format) {
    case ExportFormat::transforms:
      return "transforms.json";
    case ExportFormat::opk_csv:
      return "opk.csv";
    case ExportFormat::colmap:
      break;
  }
  return "sparse";
}

std::string_view format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::transforms:
      return "transforms";
    case ExportFormat::opk_csv:
      return "opk-csv";
    case ExportFormat::colmap:
      break;
  }
  return "colmap";
}

// Built once, on the first call, and shared by every later one.
const std::string& export_usage() {
  static const std::string text =
      "Usage: photo2eo-export -f FORMAT [OPTIONS] [PHOTO]\n"
      "Writes each photograph's orientation in a format the next program "
      "reads.\n"
      "Reads PHOTO (default: photo in the current directory).\n"
      "\n"
      "  -f, --format colmap|transforms|opk-csv\n"
      "                              a COLMAP text model (a folder), a\n"
      "                              transforms.json, or a CSV of omega, phi\n"
      "                              and kappa in degrees\n"
      "  -o, --output PATH           the folder (colmap, default: sparse) or "
      "file\n"
      "                              (default: transforms.json, opk.csv)\n"
      "      --set eo|given          the orientation exported (default: eo)\n"
      "      --image-size W,H        in pixels (colmap, transforms)\n"
      "      --focal-px F            the principal distance in pixels, or\n"
      "      --focal-mm F --pixel-size-um P\n"
      "                              in millimetres and micrometres\n"
      "      --principal-point X,Y   in pixels from the top-left corner of "
      "the\n"
      "                              image (default: W/2,H/2)\n"
      "      --image-name TEMPLATE   {id} becomes the identifier (default:\n"
      "                              {id}.tif)\n"
      "      --angle-unit deg|gon|rad\n"
      "                              unit of values 4 to 6 (default: deg)\n"
      "      --axes en|ne            value 1 is easting and value 2 northing "
      "(en,\n"
      "                              the default), or the other way round "
      "(ne)\n"
      "      --origin none|auto|X,Y,Z\n"
      "                              subtracted from the positions (default:\n"
      "                              auto for colmap and transforms, none "
      "for\n"
      "                              opk-csv)\n"
      "  -h, --help                  show this help\n"
      "      --version               show the version\n";
  return text;
}

ExportParsed parse_export_command_line(int argc, char* argv[],
                                       ExportOptions& options,
                                       std::string& error) {
  // In GNU getopt, optind 0 makes getopt_long start afresh, so a second parse in the same process
  // works; opterr 0 stops getopt from printing messages of its own.
  optind = 0;
  opterr = 0;
  std::optional<std::array<double, 2>> size;
  std::optional<double> focal_px;
  std::optional<double> focal_mm;
  std::optional<double> pixel_size;
  std::optional<std::array<double, 2>> principal_point;
  std::optional<OriginChoice> origin;
  for (;;) {
    // The word being read is noted before getopt_long moves optind, so a bad option can be named
    // in the error; while optind is still 0, that word is argv[1].
    const int word = optind == 0 ? 1 : optind;
    // The leading + stops parsing at the first word that is not an option, so the project file
    // ends the options; the leading : makes a missing argument return ':' rather than '?'.
    const int c = getopt_long(argc, argv, "+:f:o:h", k_options, nullptr);
    if (c == -1) {
      break;
    }
    // Options without an argument leave optarg null, and the empty string lets the messages still
    // be built.
    const std::string argument = optarg != nullptr ? optarg : "";
    const auto wrong = [&](std::string_view option_name,
                           std::string_view expected) {
      error = std::string(option_name) + ": '" + argument + "' is not " +
              std::string(expected);
      return ExportParsed::usage_error;
    };
    // The parsed value is stored even when it is not above 0; the caller then rejects it.
    const auto positive = [&](std::optional<double>& into) {
      into = number(argument);
      return into && *into > 0;
    };
    switch (c) {
      case 'f':
        if (argument == "colmap") {
          options.format = ExportFormat::colmap;
        } else if (argument == "transforms") {
          options.format = ExportFormat::transforms;
        } else if (argument == "opk-csv") {
          options.format = ExportFormat::opk_csv;
        } else {
          return wrong("--format", "colmap, transforms or opk-csv");
        }
        break;
      case 'o':
        options.output = argument;
        if (argument.empty()) {
          error = "--output: the name is empty";
          return ExportParsed::usage_error;
        }
        break;
      case k_set:
        if (argument != "eo" && argument != "given") {
          return wrong("--set", "eo or given");
        }
        options.given = argument == "given";
        break;
      case k_image_size:
        size = numbers<2>(argument);
        // Both sides must be whole numbers from 1 to 1e9, which also keeps the later cast to long
        // long in range; for example, "4000,3000.5" fails on the fraction.
        if (!size || (*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > 1e9 ||
            (*size)[1] > 1e9 || (*size)[0] != std::floor((*size)[0]) ||
            (*size)[1] != std::floor((*size)[1])) {
          return wrong("--image-size", "two whole numbers of pixels, W,H");
        }
        break;
      case k_focal_px:
        if (!positive(focal_px)) {
          return wrong("--focal-px", "a number of pixels above 0");
        }
        break;
      case k_focal_mm:
        if (!positive(focal_mm)) {
          return wrong("--focal-mm", "a number of millimetres above 0");
        }
        break;
      case k_pixel_size:
        if (!positive(pixel_size)) {
          return wrong("--pixel-size-um", "a number of micrometres above 0");
        }
        break;
      case k_principal_point:
        // Any two finite numbers are accepted, including ones outside the image.
        principal_point = numbers<2>(argument);
        if (!principal_point) {
          return wrong("--principal-point", "two numbers of pixels, X,Y");
        }
        break;
      case k_image_name:
        if (argument.empty()) {
          error = "--image-name: the template is empty";
          return ExportParsed::usage_error;
        }
        options.image_name = argument;
        break;
      case k_angle_unit:
        if (const auto unit = angle_unit_named(argument)) {
          options.angle_unit = *unit;
        } else {
          return wrong("--angle-unit", k_angle_unit_choices);
        }
        break;
      case k_axes:
        if (const auto northing_first = northing_first_named(argument)) {
          options.northing_first = *northing_first;
        } else {
          return wrong("--axes", k_axes_choices);
        }
        break;
      case k_origin:
        if (argument == "none") {
          origin = OriginChoice::none;
        } else if (argument == "auto") {
          // Three numbers are taken only when each lies within 2^1000 of zero, the bound
          // k_origin_limit sets.
          origin = OriginChoice::automatic;
        } else if (const auto at = numbers<3>(argument);
                   at && std::ranges::all_of(*at, [](double v) {
                     return std::abs(v) <= k_origin_limit;
                   })) {
          origin = OriginChoice::given;
          options.origin_value = *at;
        } else {
          return wrong("--origin", "none, auto or three numbers X,Y,Z");
        }
        break;
      case 'h':
        return ExportParsed::help;
      case k_version:
        return ExportParsed::version;
      default:
        // Unknown options and missing arguments arrive here as '?' or ':', and the error is built
        // from the word noted before the call.
        error = option_error(word < argc ? argv[word] : "", c, k_options);
        return ExportParsed::usage_error;
    }
  }
  // After the loop, optind is the first word that is not an option; a second such word is an
  // error, and it is named in the message.
  if (argc - optind > 1) {
    error = std::string("one project file at most, not '") + argv[optind + 1] +
            "' too";
    return ExportParsed::usage_error;
  }
  if (optind < argc) {
    options.photo = argv[optind];
  }
  // An explicit empty PHOTO argument is refused here; the default "photo" remains only when no
  // word is given.
  if (options.photo.empty()) {
    error = "the project file's name is empty";
    return ExportParsed::usage_error;
  }
  if (!options.format) {
    error = "which format? -f colmap, -f transforms or -f opk-csv";
    return ExportParsed::usage_error;
  }
  const ExportFormat format = *options.format;
  if (options.output.empty()) {
    options.output = default_output(format);
  }
  // An explicit --origin wins; otherwise opk-csv keeps the positions as they are, and the other
  // formats use automatic.
  options.origin = origin.value_or(format == ExportFormat::opk_csv
                                       ? OriginChoice::none
                                       : OriginChoice::automatic);
  // The focal length must come from exactly one source: --focal-px alone, or --focal-mm together
  // with --pixel-size-um.
  if (focal_px && (focal_mm || pixel_size)) {
    error = "--focal-px or --focal-mm with --pixel-size-um, not both";
    return ExportParsed::usage_error;
  }
  if (focal_mm.has_value() != pixel_size.has_value()) {
    error = focal_mm ? "--focal-mm needs --pixel-size-um"
                     : "--pixel-size-um needs --focal-mm";
    return ExportParsed::usage_error;
  }
  // opk-csv needs no camera, so options.camera stays empty for it.
  if (format != ExportFormat::opk_csv) {
    if (!size) {
      error =
          "-f " + std::string(format_name(format)) + " needs --image-size W,H";
      return ExportParsed::usage_error;
    }
    if (!focal_px && !focal_mm) {
      error = "-f " + std::string(format_name(format)) +
              " needs --focal-px, or --focal-mm with --pixel-size-um";
      return ExportParsed::usage_error;
    }
    PinholeCamera camera;
    camera.width = static_cast<long long>((*size)[0]);
    camera.height = static_cast<long long>((*size)[1]);
    // Millimetres over micrometres, times 1000, gives pixels: 35 mm at 4.4 um is 35 * 1000 / 4.4,
    // about 7954.5 pixels.
    camera.focal = focal_px ? *focal_px : *focal_mm * 1000 / *pixel_size;
    // Both inputs are finite and positive, yet the quotient can still overflow to infinity or
    // underflow to 0, for example 1e300 mm over 1e-300 um.
    if (!std::isfinite(camera.focal) || camera.focal <= 0) {
      error = "--focal-mm over --pixel-size-um is beyond what a double holds";
      return ExportParsed::usage_error;
    }
    // The default principal point is the image centre: for 6000,4000 it is 3000,2000.
    const auto pp = principal_point.value_or(
        std::array<double, 2>{(*size)[0] / 2, (*size)[1] / 2});
    camera.cx = pp[0];
    camera.cy = pp[1];
    options.camera = camera;
  }
  // This is checked after the loop because --image-name may come before or after -f, and the
  // default template is checked too.
  if (format == ExportFormat::colmap &&
      !fits_a_spaced_line(options.image_name)) {
    error =
        "--image-name: COLMAP's text model cannot hold a name with "
        "white space or control characters";
    return ExportParsed::usage_error;
  }
  return ExportParsed::run;
}

}  // namespace photo2eo
