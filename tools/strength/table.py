#!/usr/bin/env python3
"""The strength table from the folder tools/strength/run.sh fills, as Markdown on stdout.

    python3 tools/strength/table.py RESULTS_DIR [CELLS_FILE] [--doc docs/strength.md]

One table per format and player count: a row per mode and sample count, a column per opponent
policy, each cell A's points per hand with its 95 % half-width over deals. Then the rates and
times of every computed cell, the deal count that keeps every interval under +-0.5, and the cells
of CELLS_FILE not computed yet. With --doc they replace what stands between the doc's
"<!-- table -->" and "<!-- /table -->" lines, and the cells not computed what stands between
"<!-- missing -->" and "<!-- /missing -->".
"""
import json
import math
import os
import sys

FORMATS = ["pineapple", "pineapple27", "progressive", "ultimate", "upj27"]
OPPONENTS = ["policy:v1", "policy:v2", "policy:v3", "policy:v4", "policy:v5"]
MODES = ["fast", "accurate", "precise"]
SAMPLES = [200, 800, 5000]


def cell_name(fmt, players, strategy, opponent, deals):
    return f"{fmt}-{players}-{strategy.replace(':', '_')}-vs-{opponent.replace(':', '_')}-{deals}"


def read_cells(path):
    cells = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fmt, players, strategy, opponent, deals = line.split()
            cells.append((fmt, int(players), strategy, opponent, int(deals)))
    return cells


def main():
    args = sys.argv[1:]
    doc = None
    if "--doc" in args:
        at = args.index("--doc")
        doc = args[at + 1]
        del args[at:at + 2]
    results = args[0]
    here = os.path.dirname(os.path.abspath(__file__))
    cells = read_cells(args[1] if len(args) > 1 else os.path.join(here, "cells.txt"))
    done = {}
    for cell in cells:
        base = os.path.join(results, cell_name(*cell))
        if not os.path.exists(base + ".summary"):
            continue
        with open(base + ".summary") as f:
            summary = json.loads(f.read())["summary"]
        timing = None
        if os.path.exists(base + ".timing"):
            with open(base + ".timing") as f:
                for line in f:
                    if line.startswith('{"timing"'):
                        timing = json.loads(line)["timing"]
        done[cell[:4]] = (cell[4], summary, timing)

    out = []
    for players in (2, 3):
        for fmt in FORMATS:
            rows = []
            for mode in MODES:
                for samples in SAMPLES:
                    strategy = f"{mode}:{samples}"
                    cells_here = [done.get((fmt, players, strategy, o)) for o in OPPONENTS]
                    if not any(cells_here):
                        continue
                    text = []
                    for c in cells_here:
                        if not c:
                            text.append("—")
                        else:
                            s = c[1]
                            text.append(f"{s['pointsPerHand']:+.2f} ± {s['ci95']:.2f}")
                    rows.append(f"| {mode.capitalize()} {samples} | " + " | ".join(text) + " |")
            if not rows:
                continue
            hand = "heads-up" if players == 2 else "three-handed"
            out.append(f"### `{fmt}`, {hand}\n")
            out.append("| A | " + " | ".join(f'"{o[7:]}"' for o in OPPONENTS) + " |")
            out.append("|---|" + "---|" * len(OPPONENTS))
            out.extend(rows)
            out.append("")

    out.append("### Rates and times of every computed cell\n")
    out.append("| format | players | A | B | deals | A points | A foul | A FL | A scoop | B foul | B FL | B scoop | A s/decision |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    worst = 0.0
    for cell in cells:
        key = cell[:4]
        if key not in done:
            continue
        deals, s, t = done[key]
        a, b = s["a"], s["b"]
        med = t["a"]["medianSeconds"] if t and t["a"]["medianSeconds"] is not None else float("nan")
        out.append(
            f"| {cell[0]} | {cell[1]} | {cell[2]} | {cell[3][7:]} | {s['deals']} | "
            f"{s['pointsPerHand']:+.2f} ± {s['ci95']:.2f} | {100 * a['foulRate']:.1f} % | "
            f"{100 * a['fantasylandRate']:.1f} % | {100 * a['scoopRate']:.1f} % | "
            f"{100 * b['foulRate']:.1f} % | {100 * b['fantasylandRate']:.1f} % | "
            f"{100 * b['scoopRate']:.1f} % | {med:.4f} |")
        # Deals needed for a half-width of 0.5: the half-width shrinks with the root of the deals.
        worst = max(worst, s["deals"] * (s["ci95"] / 0.5) ** 2)
    out.append("")
    out.append(f"Deals for every computed interval under ±0.5: {math.ceil(worst)} "
               "(the largest over the cells of deals × (half-width / 0.5)²).")
    out.append("")
    missing = [c for c in cells if c[:4] not in done]
    rest = [f"{len(missing)} of the {len(cells)} cells of `tools/strength/cells.txt` are not computed "
            "yet (format, players, A, B, deals); `tools/strength/run.sh` computes them in this order, "
            "or one alone with the one-cell command above."]
    if missing:
        rest.append("")
        rest.append("```")
        for c in missing:
            rest.append(f"{c[0]} {c[1]} {c[2]} {c[3]} {c[4]}")
        rest.append("```")
    if doc is None:
        print("\n".join(out + [""] + rest))
        return
    with open(doc) as f:
        lines = f.read().split("\n")
    for marker, text in (("table", out), ("missing", rest)):
        start, end = lines.index(f"<!-- {marker} -->"), lines.index(f"<!-- /{marker} -->")
        lines = lines[:start + 1] + text + lines[end:]
    with open(doc, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
