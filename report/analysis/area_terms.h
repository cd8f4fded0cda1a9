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
  // The terms that are findings, in the order of k_systematic_terms: by
  // Holm's method over every area's terms, once the areas differ.
  std::array<bool, k_term_count> finding{};
  bool any_finding() const;
  // The largest |estimate| / standard error among the findings, infinite
  // for an exact one; 0 without a finding. What the page and the figure
  // order the areas by.
  double strongest_finding() const;
};

// Whether the areas' terms differ: the Knapp-Hartung F test of the line
// means with terms of each area against one set of terms for all, the
// spread between lines per component from the fit with each area's own.
struct AreasDiffer {
  bool tested = false;
  double f = 0;
  double numerator = 0, denominator = 0;  // degrees of freedom
  double p = 1;
  bool differ = false;  // p below k_family_level
};

struct AreaTerms {
  AreasDiffer differ;
  std::vector<AreaSystematic> fits;
};

// With two areas or more, the fit of each area whose lines were flown in
// two directions at least 90 degrees apart, in the order of the areas, and
// the test of whether they differ; nothing with fewer areas. An area's
// terms are tested only when the areas differ.
AreaTerms fit_area_systematics(const FlightLines& lines,
                               const ProjectAreas& areas, bool degrees_guessed);

// The same for any partition of the lines, line k in part `part_of[k]` (1
// to `parts`, or 0 for none), each fit's `area` its part. With
// `one_direction_too` every part with a line in height gets a fit, its
// horizontal terms n/a when flown one way; the parts then differ in shift Z
// alone unless every fit has its horizontal terms.
AreaTerms fit_part_systematics(const FlightLines& lines,
                               const std::vector<std::uint32_t>& part_of,
                               std::size_t parts, bool degrees_guessed,
                               bool one_direction_too);

}  // namespace photo2eo
