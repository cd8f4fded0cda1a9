#pragma once

#include <getopt.h>

#include <ostream>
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

// Standard output flushed: 0, or 1 once the failure to write `what` is
// told on `err` as `program`'s, `after` added. Text for standard output that
// cannot be written is a failure too.
int flush_output(std::ostream& out, std::ostream& err, std::string_view program,
                 std::string_view what, std::string_view after);

}  // namespace photo2eo
