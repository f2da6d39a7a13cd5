# SPDX-License-Identifier: GPL-3.0-or-later
"""The station's CPU and memory with its web console on: idle, and during a
run followed by 0, 1 and 50 pages (of one headless Chromium: as tabs, all
but one hidden; and each in a window of its own, in front, as on fifty
phones), and for each countdown change how far apart the pages got it and
how long each took to show and draw it. Then the countdown's tick error with
50 pages in front, and each change's time from its tick to every page.
Prints figures; not a test.

Run: PYTHONPATH=. /usr/bin/python3 tests/bench/bench_web_pages.py --build build [--seconds 20]
"""

import argparse
import json
import os
import subprocess
import sys
import time
import urllib.request

from tools import desktop as d

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import test_web_console as t  # noqa: E402  (the test's station helpers)

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")

# Put into each page before its own script runs: when each WebSocket message
# came (the page's task that reads it), when the page's list showed its first
# crop's hours (the DOM, right after), and when the next frame was drawn with
# them. Keyed by those hours, so each change is found in every page.
WATCH = """
window.__arrived = []; window.__shown = []; window.__painted = [];
const now = () => performance.timeOrigin + performance.now();
const Base = window.WebSocket;
window.WebSocket = class extends Base {
  constructor(...args) {
    super(...args);
    this.addEventListener('message', (event) => {
      const first = JSON.parse(event.data).cultivos[0];
      if (first) window.__arrived.push([now(), String(first.horas)]);
    });
  }
};
document.addEventListener('DOMContentLoaded', () => {
  const list = document.getElementById('cultivos');
  new MutationObserver(() => {
    const first = list.querySelector('li p span:last-child');
    const hours = first && first.textContent.match(/\\d+/);
    if (!hours) return;
    window.__shown.push([now(), hours[0]]);
    requestAnimationFrame(() => window.__painted.push([now(), hours[0]]));
  }).observe(list, {childList: true, subtree: true});
});
"""


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


# Before every measure alike, so none takes in the end of what came before it
# (the start, opening pages); the measures are states one after the other of
# one station, so they cannot be shuffled as the other benchmarks' subjects are.
SETTLE_SECONDS = 2


def measure(pid, seconds):
    time.sleep(SETTLE_SECONDS)
    c0, w0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, w1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (c1 - c0) / (w1 - w0), rss_kb(pid)


# How the pages are opened: tabs of one browser, all but one hidden, as
# Chromium runs them by default; and each page in a window of its own with
# Chromium's background throttling off, as on fifty phones each showing it.
MODES = [
    ("pestañas", [], "tab"),
    ("ventanas delante", d.browser.IN_FRONT, "window"),
]


