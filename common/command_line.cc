/*
 * Turns a failed getopt_long step into a message that names the option as the user typed it. It
 * also flushes standard output and reports on the error stream when that fails.
 */
#include "common/command_line.h"

#include <cerrno>
#include <cstring>

namespace photo2eo {

std::string option_error(std::string_view word, int status,
                         std::span<const option> options) {
  std::string name;
  if (word.starts_with("--")) {
    name = word.substr(0, word.find('='));
  } else {
    // A short option is not in `word` as its own name, so getopt_long's optopt supplies the
    // rejected character.
    name = std::string("-") + static_cast<char>(optopt);
  }
  // "--help=x": some getopt_long report it as a missing argument.
  if (word.starts_with("--") && word.find('=') != std::string_view::npos &&
      optopt != 0) {
    return "option '" + name + "' takes no argument";
  }
  if (status == ':') {
    return "option '" + name + "' needs an argument";
  }
  // An unknown long option leaves optopt at 0. The name without "--" is counted as a prefix of
  // each table name: "--ver" against "verbose" and "version" gives 2 matches and so "ambiguous".
  if (word.starts_with("--") && optopt == 0) {
    int matches = 0;
    for (const option& o : options) {
      matches += o.name != nullptr &&
                         std::string_view(o.name).starts_with(name.substr(2))
                     ? 1
                     : 0;
    }
    if (matches > 1) {
      return "option '" + name + "' is ambiguous";
    }
  }
  return "unknown option '" + name + "'";
}

int flush_output(std::ostream& out, std::ostream& err, std::string_view program,
                 std::string_view what, std::string_view after) {
  // Cleared first so that a stale errno is not reported; a flush that fails without setting errno
  // is reported as EIO.
  errno = 0;
  out.flush();
  if (out.good()) {
    return 0;
  }
  const int reason = errno != 0 ? errno : EIO;
  err << program << ": cannot write the " << what << ": "
      << std::strerror(reason) << after << '\n';
  return 1;
}

}  // namespace photo2eo
