#!/usr/bin/env python3
"""Writes the coordinate reference systems that photo2eo-report compiles in,
read from PROJ's database (proj.db, Debian's proj-data), as C++ for
report/model/crs_table.h.

    crs_table.py PROJ_DB OUTPUT.cc     the table
    crs_table.py PROJ_DB --version     the EPSG dataset's version, e.g. v10.076

PROJ_DB may also be SQL text ending in .sql, as the tests' small database.

Only what the report needs is kept: per system its kind, its horizontal unit
(or angle unit), its ellipsoid, its vertical unit, its deprecation and
replacements, and for a compound system its horizontal part; the height
system of vertical and compound systems (their vertical datum); the area of
use of geographic systems; for projected ones the parameters of a Mercator
projection, and from pyproj (Debian: python3-pyproj, PROJ itself) the
projected bounds of the area of use and the range of grid scale over it.
SQL text has no pyproj: its projected systems get no bounds. Systems of
EPSG, ESRI and IGNF whose code can be typed (letters, digits and _) are
kept; one that cannot be used (a unit the database gives no factor for, a
definition held only as text, axes in different units) keeps a row that
says why.
"""
import math
import os
import pathlib
import re
import sqlite3
import sys

AUTHORITIES = ("EPSG", "ESRI", "IGNF")
NUMBERED = ("EPSG", "ESRI")  # their codes are numbers, kept as such
UINT32 = 2 ** 32
CODE = re.compile(r"[A-Za-z0-9_]+")
NONE8 = 255
NONE16 = 65535

GEODETIC_KINDS = {
    "geographic 2D": "geographic_2d",
    "geographic 3D": "geographic_3d",
    "geocentric": "geocentric",
}


