#pragma once

#include <array>
#include <streambuf>

namespace photo2eo {

// Buffers standard output and hands everything pending to the system in one
// write call at each flush. The program flushes after every console line, so
// this path carries millions of lines on a big project; the general-purpose
// file buffers spend more on each line than the line's work costs.
class ConsoleBuffer final : public std::streambuf {
 public:
  ConsoleBuffer();
  ~ConsoleBuffer() override;
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

 protected:
  int sync() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  // Hands the buffered text to the system; false on an error.
  bool write_pending();
  // Writes all of [data, data + size) to standard output; false on an error.
  static bool write_out(const char* data, std::size_t size);

  std::array<char, std::size_t{64} * 1024> buffer_{};
};

}  // namespace photo2eo
