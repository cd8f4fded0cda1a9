#include "report/model/mercator.h"

#include <cmath>
#include <numbers>

namespace photo2eo {

Planar inverse_mercator(const MercatorProjection& projection, Planar at) {
  const double ak = projection.a * projection.scale;
  const double lon = projection.central_meridian +
                     (at.e * projection.unit - projection.false_easting) / ak;
  const double t =
      std::exp((projection.false_northing - at.n * projection.unit) / ak);
  // The conformal latitude; on the sphere it is the latitude.
  const double chi = std::numbers::pi / 2 - 2 * std::atan(t);
  if (projection.spherical || projection.e2 == 0) {
    return {lon, chi};
  }
  // The series from conformal to geodetic latitude, to e^8 (below 1e-10
  // radians for the Earth's ellipsoids), its sines of 2, 4, 6 and 8 chi
  // from those of chi.
  const double e2 = projection.e2;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double e8 = e4 * e4;
  const double c2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  const double c4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  const double c6 = 7 * e6 / 120 + 81 * e8 / 1120;
  const double c8 = 4279 * e8 / 161280;
  // sin and cos of chi from t = tan(pi/4 - chi/2) without calling them:
  // fewer library functions whose last bits may differ between platforms.
  const double u = t > 1 ? 1 / t : t;
  const double sin_chi = (1 - u * u) / (1 + u * u) * (t > 1 ? -1 : 1);
  const double cos_chi = 2 * u / (1 + u * u);
  const double s2 = 2 * sin_chi * cos_chi;
  const double k2 = cos_chi * cos_chi - sin_chi * sin_chi;
  const double s4 = 2 * s2 * k2;
  const double k4 = k2 * k2 - s2 * s2;
  const double s6 = s4 * k2 + k4 * s2;
  const double k6 = k4 * k2 - s4 * s2;
  const double s8 = s6 * k2 + k6 * s2;
  return {lon, chi + c2 * s2 + c4 * s4 + c6 * s6 + c8 * s8};
}

}  // namespace photo2eo
