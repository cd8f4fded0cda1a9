#!/usr/bin/env python3
"""Renders photo2eo-report's page in headless Chromium and checks what a
browser shows: pixels where the figure puts a dot and the colour bar, that
identifiers carrying markup create no element, and that no text of the map
or of a chart overlaps another or leaves its figure, on the bundled example,
the bundled block, a block with blunders, a generated project of many
sub-blocks and one of about 430 small areas, 12 shifted; on each the key
figures stand above the map, no table is empty and each histogram's bars
add up to the photographs used; on the bundled
block the line chart tells the two directions of flight apart, its
residuals do not, and its height panel draws shift Z.

    report_browser_test.py REPORT FIXTURE_DIR [GENERATOR]
    report_browser_test.py REPORT FIXTURE_DIR --screenshot PNG PHOTO

GENERATOR is bench's generate_photo; without it the generated project is
left out.

Exits 77 (skipped) when Chromium is not installed. With --screenshot it only
renders the page for PHOTO to PNG, 1400 by 2000 pixels: the key figures, the
map and the charts (how docs/report-example.png is made).
"""
import html
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

from report_overview_test import make_project

SVG = "{http://www.w3.org/2000/svg}"
WIDTH, HEIGHT = 1400, 1000
# Tall enough for the key figures, the map and the charts.
SCREENSHOT_HEIGHT = 2000


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browse(page, *arguments, height=HEIGHT):
    """Runs headless Chromium on the page in a window `height` tall; returns
    its standard output."""
    profile = tempfile.mkdtemp()
    try:
        result = subprocess.run(
            [chromium(), "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--hide-scrollbars",
             "--force-device-scale-factor=1", "--user-data-dir=" + profile,
             f"--window-size={WIDTH},{height}", *arguments,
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


def check_dot(pixels, dot, origin, name, failures):
    """The dot's colour shows around its centre, where its vector, drawn
    over it from the centre, leaves room: at two of four pixels beside the
    centre. `origin` is where the map's SVG stands on the page."""
    x = float(dot.get("cx")) + origin[0]
    y = float(dot.get("cy")) + origin[1]
    seen = [pixels[int(y) + dy][int(x) + dx]
            for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2))]
    if sum(near(p, colour(dot.get("fill"))) for p in seen) < 2:
        failures.append(f"{name} at {x},{y}: {seen}, not {dot.get('fill')}")


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def near(a, b, tolerance=12):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


