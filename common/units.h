#pragma once

#include <optional>
#include <string_view>

// How the values of a parameter line are read: the unit of the angles and
// which of values 1 and 2 is easting. Every program that reads the values
// as positions and angles takes the same options for them.

namespace photo2eo {

enum class AngleUnit { deg, gon, rad };

// Half a circle in `unit`: 180, 200 or pi.
double half_circle(AngleUnit unit);

// The unit an --angle-unit argument names ("deg", "gon" or "rad").
std::optional<AngleUnit> angle_unit_named(std::string_view name);
inline constexpr std::string_view k_angle_unit_choices = "deg, gon or rad";

// Whether an --axes argument ("en" or "ne") puts northing first; nullopt for
// anything else.
std::optional<bool> northing_first_named(std::string_view name);
inline constexpr std::string_view k_axes_choices = "en or ne";

// A position's easting and northing, whichever order the values hold them in.
struct EastNorth {
  double e = 0;
  double n = 0;
};
inline EastNorth east_north(double first, double second, bool northing_first) {
  return northing_first ? EastNorth{second, first} : EastNorth{first, second};
}

}  // namespace photo2eo
