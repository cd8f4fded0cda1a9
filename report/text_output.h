#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/collector.h"
#include "report/statistics.h"

namespace photo2eo {

// An identifier for the terminal: printable ASCII bytes as they are, any
// other byte as \xNN, an empty identifier as "".
void write_terminal_identifier(std::ostream& out, std::string_view identifier);
std::string terminal_identifier(std::string_view identifier);

// The decimals of a statistics value as the summary and the page show it:
// four, six for angles in radians.
int statistic_decimals(Component component, AngleUnit unit);
std::string format_statistic(double value, Component component, AngleUnit unit);

// The counts and the table of average camera location error.
void write_summary(std::ostream& out, const Photographs& photographs,
                   const Summary& summary, AngleUnit unit);

// One row per photograph in file order: the EO position, then EO minus GIVEN
// (angles wrapped); an empty field where a value is missing.
void write_csv(std::ostream& out, const Photographs& photographs,
               AngleUnit unit);

}  // namespace photo2eo
