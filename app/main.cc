#include <iostream>

#include "app/conversion_driver.h"
#include "app/output_buffer.h"
#include "extract/console.h"

// Command-line arguments are ignored: the file names are fixed.
int main() {
  photo2eo::survive_a_lost_console();
  // Each console line costs one write call and little else. The input stays
  // tied to the console output, so the prompt shows before the answer is read.
  std::ios::sync_with_stdio(false);
  photo2eo::OutputBuffer console_buffer;
  std::streambuf* const previous = std::cout.rdbuf(&console_buffer);
  const int status = photo2eo::ConversionDriver(std::cin, std::cout).run();
  std::cout.flush();
  std::cout.rdbuf(previous);
  return status;
}
