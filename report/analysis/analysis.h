#pragma once

#include <cstddef>
#include <vector>

#include "report/analysis/agreement.h"
#include "report/analysis/area_terms.h"
#include "report/analysis/areas.h"
#include "report/analysis/flight_lines.h"
#include "report/analysis/groups.h"
#include "report/analysis/outliers.h"
#include "report/analysis/statistics.h"
#include "report/analysis/systematic.h"
#include "report/model/project_view.h"

namespace photo2eo {

// Everything the report says about a project, computed and not yet written:
// the writers only format it.
struct Analysis {
  // No --crs, and the positions look like degrees: the horizontal figures
  // read n/a.
  bool degrees_guessed = false;
  FlightLines lines;
  OutlierTest outliers;
  ProjectStatistics statistics;
  Systematic systematic;
  // Of `systematic`, at the level of the first term Holm's method tests.
  CriticalT critical_t;
  // Lines off model: far from the terms fitted without them.
  std::size_t lines_off_model = 0;
  // The lines the page's table shows, in its order (k_max_lines).
  std::vector<std::size_t> lines_shown;
  Agreement agreement;
  ProjectAreas areas;  // from the map positions, outliers known
  AreasDiffer areas_differ;
  std::vector<AreaSystematic> area_systematics;
  // By identifier, with --group or --group-prefix: each group's own terms
  // (`area` the group) and whether they differ, as for the areas.
  PhotoGroups groups;
  std::vector<std::size_t> group_lines;  // lines of each group
  AreasDiffer groups_differ;
  std::vector<AreaSystematic> group_systematics;
  // The photographs the page lists as unreadable (k_max_listed).
  std::vector<Unreadable> unreadable;
  // The photographs, at most k_max_listed each, the page lists as outliers
  // (the furthest beyond their limit, furthest first), and the first as
  // lacking the EO or the GIVEN set and as having a repeated parameter
  // line.
  std::vector<std::size_t> outliers_listed;
  std::vector<std::size_t> missing_set;
  std::vector<std::size_t> repeated_line;
};

// The first `count` photographs of `view` for which `picks(i)` holds, in
// file order; the scan ends at the last of them.
template <class Picks>
std::vector<std::size_t> first_photographs(const ProjectView& view,
                                           std::size_t count, Picks picks) {
  std::vector<std::size_t> found;
  found.reserve(count);
  for (std::size_t i = 0; found.size() < count && i < view.size(); ++i) {
    if (picks(i)) {
      found.push_back(i);
    }
  }
  return found;
}

// Finds the flight lines and the outliers (marked in `view`, which has none
// marked before), the statistics,
// the systematic terms and the agreement figures, in that order; then the
// areas with their own terms, the groups `rule` makes with theirs, and what
// the page lists.
Analysis analyse(ProjectView& view, const GroupRule& rule = {});

}  // namespace photo2eo
