/*
 * Turns angle units and axis-order arguments into values; names must match exactly, and anything
 * else gives nullopt.
 */
#include "common/units.h"

#include <numbers>

namespace photo2eo {

double half_circle(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::gon:
      return 200;
    case AngleUnit::rad:
      return std::numbers::pi;
    case AngleUnit::deg:
      break;
  }
  return 180;
}

std::optional<AngleUnit> angle_unit_named(std::string_view name) {
  if (name == "deg") {
    return AngleUnit::deg;
  }
  if (name == "gon") {
    return AngleUnit::gon;
  }
  if (name == "rad") {
    return AngleUnit::rad;
  }
  return std::nullopt;
}

std::optional<bool> northing_first_named(std::string_view name) {
  if (name == "en" || name == "ne") {
    // Only the two known names get here, so the result is true just for "ne".
    return name == "ne";
  }
  return std::nullopt;
}

}  // namespace photo2eo
