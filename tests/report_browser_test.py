#!/usr/bin/env python3
"""Renders photo2eo-report's page in headless Chromium and checks what a
browser shows: pixels where the figure puts a dot and the colour bar, and that
identifiers carrying markup create no element.

    report_browser_test.py REPORT FIXTURE_DIR [--screenshot PNG PHOTO]

Exits 77 (skipped) when Chromium is not installed. With --screenshot it only
renders the page for PHOTO to PNG (how docs/report-example.png is made).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
WIDTH, HEIGHT = 1400, 1000


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(page, *arguments):
    """Runs headless Chromium on the page; returns its standard output."""
    profile = tempfile.mkdtemp()
    try:
        result = subprocess.run(
            [chromium(), "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--hide-scrollbars",
             "--force-device-scale-factor=1", "--user-data-dir=" + profile,
             f"--window-size={WIDTH},{HEIGHT}", *arguments,
             "file://" + os.path.abspath(page)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120,
            check=True)
        return result.stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG, as rows of (r, g, b)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc
                                      else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return rows


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def near(a, b, tolerance=12):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def run_report(report, photo, directory, relative=False):
    """Runs the report on photo; with relative=True on a copy named by its
    base name only, so that the page names no folder of this machine."""
    if relative:
        shutil.copy2(photo, os.path.join(directory,
                                            os.path.basename(photo)))
        photo = os.path.basename(photo)
    else:
        photo = os.path.abspath(photo)
    subprocess.run([report, "-o", "page.html", photo],
                   cwd=directory, stdout=subprocess.DEVNULL, check=True)
    return os.path.join(directory, "page.html")


def main():
    report, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not chromium():
        print("skipped: no chromium")
        return 77
    work = tempfile.mkdtemp()
    try:
        if len(sys.argv) == 6 and sys.argv[3] == "--screenshot":
            page = run_report(report, sys.argv[5], work, relative=True)
            browse(page, "--screenshot=" + os.path.abspath(sys.argv[4]))
            return 0
        failures = []

        # Pixels: the figure stands at the page's top left, one SVG unit a
        # pixel, so a dot and the colour bar are where the SVG puts them.
        page = run_report(report, os.path.join(fixtures, "photo"), work)
        shot = os.path.join(work, "page.png")
        browse(page, "--screenshot=" + shot)
        pixels = read_png(shot)
        svg = ET.parse(page).getroot().find(f".//{SVG}svg")
        dots = [c for c in svg.iter(f"{SVG}circle")
                if c.get("fill", "none").startswith("#")
                and c.get("r") == "4" and c.find(f"{SVG}title") is not None]
        if len(dots) != 12:
            failures.append(f"{len(dots)} filled dots, expected 12")
        for dot in dots:
            x, y = round(float(dot.get("cx"))), round(float(dot.get("cy")))
            seen = pixels[y][x]
            if not near(seen, colour(dot.get("fill"))):
                failures.append(f"dot at {x},{y}: {seen}, not {dot.get('fill')}")
        bar = next(r for r in svg.iter(f"{SVG}rect")
                   if r.get("class") == "colour-bar")
        x = round(float(bar.get("x")) + float(bar.get("width")) / 2)
        top = float(bar.get("y"))
        height = float(bar.get("height"))
        for at, expected in ((0.02, "#b2182b"), (0.5, "#f7f7f7"),
                             (0.98, "#2166ac")):
            y = round(top + at * height)
            if not near(pixels[y][x], colour(expected), 20):
                failures.append(f"colour bar at {x},{y}: {pixels[y][x]}, "
                                f"not near {expected}")

        # A failed adjustment (an EO set of zeros) beside the example: the
        # five real photographs stay apart on the map, each its colour, and
        # the blunder is pinned to the edge, named.
        examples = os.path.join(fixtures, os.pardir, os.pardir, "examples")
        blunder = os.path.join(work, "blunder")
        with open(os.path.join(examples, "photo"), "rb") as f:
            example = f.read()
        with open(blunder, "wb") as f:
            f.write(example + b"begin photo_parameters 9999\n"
                    b" EO_parameters 0 0 0 0 0 0\n"
                    b" GIVEN_parameters 513000 5662300 1850 0 0 91.2\n"
                    b"end photo_parameters\n")
        page = run_report(report, blunder, work)
        shot = os.path.join(work, "blunder.png")
        browse(page, "--screenshot=" + shot)
        pixels = read_png(shot)
        svg = ET.parse(page).getroot().find(f".//{SVG}svg")
        group = next(g for g in svg.iter(f"{SVG}g")
                     if g.get("class") == "photographs")
        dots = list(group.iter(f"{SVG}circle"))
        if len(dots) != 5:
            failures.append(f"{len(dots)} dots beside the blunder, expected 5")
        centres = [(float(d.get("cx")), float(d.get("cy"))) for d in dots]
        for dot, (x, y) in zip(dots, centres):
            seen = pixels[round(y)][round(x)]
            if not near(seen, colour(dot.get("fill"))):
                failures.append(f"example dot at {x},{y}: {seen}, "
                                f"not {dot.get('fill')}")
        closest = min((abs(a[0] - b[0]) + abs(a[1] - b[1])
                       for i, a in enumerate(centres)
                       for b in centres[i + 1:]), default=0)
        if closest < 100:
            failures.append(f"example dots only {closest} px apart")
        pinned = [c for c in svg.iter(f"{SVG}circle")
                  if c.get("class") == "pinned"]
        if len(pinned) != 1 or not pinned[0].find(
                f"{SVG}title").text.startswith("9999\n"):
            failures.append("the blunder is not pinned and named")

        # Lines flown east and west in turn, with a shift, an along-track and
        # a cross-track term: a thin line through each, the terms explained.
        lines = os.path.join(work, "lines")
        with open(lines, "w") as f:
            for line in range(6):
                east = line % 2 == 0
                for k in range(12):
                    e = 500000 + 100 * (k if east else 11 - k)
                    n = 5600000 + 300 * line
                    u = 1 if east else -1
                    f.write(f"begin photo_parameters L{line + 1}_{k + 1}\n"
                            f" GIVEN_parameters {e} {n} 1000 0 0 0\n"
                            f" EO_parameters {e + 0.05 + 0.3 * u + 0.01 * (k % 3)}"
                            f" {n - 0.02 - 0.1 * u + 0.01 * (k % 2)} 1000.1"
                            f" 0 0 0\n")
        page = run_report(report, lines, work)
        svg = ET.parse(page).getroot().find(f".//{SVG}svg")
        drawn = [p for p in svg.iter(f"{SVG}polyline")
                 if p.get("class") == "flight-line"]
        if len(drawn) != 6:
            failures.append(f"{len(drawn)} flight lines drawn, expected 6")
        dom = browse(page, "--dump-dom")
        for text in ("along-track 0.3", "consistent with",
                     "Agreement (NSSDA formulas)"):
            if text not in dom:
                failures.append(f"the lines' page lacks: {text}")
        if "<script" in dom:
            failures.append("the lines' page made an element from text")

        # Markup in identifiers stays text.
        hostile = os.path.join(work, "hostile")
        with open(hostile, "wb") as f:
            f.write(b"begin photo_parameters <script>alert(1)</script>\n"
                    b" EO_parameters 1 2 3 4 5 6\n"
                    b" GIVEN_parameters 1 2 3 4 5 6\n"
                    b"begin photo_parameters <img/src=x/onerror=alert(2)>\n"
                    b" EO_parameters 9 2 3 4 5 6\n"
                    b"begin photo_parameters a&b&lt;i&gt;\n")
        dom = browse(run_report(report, hostile, work), "--dump-dom")
        for element in ("<script", "<img", "<i>"):
            if element in dom:
                failures.append(f"an identifier made an element: {element}")
        for text in ("&lt;script&gt;alert(1)&lt;/script&gt;",
                     "&lt;img/src=x/onerror=alert(2)&gt;",
                     "a&amp;b&amp;lt;i&amp;gt;"):
            if text not in dom:
                failures.append(f"identifier not shown as text: {text}")

        for failure in failures:
            print("FAIL:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
