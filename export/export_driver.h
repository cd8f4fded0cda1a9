#pragma once

#include <ostream>

namespace photo2eo {

// photo2eo-export from its command line to its exit status: 0 when the
// outputs are written, 1 when the run failed (nothing written), 2 on a
// usage error.
int run_export(int argc, char* argv[], std::ostream& out, std::ostream& err);

}  // namespace photo2eo
