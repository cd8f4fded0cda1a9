#pragma once

#include <ostream>

#include "report/photographs.h"
#include "report/statistics.h"

namespace photo2eo {

// One row per photograph in file order: the EO position, then EO minus GIVEN
// (angles wrapped); an empty field where a value is missing.
void write_csv(std::ostream& stream, const Photographs& photographs,
               AngleUnit unit);

}  // namespace photo2eo
