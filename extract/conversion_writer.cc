#include "extract/conversion_writer.h"

namespace photo2eo {
namespace {

// Held text beyond this is given back once shown.
constexpr std::size_t k_kept_capacity = std::size_t{64} * 1024;

}  // namespace

void ConversionWriter::end_message() {
  if (!holding_) {
    end_console_line();
    return;
  }
  holding_ = false;
  write_line(console_, held_message_);
  write_line(console_, held_text_);
  if (held_text_.capacity() > k_kept_capacity) {
    held_text_ = std::string();
  }
}

ScanResult convert(std::istream& input, ParameterKind kind,
                   std::ostream& console, std::ostream& output,
                   std::size_t buffer_size) {
  ConversionWriter writer(kind, console, output);
  BlockScanner<ConversionWriter> scanner(writer, writer.options());
  return scanner.scan(input, buffer_size);
}

}  // namespace photo2eo
