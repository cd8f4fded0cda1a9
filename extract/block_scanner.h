#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <optional>
#include <string_view>

#include "extract/line_reader.h"
#include "extract/long_lines.h"
#include "extract/parameter_kind.h"
#include "extract/record_writer.h"
#include "extract/text.h"

namespace photo2eo {

enum class ScanResult { completed, read_error };

// True when `line` begins with `prefix`, byte for byte.
inline bool matches_prefix(std::string_view line, std::string_view prefix) {
  return line.starts_with(prefix);
}

inline constexpr std::string_view k_end_marker = "end photo_parameters";
inline constexpr std::string_view k_begin_marker = "begin photo_parameters";
inline constexpr std::string_view k_eo_marker = " EO_parameters";
inline constexpr std::string_view k_given_marker = " GIVEN_parameters";

// The marker that opens the parameter lines of `kind`; nullopt for a kind that
// selects none.
std::optional<std::string_view> parameter_prefix(ParameterKind kind);

inline constexpr ParameterKind k_eo_kind = 1;
inline constexpr ParameterKind k_given_kind = 2;

// What the scanner looks for beyond the block markers.
struct ScanOptions {
  bool block_lines = false;  // report the lines inside a block
  bool eo = false;           // read the EO parameter lines
  bool given = false;        // read the GIVEN parameter lines
};

// What a line inside a block is, among the parameter lines asked for.
enum class LineKind : std::uint8_t { other, eo_parameters, given_parameters };

// What BlockScanner reports, in the order of the file: a handler has every
// one of these (an empty one for what it ignores), so that a misspelt name
// does not compile. Text comes in pieces of bounded size, so a line of any
// length costs no memory; a line that fits the reader's buffer comes as one
// piece. The pieces of one line may be interleaved: a parameter or begin line
// inside a block starts as a block line, then its keyword or fields arrive
// while the block line is still going, and the block line ends first.
template <class H>
concept ScanHandler = requires(H& handler, std::string_view piece,
                               LineKind kind, const OrientationValues& values) {
  handler.end_line();
  // A line of more than 22 characters inside a block.
  handler.block_line_start();
  handler.block_line_text(piece);
  handler.block_line_end();
  // A parameter line of a kind asked for, inside a block.
  handler.parameter_start(kind);
  handler.keyword_text(piece);
  handler.parameter_end(kind, values);
  // A begin line: its first two fields and identifier, one space apart, as
  // text to show, and the identifier on its own.
  handler.begin_start();
  handler.begin_text(piece);
  handler.identifier_text(piece);
  handler.begin_end();
};

// Reads photo blocks line by line and reports their begin lines, the lines
// inside them, their parameter lines with the values read, and their end
// lines to a handler.
template <ScanHandler Handler>
class BlockScanner {
 public:
  // `handler` is borrowed for the scanner's lifetime.
  BlockScanner(Handler& handler, ScanOptions options)
      : handler_(handler), options_(options) {}

  // Reads `input` to its end through a buffer of `buffer_size` bytes.
  // Returns ScanResult::read_error if a read failed before the end;
  // everything due for the lines before it has been reported.
  ScanResult scan(std::istream& input,
                  std::size_t buffer_size = LineReader::k_default_capacity) {
    LineReader reader(input, buffer_size);
    while (const std::optional<LineReader::Line> line = reader.next()) {
      if (line->more) {
        scan_long_line(line->text, reader);
      } else {
        scan_line(line->text);
      }
    }
    return input.bad() ? ScanResult::read_error : ScanResult::completed;
  }

  bool in_block() const { return in_block_; }

 private:
  // Lines shorter than this are skipped wherever they stand.
  static constexpr std::size_t k_min_line_length = 20;
  // Only lines longer than this are block lines or parameter lines.
  static constexpr std::size_t k_parameter_line_threshold = 22;
  // Enough of a line to tell what it is.
  static constexpr std::size_t k_head_length = k_parameter_line_threshold + 1;

  // The kind of parameter line `line` is, among those asked for.
  LineKind parameter_kind(std::string_view line) const {
    if (options_.eo && matches_prefix(line, k_eo_marker)) {
      return LineKind::eo_parameters;
    }
    if (options_.given && matches_prefix(line, k_given_marker)) {
      return LineKind::given_parameters;
    }
    return LineKind::other;
  }

