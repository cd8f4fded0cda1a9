#pragma once

#include "report/analysis/agreement.h"
#include "report/analysis/areas.h"
#include "report/analysis/flight_lines.h"
#include "report/analysis/outliers.h"
#include "report/analysis/statistics.h"
#include "report/analysis/systematic.h"
#include "report/model/project_view.h"

namespace photo2eo {

// Everything the report says about a project, computed and not yet written.
struct Analysis {
  // No --crs, and the positions look like degrees: the horizontal figures
  // read n/a.
  bool degrees_guessed = false;
  FlightLines lines;
  OutlierTest outliers;
  Summary summary;
  Systematic systematic;
  Agreement agreement;
  ProjectAreas areas;  // from the map positions, outliers known
};

// Finds the flight lines and the outliers (marked in `view`, which has none
// marked before), the statistics,
// the systematic terms and the agreement figures, in that order.
Analysis analyse(ProjectView& view);

}  // namespace photo2eo
