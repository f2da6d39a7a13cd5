# SPDX-License-Identifier: GPL-3.0-or-later
"""Latency of a remote "inicio": from the write of the command on the
station's TCP port to the last byte of its status frame at the other end of
the station's pseudo-terminal, against two floors measured in the same rounds:
"C floor", a bare TCP round trip plus a bare pseudo-terminal write and read,
and "Qt floor", a bare Qt program (bench/floor_qt_relay: a QTcpServer whose
socket's data makes it write one "@" to a pseudo-terminal), what Qt's event
loop and socket cost any program.

Fair by construction (tests/bench/README.md): every sample of every subject
(each build's station, the two floors) comes after the same pause, and the
subjects' order is shuffled every round, so no subject is always the first
to run after the pause and pays the wake-up of an idle processor alone.

The whole station runs under Xvfb: its station window opened through the
menu by key presses, the crops put on the irrigation list by key presses in
its crop box (an empty list, one crop, eight crops), then one console
connection on 127.0.0.1 that sends "inicio" many times (each confirms the list,
restarts the run and writes a new frame; the next waits for the frame, so no
two arrive in one read). Each list is measured with the accessibility bridge
off (no accessibility bus, as for a person without a screen reader) and on (a
bus and the bridge, as for one with a screen reader), all in one run. With
--also, each other build's station runs at once beside this build's, on a
display of its own, and takes its samples in the same rounds. Each ratio is
to the floors' samples of the same configuration's rounds.

Prints figures; not a test.
"""

import argparse
import contextlib
import os
import random
import select
import shlex
import socket
import subprocess
import sys
import time
import tty

from bench_desktop import BenchDesktop, BenchError, median, open_station_window, percentile
from tools.desktop import copy_catalogue

TARGET = 1.5
WARM_UP = 20  # rounds left out: they warm caches and the run's first start
COMMAND = b"inicio"
FRAME = b"@"
LISTS = (0, 1, 8)


def read_frame(master, timeout=5.0):
    """Reads master until a byte "@" has come; returns everything read."""
    got = b""
    deadline = time.monotonic() + timeout
    while not got.endswith(FRAME):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            raise BenchError("no llegó la trama por el pseudoterminal (recibido %r)" % got)
        got += os.read(master, 4096)
    return got


def drain(master):
    while select.select([master], [], [], 0)[0]:
        os.read(master, 4096)


def echo_server():
    """A bare TCP echo in a process of its own; returns (port, pid)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    pid = os.fork()
    if pid == 0:
        try:
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while True:
                data = conn.recv(64)
                if not data:
                    break
                conn.sendall(data)
        finally:
            os._exit(0)
    port = listener.getsockname()[1]
    listener.close()
    return port, pid


class QtRelay:
    """bench/floor_qt_relay on a pseudo-terminal of its own, and a connection to it."""

    def __init__(self, build):
        self.master, slave = os.openpty()
        for fd in (self.master, slave):
            tty.setraw(fd)
        self.proc = subprocess.Popen([os.path.join(build, "bench", "floor_qt_relay"),
                                      os.ttyname(slave)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        os.close(slave)
        self.sock = connect(int(self.proc.stdout.readline()))

    def round_trip(self):
        drain(self.master)
        began = time.perf_counter_ns()
        self.sock.sendall(COMMAND)
        read_frame(self.master)
        return time.perf_counter_ns() - began

    def close(self):
        self.sock.close()
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        os.close(self.master)


def connect(port, timeout=15.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            if time.monotonic() > deadline:
                raise BenchError("la estación no escucha en el puerto %d" % port)
            time.sleep(0.05)


def c_floor(echo, master, slave):
    """One sample of the C floor: the echo's round trip, then a pty byte."""
    drain(master)
    began = time.perf_counter_ns()
    echo.sendall(COMMAND)
    back = b""
    while len(back) < len(COMMAND):
        back += echo.recv(64)
    os.write(slave, FRAME)
    read_frame(master)
    return time.perf_counter_ns() - began


