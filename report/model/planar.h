#pragma once

namespace photo2eo {

// A position or a difference on the map: easting and northing. Trivial, so
// that the neighbour search's arrays of millions of them are not zeroed
// before they are filled.
struct Planar {
  double e;
  double n;
};

}  // namespace photo2eo
