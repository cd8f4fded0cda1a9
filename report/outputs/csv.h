#pragma once

#include <ostream>

#include "report/analysis/analysis.h"
#include "report/model/project_view.h"

namespace photo2eo {

// One row per photograph in file order: the EO position, EO minus GIVEN
// (angles wrapped), its flight line, and the difference along the line and
// across it (not for geographic coordinates); an empty field where a value is
// missing.
void write_csv(std::ostream& stream, const ProjectView& view,
               const Analysis& analysis);

}  // namespace photo2eo
