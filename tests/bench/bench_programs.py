# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up, peak memory and idle CPU of Tormelo, IP and Dorvex under Xvfb,
each as a ratio against a minimal Qt Widgets program of the same build
(floor_window) measured the same way in the same run.

Start-up: from the spawn to the MapNotify of the program's first window (the
station's main window "SARVELO"); the median of N runs, with its spread. Fair
by construction (tests/bench/README.md): every start, of every program and
floor, comes after the same pause with nothing else of the bench running, in
an order shuffled each round, so no program always follows the same one.
Peak memory: the child's maximum
resident set (wait4 rusage) when it is ended one second after its window
mapped. Idle CPU: utime+stime from /proc/PID/stat over 30 s with every port
open: the station window loaded (through the menu, by key presses) so its
clock runs, the monitor on the other end of the serial cable, the console
connected to the station; beside them the floor, and the floor redrawing a
clock label every second as the station does.

Prints figures; not a test.
"""

import argparse
import os
import random
import sys
import time

from bench_desktop import BenchDesktop, BenchError, median, open_station_window, percentile
from tools.desktop import ClosedPort, copy_catalogue

START_TARGET = 1.1
MEMORY_TARGET = 1.1
IDLE_TARGET_PERCENT = 0.05
SETTLE_SECONDS = 1.0
PAUSE_SECONDS = 0.5  # before every start: the last one's exit is over


class Programs:
    def __init__(self, build, desktop, also=()):
        self.also = [(label, os.path.join(os.path.abspath(path), "bin")) for label, path in also]
        self.bin = os.path.join(build, "bin")
        self.floor = os.path.join(build, "bench", "floor_window")
        for path in (os.path.join(self.bin, p) for p in ("Tormelo", "IP", "Dorvex")):
            if not os.access(path, os.X_OK):
                raise BenchError("falta %s: compile primero" % path)
        if not os.access(self.floor, os.X_OK):
            raise BenchError("falta %s: compile primero" % self.floor)
        self.catalogue = copy_catalogue(self.bin, desktop.tmp)
        self.cable = desktop.serial_cable(os.path.join(desktop.tmp, "socat-a"),
                                          os.path.join(desktop.tmp, "socat-b"))
        # The console started alone is pointed at a port nobody listens on;
        # the station is given port 0 and says the one it got (idle()).
        self.closed = ClosedPort()
        self.port = self.closed.port

    def commands(self, with_also=True):
        """name -> (argv, title of its first window); with_also, the same
        programs of the other builds too, as "Tormelo LABEL"."""
        commands = self._commands(self.bin)
        if with_also:
            for label, folder in self.also:
                for name, entry in self._commands(folder).items():
                    if name in ("Tormelo", "IP", "Dorvex"):
                        commands["%s %s" % (name, label)] = entry
        return commands

    def _commands(self, bin_dir):
        return {
            "floor": ([self.floor], "Referencia"),
            "floor, maximised": ([self.floor, "--maximizada"], "Referencia"),
            "Tormelo": ([os.path.join(bin_dir, "Tormelo"), "--serial-port", self.cable.a,
                         "--tcp-port", "0", "--catalogue", self.catalogue], "SARVELO"),
            "IP": ([os.path.join(bin_dir, "IP"), "--server", "127.0.0.1", "--port",
                    str(self.port)], "IP"),
            "Dorvex": ([os.path.join(bin_dir, "Dorvex"), "--serial-port", self.cable.b],
                       "Monitoreo de Cultivos"),
        }


def one_start(desktop, name, argv, title):
    time.sleep(PAUSE_SECONDS)
    desktop.watcher.drain()
    began = time.monotonic()
    proc = desktop.spawn(name.split(",")[0].split(" ")[0], argv)
    mapped = desktop.watcher.wait_for(title, timeout=30)
    if mapped is None or proc.poll() is not None:
        desktop.end(proc)
        raise BenchError("%s no mostró su ventana:\n%s" % (name, desktop.log_tail(name)))
    time.sleep(SETTLE_SECONDS)
    usage = desktop.end(proc)
    if usage is None:
        raise BenchError("no se pudo recoger el uso de %s" % name)
    # seconds, KiB, CPU seconds (the start and the one second after it, mostly idle)
    return mapped - began, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def start_and_memory(desktop, programs, runs):
    commands = programs.commands()
    names = list(commands)
    times = {n: [] for n in names}
    peaks = {n: [] for n in names}
    cpus = {n: [] for n in names}
    one_start(desktop, "floor", *commands["floor"])  # warms the disk cache for all
    for n in names:
        one_start(desktop, n, *commands[n])
    order = list(names)
    for _ in range(runs):
        random.shuffle(order)
        for n in order:
            t, kib, cpu = one_start(desktop, n, *commands[n])
            times[n].append(t)
            peaks[n].append(kib)
            cpus[n].append(cpu)
    floor_t = median(times["floor"])
    floor_m = median(peaks["floor"])
    floor_c = median(cpus["floor"])
    print("Start-up to the first window mapped, and peak memory (max RSS); median of %d runs"
          % runs)
    print("%-22s %8s %13s %7s %7s %8s %7s %16s %7s %7s" % (
        "program", "start ms", "p10..p90 ms", "worst", "ratio", "RSS MiB", "ratio",
        "RSS kB p10..p90", "CPU ms", "ratio"))
    for n in names:
        t, m, c = median(times[n]), median(peaks[n]), median(cpus[n])
        print("%-22s %8.1f %13s %7.1f %6.2fx %8.1f %6.2fx %16s %7.1f %6.2fx" % (
            n, t * 1000, "%.1f..%.1f" % (percentile(times[n], 10) * 1000,
                                         percentile(times[n], 90) * 1000),
            max(times[n]) * 1000, t / floor_t, m / 1024, m / floor_m,
            "%d..%d" % (percentile(peaks[n], 10), percentile(peaks[n], 90)), c * 1000,
            c / floor_c))
    print("target: within %.1fx of the floor in both; each start after a pause of %.1f s, the"
          " order shuffled every round" % (START_TARGET, PAUSE_SECONDS))
    print("CPU: user and system time of the whole process, its start and the second after it")
    print()


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def cpu_nanoseconds(pid):
    """Run time of every live thread, to the nanosecond (schedstat)."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def established(port):
    """Whether a connection to the local port is established (the station
    listens on both families, so IPv4 peers show in tcp6 too)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                local, state = line.split()[1], line.split()[3]
                if state == "01" and int(local.split(":")[1], 16) == port:
                    return True
    return False


def idle(desktop, programs, seconds):
    commands = programs.commands(with_also=False)
    procs = {}

    def start(name):
        argv, title = commands[name]
        desktop.watcher.drain()
        procs[name] = desktop.spawn(name.split(",")[0], argv)
        if desktop.watcher.wait_for(title, timeout=30) is None:
            raise BenchError("%s no mostró su ventana:\n%s" % (name, desktop.log_tail(name)))

    # A floor that redraws a clock label every second too, as the station does.
    commands["floor, clock"] = ([programs.floor, "--reloj"], "Referencia")
    start("floor")
    start("floor, clock")
    start("Dorvex")
    start("Tormelo")
    # The station window, as the operator opens it: Archivo > Iniciar Sesion.
    open_station_window(desktop, procs["Tormelo"], programs.catalogue)
    # Its window open, the station listens on the port it says: the console goes there.
    programs.port = desktop.port_said(procs["Tormelo"])
    commands["IP"] = programs.commands(with_also=False)["IP"]
    start("IP")
    deadline = time.monotonic() + 15
    while not established(programs.port):
        if time.monotonic() > deadline:
            raise BenchError("la consola no se conectó a la estación:\n" + desktop.log_tail("IP"))
        desktop.key("alt+c", window=desktop.find_window("IP"))
        time.sleep(0.5)
    # The keyboard goes to the floor, so no program blinks a text cursor.
    desktop.key("Tab", window=desktop.find_window("Referencia"))
    time.sleep(3)  # let start-up work finish

    hz = os.sysconf("SC_CLK_TCK")
    before = {n: (cpu_ticks(p.pid), cpu_nanoseconds(p.pid)) for n, p in procs.items()}
    began = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - began
    after = {n: (cpu_ticks(p.pid), cpu_nanoseconds(p.pid)) for n, p in procs.items()}
    for n, p in procs.items():
        if p.poll() is not None:
            raise BenchError("%s terminó durante la medida:\n%s" % (n, desktop.log_tail(n)))

    print("Idle CPU over %.0f s, ports open (station window loaded, console connected, monitor"
          " on the serial line)" % wall)
    print("%-14s %12s %16s %12s" % ("program", "stat CPU %", "schedstat CPU %", "CPU ms"))
    for n in ("floor", "floor, clock", "Tormelo", "IP", "Dorvex"):
        ticks = after[n][0] - before[n][0]
        ns = after[n][1] - before[n][1]
        stat_percent = 100.0 * ticks / hz / wall
        print("%-14s %12.3f %16.4f %12.2f" % (n, stat_percent, 100.0 * ns / 1e9 / wall, ns / 1e6))
    clock_ns = after["floor, clock"][1] - before["floor, clock"][1]
    station_ns = after["Tormelo"][1] - before["Tormelo"][1]
    if clock_ns:
        print("Tormelo against the floor that redraws a clock: %.2fx" % (station_ns / clock_ns))
    if station_ns == 0:
        print("warning: the station used no CPU at all: its clock did not run")
    print("target: below %.2f %% (stat counts whole %d ms ticks: %.3f %% each over this span)"
          % (IDLE_TARGET_PERCENT, 1000 // hz, 100.0 / hz / wall))
    print()
    for p in procs.values():
        desktop.end(p)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("SARVELO_BUILD", "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=30)
    parser.add_argument("--only", choices=("start", "idle"))
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD",
                        help="start-up and memory of another build's programs too, in the same"
                        " rotation (e.g. before=/path/to/old/build)")
    args = parser.parse_args()
    began, load = time.monotonic(), os.getloadavg()
    try:
        with BenchDesktop() as desktop:
            print("display %s %dx%d, %d processors, %s" % (desktop.display, *desktop.size,
                                                           os.cpu_count(), cpu_model()))
            also = [entry.split("=", 1) for entry in args.also]
            programs = Programs(os.path.abspath(args.build), desktop, also)
            if args.only in (None, "start"):
                start_and_memory(desktop, programs, args.runs)
            if args.only in (None, "idle"):
                idle(desktop, programs, args.idle_seconds)
    except BenchError as e:
        print("bench_programs: %s" % e, file=sys.stderr)
        return 1
    print("load average %.2f %.2f %.2f at the start, %.2f %.2f %.2f at the end; %.0f s" % (
        *load, *os.getloadavg(), time.monotonic() - began))
    return 0


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "?"


if __name__ == "__main__":
    sys.exit(main())
