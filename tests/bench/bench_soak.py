# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole system for a long while, as its users work it: Tormelo, IP and
Dorvex under Xvfb, driven through the accessibility tree as the whole-program
tests drive them. The operator picks the eight crops, confirms and starts; then
the console presses "Iniciar Riego" every 2 s, the operator changes slot 2's
time through the window every 30 s ("Modificar Tiempo" and its two boxes), and
the monitor reads every frame.

The serial line runs through this script: two pseudo-terminal pairs, the
station on one, the monitor on the other, and every byte passed on at once, so
the frames are counted where they travel. Slot 1's hours are read every
POLL_MS; a drop by one is a countdown tick, stamped as it is seen. The starts
are kept half a second off the ticks (a start reloads the hours from the
catalogue, and one right after a tick would hide it).

Every 30 s a row: each program's resident memory, open descriptors, threads and
CPU over the interval; the ticks seen, the largest distance of a tick from its
place on the 3 s grid of the first tick (its resolution is the poll, some
POLL_MS), the ticks missing from the grid, and the frames that crossed the line.
At the end the growth per hour of each figure after the first five minutes (a
least-squares slope).

Prints figures; not a test.
"""

import argparse
import os
import select
import shlex
import sys
import threading
import time
import tty

from tools import desktop as d

CROPS = ["MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"]
HOURS = 200  # never runs out: every start reloads it
START_EVERY = 2.0
CHANGE_EVERY = 30.0
RECORD_EVERY = 30.0
TICK = 3.0
POLL_MS = 20
SETTLED = 300.0  # the growth is taken after the first five minutes


class Relay(threading.Thread):
    """Passes the station's bytes on to the monitor and counts the frames."""

    def __init__(self, station_master, monitor_master):
        super().__init__(daemon=True)
        self.station, self.monitor = station_master, monitor_master
        self.frames = 0
        self.bytes = 0
        self.stop = False

    def run(self):
        while not self.stop:
            if not select.select([self.station], [], [], 0.2)[0]:
                continue
            try:
                data = os.read(self.station, 4096)
            except OSError:
                return
            self.bytes += len(data)
            self.frames += data.count(b"@")
            view = memoryview(data)
            while view:
                n = os.write(self.monitor, view)
                view = view[n:]


def proc_figures(pid):
    """(resident kB, open descriptors, threads, CPU ticks)."""
    rss = threads = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir("/proc/%d/fd" % pid))
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return rss, fds, threads, int(fields[11]) + int(fields[12])


def slope_per_hour(points):
    """Least-squares slope of (seconds, value) in value per hour."""
    n = len(points)
    if n < 2:
        return float("nan")
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    if sxx == 0:
        return float("nan")
    return sum((p[0] - mx) * (p[1] - my) for p in points) / sxx * 3600


