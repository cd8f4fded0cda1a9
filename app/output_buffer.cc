#include "app/output_buffer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "extract/descriptor.h"
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace photo2eo {
namespace {

constexpr int k_stdout = 1;

int open_for_writing(const char* path) {
#ifdef _WIN32
  return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT,
               _S_IREAD | _S_IWRITE);
#else
  int fd = -1;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

}  // namespace

OutputBuffer::OutputBuffer() : fd_(k_stdout) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputBuffer::~OutputBuffer() {
  if (opened_) {
    close();
  } else {
    write_pending();
  }
}

bool OutputBuffer::open(const char* path) {
  const int fd = open_for_writing(path);
  if (fd < 0) {
    return false;
  }
  fd_ = fd;
  opened_ = true;
  return true;
}

bool OutputBuffer::close() {
  write_pending();
  if (opened_) {
    opened_ = false;
    if (close_descriptor(fd_) != 0) {
      failed_ = true;
    }
  }
  return !failed_;
}

bool OutputBuffer::write_out(const char* data, std::size_t size) {
  if (failed_) {
    return false;  // once a write failed, none is tried again
  }
  failed_ = write_all(fd_, data, size) != 0;
  return !failed_;
}

bool OutputBuffer::write_pending() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || write_out(buffer_.data(), pending);
}

int OutputBuffer::sync() { return write_pending() ? 0 : -1; }

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!write_pending()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputBuffer::xsputn(const char* data, std::streamsize size) {
  const auto count = static_cast<std::size_t>(size);
  if (count <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, count);
    pbump(static_cast<int>(size));
    return size;
  }
  // Longer than the room left: what is pending first, then the text itself.
  if (!write_pending() || !write_out(data, count)) {
    return 0;
  }
  return size;
}

}  // namespace photo2eo