class Station:
    """One build's whole station on a display of its own, its window open
    with the list chosen, and the console's connection to it."""

    def __init__(self, stack, args, build, accessibility, crops):
        self.crops = crops
        self.expected = None
        self.master, slave = os.openpty()
        stack.callback(os.close, self.master)
        stack.callback(os.close, slave)
        for fd in (self.master, slave):
            tty.setraw(fd)
        desktop = self.desktop = stack.enter_context(BenchDesktop(accessibility=accessibility))
        catalogue = copy_catalogue(os.path.join(build, "bin"), desktop.tmp)
        # The station opens a link in the run's own folder, never /dev/pts/N
        # by its number, so its lock file can meet no other run's.
        station_end = os.path.join(desktop.tmp, "tormelo-serial")
        os.symlink(os.ttyname(slave), station_end)
        self.proc = desktop.spawn(
            "Tormelo", shlex.split(args.wrapper) + [os.path.join(build, "bin", "Tormelo"),
                                                    "--serial-port", station_end, "--tcp-port",
                                                    "0", "--catalogue", catalogue])
        if desktop.watcher.wait_for("SARVELO", timeout=30) is None:
            raise BenchError("la estación no mostró su ventana:\n" + desktop.log_tail("Tormelo"))
        open_station_window(desktop, self.proc, catalogue)
        # Its window open, the station listens on the port it says.
        port = desktop.port_said(self.proc)
        if crops:
            # The window opened active, with the focus in its crop box; each
            # Down picks the next crop of its list, as with the keyboard.
            # A moment first, for the focus (longer under a profiler).
            time.sleep(2.0 if args.wrapper else 0.5)
            desktop.key(*(["Down"] * crops))
        try:
            self.sock = connect(port)
        except BenchError as e:
            raise BenchError("%s:\n%s" % (e, desktop.log_tail("Tormelo")))
        stack.callback(self.sock.close)
        # The console is sent the list at connection: what comes, or nothing.
        time.sleep(0.3)
        while select.select([self.sock], [], [], 0)[0] and self.sock.recv(4096):
            pass

    def sample(self):
        drain(self.master)
        began = time.perf_counter_ns()
        self.sock.sendall(COMMAND)
        got = read_frame(self.master)
        took = time.perf_counter_ns() - began
        # Every start gives the same frame, with the list's crops in it.
        if self.expected is None:
            self.expected = got
            listed = [t for t in got[:-1].split(b"#") if t and not t.startswith(b"Pozo ")]
            if len(listed) != self.crops:
                raise BenchError("la trama no trae %d cultivos: %r" % (self.crops, got))
        elif got != self.expected:
            raise BenchError("trama inesperada: %r (antes %r)" % (got, self.expected))
        return took

    def check(self):
        if self.proc.poll() is not None:
            raise BenchError("la estación terminó:\n" + self.desktop.log_tail("Tormelo"))


