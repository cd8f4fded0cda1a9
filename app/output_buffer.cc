#include "app/console_buffer.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace photo2eo {
namespace {

constexpr int k_stdout = 1;

long write_some(const char* data, std::size_t size) {
#ifdef _WIN32
  // Standard output is in text mode: the C runtime turns LF into CR LF.
  constexpr std::size_t k_max = 1U << 30;
  return _write(k_stdout, data,
                static_cast<unsigned>(size < k_max ? size : k_max));
#else
  return static_cast<long>(::write(k_stdout, data, size));
#endif
}

}  // namespace

ConsoleBuffer::ConsoleBuffer() {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleBuffer::~ConsoleBuffer() { write_pending(); }

bool ConsoleBuffer::write_out(const char* data, std::size_t size) {
  while (size > 0) {
    const long written = write_some(data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ConsoleBuffer::write_pending() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || write_out(buffer_.data(), pending);
}

int ConsoleBuffer::sync() { return write_pending() ? 0 : -1; }

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!write_pending()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize ConsoleBuffer::xsputn(const char* data, std::streamsize size) {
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
