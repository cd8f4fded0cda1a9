#pragma once

// The positions held against what their --crs says of them: whether they
// can be latitudes at all, and whether they lie in its area of use.

#include <cstddef>
#include <optional>
#include <string>

#include "report/model/coordinate_system.h"
#include "report/model/project_view.h"

namespace photo2eo {

// With a geographic system, the first photograph (EO, then GIVEN) whose
// latitude lies beyond a quarter circle in the system's angle unit: the
// refusal in words that follow "--crs NAME: ". nullopt when every one can
// be a latitude, and for other systems.
std::optional<std::string> latitude_refusal(const ProjectView& view,
                                            const CoordinateSystem& system);

// Photographs with a readable position outside the system's area of use
// (geographic: its extent in degrees; projected: that extent projected),
// each counted once whether its EO, its GIVEN or both lie outside; and the
// furthest of those positions from the area, in degrees or the system's
// unit.
struct OutsideArea {
  std::size_t photographs = 0;
  double furthest = 0;
  std::string unit;  // "degree", "metre", "US survey foot"
};
std::optional<OutsideArea> outside_area_of_use(const ProjectView& view,
                                               const CoordinateSystem& system);

// "the positions of 12 photographs lie outside the area of use of
// EPSG:2263, the furthest 911000 US survey foot beyond it".
std::string outside_area_warning(const OutsideArea& outside,
                                 const CoordinateSystem& system);

}  // namespace photo2eo
