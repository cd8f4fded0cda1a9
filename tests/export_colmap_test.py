#!/usr/bin/env python3
"""Proves photo2eo-export's orientations with COLMAP 3.8 itself.

For a block of nadir and oblique photographs at map coordinates, the test
projects ground points into every photograph with its own collinearity
equations (nothing shared with the program, no quaternions), adds those
pixels to the exported text model and lets `colmap point_filtering` keep only
the observations that reproject within 0.001 px: all must stay. The same
model with the classic mistakes (no camera-frame flip, no inversion, the
centre written as the translation) must lose the observations of every
photograph whose pose the mistake changes. COLMAP's NVM export gives back the
projection centres, and the rotation that passed is rebuilt from
transforms.json and the opk-csv output.

    export_colmap_test.py EXPORT

Exits 77 (skipped) when the colmap command is not installed.
"""
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

W, H = 6000, 4000
GROUND = 200.0                 # mean terrain height
CENTRE = (500000.0, 5600000.0)  # the ground point the block looks at
MAX_REPROJ_ERROR = 0.001        # pixels

# id, omega, phi, kappa (degrees), aim east/north (metres from CENTRE),
# flying height above the aim point. The position follows: the camera's axis
# goes through the aim point.
PHOTOGRAPHS = (
    ("n1", 0.0, 0.0, 0.0, -150, -100, 1000),
    ("n2", 0.0, 0.0, 90.0, 150, -100, 1012),
    ("n3", 0.3, -0.2, 180.2, -150, 100, 994),
    ("n4", -0.25, 0.15, 269.6, 150, 100, 1003),
    ("n5", 1.5, -2.0, 37.0, 0, 0, 1021),
    ("o1", 30.0, 0.0, 0.4, 0, 60, 985),
    ("o2", -35.0, 0.0, 180.0, -40, -60, 1007),
    ("o3", 0.0, 45.0, 90.5, -80, 20, 998),
    ("o4", 0.0, -40.0, 271.0, 80, -20, 1015),
    ("o5", 25.0, 30.0, 123.4, 40, -40, 990),
    ("o6", -30.0, -25.0, -45.0, -60, 40, 1009),
    ("o7", 20.0, -35.0, 301.7, 30, 70, 1002),
)
KAPPA_90 = "n2"  # omega = phi = 0, kappa = 90 deg: the image's top faces west

FLIP = ((1, 0, 0), (0, -1, 0), (0, 0, -1))  # photogrammetric -> COLMAP camera


class Run:
    """One export: the angle unit and axis order of the project file and the
    options that give the principal distance and point."""

    def __init__(self, title, unit, axes, camera_options, focal,
                 principal=(W / 2, H / 2)):
        self.title, self.unit, self.axes = title, unit, axes
        self.camera_options, self.focal, self.principal = (
            camera_options, focal, principal)

    def options(self):
        return ["--angle-unit", self.unit, "--axes", self.axes,
                "--image-size", f"{W},{H}"] + self.camera_options


RUNS = (
    Run("degrees, --focal-px", "deg", "en", ["--focal-px", "8000.5"], 8000.5),
    Run("gon", "gon", "en", ["--focal-px", "8000.5"], 8000.5),
    Run("--focal-mm, --pixel-size-um, off-centre principal point", "deg",
        "en", ["--focal-mm", "35", "--pixel-size-um", "4.4",
               "--principal-point", "3012.25,1987.5"],
        35 * 1000 / 4.4, (3012.25, 1987.5)),
    Run("--axes ne", "deg", "ne", ["--focal-px", "8000.5"], 8000.5),
    Run("radians", "rad", "en", ["--focal-px", "8000.5"], 8000.5),
)

TO_RADIANS = {"deg": math.pi / 180, "gon": math.pi / 200, "rad": 1.0}
FROM_DEGREES = {"deg": 1.0, "gon": 400 / 360, "rad": math.pi / 180}


# --- 3x3 matrices as tuples of rows --------------------------------------

def mul(a, b):
    return tuple(tuple(sum(a[r][t] * b[t][c] for t in range(3))
                       for c in range(3)) for r in range(3))


def transpose(a):
    return tuple(tuple(a[c][r] for c in range(3)) for r in range(3))


