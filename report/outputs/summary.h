#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report/analysis/analysis.h"
#include "report/model/project_view.h"

namespace photo2eo {

// The counts, the table of average camera location error, the flight lines,
// the systematic terms with their p and the agreement figures, each table
// with the line on the outliers left out of it; the `crs` line only when
// one is named.
void write_summary(std::ostream& out, const ProjectView& view,
                   const Analysis& analysis, std::string_view crs = {});

}  // namespace photo2eo
