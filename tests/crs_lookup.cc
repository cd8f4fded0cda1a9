// Prints what photo2eo-report's table holds for each AUTHORITY:CODE on the
// command line, for tests/crs_table_test.py to hold against projinfo: one
// line per system, tab-separated fields, "-" where there is none:
//   name kind horizontal horizontal_kind unit factor vertical_unit factor
//   semi_major_axis inverse_flattening deprecated replacements
//   mercator area grid_scale height_system
// (mercator: spherical,central_meridian,scale,false_easting,false_northing;
// area: west,south,east,north; grid_scale: least,greatest) or the name and
// "refused" and why.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "report/model/coordinate_system.h"

namespace {

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string unit(const std::optional<photo2eo::CrsUnit>& unit) {
  return unit ? std::string(unit->name) + '\t' + number(unit->factor) : "-\t-";
}

// The values joined by commas.
template <typename... Values>
std::string joined(Values... values) {
  std::string text;
  const auto add = [&text](double value) {
    if (!text.empty()) {
      text += ',';
    }
    text += number(value);
  };
  (add(values), ...);
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace photo2eo;
  for (int i = 1; i < argc; ++i) {
    std::string refusal;
    const std::optional<CoordinateSystem> system =
        find_coordinate_system(argv[i], refusal);
    if (!system) {
      std::cout << argv[i] << "\trefused\t" << refusal << '\n';
      continue;
    }
    std::string replacements;
    for (const std::string& name : system->replacements) {
      replacements.append(replacements.empty() ? "" : ",").append(name);
    }
    std::cout << system->name << '\t' << kind_name(system->kind) << '\t'
              << system->horizontal << '\t'
              << kind_name(system->horizontal_kind) << '\t'
              << unit(system->unit) << '\t' << unit(system->vertical_unit)
              << '\t'
              << (system->ellipsoid
                      ? number(system->ellipsoid->semi_major_axis) + '\t' +
                            number(system->ellipsoid->inverse_flattening)
                      : "-\t-")
              << '\t' << (system->deprecated ? 1 : 0) << '\t'
              << (replacements.empty() ? "-" : replacements) << '\t';
    if (const auto& m = system->mercator) {
      std::cout << (m->spherical ? 1 : 0) << ','
                << joined(m->central_meridian, m->scale, m->false_easting,
                          m->false_northing);
    } else {
      std::cout << '-';
    }
    const auto& area = system->area;
    const auto& scale = system->grid_scale;
    std::cout << '\t'
              << (area
                      ? joined(area->west, area->south, area->east, area->north)
                      : "-")
              << '\t' << (scale ? joined((*scale)[0], (*scale)[1]) : "-")
              << '\t'
              << (system->height_system.empty() ? "-" : system->height_system)
              << '\n';
  }
  return std::cout.good() ? 0 : 1;
}
