#!/usr/bin/env python3
"""What photo2eo-report does to the names its outputs are given, and to its
temporary files when it is stopped: FIFOs and devices are written where they
stand in the order page, CSV, GeoJSON; symbolic links stay links; sockets and
standard output are refused; an interrupted run leaves the folder as it was.

    report_outputs_test.py REPORT FIXTURE_DIR [--as-root]

With --as-root the cases that need root run instead (a device node made with
mknod, /dev/null written by an unprivileged user, a replaced file's owner);
they exit 77 (skipped) where root, mknod or runuser is not to be had.
Every wait is bounded: a run that would block for ever fails the test.
"""
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 20
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def listing(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Reader:
    """Reads FIFOs one after the other in a thread, as `cat a b` does."""

    def __init__(self, *paths):
        self.data = b""
        self.thread = threading.Thread(target=self._read, args=(paths,),
                                       daemon=True)
        self.thread.start()

    def _read(self, paths):
        for path in paths:
            with open(path, "rb") as f:
                self.data += f.read()

    def finished(self):
        self.thread.join(TIMEOUT)
        return not self.thread.is_alive()


def run(report, arguments, cwd, stdout=subprocess.PIPE, user=None):
    command = [report] + arguments
    if user:
        command = ["runuser", "-u", user, "--"] + command
    return subprocess.run(command, cwd=cwd, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=TIMEOUT)


def reference(report, fixtures, folder):
    """The page and the CSV as regular files give them."""
    os.mkdir(folder)
    # With its modification time, which the page shows.
    shutil.copy2(os.path.join(fixtures, "photo"),
                 os.path.join(folder, "photo"))
    result = run(report, ["-o", "page.html", "--csv", "rows.csv"], folder)
    assert result.returncode == 0, result.stderr
    return read(os.path.join(folder, "page.html")), read(
        os.path.join(folder, "rows.csv"))


def fresh(root, name, fixtures):
    folder = os.path.join(root, name)
    os.mkdir(folder)
    # With its modification time, which the page shows.
    shutil.copy2(os.path.join(fixtures, "photo"),
                 os.path.join(folder, "photo"))
    return folder


def fifos(report, fixtures, root):
    page, rows = reference(report, fixtures, os.path.join(root, "ref"))

    # One FIFO with a reader: the CSV streams to it.
    work = fresh(root, "one-fifo", fixtures)
    os.mkfifo(os.path.join(work, "rows.csv"))
    reader = Reader(os.path.join(work, "rows.csv"))
    result = run(report, ["-o", "page.html", "--csv", "rows.csv"], work)
    check(result.returncode == 0, "FIFO: status 0, not %d %r" %
          (result.returncode, result.stderr))
    check(reader.finished() and reader.data == rows,
          "FIFO: the reader got the CSV")
    check(stat.S_ISFIFO(os.lstat(os.path.join(work, "rows.csv")).st_mode),
          "FIFO: still a FIFO")
    check(listing(work) == ["page.html", "photo", "rows.csv"],
          "FIFO: folder %r" % listing(work))

    # Two FIFOs read one after the other by one reader: page, then CSV.
    work = fresh(root, "two-fifos", fixtures)
    for name in ("a", "b"):
        os.mkfifo(os.path.join(work, name))
    reader = Reader(os.path.join(work, "a"), os.path.join(work, "b"))
    result = run(report, ["-o", "a", "--csv", "b"], work)
    check(result.returncode == 0, "two FIFOs: status %d %r" %
          (result.returncode, result.stderr))
    check(reader.finished() and reader.data == page + rows,
          "two FIFOs: the reader got the page, then the CSV")
    check(listing(work) == ["a", "b", "photo"],
          "two FIFOs: folder %r" % listing(work))

    # A run that fails before a FIFO's turn lets its reader go, with nothing.
    for name, arguments, status, message in (
            ("unreadable", ["--csv", "f", "missing"], 1,
             b"photo2eo-report: cannot read missing: "),
            ("usage", ["--csv", "f", "--colour"], 2,
             b"photo2eo-report: unknown option '--colour'"),
            ("no photograph", ["--csv", "f", "empty"], 1,
             b"photo2eo-report: no photograph in empty"),
            ("page fails", ["-o", "x/page.html", "--csv", "f"], 1,
             b"photo2eo-report: cannot write x/page.html: ")):
        work = fresh(root, "fails-" + name.replace(" ", "-"), fixtures)
        write(os.path.join(work, "empty"), b"")
        os.mkfifo(os.path.join(work, "f"))
        reader = Reader(os.path.join(work, "f"))
        result = run(report, arguments, work)
        check(result.returncode == status, "%s: status %d, not %d" %
              (name, result.returncode, status))
        check(result.stderr.startswith(message),
              "%s: message %r" % (name, result.stderr))
        check(reader.finished() and reader.data == b"",
              "%s: the reader was let go with nothing" % name)
        check(stat.S_ISFIFO(os.lstat(os.path.join(work, "f")).st_mode),
              "%s: still a FIFO" % name)
        check(listing(work) == ["empty", "f", "photo"],
              "%s: folder %r" % (name, listing(work)))

    # Two FIFOs read in turn, and the run fails before either's turn: the
    # reader is let go from the first and then from the second.
    for name, arguments in (("fails", ["-o", "a", "--csv", "b", "empty"]),
                            ("usage", ["-o", "a", "--csv", "b", "--bogus"])):
        work = fresh(root, "two-fifos-" + name, fixtures)
        write(os.path.join(work, "empty"), b"")
        for fifo in ("a", "b"):
            os.mkfifo(os.path.join(work, fifo))
        reader = Reader(os.path.join(work, "a"), os.path.join(work, "b"))
        result = run(report, arguments, work)
        check(result.returncode in (1, 2), "two FIFOs %s: status %d" %
              (name, result.returncode))
        check(reader.finished() and reader.data == b"",
              "two FIFOs %s: the reader was let go from both" % name)

    # The same FIFO twice, directly or through a link, or as PHOTO too: the
    # same file, refused before anything waits on it.
    work = fresh(root, "same-fifo", fixtures)
    os.mkfifo(os.path.join(work, "f"))
    os.symlink("f", os.path.join(work, "link"))
    for arguments, message in (
            (["-o", "f", "--csv", "f"], b"the CSV is the page: 'f' and 'f'"),
            (["-o", "f", "--csv", "link"],
             b"the CSV is the page: 'link' and 'f'"),
            (["-o", "f", "f"], b"the page is PHOTO: 'f' and 'f'")):
        result = run(report, arguments, work)
        check(result.returncode == 2 and result.stderr.startswith(
            b"photo2eo-report: " + message), "same FIFO %r: %d %r" %
            (arguments, result.returncode, result.stderr[:80]))

    # No reader at all and a failing run: the release does not block.
    work = fresh(root, "no-reader", fixtures)
    os.mkfifo(os.path.join(work, "f"))
    result = run(report, ["--csv", "f", "missing"], work)
    check(result.returncode == 1, "no reader: status %d" % result.returncode)


def links(report, fixtures, root):
    page, _ = reference(report, fixtures, os.path.join(root, "ref-links"))
    work = fresh(root, "links", fixtures)
    os.mkdir(os.path.join(work, "shared"))
    target = os.path.join(work, "shared", "page.html")
    write(target, b"old page\n")
    os.chmod(target, 0o640)
    os.symlink("shared/page.html", os.path.join(work, "link.html"))
    os.symlink("link.html", os.path.join(work, "link2.html"))
    os.symlink("shared/new.csv", os.path.join(work, "dangling.csv"))
    result = run(report, ["-o", "link2.html", "--csv", "dangling.csv"], work)
    check(result.returncode == 0, "links: status %d %r" %
          (result.returncode, result.stderr))
    for name in ("link.html", "link2.html", "dangling.csv"):
        check(os.path.islink(os.path.join(work, name)),
              "links: %s is still a link" % name)
    # The page names its project file the same way in both runs.
    check(read(target) == page, "links: the final target has the new page")
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o640,
          "links: the replaced file keeps its mode")
    check(read(os.path.join(work, "shared", "new.csv")).startswith(
        b"identifier,"), "links: a dangling link creates its target")
    check(listing(os.path.join(work, "shared")) == ["new.csv", "page.html"],
          "links: shared folder %r" % listing(os.path.join(work, "shared")))
    check(listing(work) == ["dangling.csv", "link.html", "link2.html",
                            "photo", "shared"],
          "links: folder %r" % listing(work))


