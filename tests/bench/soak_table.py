# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the output of bench_soak.py into the Markdown of docs/benchmarks.md:
one row every EVERY minutes (and the last), then the soak's own summary lines,
then each program's memory growth per hour from each minute given by --from
(a least-squares slope over the rows from there on: after the monitor's crop
box first reaches its bound, say, or over a soak still running).

    /usr/bin/python3 tests/bench/soak_table.py soak-2h.log --every 10 --from 5 --from 90
"""

import argparse
import sys


def slope_per_hour(points):
    n = len(points)
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    return sum((p[0] - mx) * (p[1] - my) for p in points) / sxx * 3600 if sxx else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("log")
    parser.add_argument("--every", type=float, default=10.0, help="minutes between rows")
    parser.add_argument("--from", dest="starts", type=float, action="append", default=[],
                        metavar="MINUTE", help="the growth per hour from this minute on")
    args = parser.parse_args()
    with open(args.log, encoding="utf-8") as f:
        lines = f.read().splitlines()
    header = next((i for i, line in enumerate(lines) if line.split()[:2] == ["min", "starts"]), None)
    if header is None:
        print("soak_table: %s no tiene la tabla de bench_soak.py" % args.log, file=sys.stderr)
        return 1
    names = [w for w in lines[header].split() if w not in ("kB", "fd", "thr", "CPU%")][4:-3]
    rows = []
    end = header + 1
    while end < len(lines) and lines[end].strip() and lines[end].split()[0][0].isdigit():
        rows.append(lines[end].split())
        end += 1
    if not rows:
        print("soak_table: la tabla de %s está vacía" % args.log, file=sys.stderr)
        return 1
    chosen, next_at = [], 0.0
    for row in rows:
        if float(row[0]) >= next_at - 1e-9:
            chosen.append(row)
            next_at = float(row[0]) + args.every
    if chosen[-1] is not rows[-1]:
        chosen.append(rows[-1])

    head = ["min", "starts", "frames", "ticks"]
    for n in names:
        head += ["%s RSS kB" % n, "fd", "threads", "CPU %"]
    head += ["largest tick error", "ticks missing"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in chosen:
        print("| " + " | ".join(row) + " |")
    print()
    summary = [line for line in lines[end:] if line.strip()]
    if summary:
        print("```")
        print("\n".join(summary))
        print("```")
    else:
        print("(no summary yet: the soak is still running)")
    for start in args.starts:
        settled = [row for row in rows if float(row[0]) >= start]
        print()
        print("Growth per hour from minute %g to minute %s (%d rows):" % (
            start, rows[-1][0], len(settled)))
        print()
        print("| program | RSS kB an hour | RSS kB at the start | at the end | descriptors | threads |")
        print("|---|---|---|---|---|---|")
        for k, name in enumerate(names):
            column = 4 + 4 * k
            if len(settled) < 2:
                break
            points = [(float(r[0]) * 60, int(r[column])) for r in settled]
            fds = sorted(set(r[column + 1] for r in settled), key=int)
            threads = sorted(set(r[column + 2] for r in settled), key=int)
            print("| %s | %.0f | %s | %s | %s | %s |" % (
                name, slope_per_hour(points), settled[0][column], settled[-1][column],
                "/".join(fds), "/".join(threads)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
