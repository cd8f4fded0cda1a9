// Feeds arbitrary bytes through the whole conversion in memory: the first line
// of the input is the answer at the menu, the rest is the content of "photo".
// Beyond "no crash", it checks that the console and the output file agree
// with each other and with the input.

#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion_driver.h"
#include "export/exporter.h"
#include "export/photograph_reader.h"
#include "export/pose_writers.h"
#include "extract/conversion_writer.h"
#include "report/analysis/analysis.h"
#include "report/model/collector.h"
#include "report/outputs/csv.h"
#include "report/outputs/geojson.h"
#include "report/outputs/page.h"
#include "report/outputs/summary.h"

namespace {

using photo2eo::ParameterKind;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Splits at '\n'; the last piece is the text after the last line end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end;
       (end = text.find('\n', start)) != std::string_view::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_fixed(std::string_view value, std::size_t decimals) {
  if (value.starts_with('-')) {
    value.remove_prefix(1);
  }
  const std::size_t point = value.find('.');
  if (point == 0 || point == std::string_view::npos ||
      value.size() - point - 1 != decimals) {
    return false;
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != point && (value[i] < '0' || value[i] > '9')) {
      return false;
    }
  }
  return true;
}

std::string printf_fixed(double value, int decimals) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

bool starts_with_ignoring_case(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text == '\0' || (*text | 0x20) != *prefix) {
      return false;
    }
  }
  return true;
}

// What strtod makes of the parameter line after its keyword, value by value,
// with the forms it accepts beyond the file's notation (hexadecimal, inf, nan)
// cut back to what the notation allows. "nan" from the first failure on.
std::vector<std::string> expected_values(std::string_view parameter_line) {
  std::string text(parameter_line);
  const char* p = text.c_str();
  while (*p != '\0' && is_c_space(*p)) {
    ++p;
  }
  while (*p != '\0' && !is_c_space(*p)) {
    ++p;
  }
  std::vector<std::string> values;
  bool failed = false;
  for (int i = 0; i < 6; ++i) {
    while (*p != '\0' && is_c_space(*p)) {
      ++p;
    }
    const char* number = p;
    const char* digits = *number == '+' || *number == '-' ? number + 1 : number;
    if (starts_with_ignoring_case(digits, "inf") ||
        starts_with_ignoring_case(digits, "nan")) {
      failed = true;
    }
    std::string candidate(number);
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      candidate.resize(static_cast<std::size_t>(digits - number) + 1);
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(candidate.c_str(), &end);
    if (failed || end == candidate.c_str() ||
        (errno == ERANGE && std::isinf(value))) {
      failed = true;
      values.emplace_back("nan");
      continue;
    }
    p += end - candidate.c_str();
    values.push_back(printf_fixed(value, i < 3 ? 3 : 4));
  }
  return values;
}

// The content of each line as the scanner sees it.
std::vector<std::string_view> visible_lines(std::string_view photo) {
  std::vector<std::string_view> lines = split_lines(photo);
  if (lines.back().empty()) {
    lines.pop_back();
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view& line = lines[i];
    const bool ended = i + 1 < lines.size() || photo.ends_with('\n');
    if (ended && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    line = line.substr(0, line.find('\0'));
  }
  return lines;
}

// Counts what libxml2 reports about the page.
void count_xml_error(void* errors, xmlError* /*error*/) {
  ++*static_cast<int*>(errors);
}

// Whether `text` holds "inf" or "nan" in any case.
bool holds_inf_or_nan(std::string_view text) {
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    char word[3];
    for (std::size_t k = 0; k < 3; ++k) {
      word[k] = static_cast<char>(
          std::tolower(static_cast<unsigned char>(text[i + k])));
    }
    if (std::string_view(word, 3) == "inf" ||
        std::string_view(word, 3) == "nan") {
      return true;
    }
  }
  return false;
}

// Whether `text` shows a number that is a negative zero ("-0", "-0.000").
bool holds_negative_zero(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '-' || text[i + 1] != '0' ||
        (i > 0 &&
         (digit(text[i - 1]) ||
          std::isalpha(static_cast<unsigned char>(text[i - 1])) != 0))) {
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && (text[end] == '0' || text[end] == '.')) {
      ++end;
    }
    if (end == text.size() || !digit(text[end])) {
      return true;
    }
  }
  return false;
}

