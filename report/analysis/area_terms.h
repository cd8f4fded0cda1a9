#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "report/analysis/areas.h"
#include "report/analysis/flight_lines.h"
#include "report/analysis/systematic.h"

namespace photo2eo {

// The systematic terms of one area, fitted to its own lines: sub-blocks are
// flown on other days, with other bases.
struct AreaSystematic {
  std::uint32_t area = 0;
  Systematic fit;
  // The terms that are findings at the level for this many areas, in the
  // order of k_systematic_terms.
  std::array<bool, k_term_count> finding{};
  bool any_finding() const;
};

// The level at which a term of one of `areas` areas is a finding:
// k_finding_level shared among them, so that many areas do not report chance
// findings.
double area_level(std::size_t areas);

// Whether an estimate's two-sided p (Student's t) is below `level`.
bool is_finding(const Estimate& e, double level);

// With two areas or more, the fit of each area whose lines were flown in
// two directions at least 90 degrees apart, in the order of the areas;
// nothing with fewer areas.
std::vector<AreaSystematic> fit_area_systematics(const FlightLines& lines,
                                                 const ProjectAreas& areas,
                                                 bool degrees_guessed);

}  // namespace photo2eo
