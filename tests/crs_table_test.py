#!/usr/bin/env python3
"""Holds photo2eo-report's table of coordinate reference systems, as its
lookup answers (the crs_lookup program), against PROJ's own projinfo: kind,
horizontal and vertical units with their factors, ellipsoid, a compound
system's horizontal part, deprecation and replacements; and against pyproj:
Mercator parameters, areas of use, projected bounds, grid scale and height
system. The sample: named systems of every kind, and every 150th system of
each table of PROJ's database.

    crs_table_test.py CRS_LOOKUP PROJ_DB

Without projinfo (Debian's proj-bin) only pyproj's part runs.
"""
import json
import math
import os
import re
import shutil
import sqlite3
import subprocess
import sys

from crs_table_fixture_test import parse  # one reader of the lookup's lines

NAMED = [
    "EPSG:2180",    # projected, metre, northing first
    "EPSG:32633",   # UTM
    "EPSG:2227",    # state plane, US survey foot
    "EPSG:2222",    # state plane, international foot
    "EPSG:27700",   # Airy 1830
    "EPSG:4326",    # geographic 2D, degree, latitude first
    "EPSG:4979",    # geographic 3D, heights in metre
    "EPSG:4807",    # geographic 2D in grad, Paris meridian
    "EPSG:4806",    # Rome meridian, given in sexagesimal degrees
    "EPSG:4267",    # ellipsoid given by a and b (Clarke 1866)
    "EPSG:4157",    # ellipsoid in Clarke's foot
    "EPSG:4978",    # geocentric
    "EPSG:5703",    # vertical, metre
    "EPSG:6360",    # vertical, US survey foot
    "EPSG:5498",    # compound, geographic + vertical
    "EPSG:7407",    # compound, projected feet + vertical feet
    "EPSG:2156",    # deprecated, one replacement
    "EPSG:2191",    # deprecated, two replacements
    "EPSG:4001",    # deprecated, no replacement
    "IGNF:LAMB93",  # IGNF name
    "IGNF:RGF93G",
    "ESRI:9712",    # ESRI projected
    "ESRI:54009",   # ESRI, only as text
    "ESRI:104199",  # ESRI on a sphere
    "EPSG:3857",    # pseudo-Mercator
    "EPSG:3395",    # Mercator, variant A
    "EPSG:3388",    # Mercator, variant B
    "ESRI:53004",   # Mercator on a sphere
    "IGNF:WGS84WMSV",  # IGNF's pseudo-Mercator
    "EPSG:3035",    # LAEA Europe: grid scale 0.959 to 1.043
    "EPSG:2263",    # state plane, feet: bounds E 911908 to 1596308
    "EPSG:7406",    # compound on NGVD29
]
MERCATOR_METHODS = ("Popular Visualisation Pseudo Mercator",
                    "Mercator (variant A)", "Mercator (variant B)",
                    "Mercator (1SP) (Spherical)", "Mercator (Spherical)")
SAMPLE_STRIDE = 150
CODE = re.compile(r"[A-Za-z0-9_]+")
KINDS = {"ProjectedCRS": "projected", "VerticalCRS": "vertical",
         "CompoundCRS": "compound", "EngineeringCRS": "engineering",
         "GeodeticCRS": "geocentric"}
# PROJJSON names these units by name alone.
WELL_KNOWN = {"metre": 1.0, "degree": math.pi / 180, "unity": 1.0}


def sample(proj_db):
    db = sqlite3.connect("file:" + proj_db + "?mode=ro", uri=True)
    codes = []
    for table in ("geodetic_crs", "projected_crs", "vertical_crs",
                  "compound_crs"):
        rows = db.execute(
            f"SELECT auth_name, code FROM {table} WHERE auth_name IN "
            "('EPSG', 'ESRI', 'IGNF') ORDER BY auth_name, code").fetchall()
        rows = [r for r in rows if CODE.fullmatch(str(r[1]))]
        codes += [f"{a}:{c}" for a, c in rows[::SAMPLE_STRIDE]]
    return codes


def supersession(proj_db):
    """The supersession table's replacements, by superseded system."""
    db = sqlite3.connect("file:" + proj_db + "?mode=ro", uri=True)
    result = {}
    for auth, code, r_auth, r_code in db.execute(
            "SELECT superseded_auth_name, superseded_code, "
            "replacement_auth_name, replacement_code FROM supersession "
            "WHERE superseded_table_name LIKE '%crs'"):
        result.setdefault(f"{auth}:{code}", []).append(f"{r_auth}:{r_code}")
    return result


