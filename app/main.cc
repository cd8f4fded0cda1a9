#include <iostream>

#include "app/conversion_driver.h"
#include "app/output_buffer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// The console may go away while the conversion runs (a pipe into `head`, a
// closed terminal): that must not stop it or cost eo.txt a record.
void survive_a_lost_console() {
#ifndef _WIN32
  // A write to a closed pipe then fails with EPIPE instead of ending the
  // program.
  std::signal(SIGPIPE, SIG_IGN);
  // A standard descriptor closed at the start would be handed to "photo" or
  // "eo.txt" when they are opened, and console text would end up in a file.
  // Hold it with a descriptor on which writes fail, as on a closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
      }
    }
  }
#endif
}

}  // namespace

// Command-line arguments are ignored: the file names are fixed.
int main() {
  survive_a_lost_console();
  // Each console line costs one write call and little else. The input stays
  // tied to the console output, so the prompt shows before the answer is read.
  std::ios::sync_with_stdio(false);
  photo2eo::OutputBuffer console_buffer;
  std::streambuf* const previous = std::cout.rdbuf(&console_buffer);
  const int status = photo2eo::ConversionDriver(std::cin, std::cout).run();
  std::cout.flush();
  std::cout.rdbuf(previous);
  return status;
}
