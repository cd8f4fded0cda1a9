#pragma once

#include "report/agreement.h"
#include "report/areas.h"
#include "report/flight_lines.h"
#include "report/outliers.h"
#include "report/project_view.h"
#include "report/statistics.h"
#include "report/systematic.h"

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
