#include "report/model/crs_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace photo2eo {
namespace {

bool is_geographic(const CoordinateSystem& system) {
  return system.horizontal_kind == CrsKind::geographic_2d ||
         system.horizontal_kind == CrsKind::geographic_3d;
}

// How far `v` lies outside [low, high], 0 within.
double beyond(double v, double low, double high) {
  return std::max({low - v, v - high, 0.0});
}

// Degrees east of the area's west edge, in [0, 360).
double east_of(double lon, double west) {
  const double d = std::fmod(lon - west, 360.0);
  return d < 0 ? d + 360 : d;
}

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::optional<std::string> latitude_refusal(const ProjectView& view,
                                            const CoordinateSystem& system) {
  if (!is_geographic(system) || !system.unit) {
    return std::nullopt;
  }
  const double limit = std::numbers::pi / 2 / system.unit->factor;
  // The first value that cannot be a latitude, and how many photographs
  // have one among those with a readable latitude.
  std::size_t first = view.size();
  bool first_is_eo = true;
  double first_value = 0;
  std::size_t beyond_limit = 0;
  std::size_t readable = 0;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& p = view[i];
    bool any_readable = false;
    bool any_beyond = false;
    for (const OrientationValues* set :
         {p.has_eo() ? &p.eo : nullptr, p.has_given() ? &p.given : nullptr}) {
      if (set == nullptr) {
        continue;
      }
      const double latitude = view.planar(*set).n;
      if (!std::isfinite(latitude)) {
        continue;
      }
      any_readable = true;
      if (std::abs(latitude) > limit) {
        if (!any_beyond && first == view.size()) {
          first = i;
          first_is_eo = set == &p.eo;
          first_value = latitude;
        }
        any_beyond = true;
      }
    }
    readable += any_readable ? 1 : 0;
    beyond_limit += any_beyond ? 1 : 0;
  }
  if (beyond_limit == 0) {
    return std::nullopt;
  }
  const bool northing_first = view.settings().northing_first;
  std::string unit(system.unit->name);
  if (unit == "degree" || unit == "grad" || unit == "radian") {
    unit += 's';
  }
  std::string text = "photograph '";
  text += view[first].identifier;
  text += "' has ";
  text += first_is_eo ? "EO" : "GIVEN";
  text += " latitude (value ";
  text += northing_first ? "1" : "2";
  text += ") ";
  text += number_text(first_value);
  text += ", beyond +-";
  text += number_text(limit);
  text += ' ';
  text += unit;
  if (beyond_limit < readable) {
    // A typo, or latitude-first data that straddles 90 degrees of
    // longitude: both are possible, so neither is ruled out.
    text += "; ";
    text += std::to_string(beyond_limit);
    text += " of ";
    text += std::to_string(readable);
    text += " photographs ";
    text += beyond_limit == 1 ? "has" : "have";
    text += " such a value: a value may be wrong, or";
  } else {
    text += ':';
  }
  text += " if the values are in the other order, --axes ";
  text += northing_first ? "en" : "ne";
  text += " says so";
  return text;
}

std::optional<OutsideArea> outside_area_of_use(const ProjectView& view,
                                               const CoordinateSystem& system) {
  if (!system.area || !system.unit) {
    return std::nullopt;
  }
  const CrsArea& area = *system.area;
  const bool geographic = is_geographic(system);
  const double to_degrees =
      geographic ? system.unit->factor * 180 / std::numbers::pi : 1;
  // Across the antimeridian west lies above east.
  const double width = area.east >= area.west ? area.east - area.west
                                              : area.east - area.west + 360;
  const auto distance = [&](Planar at) {
    if (!geographic) {
      return std::hypot(beyond(at.e, area.west, area.east),
                        beyond(at.n, area.south, area.north));
    }
    const double lon = east_of(at.e * to_degrees, area.west);
    // West of the area, or east of it: the nearer way round.
    const double d_lon = lon <= width ? 0 : std::min(lon - width, 360 - lon);
    return std::hypot(d_lon, beyond(at.n * to_degrees, area.south, area.north));
  };
  OutsideArea outside;
  outside.unit = geographic ? "degree" : std::string(system.unit->name);
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& p = view[i];
    double furthest = 0;
    for (const OrientationValues* set :
         {p.has_eo() ? &p.eo : nullptr, p.has_given() ? &p.given : nullptr}) {
      if (set == nullptr) {
        continue;
      }
      const Planar at = view.planar(*set);
      if (std::isfinite(at.e) && std::isfinite(at.n)) {
        furthest = std::max(furthest, distance(at));
      }
    }
    if (furthest > 0) {
      ++outside.photographs;
      outside.furthest = std::max(outside.furthest, furthest);
    }
  }
  if (outside.photographs == 0) {
    return std::nullopt;
  }
  return outside;
}

std::string outside_area_warning(const OutsideArea& outside,
                                 const CoordinateSystem& system) {
  std::string text =
      outside.photographs == 1 ? "the position of " : "the positions of ";
  text += std::to_string(outside.photographs);
  text += outside.photographs == 1 ? " photograph lies" : " photographs lie";
  text += " outside the area of use of ";
  text += system.name;
  text += ", the furthest ";
  if (!std::isfinite(outside.furthest)) {
    // Positions near the largest double: the distance itself overflows.
    text += "too far away to write as a number";
    return text;
  }
  char furthest[48];
  // Fixed notation as long as it stays short; a wild value in a few digits.
  const char* format = outside.furthest >= 1e9    ? "%.6g"
                       : outside.unit == "degree" ? "%.4f"
                                                  : "%.1f";
  std::snprintf(furthest, sizeof furthest, format, outside.furthest);
  text += furthest;
  text += ' ';
  // After a number, as the figures write units.
  text +=
      outside.unit == "degree" ? std::string("deg") : unit_symbol(outside.unit);
  text += " beyond it";
  return text;
}

}  // namespace photo2eo
