#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace photo2eo {

// A file written in full or not at all: the text goes to a new temporary file
// beside the target, created with the permissions a new file gets, which
// commit() puts in the target's place. Until then the target is untouched;
// without commit() the temporary file is removed.
class OutputFile {
 public:
  explicit OutputFile(std::string target) : target_(std::move(target)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false with `error` set when it cannot.
  bool open(std::string& error);
  std::ostream& stream() { return stream_; }
  // Flushes and closes the temporary file; false with `error` set when any
  // write failed.
  bool finish(std::string& error);
  // Replaces the target with the finished file; false with `error` set.
  bool commit(std::string& error);

 private:
  std::string target_;
  std::string temporary_;
  // Large writes: a system call costs more than the text of many rows.
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace photo2eo