# Measures every text of each figure where Chromium draws it and writes what
# it finds into the page, which --dump-dom then shows.
MEASURE = """<script>
const found = {texts: 0, overlaps: [], outside: [], covering: [],
               frames: [], widths: []};
// The residuals' view, folded below the map, is laid out to be measured.
for (const d of document.querySelectorAll('details.residuals')) d.open = true;
const key = document.querySelector('.key-figures');
if (key) {
  const b = key.getBoundingClientRect();
  found.key = {top: b.top + scrollY, bottom: b.bottom + scrollY};
}
for (const svg of document.querySelectorAll('svg')) {
  const frame = svg.getBoundingClientRect();
  found.frames.push({kind: svg.getAttribute('class'),
                     x: frame.left + scrollX, y: frame.top + scrollY,
                     width: frame.width,
                     texts: svg.querySelectorAll('text').length});
  const within = (e) => {
    const b = e.getBoundingClientRect();
    return {x0: b.left - frame.left, y0: b.top - frame.top,
            x1: b.right - frame.left, y1: b.bottom - frame.top};
  };
  const boxes = [];
  for (const t of svg.querySelectorAll('text')) {
    const b = t.getBoundingClientRect();
    if (b.width === 0 && b.height === 0) continue;
    boxes.push({...within(t), text: t.textContent});
    // The width along the text, turned or not, for the estimate's check.
    const style = getComputedStyle(t);
    found.widths.push([t.textContent, parseFloat(style.fontSize),
                       parseInt(style.fontWeight) >= 600 ? 1 : 0,
                       t.getBBox().width]);
  }
  // The marks no text may cover: the map's dots, means and rings, and
  // the charts' marks of flight lines.
  const marks = [...svg.querySelectorAll(
      'g.photographs circle, g.photographs rect, g.marked circle, ' +
      'path[data-direction]')].map(within);
  // Areas' outlines too small to hold their number are marks as well.
  for (const r of svg.querySelectorAll('g.areas rect')) {
    const b = within(r);
    if (b.x1 - b.x0 <= 24 && b.y1 - b.y0 <= 24) marks.push(b);
  }
  // The dashed vectors, cut, are long: no text crosses them.
  const scale = frame.width / svg.viewBox.baseVal.width;
  const segments = [...svg.querySelectorAll('g.vectors line.clipped')].map(
      (l) => ['x1', 'y1', 'x2', 'y2'].map(
          (a) => l[a].baseVal.value * scale));
  const crosses = (b, [x1, y1, x2, y2]) => {
    // The segment clipped to the box, less half a pixel each side.
    let t0 = 0, t1 = 1;
    for (const [d, from, low, high] of [[x2 - x1, x1, b.x0 + 0.5, b.x1 - 0.5],
                                        [y2 - y1, y1, b.y0 + 0.5, b.y1 - 0.5]]) {
      if (d === 0) {
        if (from < low || from > high) return false;
        continue;
      }
      const a = (low - from) / d, c = (high - from) / d;
      t0 = Math.max(t0, Math.min(a, c));
      t1 = Math.min(t1, Math.max(a, c));
    }
    return t0 <= t1;
  };
  for (const b of boxes) {
    for (const m of marks) {
      if (Math.min(b.x1, m.x1) - Math.max(b.x0, m.x0) > 0.5 &&
          Math.min(b.y1, m.y1) - Math.max(b.y0, m.y0) > 0.5) {
        found.covering.push([b, m]);
        break;
      }
    }
    for (const v of segments) {
      if (crosses(b, v)) {
        found.covering.push([b, {x0: v[0], y0: v[1]}]);
        break;
      }
    }
  }
  // The map's panels (each its frame and the texts around it) and its
  // legend, on the page.
  const onPage = (e) => {
    const b = e.getBoundingClientRect();
    return {top: b.top + scrollY, bottom: b.bottom + scrollY,
            right: b.right + scrollX};
  };
  if (svg.querySelector('g.panel') && !found.panels) {
    found.panels = [...svg.querySelectorAll('g.panel')].map(
        (g) => onPage(g));
    const legend = svg.querySelector('g.legend');
    if (legend) found.legend = onPage(legend);
  }
  // From the bottom of the map's first panel to its easting's title.
  const plot = svg.querySelector('g.panel rect');
  const title = svg.querySelector('g.axis-titles text');
  if (plot && title && found.gap === undefined) {
    found.gap = within(title).y0 - within(plot).y1;
  }
  found.texts += boxes.length;
  const slack = 0.5;
  for (const b of boxes) {
    if (b.x0 < -slack || b.y0 < -slack || b.x1 > frame.width + slack ||
        b.y1 > frame.height + slack) {
      found.outside.push(b);
    }
  }
  boxes.sort((a, b) => a.x0 - b.x0);
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length && boxes[j].x0 < boxes[i].x1 - slack;
         ++j) {
      const a = boxes[i], b = boxes[j];
      if (Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0) > slack &&
          Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0) > slack) {
        found.overlaps.push([a, b]);
      }
    }
  }
}
const pre = document.createElement('pre');
pre.id = 'measured';
pre.textContent = JSON.stringify(found);
document.body.appendChild(pre);
</script>"""


