#pragma once

// The coordinate reference systems of PROJ's database as compiled in: the
// definitions are made at build time by report/crs_table.py from proj.db.
// Read through report/coordinate_system.h.

#include <cstdint>
#include <span>
#include <string_view>

namespace photo2eo {

enum class CrsKind : std::uint8_t {
  projected,
  geographic_2d,
  geographic_3d,
  geocentric,
  vertical,
  compound,
  engineering,
};

namespace crs_table {

// In the order of the rows.
enum class Authority : std::uint8_t { epsg, esri, ignf };

// Why a system the database holds cannot be used.
enum class Refusal : std::uint8_t {
  none,
  unit_without_factor,      // `unit` names it
  definition_as_text,       // no coordinate system, only WKT or PROJ text
  axes_in_different_units,  // the horizontal axes
};

struct Unit {
  std::string_view name;
  double factor;  // to metres for lengths, to radians for angles
};

struct Ellipsoid {
  double semi_major_axis;     // metres
  double inverse_flattening;  // 0 for a sphere
};

constexpr std::uint8_t k_no_unit = 255;
constexpr std::uint16_t k_no_ellipsoid = 65535;

struct Row {
  // EPSG and ESRI: the code, a number. IGNF: where its name begins in
  // name_text(); it ends where the next row's begins.
  std::uint32_t code;
  std::uint16_t ellipsoid;  // in ellipsoids(), or k_no_ellipsoid
  Authority authority;
  CrsKind kind;
  std::uint8_t unit;           // horizontal, in units(), or k_no_unit
  std::uint8_t vertical_unit;  // in units(), or k_no_unit
  Refusal refusal;
  bool deprecated;
};

// From a row to another: a compound system's horizontal part; a deprecated
// system's replacement, which beyond the rows is other_replacements()[to -
// rows().size()].
struct Link {
  std::uint16_t from;
  std::uint16_t to;
};

// A Mercator projection, for its inverse: the spherical formulae (on the
// semi-major axis) or the ellipsoidal ones.
struct MercatorRow {
  std::uint16_t row;
  bool spherical;
  double central_meridian;  // radians
  double scale;             // at the equator
  double false_easting;     // metres
  double false_northing;
};

// A geographic row's area of use in degrees (west, south, east, north; west
// above east across the antimeridian), or a projected row's area of use
// projected: easting and northing in its unit, with the least and greatest
// grid scale (along meridians and parallels) over it; 0 for a geographic
// row. Rounded outward.
struct Extent {
  std::uint16_t row;
  float west;
  float south;
  float east;
  float north;
  float scale_min;
  float scale_max;
};

// The dataset's version, e.g. "v10.076".
std::string_view epsg_version();
std::span<const Unit> units();
std::span<const Ellipsoid> ellipsoids();
// The IGNF rows' names, one after the other.
std::string_view name_text();
// Sorted by authority, then by code: numbers for EPSG and ESRI, names as
// bytes for IGNF.
std::span<const Row> rows();
// Sorted by row; several replacements of a row in the database's order.
std::span<const Link> horizontal_parts();
std::span<const Link> replacements();
std::span<const std::string_view> other_replacements();
// Sorted by row.
std::span<const MercatorRow> mercators();
std::span<const Extent> extents();
// The names of vertical datums, and per vertical or compound row its
// datum's, sorted by row.
std::span<const std::string_view> vertical_datums();
std::span<const Link> vertical_datum_links();

}  // namespace crs_table
}  // namespace photo2eo