  // A whole line, already stripped of its line end.
  void scan_line(std::string_view line) {
    if (line.size() < k_min_line_length) {
      return;
    }
    if (matches_prefix(line, k_end_marker)) {
      in_block_ = false;
      handler_.end_line();
    } else if (in_block_ && line.size() > k_parameter_line_threshold) {
      if (options_.block_lines) {
        handler_.block_line_start();
        handler_.block_line_text(line);
        handler_.block_line_end();
      }
      if (const LineKind kind = parameter_kind(line); kind != LineKind::other) {
        handler_.parameter_start(kind);
        handler_.keyword_text(read_parameters(line, values_));
        handler_.parameter_end(kind, values_);
      }
    }
    if (matches_prefix(line, k_begin_marker)) {
      open_block(line);
    }
  }

  void open_block(std::string_view line) {
    in_block_ = true;
    handler_.begin_start();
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
      handler_.begin_text({line.data(), static_cast<std::size_t>(
                                            identifier.data() +
                                            identifier.size() - line.data())});
    } else {
      for (const std::string_view part : {first, k_space, second, k_space}) {
        handler_.begin_text(part);
      }
      handler_.begin_text(identifier);
    }
    handler_.identifier_text(identifier);
    handler_.begin_end();
  }

  // A line longer than the reader's buffer: `piece` is its first part.
  void scan_long_line(std::string_view piece, LineReader& reader) {
    // Its first characters tell what it is; a zero byte may end it early.
    std::array<char, k_head_length> head;
    std::size_t head_size = 0;
    bool more = true;
    for (;;) {
      const std::size_t taken = std::min(head.size() - head_size, piece.size());
      std::memcpy(head.data() + head_size, piece.data(), taken);
      head_size += taken;
      piece.remove_prefix(taken);
      if (head_size == head.size() || !more) {
        break;
      }
      const LineReader::Line next = reader.next_piece();
      piece = next.text;
      more = next.more;
    }
    const std::string_view head_text(head.data(), head_size);
    if (head_size < head.size()) {
      scan_line(head_text);  // the whole line
      return;
    }

    bool block_line = false;
    LineKind kind = LineKind::other;
    if (matches_prefix(head_text, k_end_marker)) {
      in_block_ = false;
      handler_.end_line();
    } else if (in_block_) {
      block_line = options_.block_lines;
      kind = parameter_kind(head_text);
    }
    const bool begin = matches_prefix(head_text, k_begin_marker);
    if (block_line) {
      handler_.block_line_start();
    }
    if (kind != LineKind::other) {
      long_parameter_.reset();
      handler_.parameter_start(kind);
    }
    if (begin) {
      in_block_ = true;
      long_begin_.reset();
      handler_.begin_start();
    }

    const auto show = [this](std::string_view text) {
      handler_.begin_text(text);
    };
    const auto feed = [&](std::string_view text) {
      if (block_line) {
        handler_.block_line_text(text);
      }
      if (kind != LineKind::other) {
        long_parameter_.feed(
            text, [this](std::string_view k) { handler_.keyword_text(k); });
      }
      if (begin) {
        long_begin_.feed(text, show, [this](std::string_view id) {
          handler_.identifier_text(id);
        });
      }
    };
    feed(head_text);
    feed(piece);
    while (more) {
      const LineReader::Line next = reader.next_piece();
      feed(next.text);
      more = next.more;
    }

    if (block_line) {
      handler_.block_line_end();
    }
    if (kind != LineKind::other) {
      long_parameter_.finish();
      handler_.parameter_end(kind, long_parameter_.values());
    }
    if (begin) {
      long_begin_.finish(show);
      handler_.begin_end();
    }
  }

  // Takes the text up to the next space and drops it, and the space, from
  // `rest`; the whole of `rest` when it holds no space.
  static std::string_view take_field(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    rest.remove_prefix(space == std::string_view::npos ? rest.size()
                                                       : space + 1);
    return field;
  }

  static constexpr std::string_view k_space = " ";

  Handler& handler_;
  ScanOptions options_;
  bool in_block_ = false;
  OrientationValues values_{};
  LongParameterLine long_parameter_;
  LongBeginLine long_begin_;
};

}  // namespace photo2eo
