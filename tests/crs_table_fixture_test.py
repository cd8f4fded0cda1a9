#!/usr/bin/env python3
"""Asks the table made from tests/fixtures/crs.sql, a small database of
awkward cases, about each of them through its own crs_lookup program: the
generator's reading of units, ellipsoids, compound and engineering systems,
names, replacements and refusals, and the lookup over it.

    crs_table_fixture_test.py FIXTURE_CRS_LOOKUP
"""
import math
import subprocess
import sys

DEGREE = 0.017453292519943278
US_FOOT = 0.30480060960121924
GRS80 = (6378137.0, 298.257222101)
# Clarke 1858 in Clarke's feet, given by a and b.
CLARKE = (20926348 * 0.3047972654, 20926348 / (20926348 - 20855233))
_F = 1 / GRS80[1]
GRS80_SCALE_AT_30 = math.cos(30 * DEGREE) / math.sqrt(
    1 - _F * (2 - _F) * math.sin(30 * DEGREE) ** 2)


def system(name, kind, unit=None, vertical=None, ellipsoid=None,
           horizontal=None, horizontal_kind=None, deprecated=False,
           replacements=(), mercator=None, area=None, height_system=None):
    return {"name": name, "kind": kind,
            "horizontal": horizontal or name,
            "horizontal_kind": horizontal_kind or kind,
            "unit": unit, "vertical_unit": vertical, "ellipsoid": ellipsoid,
            "deprecated": deprecated, "replacements": list(replacements),
            "mercator": mercator, "area": area, "grid_scale": None,
            "height_system": height_system}


UNKNOWN = "is not a coordinate reference system known here (EPSG dataset " \
    "v0.fixture, and the ESRI and IGNF entries of PROJ's database)"
