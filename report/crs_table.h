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
constexpr std::uint16_t k_no_row = 65535;

struct Row {
  std::uint32_t code;        // where its code begins in code_text()
  std::uint16_t ellipsoid;   // in ellipsoids(), or k_no_row
  std::uint16_t horizontal;  // a compound's horizontal part, or k_no_row
  Authority authority;
  CrsKind kind;
  std::uint8_t unit;           // horizontal, in units(), or k_no_unit
  std::uint8_t vertical_unit;  // in units(), or k_no_unit
  Refusal refusal;
  bool deprecated;
};

struct Replacement {
  std::uint16_t row;
  std::uint16_t name;  // in replacement_names()
};

// The dataset's version, e.g. "v10.076".
std::string_view epsg_version();
std::span<const Unit> units();
std::span<const Ellipsoid> ellipsoids();
// Every row's code, one after the other: row i's code ends where row i + 1's
// begins.
std::string_view code_text();
// Sorted by authority, then by code as bytes.
std::span<const Row> rows();
std::span<const std::string_view> replacement_names();
// Sorted by row, several for a row in the database's order.
std::span<const Replacement> replacements();

}  // namespace crs_table
}  // namespace photo2eo