def refused(report, fixtures, root):
    work = fresh(root, "refused", fixtures)
    write(os.path.join(work, "old.html"), b"old page\n")
    server = socket.socket(socket.AF_UNIX)
    server.bind(os.path.join(work, "sock"))
    # A socket is refused before the project is read: this one is missing.
    result = run(report, ["-o", "old.html", "--csv", "sock", "missing"], work)
    check(result.returncode == 1, "socket: status %d" % result.returncode)
    check(result.stderr == b"photo2eo-report: cannot write sock: it is a "
          b"socket, not a file\n", "socket: message %r" % result.stderr)
    check(stat.S_ISSOCK(os.lstat(os.path.join(work, "sock")).st_mode),
          "socket: still a socket")
    check(read(os.path.join(work, "old.html")) == b"old page\n",
          "socket: the page untouched")
    check(listing(work) == ["old.html", "photo", "sock"],
          "socket: folder %r" % listing(work))
    server.close()

    # Standard output named as an output: the summary would run into it.
    for console, name in (("pipe", "/dev/stdout"), ("file", "out.html")):
        work = fresh(root, "stdout-" + console, fixtures)
        if console == "pipe":
            result = run(report, ["--csv", name], work)
        else:
            with open(os.path.join(work, name), "wb") as out:
                result = run(report, ["-o", name], work, stdout=out)
        check(result.returncode == 2, "standard output as %s: status %d" %
              (console, result.returncode))
        first = result.stderr.split(b"\n")[0]
        check(first.endswith(b" is standard output: '" + name.encode() +
                             b"'"), "standard output: message %r" % first)
        check(b"Usage: " in result.stderr, "standard output: the usage")
    # Standard error sent to a log: the log is not replaced by an output.
    work = fresh(root, "stderr-log", fixtures)
    write(os.path.join(work, "build.log"), b"old log\n")
    with open(os.path.join(work, "build.log"), "ab") as log:
        result = subprocess.run([report, "--csv", "/dev/stderr"], cwd=work,
                                stdout=subprocess.PIPE, stderr=log,
                                timeout=TIMEOUT)
    logged = read(os.path.join(work, "build.log"))
    check(result.returncode == 2 and logged.startswith(
        b"old log\nphoto2eo-report: the CSV is standard error: "
        b"'/dev/stderr'\n"), "standard error: %d %r" %
        (result.returncode, logged[:120]))

    # A loop of links names no file to replace.
    work = fresh(root, "link-loop", fixtures)
    os.symlink("loop", os.path.join(work, "loop"))
    result = run(report, ["-o", "loop"], work)
    check(result.returncode == 1 and result.stderr.startswith(
        b"photo2eo-report: cannot write loop: "),
        "link loop: %d %r" % (result.returncode, result.stderr))
    check(os.path.islink(os.path.join(work, "loop")), "link loop: a link")

    # The device standard output is, named too, is fine.
    work = fresh(root, "stdout-null", fixtures)
    with open(os.devnull, "wb") as null:
        result = run(report, ["-o", "/dev/null", "--csv", "/dev/null"], work,
                     stdout=null)
    check(result.returncode == 0 and result.stderr == b"",
          "-o /dev/null > /dev/null: status %d %r" %
          (result.returncode, result.stderr))
    check(listing(work) == ["photo"], "/dev/null: folder %r" % listing(work))


