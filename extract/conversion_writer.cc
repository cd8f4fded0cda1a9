/*
 * Holds the console text of a keyword or begin line that arrives while a block line is still being
 * echoed, and writes it once the echo ends; convert pairs a ConversionWriter with a BlockScanner
 * set by the writer's own options.
 */
#include "extract/conversion_writer.h"

namespace photo2eo {

void ConversionWriter::hold(std::string_view piece) {
  // Short pieces (from a slow pipe) are gathered into longer ones.
  if (!held_text_.empty() && held_text_.back().size() < k_held_piece) {
    held_text_.back().append(piece);
  } else {
    held_text_.emplace_back(piece);
  }
}

void ConversionWriter::end_message() {
  if (!holding_) {
    end_console_line();
    return;
  }
  holding_ = false;
  write_line(console_, held_message_);
  for (const std::string& piece : held_text_) {
    write_text(console_, piece);
  }
  end_console_line();
  // Swapping with an empty vector also frees the capacity, which clear() would keep.
  std::vector<std::string>().swap(held_text_);  // empty for the next line
}

ScanResult convert(std::istream& input, ParameterKind kind,
                   std::ostream& console, std::ostream& output,
                   std::size_t buffer_size) {
  ConversionWriter writer(kind, console, output);
  BlockScanner<ConversionWriter> scanner(writer, writer.options());
  return scanner.scan(input, buffer_size);
}

}  // namespace photo2eo
