#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "extract/record_writer.h"
#include "report/util/large_memory.h"

namespace photo2eo {

// One photograph (block) of the project: its identifier and the first EO and
// GIVEN lines of its block.
struct Photograph {
  std::string_view identifier;  // kept by the Photographs it belongs to
  OrientationValues eo;         // meaningful when eo_lines > 0
  OrientationValues given;      // meaningful when given_lines > 0
  std::uint8_t eo_lines = 0;    // how many EO lines the block holds, up to 255
  std::uint8_t given_lines = 0;

  bool has_eo() const { return eo_lines > 0; }
  bool has_given() const { return given_lines > 0; }
  bool repeated_line() const { return eo_lines > 1 || given_lines > 1; }
};

// Every photograph of a project, in file order. Millions of them: stored in
// chunks that never move, their identifiers packed into blocks of text, so
// that growing never copies what is there and little goes to bookkeeping.
class Photographs {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Photograph& operator[](std::size_t i) const {
    return records_[i / k_chunk][i % k_chunk];
  }
  Photograph& back() {
    return records_[(size_ - 1) / k_chunk][(size_ - 1) % k_chunk];
  }

  // Adds a photograph with an empty identifier.
  Photograph& add();
  // Appends `piece` to the identifier of the last photograph.
  void append_identifier(std::string_view piece);

  // Takes note of how many decimals values 1 to 3 of `values` were written
  // with, as far as their binary values tell (trailing zeros do not show).
  void note_decimals(const OrientationValues& values);
  // The finest decimal step of the positions noted: 10^-decimals, at least
  // 10^-k_max_decimals; 1 when none was noted.
  double finest_step() const;
  static constexpr int k_max_decimals = 12;

 private:
  // About 7.5 MiB: a few huge pages each.
  static constexpr std::size_t k_chunk = 65536;
  static constexpr std::size_t k_text_block = std::size_t{1} << 20;

  std::vector<LargeVector<Photograph>> records_;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> text_;
  std::size_t text_used_ = 0;  // of the last block
  std::size_t text_size_ = 0;  // of the last block
  int decimals_ = 0;
};

}  // namespace photo2eo
