#include "report/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "extract/descriptor.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace photo2eo {
namespace {

constexpr std::size_t k_buffer_size = std::size_t{1} << 20;

// Creates `path` if it does not exist; the descriptor, or -1 with errno.
int create_new(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
               _S_IREAD | _S_IWRITE);
#else
  int fd = -1;
  do {
    // 0666 less the umask: what any new file gets.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

int sync_file(int fd) {
#ifdef _WIN32
  return _commit(fd);
#else
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
#endif
}

}  // namespace

DescriptorBuffer::DescriptorBuffer()
    : buffer_(std::make_unique_for_overwrite<char[]>(k_buffer_size)) {
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
}

bool DescriptorBuffer::write_out(const char* data, std::size_t size) {
  if (error_ == 0) {
    error_ = write_all(fd_, data, size);
  }
  return error_ == 0;
}

bool DescriptorBuffer::flush_all() {
  const bool written =
      write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.get(), buffer_.get() + k_buffer_size);
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!flush_all()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data,
                                         std::streamsize size) {
  const auto n = static_cast<std::size_t>(size);
  // Large text goes out as it is, without a copy.
  if (n >= k_buffer_size / 2) {
    return flush_all() && write_out(data, n) ? size : 0;
  }
  if (n <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(size));
    return size;
  }
  if (!flush_all()) {
    return 0;
  }
  std::memcpy(pptr(), data, n);
  pbump(static_cast<int>(size));
  return size;
}

OutputFile::~OutputFile() {
  close_temporary();
  if (!temporary_.empty() && !committed_) {
    std::remove(temporary_.c_str());
  }
}

void OutputFile::close_temporary() {
  if (fd_ >= 0) {
    photo2eo::close_descriptor(fd_);
    fd_ = -1;
  }
}

bool OutputFile::open(std::string& error) {
  std::error_code code;
  if (std::filesystem::is_directory(target_, code)) {
    error = std::strerror(EISDIR);
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        target_ + ".tmp" + std::to_string(random() % 1000000);
    const int fd = create_new(candidate);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = candidate;
      buffer_.attach(fd);
      return true;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = std::strerror(EEXIST);
  return false;
}

bool OutputFile::finish(std::string& error) {
  int failure = 0;
  if (!buffer_.flush_all() || stream_.bad()) {
    failure = buffer_.error() != 0 ? buffer_.error() : EIO;
  } else if (sync_file(fd_) != 0) {
    failure = errno;
  }
  const int fd = fd_;
  fd_ = -1;
  if (photo2eo::close_descriptor(fd) != 0 && failure == 0) {
    failure = errno;
  }
  if (failure != 0) {
    error = std::strerror(failure);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  std::error_code code;
  // Replaces an existing target, on Windows too.
  std::filesystem::rename(temporary_, target_, code);
  if (code) {
    error = code.message();
    return false;
  }
  committed_ = true;
  return true;
}

bool finish_and_commit(const std::vector<OutputFile*>& outputs,
                       std::string& error) {
  std::string reason;
  for (OutputFile* output : outputs) {
    if (!output->finish(reason)) {
      error = output->target() + ": " + reason;
      return false;
    }
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (!outputs[k]->commit(reason)) {
      error = outputs[k]->target() + ": " + reason;
      if (k > 0) {
        error += " (";
        for (std::size_t r = 0; r < k; ++r) {
          error += (r == 0 ? "" : ", ") + outputs[r]->target();
        }
        error += k == 1 ? " was already replaced)" : " were already replaced)";
      }
      return false;
    }
  }
  return true;
}

}  // namespace photo2eo
