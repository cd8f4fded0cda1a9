#pragma once

// The inverse of the Mercator projections of the table (EPSG:3395, 3857 and
// their kin), so that lengths between Mercator positions are measured on the
// ellipsoid, as those between longitudes and latitudes are.

#include "report/model/planar.h"

namespace photo2eo {

struct MercatorProjection {
  // The pseudo-Mercator's formulae, those of the sphere of radius a, though
  // latitude is on the ellipsoid.
  bool spherical = false;
  double central_meridian = 0;  // radians
  double scale = 1;             // at the equator
  double false_easting = 0;     // metres
  double false_northing = 0;
  double unit = 1;  // metres in one unit of the positions
  double a = 0;     // semi-major axis, metres
  double e2 = 0;    // first eccentricity squared
};

// Longitude and latitude, in radians, of easting and northing in the
// projection's unit. Longitude is not wrapped.
Planar inverse_mercator(const MercatorProjection& projection, Planar at);

}  // namespace photo2eo