def measure(args, builds, accessibility, crops, floors):
    """{subject: [ns]} of one configuration: every build's station and the
    floors, each sample after the same pause, in an order shuffled each round."""
    with contextlib.ExitStack() as stack:
        stations = [(label or "this", Station(stack, args, build, accessibility, crops))
                    for label, build in builds]
        subjects = [(name, s.sample) for name, s in stations] + floors
        samples = {name: [] for name, _ in subjects}
        for i in range(args.warm_up + args.samples):
            random.shuffle(subjects)
            for name, sample in subjects:
                # The same pause before each sample, off the beat of the
                # station's one-second clock.
                time.sleep((args.pause_ms + random.random() * 10) / 1000)
                took = sample()
                if i >= args.warm_up:
                    samples[name].append(took)
        for _, s in stations:
            s.check()
        frames = {name: len(s.expected) for name, s in stations}
        return samples, frames


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("SARVELO_BUILD", "build"))
    parser.add_argument("--samples", type=int, default=500, help="per subject and configuration")
    parser.add_argument("--pause-ms", type=float, default=10,
                        help="the pause before each sample: this and up to 10 ms more")
    parser.add_argument("--warm-up", type=int, default=WARM_UP,
                        help="rounds taken first and left out")
    parser.add_argument("--bridge", choices=("off", "on", "both"), default="both")
    parser.add_argument("--crops", type=int, nargs="+", choices=LISTS, default=list(LISTS),
                        help="the lists to measure, by their number of crops")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                        help="another build's station too, running beside this build's and"
                        " sampled in the same rounds (e.g. before=/path/to/old/build)")
    parser.add_argument("--wrapper", default="",
                        help="a command the station is started under, e.g. for a profile: "
                        "'valgrind --tool=callgrind --toggle-collect=frmriego::Winsock1_DataArrival*'")
    args = parser.parse_args()
    builds = [("", os.path.abspath(args.build))] + [
        (label, os.path.abspath(path)) for label, path in (e.split("=", 1) for e in args.also)]
    for _, build in builds:
        tormelo = os.path.join(build, "bin", "Tormelo")
        if not os.access(tormelo, os.X_OK):
            print("bench_remote_inicio: falta %s: compile primero" % tormelo, file=sys.stderr)
            return 1

    began = time.monotonic()
    load = os.getloadavg()
    echo_port, echo_pid = echo_server()
    floor_master, floor_slave = os.openpty()
    for fd in (floor_master, floor_slave):
        tty.setraw(fd)
    results = []
    bridges = {"off": (False,), "on": (True,), "both": (False, True)}[args.bridge]
    echo = relay = None
    try:
        echo = connect(echo_port)
        relay = QtRelay(os.path.abspath(args.build))
        floors = [("C floor", lambda: c_floor(echo, floor_master, floor_slave)),
                  ("Qt floor", relay.round_trip)]
        for accessibility in bridges:
            for crops in args.crops:
                samples, frames = measure(args, builds, accessibility, crops, floors)
                results.append((accessibility, crops, samples, frames))
    except BenchError as e:
        print("bench_remote_inicio: %s" % e, file=sys.stderr)
        return 1
    finally:
        if echo is not None:
            echo.close()
        if relay is not None:
            relay.close()
        try:
            os.kill(echo_pid, 9)
            os.waitpid(echo_pid, 0)
        except OSError:
            pass
        for fd in (floor_master, floor_slave):
            os.close(fd)

    print('Remote "inicio" at the TCP port to the frame\'s last byte on the pseudo-terminal;'
          " %d samples a subject, each after a pause of %g to %g ms, the order shuffled every"
          " round" % (args.samples, args.pause_ms, args.pause_ms + 10))
    print("%-7s %-6s %-16s %6s %10s %17s %9s %9s %9s" % (
        "bridge", "crops", "subject", "frame", "median us", "p10..p90 us", "worst us",
        "x C flr", "x Qt flr"))
    for accessibility, crops, samples, frames in results:
        c, qt = median(samples["C floor"]), median(samples["Qt floor"])
        names = [label or "this" for label, _ in builds] + ["C floor", "Qt floor"]
        for name in names:
            ns = samples[name]
            m = median(ns)
            print("%-7s %-6d %-16s %6s %10.1f %8.1f..%-8.1f %9.1f %8.2fx %8.2fx" % (
                "on" if accessibility else "off", crops, name,
                "%dB" % frames[name] if name in frames else "", m / 1000,
                percentile(ns, 10) / 1000, percentile(ns, 90) / 1000, max(ns) / 1000, m / c,
                m / qt))
    print("x C flr, x Qt flr: the median to that floor's median in the same configuration")
    print("target: median within %.1fx of the floor" % TARGET)
    print("load average %.2f %.2f %.2f at the start, %.2f %.2f %.2f at the end; %.0f s" % (
        *load, *os.getloadavg(), time.monotonic() - began))
    return 0


if __name__ == "__main__":
    sys.exit(main())
