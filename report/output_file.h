#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace photo2eo {

// Buffers text for one descriptor and writes it with large write calls; the
// first error is kept and nothing more is written after it.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer();
  void attach(int fd) { fd_ = fd; }
  // Writes what is pending; false when this or any earlier write failed.
  bool flush_all();
  int error() const { return error_; }

 protected:
  int sync() override { return flush_all() ? 0 : -1; }
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  bool write_out(const char* data, std::size_t size);

  int fd_ = -1;
  int error_ = 0;  // errno of the first failed write
  // A system call costs more than the text of many rows.
  std::unique_ptr<char[]> buffer_;
};

// A file written in full or not at all: the text goes to a new temporary file
// beside the target, created with the permissions a new file gets and written
// through the descriptor that created it; commit() puts it in the target's
// place. Until then the target is untouched; without commit() the temporary
// file is removed.
class OutputFile {
 public:
  explicit OutputFile(std::string target)
      : target_(std::move(target)), stream_(&buffer_) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  // Creates the temporary file; false with `error` set when it cannot, or
  // when the target is a directory.
  bool open(std::string& error);
  std::ostream& stream() { return stream_; }
  // Writes what is pending, syncs the file to disk and closes it; false with
  // `error` set when any of it, or any write before, failed.
  bool finish(std::string& error);
  // Replaces the target with the finished file; false with `error` set.
  bool commit(std::string& error);

 private:
  void close_temporary();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  DescriptorBuffer buffer_;
  std::ostream stream_;
  bool committed_ = false;
};

// Finishes every output, then replaces the targets in turn. On a failure
// `error` is the message, starting with the name of the output that failed and
// naming those already replaced; the remaining targets are left untouched.
bool finish_and_commit(const std::vector<OutputFile*>& outputs,
                       std::string& error);

}  // namespace photo2eo