def table(lookup, codes):
    """What the table says, by code: a dict, or the refusal as a string."""
    text = subprocess.run([lookup] + codes, check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout
    return {code: parse(line) for code, line in zip(codes, text.splitlines())}


def unit_of(unit):
    if isinstance(unit, str):
        return unit, WELL_KNOWN[unit]
    return unit["name"], unit["conversion_factor"]


def metres(value):
    if isinstance(value, dict):
        return value["value"] * unit_of(value["unit"])[1]
    return value


def kind_of(crs):
    if crs["type"] == "GeographicCRS":
        return "geographic %dD" % len(crs["coordinate_system"]["axis"])
    return KINDS[crs["type"]]


def axis_units(crs):
    """(horizontal unit, vertical unit) of a single system's axes."""
    horizontal, vertical = set(), set()
    for axis in crs["coordinate_system"]["axis"]:
        unit = unit_of(axis["unit"])
        (vertical if axis["direction"] in ("up", "down") else horizontal).add(
            unit)
    assert len(horizontal) <= 1 and len(vertical) <= 1, crs["name"]
    return (next(iter(horizontal), None), next(iter(vertical), None))


def ellipsoid_of(crs):
    if "base_crs" in crs:
        crs = crs["base_crs"]
    datum = crs.get("datum") or crs.get("datum_ensemble")
    if datum is None or "ellipsoid" not in datum:
        return None
    e = datum["ellipsoid"]
    if "radius" in e:
        return metres(e["radius"]), 0.0
    a = metres(e["semi_major_axis"])
    if "inverse_flattening" in e:
        return a, e["inverse_flattening"]
    b = metres(e["semi_minor_axis"])
    return a, (a / (a - b) if a != b else 0.0)


def projinfo(code):
    """PROJ's view: a dict like table()'s, from PROJJSON and the text
    projinfo prints about deprecation."""
    text = subprocess.run(["projinfo", "-o", "PROJJSON", "--single-line",
                           code], check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout
    lines = text.splitlines()
    crs = json.loads(next(line for line in lines if line.startswith("{")))
    replacements = []
    if "Alternative non-deprecated CRS:" in lines:
        start = lines.index("Alternative non-deprecated CRS:") + 1
        while start < len(lines) and lines[start].startswith("  "):
            replacements.append(lines[start].strip())
            start += 1
    kind = kind_of(crs)
    horizontal = crs
    vertical_unit = None
    if kind == "compound":
        horizontal, vertical = crs["components"]
        vertical_unit = axis_units(vertical)[1]
    unit, own_vertical = axis_units(horizontal)
    return {
        "name": crs["name"], "kind": kind,
        "horizontal_kind": kind_of(horizontal),
        "horizontal_name": horizontal["name"],
        "unit": unit, "vertical_unit": vertical_unit or own_vertical,
        "ellipsoid": ellipsoid_of(horizontal),
        "deprecated": "Warning: object is deprecated" in lines,
        "replacements": replacements}


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-15)


def compare(code, ours, proj, superseded_by):
    """The differences, as text; empty when they agree."""
    problems = []
    for field in ("kind", "horizontal_kind", "deprecated"):
        if ours[field] != proj[field]:
            problems.append(f"{field}: {ours[field]!r} != {proj[field]!r}")
    # PROJJSON's components carry names, not codes.
    if ours["kind"] == "compound" and (
            projinfo(ours["horizontal"])["name"] != proj["horizontal_name"]):
        problems.append(f"horizontal: {ours['horizontal']} is not "
                        f"{proj['horizontal_name']}")
    for field in ("unit", "vertical_unit"):
        a, b = ours[field], proj[field]
        if ours["kind"] == "vertical" and field == "unit":
            continue
        if (a is None) != (b is None) or (
                a is not None and (a[0] != b[0] or not close(a[1], b[1]))):
            problems.append(f"{field}: {a!r} != {b!r}")
    a, b = ours["ellipsoid"], proj["ellipsoid"]
    if ours["kind"] != "vertical" and (
            (a is None) != (b is None) or
            (a is not None and not (close(a[0], b[0]) and close(a[1], b[1])))):
        problems.append(f"ellipsoid: {a!r} != {b!r}")
    # projinfo names the deprecation table's replacements only; where it
    # has none, those of the supersession table are expected.
    expected = proj["replacements"] or superseded_by.get(code, [])
    if ours["deprecated"] and sorted(ours["replacements"]) != sorted(expected):
        problems.append(f"replacements: {ours['replacements']} != {expected}")
    return [f"{code}: {p}" for p in problems]


def usage_counts(proj_db):
    """How many areas of use each geodetic or projected system has."""
    db = sqlite3.connect("file:" + proj_db + "?mode=ro", uri=True)
    return {(a, str(c)): n for a, c, n in db.execute(
        "SELECT object_auth_name, object_code, count(*) FROM usage WHERE "
        "object_table_name IN ('geodetic_crs', 'projected_crs') "
        "GROUP BY object_auth_name, object_code")}


def against_pyproj(code, ours, proj_db, usages):
    """The projection data held against pyproj's view of the same database:
    a Mercator's false origin and scale where it maps the central meridian
    at the equator, areas of use, projected bounds within 0.1 % of their
    size, the grid scale at the area's centre within the tabulated range,
    and the height system."""
    import warnings
    import pyproj
    pyproj.datadir.set_data_dir(os.path.dirname(os.path.abspath(proj_db)))
    warnings.simplefilter("ignore")
    crs = pyproj.CRS.from_user_input(code)
    problems = []
    horizontal = crs.sub_crs_list[0] if crs.is_compound else crs
    method = (horizontal.coordinate_operation.method_name
              if horizontal.is_projected else None)
    mercator = ours["mercator"]
    if (method in MERCATOR_METHODS) != (mercator is not None):
        problems.append(f"method {method}, Mercator {mercator}")
    unit = ours["unit"][1] if ours["unit"] else 1.0
    if mercator is not None:
        spherical, central, scale, false_e, false_n = mercator
        projection = pyproj.Proj(horizontal)
        x, y = projection(math.degrees(central), 0.0)
        factors = projection.get_factors(math.degrees(central), 0.0)
        if not (math.isclose(x * unit, false_e, abs_tol=1e-6) and
                math.isclose(y * unit, false_n, abs_tol=1e-6) and
                math.isclose(factors.parallel_scale, scale, rel_tol=1e-9)):
            problems.append(f"Mercator {mercator}: PROJ maps its central "
                            f"meridian at the equator to {x} {y}, scale "
                            f"{factors.parallel_scale}")
        # On a sphere either formulae hold.
        if horizontal.ellipsoid.inverse_flattening != 0 and spherical != (
                method == "Popular Visualisation Pseudo Mercator" or
                "Spherical" in method):
            problems.append(f"spherical {spherical} for {method}")
    # PROJ names a system's first area of use, the table all of them.
    aou = horizontal.area_of_use if usages.get(
        horizontal.to_authority(), 0) == 1 else None
    area = ours["area"]
    if horizontal.is_geographic and aou is not None and area is not None:
        # In the system's own longitudes, from its prime meridian.
        meridian = math.degrees(horizontal.prime_meridian.longitude *
                                horizontal.prime_meridian.unit_conversion_factor)
        expected = (aou.west - meridian, aou.south, aou.east - meridian,
                    aou.north)
        if any(abs(a - b) > 1e-4 for a, b in zip(area, expected)):
            problems.append(f"area {area} != {expected}")
    elif horizontal.is_projected and aou is not None and area is not None:
        base = horizontal.geodetic_crs
        if base.prime_meridian.longitude == 0 and \
                base.axis_info[0].unit_name == "degree":
            bounds = pyproj.Transformer.from_crs(
                base, horizontal, always_xy=True).transform_bounds(
                    *aou.bounds, densify_pts=41)
            size = max(bounds[2] - bounds[0], bounds[3] - bounds[1])
            if all(map(math.isfinite, bounds)) and any(
                    abs(a - b) > 1e-3 * size for a, b in zip(area, bounds)):
                problems.append(f"bounds {area} != {bounds}")
        scale = ours["grid_scale"]
        if scale is not None:
            factors = pyproj.Proj(horizontal).get_factors(
                (aou.west + aou.east) / 2 if aou.west <= aou.east else
                (aou.west + aou.east + 360) / 2, (aou.south + aou.north) / 2)
            for s in (factors.meridional_scale, factors.parallel_scale):
                if math.isfinite(s) and not scale[0] <= s <= scale[1]:
                    problems.append(f"scale {s} at the centre beyond {scale}")
    if crs.is_compound:
        expected = crs.sub_crs_list[1].datum.name
    elif crs.is_vertical:
        expected = crs.datum.name
    elif crs.is_geographic and len(crs.axis_info) == 3:
        expected = "ellipsoidal"
    else:
        expected = None
    if ours["height_system"] != expected:
        problems.append(f"height system {ours['height_system']!r} != "
                        f"{expected!r}")
    return [f"{code}: {p}" for p in problems]


def main():
    lookup, proj_db = sys.argv[1], sys.argv[2]
    with_projinfo = shutil.which("projinfo") is not None
    codes = NAMED + [c for c in sample(proj_db) if c not in NAMED]
    ours = table(lookup, codes)
    usages = usage_counts(proj_db)
    superseded_by = supersession(proj_db)
    failures = []
    kinds = set()
    for code in codes:
        if isinstance(ours[code], str):
            # Refused: held only as text, or in a unit without a factor,
            # which projinfo names too.
            refusal = ours[code]
            unit = re.search(r"gives its unit, (.*), no conversion", refusal)
            if unit:
                text = subprocess.run(
                    ["projinfo", "-o", "PROJJSON", "--single-line", code],
                    stdout=subprocess.PIPE, universal_newlines=True).stdout
                if unit.group(1) not in text:
                    failures.append(f"{code}: {refusal}, projinfo says "
                                    "otherwise")
            elif "only as a definition in text" not in refusal:
                failures.append(f"{code}: refused: {refusal}")
            continue
        kinds.add(ours[code]["kind"])
        failures += against_pyproj(code, ours[code], proj_db, usages)
        if with_projinfo:
            failures += compare(code, ours[code], projinfo(code),
                                superseded_by)
    for kind in ("projected", "geographic 2D", "geographic 3D", "geocentric",
                 "vertical", "compound"):
        if kind not in kinds:
            failures.append(f"no {kind} system in the sample")
    for failure in failures:
        print(failure)
    print(f"{len(codes)} systems held against "
          f"{'projinfo and ' if with_projinfo else ''}pyproj, "
          f"{len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
