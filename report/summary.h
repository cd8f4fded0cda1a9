#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/flight_lines.h"
#include "report/photographs.h"
#include "report/statistics.h"

namespace photo2eo {

// An identifier for the terminal: printable ASCII bytes as they are, any
// other byte as \xNN, an empty identifier as "".
void write_terminal_identifier(std::ostream& out, std::string_view identifier);
std::string terminal_identifier(std::string_view identifier);

// The counts, the table of average camera location error, the flight lines,
// the systematic terms and the agreement figures; the `crs` line only when
// one is named.
void write_summary(std::ostream& out, const Photographs& photographs,
                   const Summary& summary, AngleUnit unit,
                   const FlightAnalysis& analysis, std::string_view crs = {});

}  // namespace photo2eo
