#include "report/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace photo2eo {
namespace {

// Creates `path` if it does not exist; the descriptor, or -1 with errno.
int create_new(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
               _S_IREAD | _S_IWRITE);
#else
  // 0666 less the umask: what any new file gets.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

void close_descriptor(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

OutputFile::~OutputFile() {
  if (!temporary_.empty() && !committed_) {
    stream_.close();
    std::remove(temporary_.c_str());
  }
}

bool OutputFile::open(std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        target_ + ".tmp" + std::to_string(random() % 1000000);
    const int fd = create_new(candidate);
    if (fd >= 0) {
      close_descriptor(fd);
      temporary_ = candidate;
      stream_.rdbuf()->pubsetbuf(buffer_.data(),
                                 static_cast<std::streamsize>(buffer_.size()));
      stream_.open(temporary_, std::ios::binary | std::ios::trunc);
      if (!stream_.is_open()) {
        error = std::strerror(errno);
        return false;
      }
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
  errno = 0;
  stream_.flush();
  const bool written = stream_.good();
  const int write_errno = errno;
  stream_.close();
  if (!written || stream_.fail()) {
    error = std::strerror(write_errno != 0 ? write_errno
                                           : (errno != 0 ? errno : EIO));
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

}  // namespace photo2eo
