#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "extract/block_scanner.h"
#include "extract/record_writer.h"

namespace photo2eo {

// A block of the project as the export needs it: the identifier and the
// first line of each parameter set.
struct BlockRecord {
  std::string identifier;
  bool identifier_too_long = false;  // beyond k_max_identifier, not kept
  OrientationValues eo;
  OrientationValues given;
  bool has_eo = false;
  bool has_given = false;
};

// No file name is longer; a longer identifier is no image's name, and
// keeping it would cost memory without bound.
inline constexpr std::size_t k_max_identifier = 4096;

// What a reading parses: both sets where the other one is needed too (to
// tell degrees), else only the one exported, which costs half as much.
inline constexpr ScanOptions k_both_sets = {
    .block_lines = false, .eo = true, .given = true};
constexpr ScanOptions chosen_set(bool given) {
  return {.block_lines = false, .eo = !given, .given = given};
}

// The scanner's handler that hands each block, once read, to `sink`
// (`sink.block(const BlockRecord&)`); finish() hands over the last one.
template <class Sink>
class PhotographReader {
 public:
  explicit PhotographReader(Sink& sink) : sink_(sink) {}

  void begin_start() {
    finish();
    open_ = true;
    record_.identifier.clear();
    record_.identifier_too_long = false;
    record_.has_eo = false;
    record_.has_given = false;
  }
  void identifier_text(std::string_view piece) {
    if (record_.identifier.size() + piece.size() > k_max_identifier) {
      // Its start is kept, to name it in the message.
      record_.identifier_too_long = true;
      piece = piece.substr(0, k_max_identifier - record_.identifier.size());
    }
    record_.identifier.append(piece);
  }
  void parameter_end(LineKind kind, const OrientationValues& values) {
    const bool eo = kind == LineKind::eo_parameters;
    bool& has = eo ? record_.has_eo : record_.has_given;
    if (!has) {
      has = true;
      (eo ? record_.eo : record_.given) = values;
    }
  }
  // Hands over the block read last, if any.
  void finish() {
    if (open_) {
      open_ = false;
      sink_.block(record_);
    }
  }

  void end_line() {}
  void block_line_start() {}
  void block_line_text(std::string_view /*piece*/) {}
  void block_line_end() {}
  void parameter_start(LineKind /*kind*/) {}
  void keyword_text(std::string_view /*piece*/) {}
  void begin_text(std::string_view /*piece*/) {}
  void begin_end() {}

 private:
  Sink& sink_;
  BlockRecord record_;
  bool open_ = false;
};

}  // namespace photo2eo