def apply(a, v):
    return tuple(sum(a[r][c] * v[c] for c in range(3)) for r in range(3))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def largest_difference(a, b):
    return max(abs(x - y) for ra, rb in zip(a, b) for x, y in zip(ra, rb))


def rotation(omega, phi, kappa):
    """Camera frame to world frame, angles in radians: Rx Ry Rz."""
    co, so = math.cos(omega), math.sin(omega)
    cp, sp = math.cos(phi), math.sin(phi)
    ck, sk = math.cos(kappa), math.sin(kappa)
    rx = ((1, 0, 0), (0, co, -so), (0, so, co))
    ry = ((cp, 0, sp), (0, 1, 0), (-sp, 0, cp))
    rz = ((ck, -sk, 0), (sk, ck, 0), (0, 0, 1))
    return mul(mul(rx, ry), rz)


def matrix_from_quaternion(qw, qx, qy, qz):
    n = math.sqrt(qw * qw + qx * qx + qy * qy + qz * qz)
    w, x, y, z = qw / n, qx / n, qy / n, qz / n
    return (
        (1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)),
        (2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)),
        (2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)))


def quaternion_from_matrix(m):
    """Only for writing the deliberately wrong models."""
    trace = m[0][0] + m[1][1] + m[2][2]
    if trace > 0:
        s = 2 * math.sqrt(1 + trace)
        q = (s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s,
             (m[1][0] - m[0][1]) / s)
    else:
        i = max(range(3), key=lambda k: m[k][k])
        j, k = (i + 1) % 3, (i + 2) % 3
        s = 2 * math.sqrt(1 + m[i][i] - m[j][j] - m[k][k])
        v = [0.0, 0.0, 0.0]
        v[i] = s / 4
        v[j], v[k] = (m[j][i] + m[i][j]) / s, (m[k][i] + m[i][k]) / s
        q = ((m[k][j] - m[j][k]) / s, *v)
    return q if q[0] >= 0 else tuple(-x for x in q)


# --- The block and its ground points -------------------------------------

class Photograph:
    def __init__(self, name, centre, angles, unit):
        self.name, self.image, self.centre = name, name + ".tif", centre
        self.angles = angles  # as written, in the run's unit
        self.R = rotation(*(a * TO_RADIANS[unit] for a in angles))


def block(unit):
    """The photographs with positions rounded to millimetres and angles in
    `unit`, each as the project file states it."""
    photos = []
    for name, omega, phi, kappa, east, north, above in PHOTOGRAPHS:
        degrees = (omega, phi, kappa)
        R = rotation(*(math.radians(a) for a in degrees))
        looks = apply(R, (0, 0, -1))
        reach = above / -looks[2]
        centre = (round(CENTRE[0] + east - reach * looks[0], 3),
                  round(CENTRE[1] + north - reach * looks[1], 3),
                  round(GROUND + above, 3))
        angles = tuple(a * FROM_DEGREES[unit] for a in degrees)
        photos.append(Photograph(name, centre, angles, unit))
    return photos


def project_file(photos, axes):
    lines = ["$PROJECT export proof"]
    for strip, p in enumerate(photos, 1):
        e, n, h = p.centre
        first, second = (e, n) if axes == "en" else (n, e)
        values = " ".join(repr(v) for v in (first, second, h) + p.angles)
        given = " ".join(repr(v) for v in (round(first), round(second),
                                            round(h), 0.0, 0.0,
                                            round(p.angles[2])))
        lines += [f"begin photo_parameters {p.name} strip {strip}",
                  f" photo_file_name {p.name}.tif",
                  f" GIVEN_parameters {given}",
                  f" EO_parameters {values}",
                  "end photo_parameters"]
    return "\n".join(lines) + "\n"


def ground_points():
    points = []
    for i in range(-14, 15):
        for j in range(-14, 15):
            e, n = 50.0 * i, 50.0 * j
            z = GROUND + 30 * math.sin(e / 170) * math.cos(n / 230)
            points.append((CENTRE[0] + e, CENTRE[1] + n, z))
    return points


