#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/units.h"
#include "export/camera.h"
#include "export/image_names.h"

namespace photo2eo {

inline constexpr std::string_view k_export_program = "photo2eo-export";

enum class ExportFormat { colmap, transforms, opk_csv };

// Where the positions are measured from in the outputs.
enum class OriginChoice { none, automatic, given };

// The pinhole camera of the images, in pixels.
struct PinholeCamera {
  long long width = 0;
  long long height = 0;
  double focal = 0;  // the principal distance
  double cx = 0;     // from the top-left corner of the top-left pixel
  double cy = 0;
};

struct ExportOptions {
  std::string photo = "photo";
  std::optional<ExportFormat> format;
  std::string output;                   // empty: the format's own name
  bool given = false;                   // the GIVEN parameters, not the EO ones
  std::optional<PinholeCamera> camera;  // for colmap and transforms
  std::string image_name = std::string(k_default_image_name);
  AngleUnit angle_unit = AngleUnit::deg;
  bool northing_first = false;
  OriginChoice origin = OriginChoice::none;
  Vector3 origin_value = {0, 0, 0};  // of OriginChoice::given
};

// The output's name when -o does not give one.
std::string_view default_output(ExportFormat format);
// What the format is called in messages.
std::string_view format_name(ExportFormat format);

// The text --help shows and a usage error follows.
const std::string& export_usage();

enum class ExportParsed { run, help, version, usage_error };

// Reads `argv` into `options`, every option checked against the others; on
// a usage error `error` says what is wrong.
ExportParsed parse_export_command_line(int argc, char* argv[],
                                       ExportOptions& options,
                                       std::string& error);

}  // namespace photo2eo