CASES = [
    ("EPSG:2001", system("EPSG:2001", "projected", ("metre", 1.0),
                         ellipsoid=GRS80)),
    # Deprecated: both replacements of the deprecation table.
    ("EPSG:2002", system("EPSG:2002", "projected", ("US survey foot", US_FOOT),
                         ellipsoid=CLARKE, deprecated=True,
                         replacements=["EPSG:2001", "ESRI:102"])),
    ("EPSG:2003", "cannot be used: its horizontal axes are in different "
                  "units"),
    # From the supersession table when the deprecation table has none.
    ("EPSG:2004", system("EPSG:2004", "projected", ("metre", 1.0),
                         ellipsoid=GRS80, deprecated=True,
                         replacements=["EPSG:2001"])),
    # A replacement whose name is not in the table is named all the same.
    ("EPSG:2005", system("EPSG:2005", "projected", ("metre", 1.0),
                         ellipsoid=GRS80, deprecated=True,
                         replacements=["IGNF:A.B"])),
    # The deprecation table first.
    ("EPSG:2006", system("EPSG:2006", "projected", ("metre", 1.0),
                         ellipsoid=GRS80, deprecated=True,
                         replacements=["EPSG:2001"])),
    # Mercator: (spherical, central meridian in radians, scale at the
    # equator, false easting and northing in metres).
    ("EPSG:2008", system("EPSG:2008", "projected", ("metre", 1.0),
                         ellipsoid=GRS80, mercator=(1, 0, 1, 0, 0))),
    # Variant B: the scale that keeps 30 degrees true.
    ("EPSG:2009", system("EPSG:2009", "projected", ("metre", 1.0),
                         ellipsoid=GRS80,
                         mercator=(0, 0, GRS80_SCALE_AT_30, 0, 500))),
    # Transverse Mercator is not inverted, nor a Mercator whose latitude of
    # origin is not the equator.
    ("EPSG:2010", system("EPSG:2010", "projected", ("metre", 1.0),
                         ellipsoid=GRS80)),
    ("EPSG:2011", system("EPSG:2011", "projected", ("metre", 1.0),
                         ellipsoid=GRS80)),
    # Its parameters in grads and US survey feet.
    ("ESRI:104", system("ESRI:104", "projected", ("US survey foot", US_FOOT),
                        ellipsoid=CLARKE,
                        mercator=(0, 10 * 0.01570796326794895, 0.99,
                                  1000 * US_FOOT, 0))),
    ("EPSG:2007", UNKNOWN),
    ("EPSG:02007", UNKNOWN),
    ("EPSG:4294967296", UNKNOWN),
    # "degree (supplier to define representation)" is the degree.
    # Its two areas of use as one box.
    ("EPSG:4001", system("EPSG:4001", "geographic 2D", ("degree", DEGREE),
                         ellipsoid=GRS80, area=(10, 40, 25, 55))),
    ("EPSG:4002", system("EPSG:4002", "geographic 2D",
                         ("grad", 0.01570796326794895), ellipsoid=CLARKE)),
    ("EPSG:4003", system("EPSG:4003", "geographic 3D", ("degree", DEGREE),
                         vertical=("metre", 1.0), ellipsoid=GRS80,
                         height_system="ellipsoidal")),
    ("EPSG:4004", system("EPSG:4004", "geocentric", ("metre", 1.0),
                         ellipsoid=GRS80)),
    ("EPSG:4005", "cannot be used: PROJ's database gives its unit, "
                  "sexagesimal DMS, no conversion factor"),
    ("EPSG:4006", system("EPSG:4006", "geographic 2D", ("degree", DEGREE),
                         ellipsoid=(6371000.0, 0.0))),
    ("EPSG:4007", UNKNOWN),
    # The ellipsoid's unit has no factor.
    ("EPSG:4008", "cannot be used: PROJ's database gives its unit, "
                  "sexagesimal DMS, no conversion factor"),
    ("EPSG:5001", system("EPSG:5001", "vertical",
                         vertical=("US survey foot", US_FOOT),
                         height_system="Fixture Vertical Datum 1")),
    ("EPSG:5800", system("EPSG:5800", "engineering", ("metre", 1.0))),
    ("EPSG:7001", system("EPSG:7001", "compound", ("metre", 1.0),
                         vertical=("US survey foot", US_FOOT),
                         ellipsoid=GRS80, horizontal="EPSG:2001",
                         horizontal_kind="projected",
                         height_system="Fixture Vertical Datum 1")),
    # Refused as its horizontal part is.
    ("EPSG:7002", "cannot be used: PROJ's database gives its unit, "
                  "sexagesimal DMS, no conversion factor"),
    ("esri:102", system("ESRI:102", "projected", ("metre", 1.0),
                        ellipsoid=GRS80)),
    ("ESRI:103", "cannot be used: PROJ's database holds it only as a "
                 "definition in text"),
    # IGNF names in byte order: LAMB93 < LAMB_2 < RGF93G < Z9.
    ("IGNF:LAMB93", system("IGNF:LAMB93", "projected", ("metre", 1.0),
                           ellipsoid=GRS80)),
    ("IGNF:LAMB_2", system("IGNF:LAMB_2", "projected", ("metre", 1.0),
                           ellipsoid=GRS80)),
    # Across the antimeridian: the first area of use, west above east.
    ("IGNF:RGF93G", system("IGNF:RGF93G", "geographic 2D",
                           ("degree", DEGREE), ellipsoid=GRS80,
                           area=(170, -50, -170, -30))),
    ("IGNF:Z9", system("IGNF:Z9", "vertical",
                       vertical=("US survey foot", US_FOOT))),
    ("IGNF:LAMB", UNKNOWN),
    ("IGNF:lamb93", UNKNOWN),
    ("IGNF:ZZ", UNKNOWN),
    ("NKG:1", UNKNOWN),
]


def parse(line):
    """crs_lookup's line as a dict, or its refusal."""
    fields = line.split("\t")
    if fields[1] == "refused":
        return fields[2]
    (name, kind, horizontal, horizontal_kind, unit, factor, vertical,
     vertical_factor, a, inverse_f, deprecated, replacements, mercator, area,
     grid_scale, height_system) = fields

    def numbers(text):
        return None if text == "-" else tuple(
            float(v) for v in text.split(","))
    return {"name": name, "kind": kind, "horizontal": horizontal,
            "horizontal_kind": horizontal_kind,
            "unit": None if unit == "-" else (unit, float(factor)),
            "vertical_unit": None if vertical == "-" else (
                vertical, float(vertical_factor)),
            "ellipsoid": None if a == "-" else (float(a), float(inverse_f)),
            "deprecated": deprecated == "1",
            "replacements": [] if replacements == "-" else
            replacements.split(","),
            "mercator": numbers(mercator), "area": numbers(area),
            "grid_scale": numbers(grid_scale),
            "height_system": None if height_system == "-" else height_system}


def main():
    codes = [code for code, _ in CASES]
    text = subprocess.run([sys.argv[1]] + codes, check=True,
                          stdout=subprocess.PIPE,
                          universal_newlines=True).stdout
    lines = text.splitlines()
    failures = []
    if len(lines) != len(codes):
        failures.append(f"{len(lines)} lines for {len(codes)} systems")
    for (code, expected), line in zip(CASES, lines):
        found = parse(line)
        if found != expected:
            failures.append(f"{code}: {found!r}\n  expected {expected!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
