#pragma once

// The coordinate reference system named by --crs, looked up in the table
// made from PROJ's database at build time.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/model/crs_table.h"

namespace photo2eo {

using CrsUnit = crs_table::Unit;
using CrsEllipsoid = crs_table::Ellipsoid;

// West, south, east and north: degrees of a geographic system's area of use
// (west above east across the antimeridian), or a projected system's area
// of use projected, in its unit.
struct CrsArea {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
};

struct CoordinateSystem {
  std::string name;  // "EPSG:2180", the authority in capitals
  CrsKind kind = CrsKind::projected;
  // A compound system's horizontal part ("EPSG:2180") and its kind; for
  // any other system its own name and kind.
  std::string horizontal;
  CrsKind horizontal_kind = CrsKind::projected;
  // The horizontal axes' unit: a length unit, an angle unit for a
  // geographic system; nullopt for a vertical one.
  std::optional<CrsUnit> unit;
  // The height axis's unit: a compound system's vertical part, a 3D
  // system's height, a vertical system's only axis.
  std::optional<CrsUnit> vertical_unit;
  std::optional<CrsEllipsoid> ellipsoid;
  bool deprecated = false;
  std::vector<std::string> replacements;  // "EPSG:2195", ...
  // Of the horizontal part: its Mercator projection, its area of use, and
  // for a projected system the least and greatest grid scale over it.
  std::optional<crs_table::MercatorRow> mercator;
  std::optional<CrsArea> area;
  std::optional<std::array<double, 2>> grid_scale;
  // "ellipsoidal" for a geographic 3D system, the vertical datum of a
  // compound or vertical one, else empty.
  std::string height_system;
};

// The system that `crs` ("EPSG:2180", "IGNF:LAMB93"; the authority in any
// case) names in the table. Otherwise nullopt, and `refusal` says why in
// words that follow the name as typed: "is not AUTHORITY:CODE (...)", "is not
// ...", "cannot be used: ...".
std::optional<CoordinateSystem> find_coordinate_system(std::string_view crs,
                                                       std::string& refusal);

// The name of the table's row `row` ("EPSG:2180"); rows are numbered from
// 0 to crs_table::rows().size() - 1.
std::string crs_row_name(std::size_t row);

// Why the report cannot take positions in `system` (geocentric, vertical
// only), in words that follow its name; nullopt when it can.
std::optional<std::string> without_horizontal_position(
    const CoordinateSystem& system);

// "EPSG:2156 is deprecated; its replacement is EPSG:2195" (or
// "replacements are ... and ...", or nothing about one when the database
// gives none).
std::string deprecation_warning(const CoordinateSystem& system);

// "projected, metre"; "geographic 2D, grad"; "compound: EPSG:2180
// (projected, metre), heights in metre".
std::string describe(const CoordinateSystem& system);

// "projected", "geographic 2D", "geographic 3D", "geocentric", "vertical",
// "compound", "engineering".
std::string_view kind_name(CrsKind kind);

}  // namespace photo2eo
