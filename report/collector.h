#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "extract/block_scanner.h"
#include "extract/record_writer.h"

namespace photo2eo {

// One photograph (block) of the project: its identifier and the first EO and
// GIVEN lines of its block.
struct Photograph {
  std::string identifier;
  OrientationValues eo;       // meaningful when eo_lines > 0
  OrientationValues given;    // meaningful when given_lines > 0
  std::uint8_t eo_lines = 0;  // how many EO lines the block holds, up to 255
  std::uint8_t given_lines = 0;

  bool has_eo() const { return eo_lines > 0; }
  bool has_given() const { return given_lines > 0; }
  bool repeated_line() const { return eo_lines > 1 || given_lines > 1; }
};

// The report's side of the scan: every photograph with both parameter sets.
// A deque, so that a project of millions of photographs is never copied as a
// whole to grow.
class PhotographCollector : public ScanHandler {
 public:
  static constexpr ScanOptions options() {
    return {.block_lines = false, .eo = true, .given = true};
  }

  void parameter_end(ParameterKind kind, const OrientationValues& values) {
    Photograph& photograph = photographs_.back();
    std::uint8_t& lines =
        kind == k_eo_kind ? photograph.eo_lines : photograph.given_lines;
    if (lines == 0) {
      (kind == k_eo_kind ? photograph.eo : photograph.given) = values;
    }
    if (lines < UINT8_MAX) {
      ++lines;
    }
  }
  void begin_start() { photographs_.emplace_back(); }
  void identifier_text(std::string_view piece) {
    photographs_.back().identifier.append(piece);
  }
  void begin_end() {
    std::string& identifier = photographs_.back().identifier;
    if (identifier.capacity() >
        identifier.size() + identifier.size() / 8 + 32) {
      identifier.shrink_to_fit();  // a long identifier read in pieces
    }
  }

  const std::deque<Photograph>& photographs() const { return photographs_; }

 private:
  std::deque<Photograph> photographs_;
};

}  // namespace photo2eo