def hours_label(station):
    """Slot 1's hours, beside its heading "Tiempo de Riego1"."""
    heading = d.find(station, "label", "Tiempo de Riego1")
    return heading.parent.getChildAtIndex(heading.getIndexInParent() + 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("minutes", type=float)
    parser.add_argument("--build", default=os.environ.get("SARVELO_BUILD", "build"))
    parser.add_argument("--bin", help="folder of the programs (default: the build's bin/)")
    parser.add_argument("--wrapper", default="",
                        help="a command the station is started under, e.g. to record its heap")
    parser.add_argument("--start-every", type=float, default=START_EVERY, metavar="S",
                        help="seconds between the console's starts (%(default)s); less, to reach "
                             "in minutes what the users' pace takes hours to")
    parser.add_argument("--change-every", type=float, default=CHANGE_EVERY, metavar="S",
                        help="seconds between time changes (%(default)s)")
    parser.add_argument("--record-every", type=float, default=RECORD_EVERY, metavar="S",
                        help="seconds between rows (%(default)s)")
    parser.add_argument("--settled", type=float, default=SETTLED / 60, metavar="MIN",
                        help="minutes left out of the growth (%(default)s)")
    args = parser.parse_args()
    start_every, change_every, record_every = args.start_every, args.change_every, args.record_every
    settled_after = args.settled * 60
    bin_dir = os.path.abspath(args.bin or os.path.join(args.build, "bin"))
    for program in ("Tormelo", "IP", "Dorvex"):
        if not os.access(os.path.join(bin_dir, program), os.X_OK):
            print("bench_soak: falta %s en %s: compile primero" % (program, bin_dir), file=sys.stderr)
            return 1

    station_master, station_slave = os.openpty()
    monitor_master, monitor_slave = os.openpty()
    for fd in (station_master, station_slave, monitor_master, monitor_slave):
        tty.setraw(fd)
    relay = Relay(station_master, monitor_master)
    desk = d.Desktop("soak")
    try:
        desk.start()
        tmp = desk.tmp
        catalogue = d.copy_catalogue(bin_dir, tmp, {c: HOURS for c in CROPS})
        station_end, monitor_end = tmp + "/station-serial", tmp + "/monitor-serial"
        os.symlink(os.ttyname(station_slave), station_end)
        os.symlink(os.ttyname(monitor_slave), monitor_end)
        relay.start()
        procs = {
            "Tormelo": desk.launch("Tormelo", shlex.split(args.wrapper) + [
                os.path.join(bin_dir, "Tormelo"), "--serial-port", station_end,
                "--tcp-port", "0", "--catalogue", catalogue]),
            "Dorvex": desk.launch("Dorvex", [os.path.join(bin_dir, "Dorvex"), "--serial-port", monitor_end]),
        }
        tormelo = desk.application("Tormelo")
        desk.window("Monitoreo de Cultivos", desk.application("Dorvex"))

        d.choose_menu(desk, desk.window("SARVELO", tormelo), "Archivo", "Iniciar Sesion")
        station = desk.window("Sarvelo", tormelo)
        # Its window open, the station listens on the port it says: the console goes there.
        procs["IP"] = desk.launch("IP", [os.path.join(bin_dir, "IP"), "--server", "127.0.0.1", "--port",
                                         str(desk.port_said(procs["Tormelo"]))])
        console = desk.window("IP", desk.application("IP"))
        combo = desk.wait(lambda: d.find(station, "combo box", pred=d.enabled), "el cuadro de cultivos",
                          show=station)
        regar = d.find(station, "list", pred=lambda a: d.role(a.parent) != "combo box")
        for n, crop in enumerate(CROPS, start=1):
            d.choose_combo(desk, combo, crop)
            desk.wait_equal(lambda: len(d.list_entries(regar)), n, "la lista de riego", show=station)
        d.press_button(desk, station, "Seleccion Lista")
        d.press_button(desk, station, "Iniciar Riegos")
        d.press_button(desk, console, "Conectar")
        desk.wait(lambda: d.find(console, "label", "[Conectado!!]"), "la consola se conecta", show=console)
        start_button = d.find(console, "push button", "Iniciar Riego")
        change_button = d.find(station, "push button", "Modificar Tiempo")
        hours = hours_label(station)

        def shown():
            text = d.name(hours)
            return int(text) if text.strip().lstrip("-").isdigit() else None

        # The first tick fixes the grid.
        last = shown()
        deadline = time.monotonic() + 10
        first_tick = None
        while first_tick is None:
            if time.monotonic() > deadline:
                raise d.StepFailed("la cuenta atrás no avanza (casilla 1: %r)" % last)
            now_value = shown()
            if last is not None and now_value == last - 1:
                first_tick = time.monotonic()
            last = now_value
            time.sleep(POLL_MS / 1000)

        began = time.monotonic()
        ends = began + args.minutes * 60 + 1.0  # the row of the last moment too
        next_start = first_tick + 0.5 + start_every  # half a second off the ticks, always
        next_change = began + change_every / 2
        next_record = began + record_every
        ticks = []  # stamps
        boxes_open = []  # (from, to) of each time change
        starts = changes = 0
        new_hours = HOURS
        hz = os.sysconf("SC_CLK_TCK")
        before = {n: proc_figures(p.pid) for n, p in procs.items()}
        mark = began
        rows = []
        print("soak of %g min: %d crops, a console start every %g s, a time change every %g s, "
              "a row every %g s" % (args.minutes, len(CROPS), start_every, change_every, record_every))
        header = "%6s %6s %7s %5s" % ("min", "starts", "frames", "ticks") + "".join(
            " %9s %4s %3s %6s" % (n[:7] + " kB", "fd", "thr", "CPU%") for n in procs) + " %8s %5s" % (
            "tick err", "miss")
        print(header)
        sys.stdout.flush()
        window_ticks = []
        while time.monotonic() < ends:
            now = time.monotonic()
            if now >= next_start:
                d.press(start_button)
                starts += 1
                while next_start <= time.monotonic():
                    next_start += start_every
            elif now >= next_change:
                opened = time.monotonic()
                new_hours = HOURS + 1 if new_hours == HOURS else HOURS
                d.press(change_button)
                d.answer_input(desk, tormelo, "TIEMPO DE RIEGO", "¿Que tiempo desea modificar?", "2")
                d.answer_input(desk, tormelo, "TIEMPO DE RIEGO", "¿Cuntas horas desea que dure el riego?",
                               str(new_hours))
                boxes_open.append((opened, time.monotonic()))
                changes += 1
                next_change += change_every
            value = shown()
            if last is not None and value == last - 1:
                ticks.append(time.monotonic())
                window_ticks.append(ticks[-1])
            last = value
            if time.monotonic() >= next_record:
                now = time.monotonic()
                after = {n: proc_figures(p.pid) for n, p in procs.items()}
                for n, p in procs.items():
                    if p.poll() is not None:
                        raise d.StepFailed("%s terminó durante la prueba:\n%s" % (n, desk.log_tail(n)))
                errors = [abs(((t - first_tick) / TICK - round((t - first_tick) / TICK)) * TICK * 1000)
                          for t in window_ticks]
                expected = int((now - first_tick) / TICK)
                missing = expected - len(ticks)
                row = {"t": now - began, "starts": starts, "frames": relay.frames, "ticks": len(ticks),
                       "err": max(errors) if errors else 0.0, "missing": missing}
                line = "%6.1f %6d %7d %5d" % (row["t"] / 60, starts, relay.frames, len(ticks))
                for n in procs:
                    rss, fds, thr, cpu = after[n]
                    percent = 100.0 * (cpu - before[n][3]) / hz / (now - mark)
                    row[n] = (rss, fds, thr, percent)
                    line += " %9d %4d %3d %6.2f" % (rss, fds, thr, percent)
                line += " %6.1fms %5d" % (row["err"], missing)
                print(line)
                sys.stdout.flush()
                rows.append(row)
                before, mark = after, now
                window_ticks = []
                next_record += record_every
            time.sleep(POLL_MS / 1000)

        # Ticks missing from the grid, and those of them that fell while a box was open
        # (the countdown drops a tick that comes while one of its window's boxes waits).
        grid = [first_tick + k * TICK for k in range(1, round((ticks[-1] - first_tick) / TICK) + 1)] if ticks else []
        seen = set(round((t - first_tick) / TICK) for t in ticks)
        lost = [g for g in grid if round((g - first_tick) / TICK) not in seen]
        in_box = [g for g in lost if any(a - 0.1 <= g <= b + 0.1 for a, b in boxes_open)]
        print()
        print("starts pressed %d, time changes %d, frames on the line %d (%d bytes)" % (
            starts, changes, relay.frames, relay.bytes))
        print("ticks seen %d of %d on the grid; missing %d, of them %d while a time change's box was open"
              % (len(ticks), len(grid), len(lost), len(in_box)))
        worst = max((r["err"] for r in rows), default=0.0)
        print("largest tick error %.1f ms (poll every %d ms)" % (worst, POLL_MS))
        settled = [r for r in rows if r["t"] >= settled_after]
        print("growth per hour after the first %.0f minutes (%d rows):" % (settled_after / 60, len(settled)))
        print("%-8s %10s %10s %10s %8s %8s" % ("program", "RSS kB/h", "RSS first", "RSS last", "fd", "threads"))
        for n in procs:
            if not settled:
                break
            points = [(r["t"], r[n][0]) for r in settled]
            fds = sorted(set(r[n][1] for r in settled))
            thr = sorted(set(r[n][2] for r in settled))
            print("%-8s %10.1f %10d %10d %8s %8s" % (n, slope_per_hour(points), settled[0][n][0],
                                                   settled[-1][n][0], "/".join(map(str, fds)),
                                                   "/".join(map(str, thr))))
        return 0
    except d.StepFailed as e:
        print("bench_soak: %s" % e, file=sys.stderr)
        return 1
    finally:
        relay.stop = True
        desk.close()
        for fd in (station_master, station_slave, monitor_master, monitor_slave):
            try:
                os.close(fd)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
