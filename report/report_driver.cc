#include "report/report_driver.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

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

constexpr const char* k_program = "photo2eo-report";
constexpr int k_usage_error = 2;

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

enum class Parsed { run, help, version, usage_error };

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

// Whether `a` and `b` name the same file: the same file when both exist, the
// same name in the same directory when neither does yet; symbolic links
// followed. A character device is no file: /dev/null takes two outputs.
bool same_file(const std::string& a, const std::string& b) {
  using Kind = OutputTarget::Kind;
  const OutputTarget ta = resolve_output(a);
  const OutputTarget tb = resolve_output(b);
  if (ta.kind == Kind::device || tb.kind == Kind::device) {
    return false;
  }
  std::error_code code;
  const fs::path pa(ta.name);
  const fs::path pb(tb.name);
  if (ta.kind != Kind::absent && tb.kind != Kind::absent) {
#ifdef _WIN32
    return fs::equivalent(pa, pb, code);
#else
    // Not fs::equivalent, which tells nothing of two FIFOs.
    return ta.device_id == tb.device_id && ta.inode == tb.inode;
#endif
  }
  if (ta.kind != Kind::absent || tb.kind != Kind::absent) {
    return false;
  }
  const auto directory = [](const fs::path& p) {
    return p.parent_path().empty() ? fs::path(".") : p.parent_path();
  };
  return pa.filename() == pb.filename() &&
         fs::equivalent(directory(pa), directory(pb), code);
}

// "standard output" or "standard error" when `name` is the file that one
// already writes to, other than a character device: the summary or the
// messages and the output would run into each other, or the output would
// replace the log they go to. Empty when it is neither.
std::string_view standard_stream(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return {};  // Windows gives no file identity to compare
#else
  const OutputTarget target = resolve_output(name);
  if (target.kind == OutputTarget::Kind::absent ||
      target.kind == OutputTarget::Kind::device) {
    return {};
  }
  for (const auto& [fd, stream] :
       {std::pair{1, "standard output"}, std::pair{2, "standard error"}}) {
    struct stat console {};
    if (::fstat(fd, &console) == 0 && !S_ISCHR(console.st_mode) &&
        target.device_id == static_cast<unsigned long long>(console.st_dev) &&
        target.inode == static_cast<unsigned long long>(console.st_ino)) {
      return stream;
    }
  }
  return {};
#endif
}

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
      out << k_usage;
      return written("help", "");
    case Parsed::version:
      release_fifos(output_names(options));
      out << k_program << ' ' << PHOTO2EO_VERSION << '\n';
      return written("version", "");
    case Parsed::usage_error:
      fail(err, error);
      err << k_usage;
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
      err << k_usage;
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
      err << k_usage;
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
