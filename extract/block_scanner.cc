#include "extract/block_scanner.h"

#include "extract/line_reader.h"
#include "extract/text.h"

namespace photo2eo {
namespace {

constexpr std::string_view k_end_marker = "end photo_parameters";
constexpr std::string_view k_begin_marker = "begin photo_parameters";

struct ParameterMarker {
  ParameterKind kind;
  std::string_view prefix;
};
constexpr ParameterMarker k_parameter_markers[] = {
    {1, " EO_parameters"},
    {2, " GIVEN_parameters"},
};

// Lines shorter than this are skipped wherever they stand.
constexpr std::size_t k_min_line_length = 20;
// Only lines longer than this are echoed or taken as parameter lines.
constexpr std::size_t k_parameter_line_threshold = 22;
// The only kind whose block lines are echoed on the console.
constexpr ParameterKind k_echoing_kind = 1;

constexpr std::string_view k_end_message = "Analizuje";
constexpr std::string_view k_begin_message = "Szuka orientacji";
constexpr std::string_view k_echo_message = "opcja1";

// Takes the text up to the next space and drops it, and the space, from
// `rest`; the whole of `rest` when it holds no space.
std::string_view take_field(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view field = rest.substr(0, space);
  rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
  return field;
}

}  // namespace

bool matches_prefix(std::string_view line, std::string_view prefix) {
  return line.starts_with(prefix);
}

std::optional<std::string_view> parameter_prefix(ParameterKind kind) {
  for (const ParameterMarker& marker : k_parameter_markers) {
    if (marker.kind == kind) {
      return marker.prefix;
    }
  }
  return std::nullopt;
}

BlockScanner::BlockScanner(ParameterKind kind)
    : kind_(kind), parameter_prefix_(parameter_prefix(kind)) {}

ScanResult BlockScanner::scan(std::istream& input, std::ostream& console,
                              std::ostream& output) {
  LineReader reader(input);
  while (const std::optional<std::string_view> line = reader.next()) {
    scan_line(*line, console, output);
  }
  return input.bad() ? ScanResult::read_error : ScanResult::completed;
}

void BlockScanner::scan_line(std::string_view line, std::ostream& console,
                             std::ostream& output) {
  if (line.size() < k_min_line_length) {
    return;
  }
  if (matches_prefix(line, k_end_marker)) {
    in_block_ = false;
    write_line(console, k_end_message);
  } else if (in_block_ && line.size() > k_parameter_line_threshold) {
    if (kind_ == k_echoing_kind) {
      write_line(console, k_echo_message);
      write_line(console, line);
    }
    if (parameter_prefix_ && matches_prefix(line, *parameter_prefix_)) {
      record_writer_.write(line, console, output);
    }
  }
  if (matches_prefix(line, k_begin_marker)) {
    open_block(line, console, output);
  }
}

void BlockScanner::open_block(std::string_view line, std::ostream& console,
                              std::ostream& output) {
  in_block_ = true;
  write_line(console, k_begin_message);

  // The first two fields end only at a space; the identifier at any white
  // space.
  std::string_view rest = line;
  const std::string_view first = take_field(rest);
  const std::string_view second = take_field(rest);
  const std::string_view identifier = take_word(rest);

  // Mostly the fields stand one space apart in the line, as they are shown.
  const auto follows = [](std::string_view before, std::string_view after) {
    return after.data() == before.data() + before.size() + 1;
  };
  if (follows(first, second) && follows(second, identifier)) {
    write_line(console, {line.data(), static_cast<std::size_t>(
                                          identifier.data() +
                                          identifier.size() - line.data())});
  } else {
    write_line(console, {first, " ", second, " ", identifier});
  }
  write_text(output, identifier);
  write_text(output, " ");
}

}  // namespace photo2eo
