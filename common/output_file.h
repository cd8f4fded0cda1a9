#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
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

// What an output's name stands for once every symbolic link is followed.
struct OutputTarget {
  enum class Kind {
    absent,     // nothing yet (or it cannot be told): a new file
    file,       // a regular file
    device,     // a character device, such as /dev/null or NUL
    fifo,       // a named or anonymous pipe, such as /dev/fd/63
    directory,  // refused
    socket,     // refused
    block,      // a block device: refused
  };
  std::string name;  // the name the links end at
  Kind kind = Kind::absent;
  unsigned long long device_id = 0;  // with `inode`, which file it is
  unsigned long long inode = 0;
  unsigned mode = 0;  // of a file: its permission bits, owner and group
  unsigned owner = 0;
  unsigned group = 0;
  int error = 0;  // why the name could not be looked up (0: it was, or ENOENT)
};
OutputTarget resolve_output(const std::string& name);

// Whether `a` and `b` name the same file: the same file when both exist, the
// same name in the same directory when neither does yet; symbolic links
// followed. A character device is no file: /dev/null takes two outputs.
bool same_file(const std::string& a, const std::string& b);

// "standard output" or "standard error" when `name` is the file that one
// already writes to, other than a character device: the summary or the
// messages and the output would run into each other, or the output would
// replace the log they go to. Empty when it is neither.
std::string_view standard_stream(const std::string& name);

// Whether the output is written where it stands, never replaced.
inline bool written_in_place(OutputTarget::Kind kind) {
  return kind == OutputTarget::Kind::device || kind == OutputTarget::Kind::fifo;
}

// Opens each of `names` that is a FIFO, without waiting for a reader, and
// closes it at once: a reader waiting for an output that will never come
// sees its end. In the order given, the order the outputs are written in:
// once one had a reader, the next ones get a moment for it to come to them
// (`cat page rows` opens the second when the first has ended).
void release_fifos(const std::vector<std::string>& names);

// One output of the report. A regular file (or a new one) is written in full
// or not at all: the text goes to a temporary file beside the file the name
// resolves to (so a symbolic link stays a link), written through the
// descriptor that created it and given the old file's mode; commit() puts it
// in the old one's place, and without commit() it is removed. A device or a
// FIFO is opened only by begin(), written as the text comes and closed by
// finish().
class OutputFile {
 public:
  explicit OutputFile(std::string target)
      : target_(std::move(target)), stream_(&buffer_) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  bool in_place() const { return written_in_place(resolved_.kind); }
  // Whether anything was opened for it: a temporary file or the target.
  bool begun() const { return begun_; }
  // Decides how the target is written and creates the temporary file of one
  // that is replaced; false with `error` set when the target cannot be
  // written (a directory, a socket, a block device, a folder without room).
  bool prepare(std::string& error);
  // Opens a device or a FIFO for writing (blocking until a FIFO has a
  // reader); nothing to do for a file that is replaced.
  bool begin(std::string& error);
  std::ostream& stream() { return stream_; }
  // Writes what is pending and closes the descriptor, syncing a file to disk
  // first; false with `error` set when any of it, or any write before,
  // failed.
  bool finish(std::string& error);
  // Replaces the target with the finished file; false with `error` set.
  bool commit(std::string& error);

 private:
  void close_descriptor();
  void forget_temporary();

  std::string target_;
  OutputTarget resolved_;
  std::string temporary_;
  int slot_ = -1;  // where the temporary name is kept for a signal handler
  int fd_ = -1;
  bool begun_ = false;
  DescriptorBuffer buffer_;
  std::ostream stream_;
  bool committed_ = false;
};

// Finishes every output that is replaced, then replaces the targets in turn,
// with the signals that remove temporary files held off. On a failure `error`
// is the message, starting with the name of the output that failed and naming
// those already replaced; the remaining targets are left untouched.
bool finish_and_commit(const std::vector<OutputFile*>& outputs,
                       std::string& error);

// Lets a reader of each output not yet begun go (release_fifos), in the
// order of `outputs`, when it goes out of scope: however a run ends once its
// outputs are made.
class ReleaseUnwritten {
 public:
  explicit ReleaseUnwritten(const std::vector<OutputFile*>& outputs)
      : outputs_(outputs) {}
  ~ReleaseUnwritten();
  ReleaseUnwritten(const ReleaseUnwritten&) = delete;
  ReleaseUnwritten& operator=(const ReleaseUnwritten&) = delete;

 private:
  const std::vector<OutputFile*>& outputs_;
};

// An interrupt, a termination or a hang-up removes the temporary files of the
// outputs before the program dies of it (Ctrl-C and closing the console
// window on Windows). A signal ignored when the program starts stays ignored.
void remove_temporary_files_on_signals();

}  // namespace photo2eo
