#pragma once

#include <ostream>

namespace photo2eo {

// One run of photo2eo-report with the command line `argv`: reads the project,
// writes the page (and the CSV) and prints the summary on `out`; errors go to
// `err`. Returns the exit status: 0 when the outputs were written, 1 when the
// project cannot be read or an output cannot be written, 2 for a usage error.
int run_report(int argc, char* argv[], std::ostream& out, std::ostream& err);

}  // namespace photo2eo
