#include "extract/conversion_writer.h"

namespace photo2eo {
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
  std::vector<std::string>().swap(held_text_);
}

ScanResult convert(std::istream& input, ParameterKind kind,
                   std::ostream& console, std::ostream& output,
                   std::size_t buffer_size) {
  ConversionWriter writer(kind, console, output);
  BlockScanner<ConversionWriter> scanner(writer, writer.options());
  return scanner.scan(input, buffer_size);
}

}  // namespace photo2eo