def pixel(photo, point, focal, principal):
    """The collinearity equations: camera coordinates R^T (P - C), image
    coordinates x = -f Xc/Zc, y = -f Yc/Zc, pixels u = cx + x, v = cy - y.
    None when the point is behind the camera or off the image."""
    xc, yc, zc = apply(transpose(photo.R), sub(point, photo.centre))
    if zc >= 0:
        return None
    u = principal[0] - focal * xc / zc
    v = principal[1] + focal * yc / zc
    return (u, v) if 1 <= u <= W - 1 and 1 <= v <= H - 1 else None


def observations(photos, run):
    """{point id: (position, [(photo name, u, v), ...])} for the ground
    points that three or more photographs see."""
    tracks = {}
    for point in ground_points():
        seen = [(p.image, *uv) for p in photos
                if (uv := pixel(p, point, run.focal, run.principal))]
        if len(seen) >= 3:
            tracks[len(tracks) + 1] = (point, seen)
    return tracks


# --- Files ----------------------------------------------------------------

def run_export(export, work, run, photos, *options):
    with open(os.path.join(work, "photo"), "w") as f:
        f.write(project_file(photos, run.axes))
    command = [export, *options, *run.options()]
    done = subprocess.run(command, cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with "
                           f"{done.returncode}: {done.stderr.decode()}")


