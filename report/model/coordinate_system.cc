#include "report/model/coordinate_system.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <system_error>

namespace photo2eo {
namespace {

using crs_table::Authority;
using crs_table::Refusal;
using crs_table::Row;

// In the order of crs_table::Authority.
constexpr std::array<std::string_view, 3> k_authorities = {"EPSG", "ESRI",
                                                           "IGNF"};

bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_code_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool numbered(Authority authority) { return authority != Authority::ignf; }

// An IGNF row's name: it ends where the next row's begins, IGNF being the
// last authority.
std::string_view name_of_row(std::size_t row) {
  const std::span<const Row> rows = crs_table::rows();
  const std::string_view text = crs_table::name_text();
  const std::size_t end =
      row + 1 < rows.size() ? rows[row + 1].code : text.size();
  return text.substr(rows[row].code, end - rows[row].code);
}

std::string name_of(std::size_t row) {
  const Row& r = crs_table::rows()[row];
  std::string name(k_authorities[static_cast<std::size_t>(r.authority)]);
  name += ':';
  if (numbered(r.authority)) {
    name += std::to_string(r.code);
  } else {
    name += name_of_row(row);
  }
  return name;
}

// What is looked for: a number for EPSG and ESRI, a name for IGNF.
struct Key {
  Authority authority;
  std::uint32_t number = 0;
  std::string_view name;
};

// -1, 0 or 1 as row `row` comes before `key`, is it or comes after it.
int compare(std::size_t row, const Key& key) {
  const Row& r = crs_table::rows()[row];
  if (r.authority != key.authority) {
    return r.authority < key.authority ? -1 : 1;
  }
  if (numbered(r.authority)) {
    return r.code < key.number ? -1 : (r.code == key.number ? 0 : 1);
  }
  const int order = name_of_row(row).compare(key.name);
  return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

std::optional<std::size_t> find_row(const Key& key) {
  std::size_t low = 0;
  std::size_t high = crs_table::rows().size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (compare(middle, key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < crs_table::rows().size() && compare(low, key) == 0) {
    return low;
  }
  return std::nullopt;
}

// The key `authority` and `code` name, or nullopt when no row can have it:
// an authority the table does not hold, a code of EPSG or ESRI that is not
// a number below 2^32 written without leading zeros.
std::optional<Key> key_of(std::string_view authority, std::string_view code) {
  std::string upper(authority);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  const auto* known =
      std::find(k_authorities.begin(), k_authorities.end(), upper);
  if (known == k_authorities.end()) {
    return std::nullopt;
  }
  Key key{static_cast<Authority>(known - k_authorities.begin()), 0, {}};
  if (!numbered(key.authority)) {
    key.name = code;
    return key;
  }
  const char* end = code.data() + code.size();
  const auto [stop, error] = std::from_chars(code.data(), end, key.number);
  if (error != std::errc() || stop != end ||
      (code.size() > 1 && code.front() == '0')) {
    return std::nullopt;
  }
  return key;
}

// The links of `row`, in order.
std::vector<std::uint16_t> links_of(std::span<const crs_table::Link> links,
                                    std::size_t row) {
  const auto first = std::lower_bound(
      links.begin(), links.end(), row,
      [](const crs_table::Link& link, std::size_t r) { return link.from < r; });
  std::vector<std::uint16_t> found;
  for (auto link = first; link != links.end() && link->from == row; ++link) {
    found.push_back(link->to);
  }
  return found;
}

std::optional<CrsUnit> unit_of(std::uint8_t index) {
  if (index == crs_table::k_no_unit) {
    return std::nullopt;
  }
  return crs_table::units()[index];
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      text += i + 1 == names.size() ? " and " : ", ";
    }
    text += names[i];
  }
  return text;
}

// The entry of `row` in `entries`, sorted by row.
template <typename Entry>
const Entry* entry_of(std::span<const Entry> entries, std::size_t row) {
  const auto found = std::lower_bound(
      entries.begin(), entries.end(), row,
      [](const Entry& entry, std::size_t r) { return entry.row < r; });
  return found != entries.end() && found->row == row ? &*found : nullptr;
}

CoordinateSystem system_of(std::size_t index) {
  const Row& row = crs_table::rows()[index];
  CoordinateSystem system;
  system.name = name_of(index);
  system.kind = row.kind;
  system.horizontal = system.name;
  system.horizontal_kind = row.kind;
  std::size_t horizontal = index;
  for (const std::uint16_t part :
       links_of(crs_table::horizontal_parts(), index)) {
    system.horizontal = name_of(part);
    system.horizontal_kind = crs_table::rows()[part].kind;
    horizontal = part;
  }
  if (const auto* m = entry_of(crs_table::mercators(), horizontal)) {
    system.mercator = *m;
  }
  if (const auto* e = entry_of(crs_table::extents(), horizontal)) {
    system.area = CrsArea{e->west, e->south, e->east, e->north};
    if (e->scale_max > 0) {
      system.grid_scale = {e->scale_min, e->scale_max};
    }
  }
  if (row.kind == CrsKind::geographic_3d) {
    system.height_system = "ellipsoidal";
  }
  for (const std::uint16_t datum :
       links_of(crs_table::vertical_datum_links(), index)) {
    system.height_system = crs_table::vertical_datums()[datum];
  }
  system.unit = unit_of(row.unit);
  system.vertical_unit = unit_of(row.vertical_unit);
  if (row.ellipsoid != crs_table::k_no_ellipsoid) {
    system.ellipsoid = crs_table::ellipsoids()[row.ellipsoid];
  }
  system.deprecated = row.deprecated;
  const std::size_t rows = crs_table::rows().size();
  for (const std::uint16_t to : links_of(crs_table::replacements(), index)) {
    system.replacements.push_back(
        to < rows ? name_of(to)
                  : std::string(crs_table::other_replacements()[to - rows]));
  }
  return system;
}

}  // namespace

std::optional<CoordinateSystem> find_coordinate_system(std::string_view crs,
                                                       std::string& refusal) {
  const std::size_t colon = crs.find(':');
  const std::string_view authority = crs.substr(0, colon);
  const std::string_view code =
      colon == std::string_view::npos ? "" : crs.substr(colon + 1);
  if (authority.empty() || code.empty() ||
      !std::all_of(authority.begin(), authority.end(), is_letter) ||
      !std::all_of(code.begin(), code.end(), is_code_character)) {
    refusal =
        "is not AUTHORITY:CODE (letters, a colon, then letters, digits or _, "
        "as in EPSG:2180 or IGNF:LAMB93)";
    return std::nullopt;
  }
  const std::optional<Key> key = key_of(authority, code);
  const std::optional<std::size_t> found = key ? find_row(*key) : std::nullopt;
  if (!found) {
    refusal = "is not a coordinate reference system known here (EPSG dataset " +
              std::string(crs_table::epsg_version()) +
              ", and the ESRI and IGNF entries of PROJ's database)";
    return std::nullopt;
  }
  const Row& row = crs_table::rows()[*found];
  switch (row.refusal) {
    case Refusal::none:
      return system_of(*found);
    case Refusal::unit_without_factor:
      refusal = "cannot be used: PROJ's database gives its unit, " +
                std::string(crs_table::units()[row.unit].name) +
                ", no conversion factor";
      break;
    case Refusal::definition_as_text:
      refusal =
          "cannot be used: PROJ's database holds it only as a definition in "
          "text";
      break;
    case Refusal::axes_in_different_units:
      refusal = "cannot be used: its horizontal axes are in different units";
      break;
  }
  return std::nullopt;
}

std::string crs_row_name(std::size_t row) { return name_of(row); }

std::optional<std::string> without_horizontal_position(
    const CoordinateSystem& system) {
  if (system.kind != CrsKind::geocentric && system.kind != CrsKind::vertical) {
    return std::nullopt;
  }
  return std::string("is ") +
         (system.kind == CrsKind::geocentric ? "geocentric" : "vertical only") +
         ": the report needs a horizontal position (a projected, geographic "
         "or compound system)";
}

std::string deprecation_warning(const CoordinateSystem& system) {
  std::string warning = system.name + " is deprecated";
  if (system.replacements.size() == 1) {
    warning += "; its replacement is " + listed(system.replacements);
  } else if (!system.replacements.empty()) {
    warning += "; its replacements are " + listed(system.replacements);
  } else {
    warning += "; PROJ's database names no replacement";
  }
  return warning;
}

std::string describe(const CoordinateSystem& system) {
  const auto kind_and_units = [](CrsKind kind,
                                 const std::optional<CrsUnit>& unit,
                                 const std::optional<CrsUnit>& vertical) {
    std::string text(kind_name(kind));
    if (unit) {
      text.append(", ").append(unit->name);
    }
    if (vertical) {
      text.append(", heights in ").append(vertical->name);
    }
    return text;
  };
  if (system.kind != CrsKind::compound) {
    return kind_and_units(system.kind, system.unit, system.vertical_unit);
  }
  return "compound: " + system.horizontal + " (" +
         kind_and_units(system.horizontal_kind, system.unit, std::nullopt) +
         ")" +
         (system.vertical_unit
              ? ", heights in " + std::string(system.vertical_unit->name)
              : "");
}

std::string_view kind_name(CrsKind kind) {
  switch (kind) {
    case CrsKind::projected:
      return "projected";
    case CrsKind::geographic_2d:
      return "geographic 2D";
    case CrsKind::geographic_3d:
      return "geographic 3D";
    case CrsKind::geocentric:
      return "geocentric";
    case CrsKind::vertical:
      return "vertical";
    case CrsKind::compound:
      return "compound";
    case CrsKind::engineering:
      return "engineering";
  }
  return "unknown";
}

}  // namespace photo2eo
