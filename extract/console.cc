#include "extract/console.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace photo2eo {

void survive_a_lost_console() {
#ifndef _WIN32
  // A write to a closed pipe then fails with EPIPE instead of ending the
  // program.
  std::signal(SIGPIPE, SIG_IGN);
  // A standard descriptor closed at the start would be handed to the next
  // file opened, and console text would end up in that file. Hold it with a
  // descriptor on which writes fail, as on a closed one.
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

}  // namespace photo2eo
