# SPDX-License-Identifier: GPL-3.0-or-later
"""Latency of a remote "inicio": from the write of the command on the
station's TCP port to the last byte of its status frame at the other end of
the station's pseudo-terminal, against the floor of a bare TCP round trip plus
a bare pseudo-terminal write and read, measured in the same run, the two taken
in turn.

The whole station runs under Xvfb: its station window opened through the
menu by key presses, one console connection on 127.0.0.1 that sends "inicio"
many times (each restarts the run and writes a new frame; the next waits for
the frame, so no two arrive in one read). The irrigation list stays empty and
no well is ticked, so every frame is the single byte "@".

Prints figures; not a test.
"""

import argparse
import os
import random
import select
import socket
import sys
import time
import tty

from bench_desktop import BenchDesktop, BenchError, free_tcp_port, median, open_station_window, percentile
from tools.desktop import copy_catalogue

TARGET = 3.0
COMMAND = b"inicio"
FRAME = b"@"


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("SARVELO_BUILD", "build"))
    parser.add_argument("--samples", type=int, default=500)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tormelo = os.path.join(build, "bin", "Tormelo")
    if not os.access(tormelo, os.X_OK):
        print("bench_remote_inicio: falta %s: compile primero" % tormelo, file=sys.stderr)
        return 1

    echo_port, echo_pid = echo_server()
    station_master, station_slave = os.openpty()
    floor_master, floor_slave = os.openpty()
    for fd in (station_master, station_slave, floor_master, floor_slave):
        tty.setraw(fd)
    try:
        with BenchDesktop() as desktop:
            catalogue = copy_catalogue(os.path.join(build, "bin"), desktop.tmp)
            port = free_tcp_port()
            # The station opens a link in the run's own folder, never /dev/pts/N
            # by its number, so its lock file can meet no other run's.
            station_end = os.path.join(desktop.tmp, "tormelo-serial")
            os.symlink(os.ttyname(station_slave), station_end)
            station_proc = desktop.spawn(
                "Tormelo", [tormelo, "--serial-port", station_end, "--tcp-port",
                            str(port), "--catalogue", catalogue])
            if desktop.watcher.wait_for("SARVELO", timeout=30) is None:
                raise BenchError("la estación no mostró su ventana:\n" +
                                 desktop.log_tail("Tormelo"))
            open_station_window(desktop, station_proc, catalogue)
            station = connect(port)
            echo = connect(echo_port)
            # The status list of an empty irrigation list is empty: nothing comes.
            if select.select([station], [], [], 0.3)[0] and station.recv(4096):
                raise BenchError("la estación envió algo con la lista vacía")

            station_ns, floor_ns = [], []
            for i in range(args.samples + 20):
                drain(station_master)
                began = time.perf_counter_ns()
                station.sendall(COMMAND)
                got = read_frame(station_master)
                took = time.perf_counter_ns() - began
                if got != FRAME:
                    raise BenchError("trama inesperada: %r" % got)

                began = time.perf_counter_ns()
                echo.sendall(COMMAND)
                back = b""
                while len(back) < len(COMMAND):
                    back += echo.recv(64)
                os.write(floor_slave, FRAME)
                read_frame(floor_master)
                floor_took = time.perf_counter_ns() - began
                if i >= 20:  # the first ones warm caches and the run's first start
                    station_ns.append(took)
                    floor_ns.append(floor_took)
                # Off the beat of the station's one-second clock.
                time.sleep(0.01 + random.random() * 0.01)
            station.close()
            echo.close()
    except BenchError as e:
        print("bench_remote_inicio: %s" % e, file=sys.stderr)
        return 1
    finally:
        try:
            os.kill(echo_pid, 9)
            os.waitpid(echo_pid, 0)
        except OSError:
            pass
        for fd in (station_master, station_slave, floor_master, floor_slave):
            os.close(fd)

    sm, sp = median(station_ns) / 1000, percentile(station_ns, 99) / 1000
    fm, fp = median(floor_ns) / 1000, percentile(floor_ns, 99) / 1000
    print('Remote "inicio" at the TCP port to the frame\'s last byte on the pseudo-terminal,'
          " %d samples" % len(station_ns))
    print("%-40s %11s %9s" % ("", "median us", "p99 us"))
    print("%-40s %11.1f %9.1f" % ("station (whole Tormelo)", sm, sp))
    print("%-40s %11.1f %9.1f" % ("floor: TCP round trip + pty write/read", fm, fp))
    print("%-40s %10.2fx %8.2fx" % ("ratio", sm / fm, sp / fp))
    print("target: median within %.0fx of the floor" % TARGET)
    return 0


if __name__ == "__main__":
    sys.exit(main())
