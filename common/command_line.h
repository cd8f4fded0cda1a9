#pragma once

#include <getopt.h>

#include <span>
#include <string>
#include <string_view>

namespace photo2eo {

// What is wrong with the option getopt_long could not take, named as the
// user typed it: `word` is the command-line word it stands in, `status`
// what getopt_long returned, `options` its table (for an abbreviation that
// fits more than one).
std::string option_error(std::string_view word, int status,
                         std::span<const option> options);

}  // namespace photo2eo
