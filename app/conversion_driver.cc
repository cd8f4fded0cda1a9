#include "app/conversion_driver.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "app/output_buffer.h"
#include "extract/conversion_writer.h"
#include "extract/text.h"

namespace photo2eo {
namespace {

constexpr const char* k_input_file = "photo";
constexpr const char* k_output_file = "eo.txt";

constexpr std::string_view k_menu_eo = "1: EO_Parameters";
constexpr std::string_view k_menu_given = "2: GIVEN_Parameters";
constexpr std::string_view k_prompt = "Wybierz opcje 1 lub 2: ";
constexpr std::string_view k_input_open_error = "Nie moge otworzyc pliku photo";
constexpr std::string_view k_output_open_error = "Nie moge otworzyc pliku txt";
constexpr std::string_view k_read_error = "Blad odczytu pliku photo";
constexpr std::string_view k_write_error = "Blad zapisu pliku eo.txt";

// The open failures end the run without a line end.
int fail_without_line_end(std::ostream& console, std::string_view message) {
  console << message;
  console.flush();
  return 1;
}

}  // namespace

ParameterKind read_parameter_kind(std::istream& answer) {
  constexpr long k_min = -32768;
  constexpr long k_max = 32767;
  using Traits = std::istream::traits_type;

  int c = answer.peek();
  while (c != Traits::eof() && is_space(Traits::to_char_type(c))) {
    answer.get();
    c = answer.peek();
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    answer.get();
    c = answer.peek();
  }
  if (!is_digit(c)) {
    return k_default_kind;
  }
  // Saturates just past the range so any number of digits is safe.
  long magnitude = 0;
  while (is_digit(c)) {
    magnitude = std::min(k_max + 2, magnitude * 10 + (c - '0'));
    answer.get();
    c = answer.peek();
  }
  const long value = negative ? -magnitude : magnitude;
  if (value < k_min || value > k_max) {
    return k_default_kind;
  }
  return static_cast<ParameterKind>(value);
}

int ConversionDriver::run() {
  write_line(console_out_, k_menu_eo);
  write_line(console_out_, k_menu_given);
  // No flush: the console input is tied to the console output, so the prompt
  // appears before the answer is awaited.
  console_out_ << k_prompt;
  const ParameterKind kind = read_parameter_kind(console_in_);

  // Binary, so that no byte ends the file early on any platform; the CR of a
  // CR LF is dropped by the scanner.
  std::ifstream input(k_input_file, std::ios::binary);
  if (!input.is_open()) {
    return fail_without_line_end(console_out_, k_input_open_error);
  }
  OutputBuffer output_buffer;
  if (!output_buffer.open(k_output_file)) {
    input.close();
    return fail_without_line_end(console_out_, k_output_open_error);
  }

  std::ostream output(&output_buffer);
  const ScanResult result = convert(input, kind, console_out_, output);
  input.close();
  // A write error may show only when the file is closed.
  const bool write_failed = !output_buffer.close() || output.fail();

  int status = 0;
  if (result == ScanResult::read_error) {
    write_line(console_out_, k_read_error);
    status = 1;
  }
  if (write_failed) {
    write_line(console_out_, k_write_error);
    status = 1;
  }
  return status;
}

}  // namespace photo2eo
