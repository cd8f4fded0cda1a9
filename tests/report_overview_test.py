#!/usr/bin/env python3
"""photo2eo-report on a generated project whose findings are known: about
430 sub-blocks of 200 photographs, noise of 0.03, 12 sub-blocks flown with a
shift of their own (0.4, -0.3, 0.6) and 9 blunders of 3. The six panels
are shifted areas, the overview rings at most 50 photographs and every
blunder among them, the caption counts the others, the area table puts the
12 first and bolds them alone, the Areas table puts them first too, the key
figures name them, at most 10 lines set apart are named, the outliers come
furthest first, the long tables fold after 20 rows, and the page stays
under 2 MB.

    report_overview_test.py REPORT GENERATOR

Also what the browser test renders: `make_project` writes the project.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XHTML = "{http://www.w3.org/1999/xhtml}"
DESIGN = ["36000000", "3", "--sub-blocks", "--sub-block-size", "200",
          "--noise", "0.03", "--shifted", "12:0.4,-0.3,0.6",
          "--blunders", "9:3"]


def make_project(generator, path):
    """Writes the project to `path`; returns the shifted sub-blocks (from 1,
    in file order) and the blunders' identifiers, as the generator tells
    them."""
    with open(path, "wb") as f:
        told = subprocess.run([generator, *DESIGN], stdout=f,
                              stderr=subprocess.PIPE, check=True,
                              text=True).stderr
    shifted = re.search(r"^shifted sub-blocks:(.*)$", told, re.M)
    blunders = re.findall(r"^blunder: (\S+)$", told, re.M)
    return {int(b) for b in shifted.group(1).split()}, blunders


def panels(svg):
    """Each panel's heading and frame (x, y, width, height)."""
    found = []
    for g in svg.iter(f"{SVG}g"):
        if g.get("class") != "panel":
            continue
        heading = next(t.text for t in g.iter(f"{SVG}text")
                       if t.get("class") == "panel-heading")
        frame = next(r for r in g.iter(f"{SVG}rect") if r.get("class") is None)
        found.append((heading, *(float(frame.get(k))
                                 for k in ("x", "y", "width", "height"))))
    return found


def rows(table):
    """Each row's first cell's text and whether any cell is in bold."""
    return [(row.find(f"{XHTML}td").text,
             row.find(f".//{XHTML}b") is not None)
            for row in table.iter(f"{XHTML}tr")
            if row.find(f"{XHTML}td") is not None]


