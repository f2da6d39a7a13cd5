# SPDX-License-Identifier: GPL-3.0-or-later
"""Latency of a remote "inicio": from the write of the command on the
station's TCP port to the last byte of its status frame at the other end of
the station's pseudo-terminal, against the floor of a bare TCP round trip plus
a bare pseudo-terminal write and read, measured in the same run, the two taken
in turn. A second floor, "qt flr", is a bare Qt program (bench/floor_qt_relay:
a QTcpServer whose socket's data makes it write one "@" to a pseudo-terminal),
taken in the same turn: what Qt's event loop and socket cost any program.

The whole station runs under Xvfb: its station window opened through the
menu by key presses, the crops put on the irrigation list by key presses in
its crop box (an empty list, one crop, eight crops), then one console
connection on 127.0.0.1 that sends "inicio" many times (each confirms the list,
restarts the run and writes a new frame; the next waits for the frame, so no
two arrive in one read). Each list is measured with the accessibility bridge
off (no accessibility bus, as for a person without a screen reader) and on (a
bus and the bridge, as for one with a screen reader), all in one run. Every
configuration's floor samples are pooled: each ratio is to that one floor.

Prints figures; not a test.
"""

import argparse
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


def measure(args, tormelo, build, accessibility, crops, echo, floor_master, floor_slave, relay):
    """(station ns, floor ns, Qt floor ns, frame length) of one configuration, in turn."""
    station_master, station_slave = os.openpty()
    for fd in (station_master, station_slave):
        tty.setraw(fd)
    try:
        with BenchDesktop(accessibility=accessibility) as desktop:
            catalogue = copy_catalogue(os.path.join(build, "bin"), desktop.tmp)
            # The station opens a link in the run's own folder, never /dev/pts/N
            # by its number, so its lock file can meet no other run's.
            station_end = os.path.join(desktop.tmp, "tormelo-serial")
            os.symlink(os.ttyname(station_slave), station_end)
            station_proc = desktop.spawn(
                "Tormelo", shlex.split(args.wrapper) + [tormelo, "--serial-port", station_end,
                                                        "--tcp-port", "0", "--catalogue",
                                                        catalogue])
            if desktop.watcher.wait_for("SARVELO", timeout=30) is None:
                raise BenchError("la estación no mostró su ventana:\n" +
                                 desktop.log_tail("Tormelo"))
            open_station_window(desktop, station_proc, catalogue)
            # Its window open, the station listens on the port it says.
            port = desktop.port_said(station_proc)
            if crops:
                # The window opened active, with the focus in its crop box; each
                # Down picks the next crop of its list, as with the keyboard.
                # A moment first, for the focus (longer under a profiler).
                time.sleep(2.0 if args.wrapper else 0.5)
                desktop.key(*(["Down"] * crops))
            try:
                station = connect(port)
            except BenchError as e:
                raise BenchError("%s:\n%s" % (e, desktop.log_tail("Tormelo")))
            # The console is sent the list at connection: what comes, or nothing.
            time.sleep(0.3)
            while select.select([station], [], [], 0)[0] and station.recv(4096):
                pass

            station_ns, floor_ns, qt_ns = [], [], []
            expected = None
            for i in range(args.samples + 20):
                drain(station_master)
                began = time.perf_counter_ns()
                station.sendall(COMMAND)
                got = read_frame(station_master)
                took = time.perf_counter_ns() - began
                # Every start gives the same frame, with the list's crops in it.
                if expected is None:
                    expected = got
                    listed = [t for t in got[:-1].split(b"#") if t and not t.startswith(b"Pozo ")]
                    if len(listed) != crops:
                        raise BenchError("la trama no trae %d cultivos: %r" % (crops, got))
                elif got != expected:
                    raise BenchError("trama inesperada: %r (antes %r)" % (got, expected))

                began = time.perf_counter_ns()
                echo.sendall(COMMAND)
                back = b""
                while len(back) < len(COMMAND):
                    back += echo.recv(64)
                os.write(floor_slave, FRAME)
                read_frame(floor_master)
                floor_took = time.perf_counter_ns() - began
                qt_took = relay.round_trip()
                if i >= 20:  # the first ones warm caches and the run's first start
                    station_ns.append(took)
                    floor_ns.append(floor_took)
                    qt_ns.append(qt_took)
                # Off the beat of the station's one-second clock.
                time.sleep(0.01 + random.random() * 0.01)
            station.close()
            if station_proc.poll() is not None:
                raise BenchError("la estación terminó:\n" + desktop.log_tail("Tormelo"))
            return station_ns, floor_ns, qt_ns, len(expected)
    finally:
        for fd in (station_master, station_slave):
            os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("SARVELO_BUILD", "build"))
    parser.add_argument("--samples", type=int, default=500)
    parser.add_argument("--bridge", choices=("off", "on", "both"), default="both")
    parser.add_argument("--crops", type=int, nargs="+", choices=LISTS, default=list(LISTS),
                        help="the lists to measure, by their number of crops")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                        help="each configuration with another build's station too, taken right"
                        " after this build's (e.g. before=/path/to/old/build)")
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
        for accessibility in bridges:
            for crops in args.crops:
                for label, build in builds:
                    station_ns, floor_ns, qt_ns, frame = measure(
                        args, os.path.join(build, "bin", "Tormelo"), build, accessibility, crops,
                        echo, floor_master, floor_slave, relay)
                    results.append((label, accessibility, crops, frame, station_ns, floor_ns, qt_ns))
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

    floor = [ns for r in results for ns in r[5]]
    fm = median(floor)
    print('Remote "inicio" at the TCP port to the frame\'s last byte on the pseudo-terminal,'
          " %d samples each" % args.samples)
    print("floor (TCP round trip + pty write/read of one byte), all runs pooled: median %.1f us,"
          " p25..p75 %.1f..%.1f us, p99 %.1f us" % (fm / 1000, percentile(floor, 25) / 1000,
                                                     percentile(floor, 75) / 1000,
                                                     percentile(floor, 99) / 1000))
    qt = [ns for r in results for ns in r[6]]
    qm = median(qt)
    print("qt flr (the same through a bare Qt program's event loop), pooled: median %.1f us,"
          " p25..p75 %.1f..%.1f us, p99 %.1f us; %.2fx the floor" % (
              qm / 1000, percentile(qt, 25) / 1000, percentile(qt, 75) / 1000,
              percentile(qt, 99) / 1000, qm / fm))
    print("%-8s %-7s %-6s %6s %10s %15s %9s %7s %15s %7s %8s %7s" % (
        "build", "bridge", "crops", "frame", "median us", "p25..p75 us", "p99 us", "ratio",
        "p25..p75 ratio", "p99", "own flr", "qt flr"))
    for label, accessibility, crops, frame, station_ns, floor_ns, _ in results:
        sm = median(station_ns)
        print("%-8s %-7s %-6d %5dB %10.1f %7.1f..%-7.1f %9.1f %6.2fx %7s..%-7s %6.2fx %7.2fx %6.2fx" % (
            label or "this", "on" if accessibility else "off", crops, frame, sm / 1000,
            percentile(station_ns, 25) / 1000, percentile(station_ns, 75) / 1000,
            percentile(station_ns, 99) / 1000, sm / fm, "%.2fx" % (percentile(station_ns, 25) / fm),
            "%.2fx" % (percentile(station_ns, 75) / fm), percentile(station_ns, 99) / percentile(floor, 99),
            sm / median(floor_ns), sm / qm))
    print("ratio: to the pooled floor's median (p99: to its p99); own flr: to the median of the"
          " floor taken beside that configuration; qt flr: to the pooled Qt floor's median")
    print("target: median within %.1fx of the floor" % TARGET)
    return 0


if __name__ == "__main__":
    sys.exit(main())
