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

    # Paired differences: cells of one format and table size share their deals (the seed fixes
    # the cards), so a difference over the deals both played has a far narrower interval.
    def deal_values(cell):
        values = {}
        with open(os.path.join(results, cell_name(*cell)) + ".jsonl") as f:
            for line in f:
                j = json.loads(line)
                if "deal" in j:
                    values[j["deal"]] = j["a"]
        return values
    pairs = [("fast:800", "fast:200"), ("fast:5000", "fast:200"), ("accurate:200", "fast:200"),
             ("precise:200", "fast:200"), ("accurate:200", "precise:200")]
    diff_rows = []
    for players in (2, 3):
        for fmt in FORMATS:
            for x, y in pairs:
                cx = next((c for c in cells if c[:4] == (fmt, players, x, "policy:v4")), None)
                cy = next((c for c in cells if c[:4] == (fmt, players, y, "policy:v4")), None)
                if not cx or not cy or cx[:4] not in done or cy[:4] not in done:
                    continue
                vx, vy = deal_values(cx), deal_values(cy)
                common = sorted(set(vx) & set(vy))
                d = [vx[k] - vy[k] for k in common]
                n = len(d)
                if n < 2:
                    continue
                mean = sum(d) / n
                var = sum((v - mean) ** 2 for v in d) / (n - 1)
                half = 1.959963984540054 * math.sqrt(var / n)
                hand = "heads-up" if players == 2 else "three-handed"
                diff_rows.append(f"| {fmt} | {hand} | {x} − {y} | {n} | {mean:+.2f} ± {half:.2f} |")
    if diff_rows:
        out.append("### Paired differences against \"v4\"\n")
        out.append("Two cells of one format and table size play the same deals, so their difference "
                   "over the deals both played is measured deal by deal:\n")
        out.append("| format | table | difference | deals | points per hand |")
        out.append("|---|---|---|---|---|")
        out.extend(diff_rows)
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
    out.append("### Deals for an interval under ±0.5\n")
    out.append("The half-width shrinks with the square root of the deals, so a cell of n deals and "
               "half-width h needs n × (h / 0.5)² deals; the largest over the computed cells of each "
               "table:\n")
    out.append("| format | heads-up | three-handed |")
    out.append("|---|---|---|")
    for fmt in FORMATS:
        row = []
        for players in (2, 3):
            need = [c[1]["deals"] * (c[1]["ci95"] / 0.5) ** 2 for k, c in done.items()
                    if k[0] == fmt and k[1] == players]
            row.append(f"{math.ceil(max(need)):,}" if need else "—")
        out.append(f"| {fmt} | " + " | ".join(row) + " |")
    out.append("")
    out.append(f"Every computed interval is under ±0.5 from {math.ceil(worst):,} deals a cell.")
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
