#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "extract/block_scanner.h"
#include "extract/parameter_kind.h"
#include "extract/record_writer.h"

namespace photo2eo {

// photo2eo's side of the scan: the progress messages on the console and, for
// each block, its identifier and the records of the chosen kind in the output
// file.
class ConversionWriter {
 public:
  // `console` and `output` are borrowed for the writer's lifetime.
  ConversionWriter(ParameterKind kind, std::ostream& console,
                   std::ostream& output)
      : console_(console), output_(output), kind_(kind) {}

  // What the scanner must report for this kind.
  ScanOptions options() const {
    return {.block_lines = kind_ == k_eo_kind,
            .eo = kind_ == k_eo_kind,
            .given = kind_ == k_given_kind};
  }

  void end_line() { write_line(console_, k_end_message); }

  void block_line_start() {
    write_line(console_, k_echo_message);
    echoing_ = true;
  }
  void block_line_text(std::string_view piece) { write_text(console_, piece); }
  void block_line_end() {
    end_console_line();
    echoing_ = false;
  }

  void parameter_start(LineKind /*kind*/) { start_message(k_reading_message); }
  void keyword_text(std::string_view piece) { message_text(piece); }
  void parameter_end(LineKind /*kind*/, const OrientationValues& values) {
    end_message();
    record_writer_.write(values, console_, output_);
  }

  void begin_start() { start_message(k_begin_message); }
  void begin_text(std::string_view piece) { message_text(piece); }
  void identifier_text(std::string_view piece) { write_text(output_, piece); }
  void begin_end() {
    end_message();
    write_text(output_, " ");
  }

 private:
  static constexpr std::string_view k_end_message = "Analizuje";
  static constexpr std::string_view k_begin_message = "Szuka orientacji";
  static constexpr std::string_view k_echo_message = "opcja1";
  static constexpr std::string_view k_reading_message = "Czyta elementy";
  static constexpr std::size_t k_held_piece = std::size_t{64} * 1024;

  void end_console_line() {
    write_line(console_, std::initializer_list<std::string_view>{});
  }

  // A message line, then a line of text that arrives in pieces. While a
  // block line is still being echoed both wait for it to end: only this text
  // (a keyword or a begin line's fields) is then held in memory.
  void start_message(std::string_view message) {
    if (echoing_) {
      held_message_ = message;
      holding_ = true;
    } else {
      write_line(console_, message);
    }
  }
  void message_text(std::string_view piece) {
    if (holding_) {
      hold(piece);
    } else {
      write_text(console_, piece);
    }
  }
  // Keeps a piece of held text; out of line, as it is rarely needed.
  void hold(std::string_view piece);
  void end_message();

  std::ostream& console_;
  std::ostream& output_;
  ParameterKind kind_;
  bool echoing_ = false;
  bool holding_ = false;
  std::string_view held_message_;
  // Kept as the pieces it came in: one long string would be copied whole
  // each time it grows.
  std::vector<std::string> held_text_;
  RecordWriter record_writer_;
};

// Reads the photo blocks of `input`, writes the progress to `console` and the
// identifiers and records of `kind` to `output`. `buffer_size` is the line
// reader's; lines longer than it are handled in pieces.
ScanResult convert(std::istream& input, ParameterKind kind,
                   std::ostream& console, std::ostream& output,
                   std::size_t buffer_size = LineReader::k_default_capacity);

}  // namespace photo2eo
