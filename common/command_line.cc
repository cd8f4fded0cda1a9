#include "common/command_line.h"

namespace photo2eo {

std::string option_error(std::string_view word, int status,
                         std::span<const option> options) {
  std::string name;
  if (word.starts_with("--")) {
    name = word.substr(0, word.find('='));
  } else {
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

}  // namespace photo2eo
