// The cost of the flush rule with no work around it: reads the input once
// with 64 KiB reads, then makes one write call per console line and one per
// "eo.txt" line, with the sizes photo2eo's own run produced.
//
//   floor lengths < TEXT > LENGTHS    line lengths (line end included) of TEXT,
//                                     as native 32-bit numbers (untimed step)
//   floor run PHOTO CONSOLE_LENGTHS EO_LENGTHS
//                                     reads PHOTO, writes the console lines to
//                                     standard output and the records to eo.txt

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t k_chunk = 64 * 1024;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int lengths() {
  std::vector<char> buffer(k_chunk);
  std::vector<std::uint32_t> out;
  std::uint32_t current = 0;
  ssize_t n;
  while ((n = read(0, buffer.data(), buffer.size())) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      ++current;
      if (buffer[static_cast<std::size_t>(i)] == '\n') {
        out.push_back(current);
        current = 0;
      }
    }
    if (out.size() > k_chunk) {
      write_all(1, reinterpret_cast<const char*>(out.data()), out.size() * 4);
      out.clear();
    }
  }
  if (current > 0) {
    out.push_back(current);
  }
  return write_all(1, reinterpret_cast<const char*>(out.data()),
                   out.size() * 4) &&
                 n == 0
             ? 0
             : 1;
}

// One write call of each recorded size to `fd`.
bool replay(const char* lengths_path, int fd) {
  const int lengths_fd = open(lengths_path, O_RDONLY);
  if (lengths_fd < 0) {
    return false;
  }
  std::vector<std::uint32_t> sizes(k_chunk / 4);
  std::vector<char> line(1 << 20, 'x');
  ssize_t n;
  while ((n = read(lengths_fd, sizes.data(), k_chunk)) > 0) {
    for (ssize_t i = 0; i < n / 4; ++i) {
      const std::uint32_t size = sizes[static_cast<std::size_t>(i)];
      if (size > line.size()) {
        line.resize(size, 'x');
      }
      if (write(fd, line.data(), size) < 0) {
        return false;
      }
    }
  }
  close(lengths_fd);
  return n == 0;
}

int run(const char* photo, const char* console_lengths,
        const char* eo_lengths) {
  const int in = open(photo, O_RDONLY);
  if (in < 0) {
    return 1;
  }
  std::vector<char> buffer(k_chunk);
  while (read(in, buffer.data(), buffer.size()) > 0) {
  }
  close(in);
  const int eo = open("eo.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (eo < 0) {
    return 1;
  }
  const bool ok = replay(console_lengths, 1) && replay(eo_lengths, eo);
  return close(eo) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "lengths") == 0) {
    return lengths();
  }
  if (argc == 5 && std::strcmp(argv[1], "run") == 0) {
    return run(argv[2], argv[3], argv[4]);
  }
  std::fprintf(stderr,
               "usage: floor lengths < TEXT > LENGTHS\n"
               "       floor run PHOTO CONSOLE_LENGTHS EO_LENGTHS\n");
  return 2;
}
