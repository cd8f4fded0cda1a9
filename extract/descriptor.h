#pragma once

#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace photo2eo {

// One write call; what it wrote, or -1 with errno.
inline long write_some(int fd, const char* data, std::size_t size) {
#ifdef _WIN32
  constexpr std::size_t k_max = 1U << 30;
  return _write(fd, data, static_cast<unsigned>(size < k_max ? size : k_max));
#else
  return static_cast<long>(::write(fd, data, size));
#endif
}

// Writes all of [data, data + size) to the descriptor, again after an
// interrupted or partial write; 0, or the errno of the write that failed.
// Inline: photo2eo calls it for every console line.
inline int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const long written = write_some(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return written < 0 ? errno : EIO;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Closes the descriptor; 0, or -1 with errno. Not retried: the descriptor is
// gone after EINTR.
inline int close_descriptor(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return ::close(fd);
#endif
}

}  // namespace photo2eo
