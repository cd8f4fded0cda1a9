#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

#include "extract/parameter_kind.h"
#include "extract/record_writer.h"

namespace photo2eo {

enum class ScanResult { completed, read_error };

// True when `line` begins with `prefix`, byte for byte.
bool matches_prefix(std::string_view line, std::string_view prefix);

// The marker that opens the parameter lines of `kind`; nullopt for a kind that
// selects none.
std::optional<std::string_view> parameter_prefix(ParameterKind kind);

// Reads photo blocks line by line, writes each block's identifier to the
// output file and hands the parameter lines of the chosen kind inside a block
// to the record writer.
class BlockScanner {
 public:
  explicit BlockScanner(ParameterKind kind);

  // Reads `input` to its end. `console` and `output` are borrowed for this
  // call only. Returns ScanResult::read_error if a read failed before the end;
  // everything due for the lines before it has been written.
  ScanResult scan(std::istream& input, std::ostream& console,
                  std::ostream& output);

  bool in_block() const { return in_block_; }

 private:
  // Handles one line, already stripped of its line end.
  void scan_line(std::string_view line, std::ostream& console,
                 std::ostream& output);
  void open_block(std::string_view line, std::ostream& console,
                  std::ostream& output);

  ParameterKind kind_;
  std::optional<std::string_view> parameter_prefix_;
  bool in_block_ = false;
  RecordWriter record_writer_;
};

}  // namespace photo2eo
