#!/usr/bin/env python3
"""Writes examples/block/photo: six flight lines flown east and west in turn,
20 photographs each, whose EO positions differ from the GIVEN ones by a known
shift, along-track and cross-track term, a little noise and one blunder.
Deterministic: run it again and the file is the same.

    examples/block/make_photo.py > examples/block/photo
"""
import random

SHIFT_E, SHIFT_N, SHIFT_Z = 0.12, -0.05, 0.15  # the same on every line
ALONG, CROSS = 0.25, 0.08  # along the flight, and to its right
NOISE_XY, NOISE_Z = 0.02, 0.03
BLUNDER = ("4307", 1.8, -1.2)  # identifier, extra dE and dN

random.seed(2026)
print("$PROJECT Opole_2026 block 4")
print("$CAMERA UltraCam_Eagle focal 100.500 mm")
for line in range(6):
    east = line % 2 == 0
    u = 1 if east else -1  # flown east or west
    kappa = 90.0 if east else 270.0
    print(f"# strip {41 + line}, flown {'east' if east else 'west'}")
    for k in range(20):
        identifier = f"{41 + line}{k + 1:02d}"
        e = 650000.0 + 250.0 * (k if east else 19 - k) + random.uniform(-3, 3)
        n = 5620000.0 + 400.0 * line + random.uniform(-3, 3)
        z = 1200.0 + random.uniform(-5, 5)
        # r, to the right of the direction of flight, is (0, -u).
        de = SHIFT_E + ALONG * u + random.gauss(0, NOISE_XY)
        dn = SHIFT_N - CROSS * u + random.gauss(0, NOISE_XY)
        dz = SHIFT_Z + random.gauss(0, NOISE_Z)
        if identifier == BLUNDER[0]:
            de += BLUNDER[1]
            dn += BLUNDER[2]
        omega, phi = random.gauss(0, 0.3), random.gauss(0, 0.3)
        print(f"begin photo_parameters {identifier} strip {41 + line}")
        print(f" photo_file_name {identifier}.tif")
        print(f" GIVEN_parameters {e:.3f} {n:.3f} {z:.3f} "
              f"{omega:.4f} {phi:.4f} {kappa:.4f}")
        print(f" EO_parameters {e + de:.3f} {n + dn:.3f} {z + dz:.3f} "
              f"{omega + random.gauss(0, 0.005):.4f} "
              f"{phi + random.gauss(0, 0.005):.4f} "
              f"{kappa + random.gauss(0, 0.01):.4f}")
        print("end photo_parameters")