def median(values):
    return sorted(values)[len(values) // 2]


def open_pages(case, driver, address, count, kind):
    for i in range(count):
        if i:
            driver.switch_to.new_window(kind)
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        driver.get(address)
    handles = driver.window_handles
    for handle in handles:
        driver.switch_to.window(handle)
        case.desk.wait(lambda: case.page_hours(driver), "cada página sigue el riego")
    return handles


def follow(driver, handles, ready, until):
    """Each change of the first crop's hours that came after every page was
    open, and began well before the watching ended: how far apart the pages got its
    message, and how long each took from its message to its list and to its
    next frame drawn."""
    seen = {"arrived": {}, "shown": {}, "painted": {}}  # hours -> {page: first time}
    for n, handle in enumerate(handles):
        driver.switch_to.window(handle)
        got = driver.execute_script("return [window.__arrived, window.__shown, window.__painted];")
        for kind, rows in zip(("arrived", "shown", "painted"), got):
            for at, hours in rows:
                seen[kind].setdefault(hours, {}).setdefault(n, at)
    changes = [h for h, pages in seen["arrived"].items()
               if ready < min(pages.values()) < until - 2000]
    missed = sum(1 for h in changes if len(seen["arrived"][h]) < len(handles))
    spread, shown, painted, unpainted = [], [], [], 0
    for h in changes:
        arrived = seen["arrived"][h]
        spread.append(max(arrived.values()) - min(arrived.values()))
        for n, at in arrived.items():
            if n in seen["shown"].get(h, {}):
                shown.append(seen["shown"][h][n] - at)
            # A hidden page draws nothing until it is shown (here: read by the bench).
            if seen["painted"].get(h, {}).get(n, until) < until:
                painted.append(seen["painted"][h][n] - at)
            else:
                unpainted += 1
    figures = [
        ("entre la primera y la última página en recibir cada cambio", spread),
        ("de recibirlo a mostrarlo en la lista, cada página", shown),
        ("de recibirlo al siguiente dibujo, cada página", painted),
    ]
    return len(changes), missed, unpainted, figures


def arrivals(driver, handles, ready, until):
    """{hours: {page: when its message came}} for the changes that came
    after every page was open and well before the watching ended."""
    seen = {}
    for n, handle in enumerate(handles):
        driver.switch_to.window(handle)
        for at, hours in driver.execute_script("return window.__arrived;"):
            seen.setdefault(hours, {}).setdefault(n, at)
    return {h: pages for h, pages in seen.items() if ready < min(pages.values()) < until - 2000}


def countdown_with_pages(case, build, seconds, count):
    """The station window with its web console in a process of the bench's
    own (bench_web_abuse --pages), which times every countdown tick: its
    error without pages and with count pages in front, and how long each
    change took from the tick that made it to each page's message."""
    station = subprocess.Popen([os.path.join(build, "bench", "bench_web_abuse"), "--pages"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    try:
        address = station.stdout.readline().strip()
        assert address.startswith("http://127.0.0.1:"), address
        station.stdin.write("no pages\n")
        station.stdin.flush()
        time.sleep(seconds)
        driver = d.browser.chromium(os.path.join(case.tmp, "cuenta"), flags=d.browser.IN_FRONT)
        try:
            station.stdin.write("opening %d pages\n" % count)
            station.stdin.flush()
            handles = open_pages(case, driver, address, count, "window")
            station.stdin.write("%d pages in front\n" % len(handles))
            station.stdin.flush()
            ready = driver.execute_script("return performance.timeOrigin + performance.now();")
            time.sleep(seconds)
            until = driver.execute_script("return performance.timeOrigin + performance.now();")
            seen = arrivals(driver, handles, ready, until)
        finally:
            driver.quit()
        station.stdin.close()
        out = station.stdout.read()
        station.wait(timeout=30)
    finally:
        if station.poll() is None:
            station.kill()
            station.wait()
    ticks = {}
    for line in out.splitlines():
        if line.startswith("tictac "):
            _, _, wall, hours = line.split()
            ticks.setdefault(hours, float(wall))
    latencies, last = [], []
    for hours, pages in seen.items():
        if hours in ticks:
            latencies += [at - ticks[hours] for at in pages.values()]
            last.append(max(pages.values()) - ticks[hours])
    print("".join(line + "\n" for line in out.splitlines() if not line.startswith("tictac ")), end="")
    print("%d páginas delante: %d cambios de horas; del tic de la cuenta atrás al mensaje de cada página:"
          % (len(handles), len(last)))
    if latencies:
        print("  cada página: mediana %.0f ms, máximo %.0f ms; la última página de cada cambio: mediana %.0f ms, "
              "máximo %.0f ms" % (median(latencies), max(latencies), median(last), max(last)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--pages", type=int, default=50)
    parser.add_argument("--mode", choices=[m[0] for m in MODES], help="only this way of opening the pages")
    args = parser.parse_args()
    binary = os.path.join(os.path.abspath(args.build), "bin")
    os.environ["SARVELO_BIN"] = binary
    t.BIN = binary
    t.HOURS.update({"UVA": 900, "CAFE": 900, "NARANJA": 900})  # no crop ends during the run

    case = t.WebConsole("test_phone_starts_and_stops_the_station")
    t.WebConsole.setUpClass()
    try:
        case.setUp()
        # The address for a fixed port, then the port the station says it got for 0.
        printed = case.page_address(8080)
        key = printed.rsplit("#", 1)[1]
        app, main_window = case.start_station(0)
        case.open_station_window(app, main_window)
        web_port = case.desk.port_said(case.tormelo, "web")
        address = printed.replace("127.0.0.1:8080/", "127.0.0.1:%d/" % web_port, 1)
        pid = case.tormelo.pid
        rows = []
        results = []
        rows.append(("sin riego, 0 páginas",) + measure(pid, args.seconds))

        request = urllib.request.Request("http://127.0.0.1:%d/api/inicio" % web_port, method="POST",
                                         headers={"Authorization": "Bearer " + key})
        with urllib.request.urlopen(request, timeout=10) as answer:
            assert json.load(answer)["resultado"] == "hecho"
        rows.append(("riego, 0 páginas",) + measure(pid, args.seconds))

        driver = d.browser.chromium(case.tmp)
        try:
            driver.get(address)
            case.desk.wait(lambda: case.page_hours(driver), "la primera página sigue el riego")
            rows.append(("riego, 1 página",) + measure(pid, args.seconds))
        finally:
            driver.quit()
        for name, flags, kind in MODES:
            if args.mode and args.mode != name:
                continue
            driver = d.browser.chromium(os.path.join(case.tmp, name), flags=flags)
            try:
                handles = open_pages(case, driver, address, args.pages, kind)
                ready = driver.execute_script("return performance.timeOrigin + performance.now();")
                row = measure(pid, args.seconds)
                until = driver.execute_script("return performance.timeOrigin + performance.now();")
                rows.append(("riego, %d %s" % (len(handles), name),) + row)
                results.append((name, len(handles), follow(driver, handles, ready, until)))
            finally:
                driver.quit()

        print("%-36s %10s %10s" % ("", "CPU (%)", "RSS (KiB)"))
        for name, cpu, rss in rows:
            print("%-36s %10.2f %10d" % (name, cpu, rss))
        for name, pages, (changes, missed, unpainted, figures) in results:
            print("%d %s: %d cambios de horas, %d sin llegar a todas; %d veces una página no lo dibujó mientras se miraba"
                  % (pages, name, changes, missed, unpainted))
            for what, values in figures:
                if values:
                    print("  %-58s mediana %6.0f ms, máximo %6.0f ms" % (what, median(values), max(values)))
        print("(%.0f s por medida; Tormelo con --web-port, bajo Xvfb con el bus de accesibilidad)" % args.seconds)
        sys.stdout.flush()
        print()
        countdown_with_pages(case, os.path.abspath(args.build), args.seconds, args.pages)
    finally:
        case.doCleanups()
        t.WebConsole.tearDownClass()


if __name__ == "__main__":
    main()
