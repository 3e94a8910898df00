#!/usr/bin/env python3
"""bench/table.py RESULT.json...: the table of the benchmarks' Google Benchmark JSON output.

One line a row: the work, its anchor, the median ratio of the interleaved pairs with its
spread (the middle half of the pairs, p25-p75), the goal and whether the median meets it.
A row with an absolute goal shows milliseconds instead of a ratio. The counters are those
bench/PairedRatio.h reports.
"""
import json
import sys


def fmt(v, unit):
    if unit == "ms":
        return f"{v:.1f} ms" if v < 100 else f"{v:.0f} ms"
    return f"{v:.2f}x" if v < 10 else f"{v:.1f}x"


def row_of(b):
    name = b.get("run_name") or b["name"]
    for suffix in ("/manual_time",):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    name = "/".join(p for p in name.split("/") if not p.startswith("iterations:"))
    anchor = b.get("label", "") or "-"
    if b.get("error_occurred"):
        return [name, anchor, "skipped: " + b.get("error_message", ""), "", ""]
    if "ratio" in b:
        key, unit, goal = "ratio", "x", b.get("goal")
    elif "ms" in b:
        key, unit, goal = "ms", "ms", b.get("goal_ms")
    else:
        return None
    value = b[key]
    spread = f"{fmt(value, unit)} ({fmt(b[key + '_p25'], unit)}-{fmt(b[key + '_p75'], unit)})"
    if goal:
        return [name, anchor, spread, "<= " + fmt(goal, unit), "yes" if value <= goal else "NO"]
    return [name, anchor, spread, "-", "-"]


def main(paths):
    rows, loads = [], []
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"{path}: {e}", file=sys.stderr)
            continue
        load = data.get("context", {}).get("load_avg")
        if load:
            loads.append(load[0])
        for b in data.get("benchmarks", []):
            r = row_of(b)
            if r:
                rows.append(r)
    head = ["work", "anchor", "ratio median (p25-p75)", "goal", "met"]
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    goals = [r for r in rows if r[4] in ("yes", "NO")]
    met = sum(1 for r in goals if r[4] == "yes")
    skipped = sum(1 for r in rows if r[2].startswith("skipped"))
    print(f"\n{met} of {len(goals)} goals met; {skipped} rows skipped", end="")
    if loads:
        print(f"; load average at the starts {min(loads):.1f}-{max(loads):.1f}", end="")
    print()


if __name__ == "__main__":
    main(sys.argv[1:])
