#pragma once

#include <cstdint>
#include <string_view>

#include "extract/block_scanner.h"
#include "extract/record_writer.h"
#include "report/model/photographs.h"

namespace photo2eo {

// The report's side of the scan: every photograph with both parameter sets.
class PhotographCollector {
 public:
  static constexpr ScanOptions options() {
    return {.block_lines = false, .eo = true, .given = true};
  }

  void parameter_end(LineKind kind, const OrientationValues& values) {
    Photograph& photograph = photographs_.back();
    const bool eo = kind == LineKind::eo_parameters;
    std::uint8_t& lines = eo ? photograph.eo_lines : photograph.given_lines;
    if (lines == 0) {
      (eo ? photograph.eo : photograph.given) = values;
      photographs_.note_decimals(values);
    }
    if (lines < UINT8_MAX) {
      ++lines;
    }
  }
  void begin_start() { photographs_.add(); }
  void identifier_text(std::string_view piece) {
    photographs_.append_identifier(piece);
  }
  // The rest is not needed here.
  void end_line() {}
  void block_line_start() {}
  void block_line_text(std::string_view /*piece*/) {}
  void block_line_end() {}
  void parameter_start(LineKind /*kind*/) {}
  void keyword_text(std::string_view /*piece*/) {}
  void begin_text(std::string_view /*piece*/) {}
  void begin_end() {}

  const Photographs& photographs() const { return photographs_; }
  Photographs take() { return std::move(photographs_); }

 private:
  Photographs photographs_;
};

}  // namespace photo2eo
