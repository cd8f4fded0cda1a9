#!/usr/bin/env python3
"""Runs photo2eo on a pseudo-terminal, as a user at a console would.

The answer is typed only once the prompt is visible on the terminal, so the
test fails if the prompt is not flushed before the program waits for input.
Usage: terminal_test.py PROGRAM
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

PROMPT = b"Wybierz opcje 1 lub 2: "
PHOTO = (b"begin photo_parameters 17\n"
         b" GIVEN_parameters 100 200 300 0 0 90\n"
         b" EO_parameters 101.5 201.25 299.125 0.01 -0.02 90.5\n"
         b"end photo_parameters\n")


def read_until(fd, done, timeout):
    """Reads from `fd` until done(data) holds, EOF, or the timeout."""
    data = b""
    deadline = time.monotonic() + timeout
    while not done(data):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            break
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO: the program closed the terminal
            break
        if not chunk:
            break
        data += chunk
    return data


def main():
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="photo2eo_terminal_")
    try:
        with open(os.path.join(work, "photo"), "wb") as photo:
            photo.write(PHOTO)
        controller, terminal = pty.openpty()
        process = subprocess.Popen([program], cwd=work, stdin=terminal,
                                   stdout=terminal, stderr=terminal,
                                   start_new_session=True)
        os.close(terminal)

        before = read_until(controller, lambda d: d.endswith(PROMPT), 10)
        expected_before = b"1: EO_Parameters\r\n2: GIVEN_Parameters\r\n" + PROMPT
        if before != expected_before:
            sys.exit(f"prompt not shown before the answer: {before!r}")

        os.write(controller, b"2\r")  # the Enter key
        after = read_until(controller, lambda d: False, 10)
        status = process.wait(10)
        os.close(controller)

        # The terminal echoes the answer and turns each line end into CR LF.
        expected_after = (b"2\r\n"
                          b"Szuka orientacji\r\nbegin photo_parameters 17\r\n"
                          b"Czyta elementy\r\nGIVEN_parameters\r\n"
                          b"100.000 200.000 300.000 0.0000 0.0000 90.0000\r\n"
                          b"Analizuje\r\n")
        if after != expected_after:
            sys.exit(f"console after the answer: {after!r}")
        with open(os.path.join(work, "eo.txt"), "rb") as eo:
            records = eo.read()
        if records != b"17 100.000 200.000 300.000 0.0000 0.0000 90.0000\n":
            sys.exit(f"eo.txt: {records!r}")
        if status != 0:
            sys.exit(f"exit status {status}")
    finally:
        shutil.rmtree(work)
    print("terminal dialogue as expected")


if __name__ == "__main__":
    main()