// photo2eo-report on the same project: the page must be well-formed XML,
// read whole, the CSV must have a row per photograph, and no number may be
// infinite or NaN.
void check_report(std::string_view photo, ParameterKind kind) {
  std::istringstream input{std::string(photo)};
  photo2eo::PhotographCollector collector;
  photo2eo::BlockScanner<photo2eo::PhotographCollector> scanner(
      collector, photo2eo::PhotographCollector::options());
  scanner.scan(input, 2 + photo.size() % 37);
  const photo2eo::Photographs& photographs = collector.photographs();
  photo2eo::ViewSettings settings;
  settings.angle_unit = static_cast<photo2eo::AngleUnit>((kind & 0xff) % 3);
  settings.northing_first = (kind & 0x800) != 0;
  settings.outlier_factor = 1 + static_cast<double>((kind >> 8) & 7);
  if ((kind & 0x2000) != 0) {
    // Longitude and latitude in degrees on GRS80, as --crs EPSG:4326 says.
    settings.crs = true;
    settings.ellipsoidal =
        photo2eo::Ellipsoidal{0.017453292519943295, 6378137, 1 / 298.257222101};
  }
  photo2eo::ProjectView view(photographs, settings);
  const photo2eo::Analysis analysis = photo2eo::analyse(view);
  photo2eo::PageOptions options;
  options.file_name = std::string(photo.substr(0, 40));
  std::ostringstream page;
  photo2eo::write_page(page, view, analysis, options);
  const std::string text = page.str();
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, count_xml_error);
  xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                     "page.html", nullptr, XML_PARSE_NONET);
  check(document != nullptr && errors == 0, "the page is well-formed XML");
  xmlFreeDoc(document);
  xmlSetStructuredErrorFunc(nullptr, nullptr);

  std::ostringstream csv;
  photo2eo::write_csv(csv, view, analysis);
  std::size_t rows = 0;
  bool quoted = false;
  for (const char c : csv.str()) {
    quoted = c == '"' ? !quoted : quoted;
    rows += !quoted && c == '\n' ? 1 : 0;
  }
  check(rows == photographs.size() + 1, "a CSV row per photograph");

  // The GeoJSON is JSON, with a feature for each photograph with a position
  // and no number that is not finite.
  std::ostringstream geojson;
  const auto written = photo2eo::write_geojson(
      geojson, view, analysis, (kind & 0x1000) != 0 ? "EPSG:2180" : "");
  const nlohmann::json parsed =
      nlohmann::json::parse(geojson.str(), nullptr, /*allow_exceptions=*/false);
  check(!parsed.is_discarded(), "the GeoJSON is JSON");
  std::size_t positions = 0;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const photo2eo::Photograph& p = photographs[i];
    const auto readable = [](const photo2eo::OrientationValues& v) {
      return std::isfinite(v.value[0]) && std::isfinite(v.value[1]);
    };
    positions +=
        (p.has_eo() && readable(p.eo)) || (p.has_given() && readable(p.given));
  }
  check(parsed["features"].size() == positions && written.features == positions,
        "a feature for each photograph with a position");
  const std::function<bool(const nlohmann::json&)> finite =
      [&](const nlohmann::json& value) {
        if (value.is_number_float()) {
          return std::isfinite(value.get<double>());
        }
        if (value.is_array() || value.is_object()) {
          return std::all_of(value.begin(), value.end(), finite);
        }
        return true;
      };
  check(finite(parsed), "no number in the GeoJSON is infinite or NaN");

  // No number on the summary, the CSV or the page is infinite or NaN: when
  // the project holds neither word, no output may.
  std::ostringstream shown;
  photo2eo::write_summary(shown, view, analysis);
  if (!holds_inf_or_nan(photo)) {
    check(!holds_inf_or_nan(shown.str()), "no inf or nan in the summary");
    check(!holds_inf_or_nan(csv.str()), "no inf or nan in the CSV");
    check(!holds_inf_or_nan(text), "no inf or nan on the page");
  }

  // Whatever the identifiers hold: the same photographs under identifiers
  // of digits, and no output may show either word.
  photo2eo::Photographs renamed;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    photo2eo::Photograph& copy = renamed.add();
    renamed.append_identifier(std::to_string(i));
    copy.eo = photographs[i].eo;
    copy.given = photographs[i].given;
    copy.eo_lines = photographs[i].eo_lines;
    copy.given_lines = photographs[i].given_lines;
    for (const auto* set : {copy.eo_lines > 0 ? &copy.eo : nullptr,
                            copy.given_lines > 0 ? &copy.given : nullptr}) {
      if (set != nullptr) {
        renamed.note_decimals(*set);
      }
    }
  }
  photo2eo::ProjectView renamed_view(renamed, settings);
  const photo2eo::Analysis renamed_analysis = photo2eo::analyse(renamed_view);
  options.file_name = "photo";
  std::ostringstream renamed_page;
  photo2eo::write_page(renamed_page, renamed_view, renamed_analysis, options);
  std::ostringstream renamed_csv;
  photo2eo::write_csv(renamed_csv, renamed_view, renamed_analysis);
  std::ostringstream renamed_shown;
  photo2eo::write_summary(renamed_shown, renamed_view, renamed_analysis);
  check(!holds_inf_or_nan(renamed_shown.str()) &&
            !holds_inf_or_nan(renamed_csv.str()) &&
            !holds_inf_or_nan(renamed_page.str()),
        "no inf or nan in the summary, the CSV or the page");
  check(!holds_negative_zero(renamed_shown.str()) &&
            !holds_negative_zero(renamed_csv.str()) &&
            !holds_negative_zero(renamed_page.str()),
        "no negative zero in the summary, the CSV or the page");
}

}  // namespace