def signals(report, fixtures, root):
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        name = signal.Signals(number).name
        work = os.path.join(root, "signal-" + name)
        os.mkdir(work)
        old = {"page.html": b"old page\n", "rows.csv": b"old rows\n",
               "d.geojson": b"old layer\n"}
        for file, content in old.items():
            write(os.path.join(work, file), content)
        os.mkfifo(os.path.join(work, "photo"))
        process = subprocess.Popen(
            [report, "-o", "page.html", "--csv", "rows.csv", "--geojson",
             "d.geojson"], cwd=work, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            # A signal ignored by whoever started the tests would stay
            # ignored in the run.
            preexec_fn=lambda: signal.signal(number, signal.SIG_DFL))
        # Held open by the test: the run waits for the rest of its project.
        writer = os.open(os.path.join(work, "photo"), os.O_WRONLY)
        os.write(writer, read(os.path.join(fixtures, "photo"))[:200])
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline and sum(
                ".tmp" in f for f in listing(work)) < 3:
            time.sleep(0.01)
        check(sum(".tmp" in f for f in listing(work)) == 3,
              "%s: the temporary files exist before the signal" % name)
        process.send_signal(number)
        try:
            process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
        os.close(writer)
        check(process.returncode == -number, "%s: died of it, not %r" %
              (name, process.returncode))
        check(listing(work) == ["d.geojson", "page.html", "photo",
                                "rows.csv"],
              "%s: folder %r" % (name, listing(work)))
        for file, content in old.items():
            check(read(os.path.join(work, file)) == content,
                  "%s: %s as it was" % (name, file))