class Database:
    def __init__(self, path):
        if path.endswith(".sql"):
            self.db = sqlite3.connect(":memory:")
            with open(path, encoding="utf-8") as sql:
                self.db.executescript(sql.read())
        else:
            # Read only: the build never writes to the system's database.
            self.db = sqlite3.connect(
                pathlib.Path(path).absolute().as_uri() + "?mode=ro", uri=True)
        self.tables = {row[0] for row in self.db.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table'")}

    def rows(self, sql, *parameters):
        return self.db.execute(sql, parameters).fetchall()

    def version(self):
        rows = self.rows("SELECT value FROM metadata WHERE key = 'EPSG.VERSION'")
        if not rows:
            sys.exit("crs_table.py: the database names no EPSG.VERSION")
        return rows[0][0]


class Units:
    """Distinct (name, factor) pairs, numbered in the order first met."""

    def __init__(self, db):
        self.known = {(a, str(c)): (name, factor) for a, c, name, factor in
                      db.rows("SELECT auth_name, code, name, conv_factor "
                              "FROM unit_of_measure")}
        self.index = {}

    def number(self, key):
        name, factor = self.known[key]
        # The database's name of the usual geographic degree; PROJ calls it
        # degree too.
        name = name.replace(" (supplier to define representation)", "")
        entry = (name, factor if factor is not None else 0.0)
        return self.index.setdefault(entry, len(self.index))

    def factor(self, key):
        return self.known[key][1]


class CoordinateSystems:
    """Per coordinate system: its horizontal and vertical axis units."""

    VERTICAL = ("up", "down")

    def __init__(self, db):
        self.axes = {}
        for auth, code, orientation, uom_auth, uom_code in db.rows(
                "SELECT coordinate_system_auth_name, coordinate_system_code, "
                "orientation, uom_auth_name, uom_code FROM axis "
                "ORDER BY coordinate_system_order"):
            unit = (uom_auth, str(uom_code)) if uom_auth else None
            self.axes.setdefault((auth, str(code)), []).append(
                (orientation in self.VERTICAL, unit))

    def units(self, key):
        """(horizontal units, vertical units) of its axes, as sets."""
        axes = self.axes.get(key, [])
        return ({u for vertical, u in axes if not vertical},
                {u for vertical, u in axes if vertical})


def ellipsoids(db, units):
    """(a in metres, 1/f, 0 for a sphere) by ellipsoid, converted by the
    ellipsoid's own unit; and apart, the unit of each ellipsoid whose unit
    has no factor."""
    result = {}
    without_factor = {}
    for auth, code, a, uom_auth, uom_code, inverse_f, b in db.rows(
            "SELECT auth_name, code, semi_major_axis, uom_auth_name, "
            "uom_code, inv_flattening, semi_minor_axis FROM ellipsoid"):
        unit = (uom_auth, str(uom_code))
        factor = units.factor(unit)
        if factor is None:
            without_factor[(auth, str(code))] = unit
            continue
        if inverse_f is None:
            # Given by a and b: 1/f = a / (a - b); a = b is a sphere.
            inverse_f = a / (a - b) if a != b else 0.0
        result[(auth, str(code))] = (a * factor, float(inverse_f))
    return result, without_factor


class Row:
    def __init__(self, authority, code, kind):
        self.authority = authority
        self.code = code
        self.kind = kind
        self.unit = NONE8
        self.vertical_unit = NONE8
        self.ellipsoid = None
        self.horizontal = None  # (authority, code) of a compound's part
        self.refusal = "none"
        self.deprecated = False


def read_rows(db):
    units = Units(db)
    systems = CoordinateSystems(db)
    ellipsoid_of, ellipsoid_unit_without_factor = ellipsoids(db, units)
    datum_ellipsoid = {(a, str(c)): (ea, str(ec)) for a, c, ea, ec in db.rows(
        "SELECT auth_name, code, ellipsoid_auth_name, ellipsoid_code "
        "FROM geodetic_datum")}
    rows = {}

    def set_units(row, cs_key, horizontal_wanted):
        horizontal, vertical = systems.units(cs_key)
        for unit in horizontal | vertical:
            if unit is not None and units.factor(unit) is None:
                row.refusal = "unit_without_factor"
                row.unit = units.number(unit)
                return
        if horizontal_wanted:
            if len(horizontal) != 1 or None in horizontal:
                row.refusal = "axes_in_different_units"
                return
            row.unit = units.number(next(iter(horizontal)))
        if len(vertical) == 1 and None not in vertical:
            row.vertical_unit = units.number(next(iter(vertical)))

    def set_ellipsoid(row, datum_auth, datum_code):
        ellipsoid = datum_ellipsoid.get((datum_auth, str(datum_code)))
        if ellipsoid in ellipsoid_of:
            row.ellipsoid = ellipsoid_of[ellipsoid]
        elif ellipsoid in ellipsoid_unit_without_factor and \
                row.refusal == "none":
            # The refusal names the ellipsoid's unit.
            row.refusal = "unit_without_factor"
            row.unit = units.number(ellipsoid_unit_without_factor[ellipsoid])

    def add(table, auth, code, kind, deprecated):
        row = Row(auth, str(code), kind)
        row.deprecated = bool(deprecated)
        rows[(table, auth, str(code))] = row
        return row

    wanted = "auth_name IN ('EPSG', 'ESRI', 'IGNF')"
    geodetic = {}
    for (auth, code, kind, cs_auth, cs_code, datum_auth, datum_code, text,
         deprecated) in db.rows(
            "SELECT auth_name, code, type, coordinate_system_auth_name, "
            "coordinate_system_code, datum_auth_name, datum_code, "
            "text_definition, deprecated FROM geodetic_crs WHERE " + wanted):
        if kind not in GEODETIC_KINDS:
            continue
        row = add("geodetic_crs", auth, code, GEODETIC_KINDS[kind], deprecated)
        geodetic[(auth, str(code))] = row
        if text is not None:
            row.refusal = "definition_as_text"
            continue
        set_units(row, (cs_auth, str(cs_code)), True)
        set_ellipsoid(row, datum_auth, datum_code)

    for (auth, code, cs_auth, cs_code, base_auth, base_code, text,
         deprecated) in db.rows(
            "SELECT auth_name, code, coordinate_system_auth_name, "
            "coordinate_system_code, geodetic_crs_auth_name, "
            "geodetic_crs_code, text_definition, deprecated "
            "FROM projected_crs WHERE " + wanted):
        row = add("projected_crs", auth, code, "projected", deprecated)
        if text is not None:
            row.refusal = "definition_as_text"
            continue
        set_units(row, (cs_auth, str(cs_code)), True)
        base = geodetic.get((base_auth, str(base_code)))
        if base is not None and base.ellipsoid is not None:
            row.ellipsoid = base.ellipsoid

    for auth, code, cs_auth, cs_code, deprecated in db.rows(
            "SELECT auth_name, code, coordinate_system_auth_name, "
            "coordinate_system_code, deprecated FROM vertical_crs WHERE " +
            wanted):
        row = add("vertical_crs", auth, code, "vertical", deprecated)
        set_units(row, (cs_auth, str(cs_code)), False)

    if "engineering_crs" in db.tables:
        for auth, code, cs_auth, cs_code, deprecated in db.rows(
                "SELECT auth_name, code, coordinate_system_auth_name, "
                "coordinate_system_code, deprecated FROM engineering_crs "
                "WHERE " + wanted):
            row = add("engineering_crs", auth, code, "engineering", deprecated)
            set_units(row, (cs_auth, str(cs_code)), True)

    # A compound system is used through its horizontal part: its unit and
    # ellipsoid, or its refusal.
    horizontal_of = {(r.authority, r.code): r for (t, _, _), r in rows.items()
                     if t in ("geodetic_crs", "projected_crs",
                              "engineering_crs")}
    vertical_of = {(r.authority, r.code): r for (t, _, _), r in rows.items()
                   if t == "vertical_crs"}
    for (auth, code, h_auth, h_code, v_auth, v_code,
         deprecated) in db.rows(
            "SELECT auth_name, code, horiz_crs_auth_name, horiz_crs_code, "
            "vertical_crs_auth_name, vertical_crs_code, deprecated "
            "FROM compound_crs WHERE " + wanted):
        horizontal = horizontal_of.get((h_auth, str(h_code)))
        vertical = vertical_of.get((v_auth, str(v_code)))
        if horizontal is None or vertical is None:
            continue
        row = add("compound_crs", auth, code, "compound", deprecated)
        row.horizontal = (horizontal.authority, horizontal.code)
        row.unit = horizontal.unit
        row.ellipsoid = horizontal.ellipsoid
        row.vertical_unit = vertical.vertical_unit
        row.refusal = (horizontal.refusal if horizontal.refusal != "none"
                       else vertical.refusal)

    return rows, units


def replacements(db, rows):
    """The replacements of each deprecated system, in the database's order:
    the deprecation table's, else the supersession table's."""
    found = {}
    for table, query in (
            ("deprecation",
             "SELECT table_name, deprecated_auth_name, deprecated_code, "
             "replacement_auth_name, replacement_code FROM deprecation "
             "ORDER BY rowid"),
            ("supersession",
             "SELECT superseded_table_name, superseded_auth_name, "
             "superseded_code, replacement_auth_name, replacement_code "
             "FROM supersession ORDER BY rowid")):
        if table not in db.tables:
            continue
        for kind, auth, code, r_auth, r_code in db.rows(query):
            names = found.setdefault(table, {}).setdefault(
                (kind, auth, str(code)), [])
            if f"{r_auth}:{r_code}" not in names:
                names.append(f"{r_auth}:{r_code}")
    result = {}
    for key, row in rows.items():
        names = (found.get("deprecation", {}).get(key)
                 or found.get("supersession", {}).get(key))
        if row.deprecated and names:
            result[key] = names
    return result


def columns(db, table):
    return {row[1] for row in db.rows(f"PRAGMA table_info({table})")} \
        if table in db.tables else set()


# Mercator methods of the EPSG dataset; the spherical ones use the sphere of
# the ellipsoid's semi-major axis.
MERCATOR_METHODS = {
    ("EPSG", "9804"): False,  # variant A, 1SP
    ("EPSG", "9805"): False,  # variant B, 2SP
    ("EPSG", "1024"): True,   # Popular Visualisation Pseudo Mercator
    ("EPSG", "1026"): True,   # Mercator (Spherical)
    ("EPSG", "9841"): True,   # Mercator (1SP) (Spherical)
}
LATITUDE_OF_ORIGIN = "8801"
CENTRAL_MERIDIAN = "8802"
SCALE_FACTOR = "8805"
FALSE_EASTING = "8806"
FALSE_NORTHING = "8807"
STANDARD_PARALLEL = "8823"


class Mercator:
    """What the inverse needs: radians, metres, the scale at the equator."""

    def __init__(self, spherical, central_meridian, scale, false_easting,
                 false_northing):
        self.spherical = spherical
        self.central_meridian = central_meridian
        self.scale = scale
        self.false_easting = false_easting
        self.false_northing = false_northing


def mercators(db, rows, units):
    """The Mercator projection of each projected row that has one, keyed as
    the rows are; those whose parameters cannot be read are left out."""
    if not {"conversion_auth_name", "conversion_code"} <= columns(
            db, "projected_crs") or "conversion_table" not in db.tables:
        return {}
    params = ", ".join(f"c.param{i}_code, c.param{i}_value, "
                       f"c.param{i}_uom_auth_name, c.param{i}_uom_code"
                       for i in range(1, 8))
    found = {}
    for record in db.rows(
            "SELECT p.auth_name, p.code, c.method_auth_name, c.method_code, "
            + params + " FROM projected_crs p JOIN conversion_table c ON "
            "c.auth_name = p.conversion_auth_name AND "
            "c.code = p.conversion_code"):
        auth, code, method_auth, method_code = record[:4]
        spherical = MERCATOR_METHODS.get((method_auth, str(method_code)))
        row = rows.get(("projected_crs", auth, str(code)))
        if spherical is None or row is None or row.refusal != "none" or \
                row.ellipsoid is None:
            continue
        values = {}
        for i in range(4, len(record), 4):
            p_code, value, u_auth, u_code = record[i:i + 4]
            if p_code is None:
                continue
            factor = units.factor((u_auth, str(u_code))) if u_auth else 1.0
            if value is None or factor is None:
                values = None
                break
            values[str(p_code)] = value * factor
        if values is None or values.get(LATITUDE_OF_ORIGIN, 0.0) != 0.0:
            continue
        if STANDARD_PARALLEL in values:
            # Variant B: the scale at the equator that makes the standard
            # parallel true to scale.
            a, inverse_f = row.ellipsoid
            f = 1 / inverse_f if inverse_f > 0 and not spherical else 0.0
            sin = math.sin(values[STANDARD_PARALLEL])
            scale = math.cos(values[STANDARD_PARALLEL]) / math.sqrt(
                1 - f * (2 - f) * sin * sin)
        else:
            scale = values.get(SCALE_FACTOR, 1.0)
        found[("projected_crs", auth, str(code))] = Mercator(
            spherical, values.get(CENTRAL_MERIDIAN, 0.0), scale,
            values.get(FALSE_EASTING, 0.0), values.get(FALSE_NORTHING, 0.0))
    return found


def areas_of_use(db):
    """(west, south, east, north) in degrees by (table, authority, code):
    the box around all of a system's usages, or where one crosses the
    antimeridian (west > east) its first."""
    if "usage" not in db.tables or "extent" not in db.tables:
        return {}
    boxes = {}
    for table, auth, code, south, north, west, east in db.rows(
            "SELECT u.object_table_name, u.object_auth_name, "
            "u.object_code, e.south_lat, e.north_lat, e.west_lon, "
            "e.east_lon FROM usage u JOIN extent e ON "
            "e.auth_name = u.extent_auth_name AND e.code = u.extent_code "
            "WHERE u.object_table_name IN ('geodetic_crs', 'projected_crs') "
            "ORDER BY u.rowid"):
        if None in (south, north, west, east):
            continue
        boxes.setdefault((table, auth, str(code)), []).append(
            (west, south, east, north))
    result = {}
    for key, found in boxes.items():
        if any(w > e for w, _, e, _ in found):
            result[key] = found[0]
        else:
            result[key] = (min(b[0] for b in found), min(b[1] for b in found),
                           max(b[2] for b in found), max(b[3] for b in found))
    return result


# Points a side of the grid on which a projected system's area of use is
# projected for the range of scale, and along each edge for the bounds.
GRID = 33
EDGE = 257


def projected_extents(proj_db, rows, areas):
    """(west, south, east, north) in the system's unit, easting and northing,
    and the least and greatest grid scale, by projected row key: the area of
    use projected on a grid by PROJ. The scale is the scale along meridians
    and along parallels (one and the same for a conformal projection)."""
    import warnings
    import numpy
    import pyproj
    pyproj.datadir.set_data_dir(os.path.dirname(os.path.abspath(proj_db)))
    warnings.simplefilter("ignore")
    result = {}
    for key, row in rows.items():
        area = areas.get(key)
        if key[0] != "projected_crs" or row.refusal != "none" or not area:
            continue
        west, south, east, north = area
        if east < west:
            east += 360
        lon, lat = numpy.meshgrid(numpy.linspace(west, east, GRID),
                                  numpy.linspace(south, north, GRID))
        lon, lat = lon.ravel(), lat.ravel()
        along = numpy.linspace(0, 1, EDGE)
        edge_lon = numpy.concatenate((west + (east - west) * along,
                                      west + (east - west) * along,
                                      numpy.full(EDGE, west),
                                      numpy.full(EDGE, east), lon))
        edge_lat = numpy.concatenate((numpy.full(EDGE, south),
                                      numpy.full(EDGE, north),
                                      south + (north - south) * along,
                                      south + (north - south) * along, lat))
        try:
            projection = pyproj.Proj(pyproj.CRS.from_authority(key[1], key[2]))
            x, y = projection(edge_lon, edge_lat)
            # Not at a pole, where a cylinder's scale is unbounded (PROJ
            # clamps it to 1e5): the range to 89 degrees says enough.
            factors = projection.get_factors(lon, numpy.clip(lat, -89, 89))
        except (pyproj.exceptions.CRSError, pyproj.exceptions.ProjError):
            continue
        placed = numpy.isfinite(x) & numpy.isfinite(y)
        scales = numpy.concatenate((factors.meridional_scale,
                                    factors.parallel_scale))
        scales = scales[numpy.isfinite(scales) & (scales > 0)]
        if not placed.any() or scales.size == 0:
            continue
        x, y = x[placed], y[placed]
        result[key] = ((float(x.min()), float(y.min()), float(x.max()),
                        float(y.max())),
                       (float(scales.min()), float(scales.max())))
    return result


def prime_meridians(proj_db, db, rows):
    """Degrees east of Greenwich of the prime meridian of each geodetic row
    whose meridian is another: PROJ reads the database's units (some are
    sexagesimal, without a factor)."""
    if "prime_meridian_code" not in columns(db, "geodetic_datum"):
        return {}
    import warnings
    import pyproj
    pyproj.datadir.set_data_dir(os.path.dirname(os.path.abspath(proj_db)))
    warnings.simplefilter("ignore")
    result = {}
    for auth, code in db.rows(
            "SELECT c.auth_name, c.code FROM geodetic_crs c JOIN "
            "geodetic_datum d ON d.auth_name = c.datum_auth_name AND "
            "d.code = c.datum_code JOIN prime_meridian p ON "
            "p.auth_name = d.prime_meridian_auth_name AND "
            "p.code = d.prime_meridian_code WHERE p.longitude != 0"):
        key = ("geodetic_crs", auth, str(code))
        if key not in rows or rows[key].refusal != "none":
            continue
        try:
            meridian = pyproj.CRS.from_authority(auth, code).prime_meridian
        except pyproj.exceptions.CRSError:
            continue
        result[key] = math.degrees(meridian.longitude *
                                   meridian.unit_conversion_factor)
    return result


def height_systems(db, rows):
    """The vertical datum's name by vertical and compound row key."""
    if "datum_code" not in columns(db, "vertical_crs") or \
            "vertical_datum" not in db.tables:
        return {}
    datum = {(a, str(c)): n for a, c, n in db.rows(
        "SELECT auth_name, code, name FROM vertical_datum")}
    vertical = {}
    for auth, code, d_auth, d_code in db.rows(
            "SELECT auth_name, code, datum_auth_name, datum_code "
            "FROM vertical_crs"):
        name = datum.get((d_auth, str(d_code)))
        if name is not None:
            vertical[(auth, str(code))] = name
    result = {("vertical_crs", a, c): n for (a, c), n in vertical.items()}
    for auth, code, v_auth, v_code in db.rows(
            "SELECT auth_name, code, vertical_crs_auth_name, "
            "vertical_crs_code FROM compound_crs"):
        name = vertical.get((v_auth, str(v_code)))
        if name is not None:
            result[("compound_crs", auth, str(code))] = name
    return {k: n for k, n in result.items() if k in rows}


def float_below(value):
    """The greatest float (32 bits) not above `value`, as C++ text."""
    import numpy
    single = numpy.float32(value)
    if float(single) > value:
        single = numpy.nextafter(single, numpy.float32(-numpy.inf))
    return cxx_number(float(single)) + "f"


def float_above(value):
    import numpy
    single = numpy.float32(value)
    if float(single) < value:
        single = numpy.nextafter(single, numpy.float32(numpy.inf))
    return cxx_number(float(single)) + "f"


def array_head(element, name, count):
    # std::array, which may be empty, unlike a built-in array.
    return f"constexpr std::array<{element}, {count}> {name}{{{{\n"


def cxx_number(value):
    # repr gives the shortest text that reads back as the same double.
    text = repr(float(value))
    return text if ("." in text or "e" in text) else text + ".0"


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def storable(row):
    """Whether the row's code can be typed and stored: a number below 2^32
    without leading zeros for EPSG and ESRI, letters, digits and _ for
    IGNF."""
    if not CODE.fullmatch(row.code):
        return False
    if row.authority in NUMBERED:
        return (row.code.isdigit() and str(int(row.code)) == row.code
                and int(row.code) < UINT32)
    return True


def sort_key(row):
    code = int(row.code) if row.authority in NUMBERED else row.code.encode()
    return (AUTHORITIES.index(row.authority), code)


def write_table(db, output, proj_db):
    rows, units = read_rows(db)
    replaced = replacements(db, rows)
    mercator = mercators(db, rows, units)
    areas = areas_of_use(db)
    extents = ({} if proj_db.endswith(".sql")
               else projected_extents(proj_db, rows, areas))
    heights = height_systems(db, rows)
    # A geographic row's area in its own longitudes, counted from its prime
    # meridian.
    if not proj_db.endswith(".sql"):
        for key, meridian in prime_meridians(proj_db, db, rows).items():
            if key in areas:
                west, south, east, north = areas[key]
                areas[key] = (west - meridian, south, east - meridian, north)
    kept = sorted((k for k, r in rows.items() if storable(r)),
                  key=lambda k: sort_key(rows[k]))
    if len(kept) >= NONE16:
        sys.exit("crs_table.py: more systems than a 16-bit index holds")
    number = {(rows[k].authority, rows[k].code): i for i, k in enumerate(kept)}
    ellipsoid_list = sorted({rows[k].ellipsoid for k in kept
                             if rows[k].ellipsoid is not None})
    ellipsoid_number = {e: i for i, e in enumerate(ellipsoid_list)}
    if len(units.index) >= NONE8:
        sys.exit("crs_table.py: more units than an 8-bit index holds")
    # Units in order of name, whatever order the rows met them in.
    unit_list = sorted(units.index)
    unit_number = {units.index[u]: i for i, u in enumerate(unit_list)}
    unit_number[NONE8] = NONE8

    out = []
    out.append("// Made by report/model/crs_table.py from PROJ's database; "
               "not to be edited.\n")
    out.append('#include "report/model/crs_table.h"\n\n#include <array>\n\n')
    out.append("namespace photo2eo::crs_table {\n\n")
    out.append("std::string_view epsg_version() { return "
               + cxx_string(db.version()) + "; }\n\n")
    out.append("namespace {\n\n")
    out.append(array_head("Unit", "k_unit_data", len(unit_list)))
    for name, factor in unit_list:
        out.append(f"    {{{cxx_string(name)}, {cxx_number(factor)}}},\n")
    out.append("}};\n\n")
    out.append(array_head("Ellipsoid", "k_ellipsoid_data",
                          len(ellipsoid_list)))
    for a, inverse_f in ellipsoid_list:
        out.append(f"    {{{cxx_number(a)}, {cxx_number(inverse_f)}}},\n")
    out.append("}};\n\n")
    # The names one after the other, in row order.
    names = "".join(rows[k].code for k in kept
                    if rows[k].authority not in NUMBERED)
    out.append("constexpr char k_name_text[] =\n")
    for start in range(0, len(names), 72):
        out.append(f"    {cxx_string(names[start:start + 72])}\n")
    out.append("    ;\n\n")
    out.append(array_head("Row", "k_row_data", len(kept)))
    offset = 0
    for k in kept:
        r = rows[k]
        if r.authority in NUMBERED:
            code = r.code
        else:
            code, offset = offset, offset + len(r.code)
        ellipsoid = (ellipsoid_number[r.ellipsoid] if r.ellipsoid is not None
                     else NONE16)
        out.append(
            f"    {{{code}, {ellipsoid}, Authority::{r.authority.lower()}, "
            f"CrsKind::{r.kind}, {unit_number[r.unit]}, "
            f"{unit_number[r.vertical_unit]}, Refusal::{r.refusal}, "
            f"{'true' if r.deprecated else 'false'}}},\n")
    out.append("}};\n\n")
    parts = [(i, number[rows[k].horizontal]) for i, k in enumerate(kept)
             if rows[k].horizontal in number]
    out.append(array_head("Link", "k_horizontal_data", len(parts)))
    out += [f"    {{{i}, {part}}},\n" for i, part in parts]
    out.append("}};\n\n")
    # A replacement is a row, or beyond the rows one of the names here.
    others = sorted({n for k in kept for n in replaced.get(k, [])
                     if tuple(n.split(":", 1)) not in number})
    out.append(array_head("std::string_view", "k_other_replacement_data",
                          len(others)))
    out += [f"    {cxx_string(name)},\n" for name in others]
    out.append("}};\n\n")
    links = []
    for i, k in enumerate(kept):
        for name in replaced.get(k, []):
            target = number.get(tuple(name.split(":", 1)))
            links.append((i, target if target is not None
                          else len(kept) + others.index(name)))
    out.append(array_head("Link", "k_replacement_data", len(links)))
    out += [f"    {{{i}, {target}}},\n" for i, target in links]
    out.append("}};\n\n")
    out.append(array_head("MercatorRow", "k_mercator_data",
                          sum(k in mercator for k in kept)))
    for i, k in enumerate(kept):
        if k in mercator:
            m = mercator[k]
            out.append(
                f"    {{{i}, {'true' if m.spherical else 'false'}, "
                f"{cxx_number(m.central_meridian)}, {cxx_number(m.scale)}, "
                f"{cxx_number(m.false_easting)}, "
                f"{cxx_number(m.false_northing)}}},\n")
    out.append("}};\n\n")
    # Geographic rows: their area of use in degrees; projected rows: its
    # bounds projected, with the range of grid scale.
    bounded = []
    for i, k in enumerate(kept):
        if k[0] == "geodetic_crs" and rows[k].kind != "geocentric" and \
                k in areas:
            bounded.append((i, areas[k], None))
        elif k in extents:
            bounded.append((i,) + extents[k])
    out.append(array_head("Extent", "k_extent_data", len(bounded)))
    for i, (west, south, east, north), scale in bounded:
        low, high = (float_below(scale[0]), float_above(scale[1])) \
            if scale else ("0.0f", "0.0f")
        out.append(
            f"    {{{i}, {float_below(west)}, {float_below(south)}, "
            f"{float_above(east)}, {float_above(north)}, {low}, {high}}},\n")
    out.append("}};\n\n")
    datum_names = sorted(set(heights.values()))
    out.append(array_head("std::string_view", "k_vertical_datum_data",
                          len(datum_names)))
    out += [f"    {cxx_string(name)},\n" for name in datum_names]
    out.append("}};\n\n")
    datums = [(i, datum_names.index(heights[k])) for i, k in enumerate(kept)
              if k in heights]
    out.append(array_head("Link", "k_vertical_datum_link_data", len(datums)))
    out += [f"    {{{i}, {d}}},\n" for i, d in datums]
    out.append("}};\n\n")
    out.append("}  // namespace\n\n")
    out.append(
        "std::span<const Unit> units() { return k_unit_data; }\n"
        "std::span<const Ellipsoid> ellipsoids() { return k_ellipsoid_data; }\n"
        "std::string_view name_text() {\n"
        "  return {k_name_text, sizeof k_name_text - 1};\n}\n"
        "std::span<const Row> rows() { return k_row_data; }\n"
        "std::span<const Link> horizontal_parts() { return k_horizontal_data; }\n"
        "std::span<const Link> replacements() { return k_replacement_data; }\n"
        "std::span<const std::string_view> other_replacements() {\n"
        "  return k_other_replacement_data;\n}\n"
        "std::span<const MercatorRow> mercators() { return k_mercator_data; }\n"
        "std::span<const Extent> extents() { return k_extent_data; }\n"
        "std::span<const std::string_view> vertical_datums() {\n"
        "  return k_vertical_datum_data;\n}\n"
        "std::span<const Link> vertical_datum_links() {\n"
        "  return k_vertical_datum_link_data;\n}\n\n")
    out.append("}  // namespace photo2eo::crs_table\n")
    text = "".join(out)
    # Replaced only when it changes, so that a new configuration does not
    # rebuild what depends on it.
    try:
        with open(output, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output + ".new", "w", encoding="utf-8") as new:
        new.write(text)
    os.replace(output + ".new", output)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    db = Database(sys.argv[1])
    if sys.argv[2] == "--version":
        print(db.version())
    else:
        write_table(db, sys.argv[2], sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
