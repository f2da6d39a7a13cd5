# SPDX-License-Identifier: GPL-3.0-or-later
"""The station's CPU and memory with its web console on: idle, and during a
run followed by 0, 1 and 50 pages (tabs of one headless Chromium), and how
far apart the 50 pages see each countdown change. Prints figures; not a test.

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

OBSERVER = """
window.__seen = [];
const list = document.getElementById('cultivos');
new MutationObserver(() => {
  const first = list.querySelector('li p span:last-child');
  if (first) window.__seen.push([Date.now(), first.textContent]);
}).observe(list, {childList: true, subtree: true});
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


def measure(pid, seconds):
    c0, w0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, w1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (c1 - c0) / (w1 - w0), rss_kb(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--pages", type=int, default=50)
    args = parser.parse_args()
    binary = os.path.join(os.path.abspath(args.build), "bin")
    os.environ["SARVELO_BIN"] = binary
    t.BIN = binary
    t.HOURS.update({"UVA": 900, "CAFE": 900, "NARANJA": 900})  # no crop ends during the run

    case = t.WebConsole("test_phone_starts_and_stops_the_station")
    t.WebConsole.setUpClass()
    try:
        case.setUp()
        web_port = d.free_tcp_port()
        address = case.page_address(web_port)
        key = address.rsplit("#", 1)[1]
        app, main_window = case.start_station(web_port)
        case.open_station_window(app, main_window)
        pid = case.tormelo.pid
        rows = []
        time.sleep(2)
        rows.append(("sin riego, 0 páginas",) + measure(pid, args.seconds))

        request = urllib.request.Request("http://127.0.0.1:%d/api/inicio" % web_port, method="POST",
                                         headers={"Authorization": "Bearer " + key})
        with urllib.request.urlopen(request, timeout=10) as answer:
            assert json.load(answer)["resultado"] == "hecho"
        rows.append(("riego, 0 páginas",) + measure(pid, args.seconds))

        driver = case.browser()
        driver.get(address)
        case.desk.wait(lambda: case.page_hours(driver), "la primera página sigue el riego")
        rows.append(("riego, 1 página",) + measure(pid, args.seconds))

        for _ in range(args.pages - 1):
            driver.switch_to.new_window("tab")
            driver.get(address)
        handles = driver.window_handles
        for handle in handles:
            driver.switch_to.window(handle)
            case.desk.wait(lambda: case.page_hours(driver), "cada página sigue el riego")
            driver.execute_script(OBSERVER)
        rows.append(("riego, %d páginas" % len(handles),) + measure(pid, args.seconds))

        # Each change of the first crop's hours: when the first and the last page showed it.
        seen = {}
        for handle in handles:
            driver.switch_to.window(handle)
            first = {}
            for at, text in driver.execute_script("return window.__seen;"):
                first.setdefault(text, at)  # the page redraws each second: its first showing
            for text, at in first.items():
                seen.setdefault(text, []).append(at)
        # The first text of each page may be one it had before watching began.
        spreads = [max(v) - min(v) for v in list(seen.values())[1:] if len(v) == len(handles)]
        complete = sum(1 for v in seen.values() if len(v) == len(handles))

        print("%-24s %10s %10s" % ("", "CPU (%)", "RSS (KiB)"))
        for name, cpu, rss in rows:
            print("%-24s %10.2f %10d" % (name, cpu, rss))
        print("cambios de horas seguidos por las %d páginas: %d de %d" % (len(handles), complete, len(seen)))
        if spreads:
            print("entre la primera y la última página en ver cada cambio: mediana %d ms, máximo %d ms"
                  % (sorted(spreads)[len(spreads) // 2], max(spreads)))
        print("(%.0f s por medida; Tormelo con --web-port, bajo Xvfb con el bus de accesibilidad)" % args.seconds)
    finally:
        case.doCleanups()
        t.WebConsole.tearDownClass()


if __name__ == "__main__":
    main()
