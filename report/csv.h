#pragma once

#include <ostream>

#include "report/flight_lines.h"
#include "report/photographs.h"
#include "report/statistics.h"

namespace photo2eo {

// One row per photograph in file order: the EO position, EO minus GIVEN
// (angles wrapped), its flight line, and the difference along the line and
// across it (not for geographic coordinates); an empty field where a value is
// missing.
void write_csv(std::ostream& stream, const Photographs& photographs,
               const Summary& summary, AngleUnit unit, bool northing_first,
               const FlightAnalysis& analysis);

}  // namespace photo2eo
