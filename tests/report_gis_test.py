#!/usr/bin/env python3
"""Reads photo2eo-report's GeoJSON with GDAL, as every GIS reads vectors:
ogrinfo on the fixture's points (count, geometry, the CRS named by --crs, one
photograph's attributes against its CSV row, each line's status), ogr2ogr to a GeoPackage and a
Shapefile read back with the same features, and identifiers with quotes,
backslashes, control bytes and invalid UTF-8 as the page shows them.

    report_gis_test.py REPORT FIXTURE_DIR

Exits 77 (skipped) when GDAL's command-line tools are not installed.
"""
import csv
import html
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).stdout.decode("utf-8")


def features(path):
    """The attributes of every feature, by GDAL's CSV driver, in order."""
    text = run("ogr2ogr", "-f", "CSV", "/vsistdout/", path)
    return list(csv.DictReader(io.StringIO(text)))


def summary(path):
    return run("ogrinfo", "-ro", "-al", "-so", path)


def shown(raw):
    """An identifier as the page shows it: UTF-8 decoded with U+FFFD for each
    bad sequence, control characters and U+FFFE/U+FFFF replaced too."""
    text = raw.decode("utf-8", errors="replace")
    return "".join("\ufffd" if ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0
                   or c in "\ufffe\uffff" else c for c in text)


def main():
    report, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not (shutil.which("ogrinfo") and shutil.which("ogr2ogr")):
        print("skipped: no ogrinfo/ogr2ogr (gdal-bin)")
        return 77
    work = tempfile.mkdtemp()
    failures = []
    try:
        shutil.copyfile(os.path.join(fixtures, "photo"),
                        os.path.join(work, "photo"))
        run(report, "--csv", "rows.csv", "--geojson", "points.geojson",
            "--crs", "EPSG:2180", cwd=work)
        points = os.path.join(work, "points.geojson")
        info = summary(points)
        for expected in ("Feature Count: 15", "Geometry: 3D Point",
                         'ID["EPSG",2180]'):
            if expected not in info:
                failures.append(f"ogrinfo: no {expected!r} in\n{info}")

        # One photograph's attributes against its CSV row.
        read = {f["identifier"]: f for f in features(points)}
        with open(os.path.join(work, "rows.csv"), newline="") as f:
            rows = {r["identifier"]: r for r in csv.DictReader(f)}
        got, row = read["01_0001"], rows["01_0001"]
        for ours, theirs in (("de", "dx"), ("dn", "dy"), ("dz", "dz"),
                             ("dkappa", "dkappa"), ("line", "line"),
                             ("along", "along"), ("cross", "cross")):
            if abs(float(got[ours]) - float(row[theirs])) > 1e-6:
                failures.append(f"01_0001 {ours}: {got[ours]} in GDAL, "
                                f"{row[theirs]} in the CSV")
        if read["01_0007"]["outlier"] not in ("true", "1"):
            failures.append(f"01_0007 outlier: {read['01_0007']['outlier']}")
        if read["02_0001"]["de"] != "":
            failures.append("02_0001 has no GIVEN set: de must be null")

        # The same features through a GeoPackage and a Shapefile.
        for driver, name in (("GPKG", "points.gpkg"),
                             ("ESRI Shapefile", "points.shp")):
            run("ogr2ogr", "-f", driver, name, "points.geojson", cwd=work)
            back = os.path.join(work, name)
            info = summary(back)
            if "Feature Count: 15" not in info or "2180" not in info:
                failures.append(f"{driver}: not the 15 points in EPSG:2180:"
                                f"\n{info}")
            ids = [f["identifier"] for f in features(back)]
            if ids != list(read):
                failures.append(f"{driver}: identifiers {ids}")

        # The status of each photograph's line, a string or null, as GDAL
        # reads it: eight lines east and west in turn, the fourth 1 higher.
        with open(os.path.join(work, "apart"), "w") as f:
            for line in range(8):
                east = line % 2 == 0
                for k in range(20):
                    e = 500000 + 100 * (k if east else 19 - k)
                    n = 5600000 + 300 * line
                    dz = 0.02 * math.sin(1.3 * k + line) + (line == 3)
                    f.write(f"begin photo_parameters L{line + 1}_{k + 1}\n"
                            f" GIVEN_parameters {e} {n} 1000 0 0 0\n"
                            f" EO_parameters {e + 0.02 * math.cos(k + line)}"
                            f" {n + 0.02 * math.sin(2.1 * k)} {1000 + dz}"
                            f" 0 0 0\n")
        run(report, "-o", "apart.html", "--csv", "apart.csv", "--geojson",
            "apart.geojson", "--crs", "EPSG:2180", "apart", cwd=work)
        with open(os.path.join(work, "apart.csv"), newline="") as f:
            in_csv = {r["identifier"]: r["line_status"]
                      for r in csv.DictReader(f)}
        for name in ("apart.geojson", "apart.gpkg"):
            if name.endswith(".gpkg"):
                run("ogr2ogr", "-f", "GPKG", name, "apart.geojson", cwd=work)
            read = features(os.path.join(work, name))
            statuses = {f["identifier"]: f["line_status"] for f in read}
            expected = {f"L{line}_{k}": "set apart" if line == 4 else ""
                        for line in range(1, 9) for k in range(1, 21)}
            if statuses != expected or in_csv != expected:
                failures.append(f"{name}: line_status {statuses}, "
                                f"in the CSV {in_csv}")

        # Identifiers that JSON must escape and bytes that are no text.
        raw = [b'a"b', b"back\\slash", b"tab\x01bell\x07", b"bad\xff\xc3",
               b"\xc5\x81\xc3\xb3d\xc5\xba"]
        with open(os.path.join(work, "odd"), "wb") as f:
            for k, identifier in enumerate(raw):
                f.write(b"begin photo_parameters " + identifier + b"\n"
                        b" GIVEN_parameters %d 100 10 0 0 0\n"
                        b" EO_parameters %d 100.1 10 0 0 0\n" % (k, k))
        run(report, "-o", "odd.html", "--geojson", "odd.geojson", "odd",
            cwd=work)
        ids = [f["identifier"]
               for f in features(os.path.join(work, "odd.geojson"))]
        with open(os.path.join(work, "odd.html"), encoding="utf-8") as f:
            page = f.read()
        for identifier, got in zip(raw, ids):
            if got != shown(identifier):
                failures.append(f"{identifier!r} came out of GDAL as "
                                f"{got!r}, not {shown(identifier)!r}")
            if html.escape(got, quote=True).replace("&#x27;", "&#39;") \
                    not in page:
                failures.append(f"the page does not show {got!r}")
        if len(ids) != len(raw):
            failures.append(f"{len(ids)} features of {len(raw)}")
    except subprocess.CalledProcessError as error:
        failures.append(f"{error.cmd}: {error.stderr.decode()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