// photo2eo-export on the same project, in each format: a photograph a
// record, no number infinite or NaN, JSON that parses, and a second reading
// that takes the same photographs.
void check_export(std::string_view photo, ParameterKind kind) {
  using photo2eo::ExportFormat;
  for (const ExportFormat format :
       {ExportFormat::colmap, ExportFormat::transforms,
        ExportFormat::opk_csv}) {
    photo2eo::ExportOptions options;
    options.format = format;
    options.given = kind == 2;
    options.camera = photo2eo::PinholeCamera{640, 480, 500.5, 320, 240};
    std::ostringstream cameras;
    std::ostringstream images;
    std::ostringstream points;
    std::ostringstream origin;
    std::unique_ptr<photo2eo::PoseWriter> writer;
    if (format == ExportFormat::colmap) {
      writer = std::make_unique<photo2eo::ColmapWriter>(
          cameras, images, points, origin, *options.camera,
          photo2eo::Vector3{1, 2, 3});
    } else if (format == ExportFormat::transforms) {
      writer = std::make_unique<photo2eo::TransformsWriter>(
          images, *options.camera, photo2eo::Vector3{1, 2, 3});
    } else {
      writer = std::make_unique<photo2eo::OpkCsvWriter>(images);
    }
    const auto read = [&](photo2eo::Exporter& exporter,
                          photo2eo::ScanOptions parsed) {
      std::istringstream input{std::string(photo)};
      photo2eo::PhotographReader<photo2eo::Exporter> reader(exporter);
      photo2eo::BlockScanner<photo2eo::PhotographReader<photo2eo::Exporter>>
          scanner(reader, parsed);
      scanner.scan(input);
      reader.finish();
    };
    photo2eo::Exporter first(options, writer.get(), {1, 2, 3}, true);
    read(first, photo2eo::k_both_sets);
    writer->finish();
    photo2eo::Exporter second(options, nullptr, {0, 0, 0}, false);
    read(second, photo2eo::chosen_set(options.given));
    const std::size_t exported = first.tally().exported;
    check(second.tally().exported == exported &&
              second.checksum() == first.checksum(),
          "each reading exports the same photographs");
    check(first.hashes().size() == exported, "a hash a photograph");
    const std::string text = images.str();
    // Only the model's text has comment lines: a CSV row may well begin
    // with '#', the first byte of an identifier.
    std::size_t data_lines = 0;
    for (const std::string_view line : split_lines(text)) {
      data_lines +=
          format != ExportFormat::colmap || !line.starts_with('#') ? 1 : 0;
    }
    if (format == ExportFormat::colmap) {
      // Two lines an image, the second empty, and the text's last piece.
      check(data_lines == 2 * exported + 1, "two lines an image");
      for (const std::string_view line : split_lines(text)) {
        if (line.empty() || line.starts_with('#')) {
          continue;
        }
        std::istringstream fields{std::string(line)};
        std::size_t id = 0;
        fields >> id;
        for (int k = 0; k < 7; ++k) {
          double value = NAN;
          fields >> value;
          check(!fields.fail() && std::isfinite(value),
                "a quaternion and a translation of finite numbers");
        }
      }
    } else if (format == ExportFormat::opk_csv) {
      check(data_lines == exported + 2, "a row a photograph, and a header");
    } else if (first.tally().unfit_names == 0) {
      const nlohmann::json json = nlohmann::json::parse(text);
      check(json.at("frames").size() == exported, "a frame a photograph");
      for (const auto& frame : json.at("frames")) {
        for (const auto& row : frame.at("transform_matrix")) {
          for (const auto& value : row) {
            check(value.is_number() && std::isfinite(value.get<double>()),
                  "every matrix element a finite number");
          }
        }
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t answer_end = bytes.find('\n');
  const std::string_view answer = bytes.substr(0, answer_end);
  const std::string_view photo = answer_end == std::string_view::npos
                                     ? std::string_view{}
                                     : bytes.substr(answer_end + 1);

  std::istringstream answer_stream{std::string(answer)};
  const ParameterKind kind = photo2eo::read_parameter_kind(answer_stream);
  std::istringstream input{std::string(photo)};
  std::ostringstream console;
  std::ostringstream output;
  check(photo2eo::convert(input, kind, console, output) ==
            photo2eo::ScanResult::completed,
        "a string stream never fails to read");

  // Lines longer than the reader's buffer are taken in pieces: a buffer
  // chosen by the input itself must give the same bytes.
  const std::size_t buffer_size = 2 + (photo.empty() ? 0 : photo.size() % 61);
  std::istringstream input_again{std::string(photo)};
  std::ostringstream console_again;
  std::ostringstream output_again;
  photo2eo::convert(input_again, kind, console_again, output_again,
                    buffer_size);
  check(console_again.str() == console.str(),
        "the console is the same whatever the buffer size");
  check(output_again.str() == output.str(),
        "the output file is the same whatever the buffer size");

  const std::string console_text = console.str();
  const std::string output_text = output.str();
  check(console_text.empty() || console_text.ends_with('\n'),
        "every console message ends with a line end");
  const std::vector<std::string_view> messages = split_lines(console_text);

  std::size_t begin_lines = 0;
  for (const std::string_view line : visible_lines(photo)) {
    begin_lines +=
        line.size() >= 20 && line.starts_with("begin photo_parameters");
  }
  std::size_t begin_messages = 0;
  for (const std::string_view message : messages) {
    begin_messages += message == "Szuka orientacji";
  }
  check(begin_messages == begin_lines, "one begin message per begin line");

  const std::vector<std::string_view> records = split_lines(output_text);
  std::size_t record = 0;
  for (std::size_t i = 0; i + 2 < messages.size(); ++i) {
    if (messages[i] != "Czyta elementy") {
      continue;
    }
    check(kind == 1 || kind == 2, "records only for answers 1 and 2");
    const std::string_view values = messages[i + 2];
    check(record + 1 < records.size(), "each record has an output line");
    check(records[record].ends_with(values),
          "the output line ends with the values on the console");
    ++record;

    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      const std::size_t space = values.find(' ', start);
      fields.push_back(values.substr(start, space - start));
      if (space == std::string_view::npos) {
        break;
      }
      start = space + 1;
    }
    check(fields.size() == 6, "six values separated by single spaces");
    for (std::size_t f = 0; f < 6; ++f) {
      check(fields[f] == "nan" || is_fixed(fields[f], f < 3 ? 3 : 4),
            "values are nan or fixed-point with 3 or 4 decimals");
    }
    if (kind == 1) {
      // With answer 1 the parameter line was echoed just before.
      const std::vector<std::string> expected =
          expected_values(messages[i - 1]);
      for (std::size_t f = 0; f < 6; ++f) {
        check(fields[f] == expected[f], "values are those strtod reads");
      }
    }
  }
  check(record + 1 == records.size(), "no output line without a record");

  check_report(photo, kind);
  check_export(photo, kind);
  return 0;
}
