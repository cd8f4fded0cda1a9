"""Noise-only projects on flight plans, run through photo2eo-report: what the
bench scripts that measure its false findings share.

A plan is a list of Line; make_project writes a project whose EO positions
are the GIVEN ones plus noise, run_report runs the report on it with page and
CSV, summary_counts and check_csv check what comes back against the plan.
Needs numpy (Debian's python3-numpy).
"""
import concurrent.futures
import math
import os
import subprocess

STEP = 250.0  # between photographs along a line
SPACING = 400.0  # between neighbouring lines

KAPPA = {(1, 0): 90.0, (-1, 0): 270.0, (0, 1): 0.0, (0, -1): 180.0}


class SummaryError(Exception):
    """A run that cannot be counted: the binary failed, or what it wrote does
    not match the plan."""


class Line:
    """A flight line of the plan: its photographs' plan positions, its
    direction of flight (a unit grid vector) and its area (from 1)."""

    def __init__(self, points, direction, area=1):
        self.points = points
        self.direction = direction
        self.area = area


def lines_east_west(counts, directions, east=0.0, area=1):
    """Lines side by side, SPACING apart going north, each starting at E
    `east`; counts[i] photographs flown east (+1) or west (-1) as
    directions[i]."""
    lines = []
    for i, (count, d) in enumerate(zip(counts, directions)):
        xs = [east + STEP * k for k in range(count)]
        if d < 0:
            xs.reverse()
        lines.append(Line([(x, SPACING * i) for x in xs], (d, 0), area))
    return lines


def independent(sigma):
    """Noise independent between photographs and components."""
    def noise(rng, line):
        return rng.normal(0.0, sigma, (len(line.points), 3))
    return noise


def make_project(lines, noise, rng):
    """The text of a noise-only project: GIVEN on the plan (a few metres of
    jitter), EO = GIVEN + noise(rng, line) for each line."""
    out = ["$PROJECT noise_only", "$CAMERA test focal 100.500 mm"]
    number = 0
    for li, line in enumerate(lines):
        kappa = KAPPA[line.direction]
        d = noise(rng, line)
        n = len(line.points)
        jitter = rng.uniform([-3, -3, -5], [3, 3, 5], (n, 3))
        tilt = rng.normal(0.0, 0.3, (n, 2))
        angle_noise = rng.normal(0.0, [0.005, 0.005, 0.01], (n, 3))
        for k, (x, y) in enumerate(line.points):
            number += 1
            e = 650000.0 + x + jitter[k, 0]
            n_ = 5620000.0 + y + jitter[k, 1]
            z = 1200.0 + jitter[k, 2]
            omega, phi = tilt[k]
            de, dn, dz = d[k]
            da = angle_noise[k]
            out.append(f"begin photo_parameters P{number:05d} strip {li + 1}")
            out.append(f" GIVEN_parameters {e:.4f} {n_:.4f} {z:.4f} "
                       f"{omega:.4f} {phi:.4f} {kappa:.4f}")
            out.append(f" EO_parameters {e + de:.4f} {n_ + dn:.4f} "
                       f"{z + dz:.4f} {omega + da[0]:.4f} {phi + da[1]:.4f} "
                       f"{kappa + da[2]:.4f}")
            out.append("end photo_parameters")
    return "\n".join(out) + "\n"


def run_report(binary, stem, project, options=()):
    """Writes `project` to stem.photo and runs the report on it, page to
    stem.html and CSV to stem.csv; its standard output (the summary)."""
    with open(stem + ".photo", "w") as f:
        f.write(project)
    result = subprocess.run([binary, *options, "-o", stem + ".html", "--csv",
                             stem + ".csv", stem + ".photo"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise SummaryError(f"status {result.returncode}: "
                           f"{result.stderr.strip()}")
    return result.stdout


def remove_outputs(stem):
    for ext in (".photo", ".html", ".csv"):
        os.remove(stem + ext)


def summary_counts(text, photographs, lines):
    """The outliers the summary gives, once its counts are checked against
    the plan: photographs read and used, flight lines, every outliers line
    alike and the n of dX with them making up those used."""
    count = used = flight_lines = dx_n = None
    outliers = []
    for r in text.splitlines():
        f = r.split()
        if r.startswith("photographs "):
            count = int(f[-1])
        elif r.startswith("used in statistics"):
            used = int(f[-1])
        elif r.startswith("flight lines"):
            flight_lines = int(f[-1])
        elif f[:1] == ["dX"]:
            dx_n = int(f[1])
        elif r.startswith("outliers left out:"):
            outliers.append(int(f[3]))
    if count != photographs or used != photographs:
        raise SummaryError(f"photographs {count}, used in statistics {used}; "
                           f"the plan has {photographs}")
    if flight_lines != lines:
        raise SummaryError(f"{flight_lines} flight lines, the plan has {lines}")
    outlier_count = outliers[0] if outliers else 0
    if any(o != outlier_count for o in outliers):
        raise SummaryError(f"outlier lines disagree: {outliers}")
    if dx_n is None or dx_n + outlier_count != used:
        raise SummaryError(f"dX n {dx_n} + outliers {outlier_count} != {used}")
    return outlier_count


def check_csv(path, lines, outliers):
    """Each photograph's line and area in the CSV against the plan's, and
    its outlier flags against the summary's count."""
    with open(path) as f:
        rows = f.read().splitlines()
    head = rows[0].split(",")
    line_at, area_at, outlier_at = (head.index(c)
                                    for c in ("line", "area", "outlier"))
    expected = [(li + 1, line.area) for li, line in enumerate(lines)
                for _ in line.points]
    if len(rows) - 1 != len(expected):
        raise SummaryError(f"CSV has {len(rows) - 1} rows")
    flagged = 0
    for k, (row, (li, area)) in enumerate(zip(rows[1:], expected)):
        f = row.split(",")
        if (int(f[line_at]), int(f[area_at])) != (li, area):
            raise SummaryError(f"CSV row {k + 1}: line {f[line_at]}, area "
                               f"{f[area_at]}; the plan: line {li}, "
                               f"area {area}")
        flagged += int(f[outlier_at])
    if flagged != outliers:
        raise SummaryError(f"CSV has {flagged} outliers, the summary "
                           f"{outliers}")


def run_all(pool, function, arguments):
    """function(*a) for each a in `arguments` on `pool`, the results in the
    order they finish; the first error cancels the rest and is raised."""
    jobs = [pool.submit(function, *a) for a in arguments]
    results = []
    try:
        for job in concurrent.futures.as_completed(jobs):
            results.append(job.result())
    except BaseException:
        for other in jobs:
            other.cancel()
        raise
    return results


def wilson(k, n, z=1.959964):
    """The 95 % Wilson score interval of k successes in n trials."""
    if n == 0:
        return 0.0, 1.0
    phat = k / n
    denominator = 1 + z * z / n
    centre = (phat + z * z / (2 * n)) / denominator
    half = z * math.sqrt(phat * (1 - phat) / n + z * z / (4 * n * n)) / denominator
    return max(0.0, centre - half), min(1.0, centre + half)


def percent(x):
    return f"{100 * x:.2f}"


def with_interval(k, n):
    low, high = wilson(k, n)
    return f"{percent(k / n)} [{percent(low)}, {percent(high)}]"