def colmap(*arguments):
    done = subprocess.run(["colmap", *arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(f"colmap {' '.join(arguments)} failed:\n"
                           f"{done.stdout.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def data_lines(path):
    with open(path) as f:
        return [line.split() for line in f
                if line.strip() and not line.startswith("#")]


def image_lines(path):
    """The images.txt lines as COLMAP reads them: each non-comment line opens
    an image and the line after it holds its 2-D points."""
    with open(path) as f:
        lines = f.read().split("\n")
    found, i = [], 0
    while i < len(lines):
        if lines[i].strip() and not lines[i].startswith("#"):
            found.append(i)
            i += 2
        else:
            i += 1
    return lines, found


def read_origin(model):
    (values,) = data_lines(os.path.join(model, "origin.txt"))
    return tuple(float(v) for v in values)


def read_model_tracks(model):
    """COLMAP's own text model: {(image name, point id)} for every track
    element, and the number of images."""
    names = {fields[0]: fields[9]
             for fields in data_lines(os.path.join(model, "images.txt"))
             if len(fields) == 10}
    kept = set()
    for fields in data_lines(os.path.join(model, "points3D.txt")):
        track = fields[8:]
        for k in range(0, len(track), 2):
            kept.add((names[track[k]], int(fields[0])))
    return kept, len(names)


def write_points(model, tracks, origin, pose_lines=None):
    """Fills the exported model with the observations: each image's second
    line in images.txt and points3D.txt. pose_lines {name: line} replaces
    image lines (for the wrong models)."""
    path = os.path.join(model, "images.txt")
    lines, found = image_lines(path)
    ids = {lines[i].split()[9]: (lines[i].split()[0], i) for i in found}
    rows = {name: [] for name in ids}
    point_lines = []
    for point_id, (position, seen) in tracks.items():
        track = []
        for name, u, v in seen:
            track += [ids[name][0], str(len(rows[name]))]
            rows[name].append(f"{u!r} {v!r} {point_id}")
        x, y, z = sub(position, origin)
        point_lines.append(f"{point_id} {x!r} {y!r} {z!r} 128 128 128 0 "
                           + " ".join(track))
    for name, (_, i) in ids.items():
        if pose_lines and name in pose_lines:
            lines[i] = pose_lines[name]
        lines[i + 1:i + 2] = [" ".join(rows[name])]
    with open(path, "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(model, "points3D.txt"), "w") as f:
        f.write("\n".join(point_lines) + "\n")


def filter_points(model, scratch):
    """point_filtering at 0.001 px; returns the kept track elements, the
    number of images COLMAP read and its own count of filtered ones."""
    filtered = os.path.join(scratch, "filtered")
    as_text = os.path.join(scratch, "as_text")
    for d in (filtered, as_text):
        os.makedirs(d)
    said = colmap("point_filtering", "--input_path", model,
                  "--output_path", filtered,
                  "--max_reproj_error", str(MAX_REPROJ_ERROR),
                  "--min_tri_angle", "0")
    colmap("model_converter", "--input_path", filtered,
           "--output_path", as_text, "--output_type", "TXT")
    kept, images = read_model_tracks(as_text)
    count = [line.split(":")[1] for line in said.splitlines()
             if line.startswith("Filtered observations:")]
    return kept, images, int(count[0]) if count else None


def all_elements(tracks):
    return {(name, point_id) for point_id, (_, seen) in tracks.items()
            for name, _, _ in seen}


# --- The checks -----------------------------------------------------------

def check_files(model, run, photos, origin):
    failures = []
    fields = data_lines(os.path.join(model, "cameras.txt"))
    expected = ["1", "PINHOLE", str(W), str(H)]
    if len(fields) != 1 or fields[0][:4] != expected or any(
            abs(float(a) - b) > 1e-9 * abs(b) for a, b in
            zip(fields[0][4:], (run.focal, run.focal) + run.principal)):
        failures.append(f"cameras.txt: {fields}, expected {expected} "
                        f"{run.focal} {run.focal} {run.principal}")
    lows = [min(p.centre[k] for p in photos) for k in range(3)]
    highs = [max(p.centre[k] for p in photos) for k in range(3)]
    middle = tuple(math.floor((a + b) / 2 + 0.5) for a, b in zip(lows, highs))
    if origin != middle:
        failures.append(f"origin.txt {origin}, expected the middle {middle}")
    lines, found = image_lines(os.path.join(model, "images.txt"))
    names = [lines[i].split()[9] for i in found if len(lines[i].split()) > 9]
    if names != [p.image for p in photos]:
        failures.append(f"images.txt names {names}")
    if any(lines[i + 1:i + 2] != [""] for i in found):
        failures.append("images.txt: an image line without an empty line "
                        "after it")
    said = "# Positions less the origin %s %s %s (origin.txt)"
    if not any(line.startswith("# Positions less the origin") and
               tuple(float(v) for v in line.split()[5:8]) == origin
               for line in lines):
        failures.append(f"images.txt: no line {said % origin!r}")
    return failures


def exported_rotations(model):
    """{name: R} rebuilt from the exported quaternions: R = (F^T R_w2c)^T."""
    rotations, failures = {}, []
    for fields in data_lines(os.path.join(model, "images.txt")):
        if len(fields) == 10:
            q = [float(v) for v in fields[1:5]]
            if q[0] < 0 or abs(math.hypot(*q) - 1) > 1e-12:
                failures.append(f"images.txt {fields[9]}: quaternion {q} is "
                                "not normalised with w >= 0")
            w2c = matrix_from_quaternion(*q)
            rotations[fields[9]] = transpose(mul(FLIP, w2c))
    return rotations, failures


def check_reprojection(model, scratch, tracks, photos):
    expected = all_elements(tracks)
    kept, images, count = filter_points(model, scratch)
    failures = []
    if images != len(photos) or not expected:
        failures.append(f"COLMAP read {images} images, expected {len(photos)}"
                        f" ({len(expected)} observations)")
    print(f"  COLMAP kept {len(kept)} of {len(expected)} observations in "
          f"{len(photos)} images")
    if kept != expected or count != 0:
        lost = sorted(expected - kept)
        failures.append(f"COLMAP kept {len(kept)} of {len(expected)} "
                        f"observations (filtered {count}) within "
                        f"{MAX_REPROJ_ERROR} px; lost e.g. {lost[:5]}")
    return failures


def mistakes(photos, origin):
    """{mistake: {name: (rotation world->COLMAP camera, translation)}}.
    A mistake need not change every pose: R F equals F R^T whenever
    F R F = R^T, as for every nadir photograph (F Rz(k) F = Rz(-k)), and
    T = C - O is right by chance when R_w2c (C - O) = -(C - O)."""
    wrong = {"(a) no camera-frame flip: R^T": {},
             "(b) no inversion: R F": {},
             "(c) the centre as the translation: T = C - O": {}}
    for p in photos:
        d = sub(p.centre, origin)
        a, b, right = transpose(p.R), mul(p.R, FLIP), mul(FLIP, transpose(p.R))
        poses = (a, tuple(-x for x in apply(a, d))), \
                (b, tuple(-x for x in apply(b, d))), (right, d)
        for key, pose in zip(wrong, poses):
            wrong[key][p.image] = pose
    return wrong


def pose_changed(pose, photo, origin):
    w2c, t = pose
    right = mul(FLIP, transpose(photo.R))
    centre = tuple(-x for x in apply(transpose(w2c), t))
    return (largest_difference(w2c, right) > 1e-9 or
            max(abs(x) for x in sub(centre, sub(photo.centre, origin))) > 1e-6)


def check_mistakes(model, scratch, tracks, photos, origin):
    """Each mistake must lose observations: all of every photograph whose
    pose it changes; the others keep theirs unless their point is left with
    fewer than two."""
    failures = []
    by_name = {p.image: p for p in photos}
    expected_all = all_elements(tracks)
    lines, found = image_lines(os.path.join(model, "images.txt"))
    ids = {lines[i].split()[9]: lines[i].split()[0] for i in found}
    wrong_poses = mistakes(photos, origin)
    for number, (mistake, poses) in enumerate(wrong_poses.items()):
        changed = {name for name, pose in poses.items()
                   if pose_changed(pose, by_name[name], origin)}
        expected = set()
        for point_id, (_, seen) in tracks.items():
            good = [(n, point_id) for n, _, _ in seen if n not in changed]
            expected |= set(good) if len(good) >= 2 else set()
        pose_lines = {}
        for name, (w2c, t) in poses.items():
            q = quaternion_from_matrix(w2c)
            pose_lines[name] = " ".join(
                [ids[name]] + [repr(v) for v in q + t] + ["1", name])
        wrong = os.path.join(scratch, f"mistake{number}")
        shutil.copytree(model, os.path.join(wrong, "model"))
        write_points(os.path.join(wrong, "model"), tracks, origin, pose_lines)
        kept, _, _ = filter_points(os.path.join(wrong, "model"), wrong)
        print(f"  {mistake}: COLMAP lost {len(expected_all - kept)}, "
              f"{len(changed)} photographs changed")
        if not expected_all - kept:
            failures.append(f"{mistake}: COLMAP lost no observation")
        for name in sorted(by_name):
            mine = {e for e in expected_all if e[0] == name}
            if kept & mine != expected & mine:
                failures.append(
                    f"{mistake}: {name} kept {len(kept & mine)} of "
                    f"{len(mine)} observations, expected "
                    f"{len(expected & mine)}"
                    + (" (its pose changed)" if name in changed else ""))
    return failures


def check_centres(model, scratch, photos, origin, focal):
    nvm = os.path.join(scratch, "model.nvm")
    colmap("model_converter", "--input_path", model, "--output_path", nvm,
           "--output_type", "NVM")
    with open(nvm) as f:
        words = f.read().split()
    count, failures = int(words[1]), []
    if count != len(photos):
        failures.append(f"NVM: {count} cameras, expected {len(photos)}")
    cameras = {words[k]: words[k + 1:k + 11]
               for k in range(2, 2 + 11 * count, 11)}
    for p in photos:
        values = [float(v) for v in cameras.get(p.image, [])]
        expected = sub(p.centre, origin)
        if len(values) != 10 or abs(values[0] - focal) > 1e-9 * focal or max(
                abs(a - b) for a, b in zip(values[5:8], expected)) > 1e-6:
            failures.append(f"NVM {p.name}: focal and centre {values[:1]} "
                            f"{values[5:8]}, expected {focal} {expected}")
    return failures


def check_kappa_90(source, R):
    top = (R[0][1], R[1][1], R[2][1])  # the camera's +y in the world
    if max(abs(a - b) for a, b in zip(top, (-1, 0, 0))) > 1e-12:
        return [f"{source}: kappa 90 deg puts the image's top at {top}, "
                "not west (-1, 0, 0)"]
    return []


def check_transforms(path, run, photos, origin, passed):
    with open(path) as f:
        data = json.load(f)
    failures = []
    for key, value in (("fl_x", run.focal), ("fl_y", run.focal),
                       ("cx", run.principal[0]), ("cy", run.principal[1]),
                       ("w", W), ("h", H)):
        if abs(data.get(key, math.nan) - value) > 1e-9 * value:
            failures.append(f"transforms.json {key}: {data.get(key)}, "
                            f"expected {value}")
    applied = data["applied_transform"]
    frames = data["frames"]
    if [f["file_path"] for f in frames] != [p.image for p in photos]:
        failures.append("transforms.json: frames "
                        f"{[f['file_path'] for f in frames]}")
        return failures
    for p, frame in zip(photos, frames):
        m = frame["transform_matrix"]
        R = tuple(tuple(row[:3]) for row in m[:3])
        t = tuple(row[3] for row in m[:3])
        restored = tuple(sum(applied[r][c] * x for c, x in
                             enumerate(p.centre + (1,))) for r in range(3))
        if largest_difference(R, passed[p.image]) > 1e-12:
            failures.append(f"transforms.json {p.name}: rotation {R}, COLMAP "
                            f"passed {passed[p.image]}")
        if max(abs(a - b) for a, b in zip(t, sub(p.centre, origin))) > 1e-9 \
                or max(abs(a - b) for a, b in zip(restored, t)) > 1e-9 \
                or m[3] != [0, 0, 0, 1]:
            failures.append(f"transforms.json {p.name}: translation {t}, "
                            f"applied_transform gives {restored}, expected "
                            f"{sub(p.centre, origin)}")
        if p.name == KAPPA_90:
            failures += check_kappa_90("transforms.json", R)
    return failures


def check_csv(path, run, photos, passed):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    failures = []
    if rows[0] != ["name", "x", "y", "z", "omega", "phi", "kappa"] or \
            [r[0] for r in rows[1:]] != [p.image for p in photos]:
        return [f"opk.csv: header and names {rows}"]
    for p, row in zip(photos, rows[1:]):
        values = [float(v) for v in row[1:]]
        degrees = tuple(a / FROM_DEGREES[run.unit] for a in p.angles)
        if max(abs(a - b) for a, b in zip(values, p.centre + degrees)) > 1e-9:
            failures.append(f"opk.csv {p.name}: {values}, expected "
                            f"{p.centre + degrees}")
        R = rotation(*(math.radians(a) for a in values[3:]))
        if largest_difference(R, passed[p.image]) > 1e-12:
            failures.append(f"opk.csv {p.name}: rotation {R}, COLMAP passed "
                            f"{passed[p.image]}")
        if p.name == KAPPA_90:
            failures += check_kappa_90("opk.csv", R)
    return failures


def prove(export, run, work, with_mistakes):
    photos = block(run.unit)
    tracks = observations(photos, run)
    failures = []
    for p in photos:
        if sum(name == p.image for _, seen in tracks.values()
               for name, _, _ in seen) < 20:
            failures.append(f"the test's block: {p.name} sees too few points")
    model = os.path.join(work, "sparse")
    run_export(export, work, run, photos, "-f", "colmap", "-o", model)
    origin = read_origin(model)
    failures += check_files(model, run, photos, origin)
    failures += check_centres(model, work, photos, origin, run.focal)
    passed, quaternion_failures = exported_rotations(model)
    failures += quaternion_failures
    if set(passed) != {p.image for p in photos}:
        return failures + [f"images.txt holds {sorted(passed)}"]
    for p in photos:
        if largest_difference(passed[p.image], p.R) > 1e-12:
            failures.append(f"images.txt {p.name}: the quaternion's rotation "
                            f"{passed[p.image]}, expected {p.R}")
    pristine = os.path.join(work, "pristine")
    shutil.copytree(model, pristine)
    write_points(model, tracks, origin)
    failures += check_reprojection(model, os.path.join(work, "right"),
                                   tracks, photos)
    if with_mistakes:
        failures += check_mistakes(pristine, work, tracks, photos, origin)

    run_export(export, work, run, photos, "-f", "transforms")
    failures += check_transforms(os.path.join(work, "transforms.json"), run,
                                 photos, origin, passed)
    run_export(export, work, run, photos, "-f", "opk-csv")
    failures += check_csv(os.path.join(work, "opk.csv"), run, photos, passed)
    return failures


def main():
    export = os.path.abspath(sys.argv[1])
    if not shutil.which("colmap"):
        print("skipped: no colmap")
        return 77
    failures = []
    for number, run in enumerate(RUNS):
        work = tempfile.mkdtemp()
        print(run.title)
        try:
            failures += [f"[{run.title}] {f}"
                         for f in prove(export, run, work, number == 0)]
        except RuntimeError as error:
            failures.append(f"[{run.title}] {error}")
        finally:
            shutil.rmtree(work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