def check(report, generator, work, failures):
    project = os.path.join(work, "photo")
    shifted, blunders = make_project(generator, project)
    if len(shifted) != 12 or len(blunders) != 9:
        failures.append(f"the generator told {shifted} and {blunders}")
        return
    page = os.path.join(work, "page.html")
    subprocess.run([report, "-o", page, project], check=True,
                   stdout=subprocess.DEVNULL)
    size = os.path.getsize(page)
    if size >= 2_000_000:
        failures.append(f"a page of {size} bytes")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    root = ET.fromstring(text)
    svg = root.find(f".//{SVG}svg")

    # Each sub-block is an area of its own, numbered in file order.
    areas = re.search(r"<p class='rule'>Areas: [^;]*; (\d+),", text)
    count = int(areas.group(1)) if areas else 0
    if not 400 <= count <= 460:
        failures.append(f"{count} areas, not about 430")

    found = panels(svg)
    if not found or not found[0][0].startswith("overview"):
        failures.append("no overview")
        return
    drawn = [int(re.match(r"area (\d+):", h).group(1)) for h, *_ in found[1:]]
    if len(drawn) != 6 or not set(drawn) <= shifted:
        failures.append(f"panels for areas {drawn}, shifted {sorted(shifted)}")

    # Rings on the overview: at most 50, every blunder among them.
    _, x, y, width, height = found[0]
    marked = next(g for g in svg.iter(f"{SVG}g") if g.get("class") == "marked")
    circles = list(marked.iter(f"{SVG}circle"))
    ringed = []
    for dot, ring in zip(circles[::2], circles[1::2]):
        cx, cy = float(ring.get("cx")), float(ring.get("cy"))
        if x <= cx <= x + width and y <= cy <= y + height:
            ringed.append(dot.find(f"{SVG}title").text.split("\n")[0])
    if not 0 < len(ringed) <= 50:
        failures.append(f"{len(ringed)} rings on the overview")
    missing = set(blunders) - set(ringed)
    if missing:
        failures.append(f"blunders not ringed on the overview: {missing}")
    outliers = int(re.search(r"<p>Outliers: (\d+)[.,]", text).group(1))
    more = re.search(r"and (\d+) more outliers, listed below", text)
    if outliers > len(ringed) and (
            not more or int(more.group(1)) != outliers - len(ringed)):
        failures.append(f"the caption does not count the {outliers} "
                        f"outliers less the {len(ringed)} ringed")

    # The area table: the 12 shifted first, in bold, and no other row.
    tables = {}
    for table in root.iter(f"{XHTML}table"):
        tables.setdefault(table.get("class"), []).extend(rows(table))
    terms = tables.get("area-systematic", [])
    first = {int(r[0]) for r in terms[:12]}
    if first != shifted:
        failures.append(f"the area table begins {sorted(first)}")
    bold = {int(area) for area, in_bold in terms if in_bold}
    if bold != shifted:
        failures.append(f"areas in bold: {sorted(bold)}")
    if len(terms) != count:
        failures.append(f"{len(terms)} rows in the area table, {count} areas")

    # The Areas table: those with a finding first, so every panel's area
    # is shown before the fold.
    listed = [int(r[0]) for r in tables.get("areas", [])]
    if set(listed[:12]) != shifted or not set(drawn) <= set(listed[:20]):
        failures.append(f"the Areas table begins {listed[:12]}")
    if len(listed) != count or listed[12:] != sorted(listed[12:]):
        failures.append("the Areas table lists the rest not in area order")

    # Long tables fold after 20 rows, and say how many more.
    for what, total in (("areas", count), ("outliers", min(outliers, 500))):
        if f"<summary>{total - 20} more {what}</summary>" not in text:
            failures.append(f"no fold of {total - 20} more {what}")
    parent = {child: node for node in root.iter() for child in node}
    for table in root.iter(f"{XHTML}table"):
        above = parent.get(table)
        folded = (above is not None and above.tag == f"{XHTML}details"
                  and above.get("class") == "more-rows")
        shown = sum(1 for row in table.iter(f"{XHTML}tr")
                    if row.find(f"{XHTML}td") is not None)
        if not folded and shown > 20:
            failures.append(f"a table ({table.get('class')}) shows {shown} "
                            "rows before its fold")

    # The key figures and the terms name the most significant lines set
    # apart, not hundreds of them.
    for where, pattern in (
            ("the key figures", r"<dt>Set apart</dt><dd>(.*?)</dd>"),
            ("the terms", r"<p class='left-out'>Set apart: (.*?)</p>")):
        set_apart = re.search(pattern, text)
        if not set_apart:
            failures.append(f"{where} name no line set apart")
            continue
        named = set_apart.group(1).count("line ")
        more = re.search(r"and (\d+) more, listed under Flight lines",
                         set_apart.group(1))
        if named > 10 or (named == 10 and not more):
            failures.append(f"{where} name {named} lines set apart")

    # The key figures say which areas have a finding, the strongest first.
    findings = re.search(r"<dt>Findings</dt><dd>.*?; by area, (\d+) with a "
                         r"finding \(([^;]*); see Systematic differences by "
                         r"area\)</dd>", text)
    named = ({int(a) for a in findings.group(2).split(", ") if a.isdigit()}
             if findings else set())
    if not findings or int(findings.group(1)) != 12 or len(named) != 10 \
            or not named <= shifted:
        failures.append("the key figures do not name the areas with a "
                        "finding")

    # The outliers, furthest beyond their limit first.
    heading = text.index("<p>Outliers: ")
    scores = [float(s) for s in re.findall(
        r"<td>([0-9.]+)</td><td>(?:horizontal|height|both)</td>",
        text[heading:])]
    if len(scores) != min(outliers, 500) or scores != sorted(scores,
                                                             reverse=True):
        failures.append("the outliers are not listed furthest first")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp()
    failures = []
    try:
        check(sys.argv[1], sys.argv[2], work, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
