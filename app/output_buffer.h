#pragma once

#include <array>
#include <streambuf>

namespace photo2eo {

// Buffers what goes to one open file (standard output, or a file it opens
// itself) and hands everything pending to the system in one write call at
// each flush. The program flushes after every console line and every record
// line, so this path carries millions of lines on a big project; the
// general-purpose file buffers spend more on each line than the line's work
// costs. Text mode: on Windows the C runtime writes LF as CR LF.
class OutputBuffer final : public std::streambuf {
 public:
  // Writes to standard output.
  OutputBuffer();
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Creates or empties the file `path` and writes there instead; false when
  // it cannot be opened.
  bool open(const char* path);
  // Writes what is pending and closes the file opened by open(); false when
  // either failed, then or at any flush before.
  bool close();

 protected:
  int sync() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  // Hands the buffered text to the system; false on an error.
  bool write_pending();
  // Writes all of [data, data + size); false on an error.
  bool write_out(const char* data, std::size_t size);

  int fd_;
  bool opened_ = false;  // fd_ is ours to close
  bool failed_ = false;
  std::array<char, std::size_t{64} * 1024> buffer_{};
};

}  // namespace photo2eo