def measure(page):
    """Every text box of the page's figures, as Chromium lays them out:
    texts (their number), overlaps (pairs), outside (texts outside their
    figure), frames (each SVG's kind, place on the page and texts) and key
    (the top and bottom of the box of key figures)."""
    measured = page + ".measured.html"
    with open(page, encoding="utf-8") as f:
        text = f.read()
    with open(measured, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", MEASURE + "</body>"))
    dom = browse(measured, "--dump-dom")
    start = dom.index("<pre id=\"measured\">") + len("<pre id=\"measured\">")
    return json.loads(html.unescape(dom[start:dom.index("</pre>", start)]))


def map_origin(page):
    """Where the map's SVG, the page's first, stands on the page."""
    frame = measure(page)["frames"][0]
    return frame["x"], frame["y"]


def text_widths(found):
    """The widths the report allows the measured texts, by its own
    estimate (None without the probe)."""
    probe = os.environ.get("PHOTO2EO_TEXT_WIDTH")
    if not probe:
        return None
    lines = [f"{size:g} {bold} {text}" for text, size, bold, _ in
             found["widths"]]
    result = subprocess.run([probe], input="\n".join(lines) + "\n",
                            stdout=subprocess.PIPE, check=True, text=True,
                            encoding="utf-8")
    return [float(w) for w in result.stdout.split()]


def check_texts(name, page, failures):
    """No text of the map or of a chart over another or over a mark, none
    beyond its edges, none wider than the report allowed for it; each
    figure 90 % of the window wide, each row of the map's panels too, the
    easting's title close under the map; the key figures above the map."""
    found = measure(page)
    overlaps, outside = found["overlaps"], found["outside"]
    for frame in found["frames"]:
        if frame["texts"] == 0:
            failures.append(f"{name}: no text in the SVG {frame['kind']}")
        if frame["width"] < 0.9 * WIDTH:
            failures.append(f"{name}: the SVG {frame['kind']} is "
                            f"{frame['width']} px wide in {WIDTH}")
    # Each row of the map's panels, with the legend where it stands beside
    # them, reaches 90 % of the window; a lone panel below the legend
    # cannot.
    rows = {}
    for panel in found.get("panels", []):
        rows.setdefault(round(panel["top"]), []).append(panel)
    legend = found.get("legend")
    for top, row in sorted(rows.items()):
        ends = [panel["right"] for panel in row]
        if legend and any(legend["top"] < panel["bottom"] and
                          panel["top"] < legend["bottom"] for panel in row):
            ends.append(legend["right"])
        if len(ends) >= 2 and max(ends) < 0.9 * WIDTH:
            failures.append(f"{name}: the map's row of panels at {top} px "
                            f"ends at {max(ends):.0f} px in {WIDTH}")
    if not rows:
        failures.append(f"{name}: no panel measured on the map")
    if found.get("gap") is None or not 0 <= found["gap"] <= 24:
        failures.append(f"{name}: {found.get('gap')} px between the map "
                        "and its easting's title")
    for text, mark in found["covering"][:5]:
        failures.append(f"{name}: {text['text']!r} over a mark at "
                        f"{mark['x0']:.0f},{mark['y0']:.0f}")
    if len(found["covering"]) > 5:
        failures.append(f"{name}: {len(found['covering'])} texts over marks")
    allowed = text_widths(found)
    if allowed is not None:
        wider = [(text, drawn, width) for (text, _, _, drawn), width
                 in zip(found["widths"], allowed) if drawn > width]
        for text, drawn, width in wider[:5]:
            failures.append(f"{name}: {text!r} drawn {drawn:.1f} px wide, "
                            f"estimated {width:.1f}")
    if "key" not in found or found["key"]["bottom"] > found["frames"][0]["y"]:
        failures.append(f"{name}: the key figures are not above the map")
    for a, b in overlaps[:5]:
        failures.append(f"{name}: {a['text']!r} overlaps {b['text']!r}")
    if len(overlaps) > 5:
        failures.append(f"{name}: {len(overlaps)} overlapping pairs in all")
    for b in outside[:5]:
        failures.append(f"{name}: {b['text']!r} outside the figure")


def blunder_block(path):
    """A 12-line block of 480 photographs with a shift and an along-track
    term, and blunders: an EO set of zeros, 10 km off, 40 m and 4 m off, and
    17 photographs whose EO was copied to one wrong place."""
    with open(path, "w") as f:
        for line in range(12):
            east = line % 2 == 0
            for k in range(40):
                name = f"{line + 1:02d}_{k + 1:04d}"
                e = 500000 + 150 * (k if east else 39 - k)
                n = 5600000 + 400 * line
                u = 1 if east else -1
                de, dn = 0.05 + 0.3 * u, -0.02
                if name == "03_0010":
                    eo = (0, 0)
                elif name == "05_0020":
                    eo = (e + 10000, n)
                elif name == "07_0005":
                    eo = (e + 40, n)
                elif name == "09_0030":
                    eo = (e, n + 4)
                elif line == 10 and 10 <= k < 27:
                    eo = (530000, 5590000)
                else:
                    eo = (e + de + 0.01 * (k % 3), n + dn + 0.01 * (k % 2))
                f.write(f"begin photo_parameters {name}\n"
                        f" GIVEN_parameters {e} {n} 1000 0 0 {0 if east else 180}\n"
                        f" EO_parameters {eo[0]} {eo[1]} 1000.1 0 0"
                        f" {0 if east else 180}\n")


def check_vectors(name, page, failures):
    """Each vector of the map ends in the panel it starts in."""
    svg = ET.parse(page).getroot().find(f".//{SVG}svg")
    panels = []
    for g in svg.iter(f"{SVG}g"):
        if g.get("class") == "panel":
            r = g.find(f"{SVG}rect")
            x, y = float(r.get("x")), float(r.get("y"))
            panels.append((x, y, x + float(r.get("width")),
                           y + float(r.get("height"))))

    def inside(x, y, p):
        return p[0] - 0.1 <= x <= p[2] + 0.1 and p[1] - 0.1 <= y <= p[3] + 0.1

    for g in svg.iter(f"{SVG}g"):
        if g.get("class") != "vectors":
            continue
        for line in g.iter(f"{SVG}line"):
            x1, y1, x2, y2 = (float(line.get(a))
                              for a in ("x1", "y1", "x2", "y2"))
            if not any(inside(x1, y1, p) and inside(x2, y2, p)
                       for p in panels):
                failures.append(f"{name}: a vector from {x1},{y1} to "
                                f"{x2},{y2} leaves its panel")
                return


def many_areas(path):
    """400 small sub-blocks far apart, each its own area, of 2 to 4 lines
    of 8 to 20 photographs; in every 13th a blunder with a long name, in
    every 29th two close together."""
    chance = random.Random(7)
    with open(path, "w") as f:
        for block in range(400):
            e0 = 400000 + 6000 * (block % 20) + chance.uniform(0, 2500)
            n0 = 5500000 + 6000 * (block // 20) + chance.uniform(0, 2500)
            lines = chance.randint(2, 4)
            photographs = chance.randint(8, 20)
            for line in range(lines):
                for k in range(photographs):
                    name = f"B{block:03d}_{line}_{k:02d}"
                    e, n = e0 + 60 * k, n0 + 200 * line
                    de, dn = 0.02 * (k % 3), -0.01 * (k % 2)
                    if block % 13 == 0 and line == 0 and k == 3:
                        name = f"blunder_in_block_{block}_" + "x" * 40
                        de = 8
                    elif block % 29 == 0 and line == 1 and k in (4, 5):
                        dn = 9
                    f.write(f"begin photo_parameters {name}\n"
                            f" GIVEN_parameters {e:.3f} {n:.3f} 900 0 0 0\n"
                            f" EO_parameters {e + de:.3f} {n + dn:.3f} 900.05"
                            " 0 0 0\n")


def check_page(name, page, failures):
    """Every table has a row beyond its head; each histogram's bars count
    every photograph used."""
    root = ET.parse(page).getroot()
    xhtml = "{http://www.w3.org/1999/xhtml}"
    for table in root.iter(f"{xhtml}table"):
        if not any(row.find(f"{xhtml}td") is not None
                   for row in table.iter(f"{xhtml}tr")):
            failures.append(f"{name}: an empty table {table.get('class')}")
    with open(page, encoding="utf-8") as f:
        used = int(re.search(r"<td>used in statistics</td><td>(\d+)</td>",
                             f.read()).group(1))
    histograms = [g for g in root.iter(f"{SVG}g")
                  if g.get("class", "").startswith("histogram ")]
    if used > 2 and len(histograms) != 2:
        failures.append(f"{name}: {len(histograms)} histograms, expected 2")
    for g in histograms:
        counted = sum(int(r.get("data-count")) for r in g.iter(f"{SVG}rect"))
        if counted != used:
            failures.append(f"{name}: {g.get('class')} counts {counted} "
                            f"photographs, {used} used")


def line_chart_means(page, kind="along", value="data-mean"):
    """The marks of class `kind` of the line chart by direction: for each,
    the mean of their values and that mean's standard error, from each
    mark's bar (2 of its line's own standard errors each way, allowing for
    drift along the line). Marks without a bar (a line of one photograph)
    give no error and are left out."""
    root = ET.parse(page).getroot()
    by_direction = {}
    for mark in root.iter(f"{SVG}path"):
        if mark.get("class") == kind and mark.get("data-bar") != "n/a":
            by_direction.setdefault(mark.get("data-direction"), []).append(
                (float(mark.get(value)), float(mark.get("data-bar")) / 2))
    return {d: (sum(m for m, _ in marks) / len(marks),
                sum(e * e for _, e in marks) ** 0.5 / len(marks))
            for d, marks in by_direction.items()}


def check_line_chart(name, page, failures):
    """A block flown both ways with a shift along its axis: the two
    directions' mean along-track differences lie more than 4 of their
    standard errors apart, each line's own allowing for drift; after the
    fitted terms (the residuals' view) each direction's mean lies within 4
    standard errors of zero, beyond the band of 2 tau; the height panel
    draws a mark for each line and its fitted shift Z."""
    means = line_chart_means(page)
    if len(means) != 2:
        failures.append(f"{name}: {len(means)} directions")
        return
    (a, a_error), (b, b_error) = means.values()
    if abs(a - b) <= 4 * (a_error ** 2 + b_error ** 2) ** 0.5:
        failures.append(f"{name}: along-track {a} and {b} "
                        "within 4 standard errors")
    root = ET.parse(page).getroot()
    band = next((float(r.get("data-half-width"))
                 for g in root.iter(f"{SVG}g")
                 if g.get("class") == "panel along"
                 for r in g.iter() if r.get("class") == "band"), 0)
    residuals = line_chart_means(page, "along residual", "data-residual")
    if len(residuals) != 2:
        failures.append(f"{name}: {len(residuals)} directions of residuals")
    for direction, (mean, error) in residuals.items():
        if abs(mean) > 4 * error + band:
            failures.append(f"{name}: direction {direction}'s along-track "
                            f"residuals average {mean}, beyond 4 standard "
                            f"errors ({error}) and the band ({band})")
    panels = [g for g in root.iter(f"{SVG}g")
              if g.get("class") == "panel height"]
    if len(panels) != 2:
        failures.append(f"{name}: {len(panels)} height panels, expected 2 "
                        "(means and residuals)")
        return
    heights = [m for m in panels[0].iter(f"{SVG}path")
               if m.get("class") == "height"]
    alongs = [m for m in root.iter(f"{SVG}path") if m.get("class") == "along"]
    if len(heights) != len(alongs):
        failures.append(f"{name}: {len(heights)} height marks, "
                        f"{len(alongs)} along-track")
    if not any(line.get("class") == "fitted"
               and line.find(f"{SVG}title").text.startswith("fitted shift Z")
               for line in panels[0].iter(f"{SVG}line")):
        failures.append(f"{name}: no fitted shift Z in the height panel")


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
            browse(page, "--screenshot=" + os.path.abspath(sys.argv[4]),
                   height=SCREENSHOT_HEIGHT)
            return 0
        failures = []

        # Pixels: one SVG unit a pixel from where the map stands, so a dot
        # and the colour bar are where the SVG puts them.
        page = run_report(report, os.path.join(fixtures, "photo"), work)
        check_texts("fixture", page, failures)
        origin = map_origin(page)
        shot = os.path.join(work, "page.png")
        browse(page, "--screenshot=" + shot, height=SCREENSHOT_HEIGHT)
        pixels = read_png(shot)
        svg = ET.parse(page).getroot().find(f".//{SVG}svg")
        dots = [c for c in svg.iter(f"{SVG}circle")
                if c.get("fill", "none").startswith("#")
                and c.get("r") == "4" and c.find(f"{SVG}title") is not None]
        if len(dots) != 12:
            failures.append(f"{len(dots)} filled dots, expected 12")
        for dot in dots:
            check_dot(pixels, dot, origin, "dot", failures)
        bar = next(r for r in svg.iter(f"{SVG}rect")
                   if r.get("class") == "colour-bar")
        x = round(origin[0] + float(bar.get("x")) +
                  float(bar.get("width")) / 2)
        top = origin[1] + float(bar.get("y"))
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
        check_texts("example with a failed adjustment", page, failures)
        check_vectors("example with a failed adjustment", page, failures)
        origin = map_origin(page)
        shot = os.path.join(work, "blunder.png")
        browse(page, "--screenshot=" + shot, height=SCREENSHOT_HEIGHT)
        pixels = read_png(shot)
        svg = ET.parse(page).getroot().find(f".//{SVG}svg")
        group = next(g for g in svg.iter(f"{SVG}g")
                     if g.get("class") == "photographs")
        dots = list(group.iter(f"{SVG}circle"))
        if len(dots) != 5:
            failures.append(f"{len(dots)} dots beside the blunder, expected 5")
        centres = [(float(d.get("cx")), float(d.get("cy"))) for d in dots]
        for dot in dots:
            check_dot(pixels, dot, origin, "example dot", failures)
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
        check_texts("lines", page, failures)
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
        page = run_report(report, hostile, work)
        check_texts("markup in identifiers", page, failures)
        dom = browse(page, "--dump-dom")
        for element in ("<script", "<img", "<i>"):
            if element in dom:
                failures.append(f"an identifier made an element: {element}")
        for text in ("&lt;script&gt;alert(1)&lt;/script&gt;",
                     "&lt;img/src=x/onerror=alert(2)&gt;",
                     "a&amp;b&amp;lt;i&amp;gt;"):
            if text not in dom:
                failures.append(f"identifier not shown as text: {text}")

        # No text on text, on the example, the bundled block, a block with
        # blunders and a project of many sub-blocks.
        page = run_report(report, os.path.join(examples, "photo"), work)
        check_texts("example", page, failures)
        check_page("example", page, failures)
        page = run_report(report, os.path.join(examples, "block", "photo"),
                          work)
        check_texts("bundled block", page, failures)
        check_page("bundled block", page, failures)
        # Its shift has a part along the flight axis: the two directions'
        # mean along-track differences lie apart, the fit takes them
        # together.
        check_line_chart("bundled block", page, failures)
        block = os.path.join(work, "block")
        blunder_block(block)
        page = run_report(report, block, work)
        check_texts("block with blunders", page, failures)
        check_vectors("block with blunders", page, failures)
        check_page("block with blunders", page, failures)
        with open(page, encoding="utf-8") as f:
            figure = f.read().split("</svg>")[0]
        if ">17 photographs</text>" not in figure:
            failures.append("the 17 photographs at one place are not one label")
        if ">03_0010</text>" not in figure:
            failures.append("the blunder 03_0010 is not named")
        # One line of 30 shifted 1 m east, not outliers against their
        # line: their vectors are cut, and the one at the block's east edge
        # (a name of 300 bytes) stays in its narrow panel.
        edge = os.path.join(work, "edge")
        with open(edge, "w") as f:
            for line in range(30):
                for k in range(10):
                    e, n = 500000 + 100 * k, 5600000 + 150 * line
                    name = "n" * 300 if (line, k) == (0, 9) else f"E{line}_{k}"
                    de = (1 if line == 0 else 0) + 0.01 * (k % 3)
                    f.write(f"begin photo_parameters {name}\n"
                            f" GIVEN_parameters {e} {n} 1000 0 0 0\n"
                            f" EO_parameters {e + de} {n + 0.01 * (k % 2)}"
                            " 1000.05 0 0 0\n")
        page = run_report(report, edge, work)
        check_texts("a cut vector at the edge", page, failures)
        check_vectors("a cut vector at the edge", page, failures)
        with open(page, encoding="utf-8") as f:
            if "class='clipped'" not in f.read().split("</svg>")[0]:
                failures.append("a cut vector at the edge: none cut")

        # Hundreds of areas: numbers and names each clear of the others and
        # of the rings, or left out and counted.
        areas = os.path.join(work, "areas")
        many_areas(areas)
        page = run_report(report, areas, work)
        check_texts("400 areas", page, failures)
        check_vectors("400 areas", page, failures)
        check_page("400 areas", page, failures)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        if "in 400 areas" not in text:
            failures.append("400 areas: not 400 areas")
        figure = text.split("</svg>")[0]
        numbers = figure.split("class='area-numbers'")[1].split("</g>")[0]
        shown = numbers.count("<text")
        left = re.search(r"(\d+) labels? left out where", text)
        if shown < 300:
            failures.append(f"400 areas: only {shown} area numbers shown")
        if shown < 400 and not left:
            failures.append("400 areas: labels left out, not counted")

        if len(sys.argv) > 3:
            generated = os.path.join(work, "generated")
            with open(generated, "wb") as f:
                subprocess.run([sys.argv[3], "90000000", "3", "--sub-blocks"],
                               stdout=f, check=True)
            page = run_report(report, generated, work)
            size = os.path.getsize(page)
            if size >= 2_000_000:
                failures.append(f"generated project: page of {size} bytes")
            with open(page, encoding="utf-8") as f:
                text = f.read()
            counted = re.search(r"<td>photographs</td><td>(\d+)</td>", text)
            if not counted or int(counted.group(1)) < 200_000:
                failures.append("generated project: under 200,000 "
                                "photographs")
            if "; 0 photographs with a position are in none." not in text:
                failures.append("generated project: photographs in no area")
            check_texts("generated project", page, failures)
            check_vectors("generated project", page, failures)
            check_page("generated project", page, failures)
            # About 430 small areas, 12 of them shifted (the overview test's).
            design = os.path.join(work, "design")
            make_project(sys.argv[3], design)
            page = run_report(report, design, work)
            check_texts("430 areas, 12 shifted", page, failures)
            check_vectors("430 areas, 12 shifted", page, failures)
            check_page("430 areas, 12 shifted", page, failures)

        for failure in failures:
            print("FAIL:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
