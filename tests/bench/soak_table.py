"""Turns the output of bench_soak.py into the Markdown of docs/benchmarks.md:
one row every EVERY minutes (and the last), then the soak's own summary lines.

    /usr/bin/python3 tests/bench/soak_table.py soak-2h.log --every 10
"""

import argparse
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("log")
    parser.add_argument("--every", type=float, default=10.0, help="minutes between rows")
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
    print("```")
    for line in lines[end:]:
        if line.strip():
            print(line)
    print("```")
    return 0


if __name__ == "__main__":
    sys.exit(main())