def as_root(report, fixtures, root):
    if os.geteuid() != 0:
        print("skipped: needs root")
        return 77
    work = fresh(root, "devices", fixtures)
    try:
        os.mknod(os.path.join(work, "null"), 0o666 | stat.S_IFCHR,
                 os.makedev(1, 3))
        os.mknod(os.path.join(work, "disk"), 0o600 | stat.S_IFBLK,
                 os.makedev(7, 0))
        subprocess.run(["runuser", "-u", "nobody", "--", "true"], check=True,
                       timeout=TIMEOUT)
    except (OSError, subprocess.SubprocessError) as error:
        print("skipped: mknod or runuser refused:", error)
        return 77

    # A device node is written where it stands.
    result = run(report, ["-o", "null", "--csv", "null"], work)
    check(result.returncode == 0, "device: status %d %r" %
          (result.returncode, result.stderr))
    check(stat.S_ISCHR(os.lstat(os.path.join(work, "null")).st_mode),
          "device: still a character device")
    check(listing(work) == ["disk", "null", "photo"],
          "device: folder %r" % listing(work))
    # A block device is refused.
    result = run(report, ["--csv", "disk"], work)
    check(result.returncode == 1 and result.stderr ==
          b"photo2eo-report: cannot write disk: it is a block device, not a "
          b"file\n", "block device: %d %r" % (result.returncode,
                                               result.stderr))
    check(stat.S_ISBLK(os.lstat(os.path.join(work, "disk")).st_mode),
          "block device: still one")
    check(listing(work) == ["disk", "null", "photo"],
          "block device: folder %r" % listing(work))

    # /dev/null for a user who may not write in /dev. That user may not
    # reach the build either (a clone in root's home, or under mktemp -d):
    # a copy of the program runs from a folder anyone can enter.
    work = fresh(root, "unprivileged", fixtures)
    os.chmod(root, 0o755)
    os.chmod(work, 0o777)
    os.chmod(os.path.join(work, "photo"), 0o644)
    programs = os.path.join(root, "programs")
    os.mkdir(programs)
    os.chmod(programs, 0o755)
    program = os.path.join(programs, os.path.basename(report))
    shutil.copy(report, program)
    os.chmod(program, 0o755)
    result = run(program, ["-o", "/dev/null", "--csv", "/dev/null"], work,
                 user="nobody")
    check(result.returncode == 0 and result.stderr == b"",
          "/dev/null without root: %d %r" % (result.returncode,
                                             result.stderr))
    check(stat.S_ISCHR(os.stat("/dev/null").st_mode),
          "/dev/null is still a device")
    check(listing(work) == ["photo"],
          "/dev/null without root: folder %r" % listing(work))

    # Root replaces a file with one of the same owner, group and mode.
    work = fresh(root, "owner", fixtures)
    page = os.path.join(work, "page.html")
    write(page, b"old page\n")
    os.chown(page, 65534, 65534)
    os.chmod(page, 0o604)
    result = run(report, ["-o", "page.html"], work)
    check(result.returncode == 0, "owner: status %d" % result.returncode)
    info = os.stat(page)
    check((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)) ==
          (65534, 65534, 0o604), "owner: kept, not %r" %
          ((info.st_uid, info.st_gid, oct(info.st_mode)),))
    check(read(page) != b"old page\n", "owner: the page was replaced")
    return 0


def main():
    report = os.path.abspath(sys.argv[1])
    fixtures = os.path.abspath(sys.argv[2])
    root = tempfile.mkdtemp()
    try:
        if "--as-root" in sys.argv[3:]:
            status = as_root(report, fixtures, root)
            if status == 77:
                return 77
        else:
            fifos(report, fixtures, root)
            links(report, fixtures, root)
            refused(report, fixtures, root)
            signals(report, fixtures, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
