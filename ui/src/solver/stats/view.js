// The Stats tab: the format baselines, with the Fantasyland value's and the outs' cards below.
import { h } from "../../common/h.js";
import { clamp } from "../../common/numbers.js";
import { MODE_INFO } from "../core/constants.js";
import { numField } from "../core/fields.js";
import { RESET_HOOKS, TAB_VIEWS } from "../core/hooks.js";
import { render } from "../core/render.js";
import { baselineSettingsSnapshot, sameBaselineSettings } from "../frame/table-settings.js";
import { baselinePools, dropBaseline, records, runStats, stopBaseline } from "./baseline.js";
import { figure, fx, pctx } from "./figures.js";
import { renderFlValueCard } from "./fl-value.js";
import * as StatsMath from "./math.js";
import { renderOutsCard } from "./outs.js";

function stopStats() {
  stopBaseline("stats");
  render();
}
RESET_HOOKS.mode.push(function () { dropBaseline("stats"); });
RESET_HOOKS.players.push(function () { dropBaseline("stats"); });

const TOP_LABELS = ["High card", "Pair 22-55", "Pair 66-TT", "Pair JJ-QQ", "Pair KK+", "Trips"];
const HIGH_LABELS = ["High card", "Pair", "Two pair", "Trips", "Straight", "Flush", "Full house", "Quads", "Straight flush"];
const LOW_LABELS = ["7-low", "8-low", "9-low", "10-low", "Does not qualify"];
function distribution(title, labels, values) {
  const top = Math.max.apply(null, [1].concat(values.slice(0, labels.length)));
  return h("div", { class: "dist", "data-dist": title },
    h("div", { class: "dist-t" }, title),
    labels.map(function (l, i) {
      const v = values[i] || 0;
      return h("div", { class: "dist-row" },
        h("div", { class: "dist-l" }, l),
        h("div", { class: "dist-bar" }, h("i", { style: "width:" + (100 * v / top).toFixed(2) + "%" })),
        h("div", { class: "dist-v mono" }, v.toFixed(1) + "%"));
    }));
}
function renderBaselinesCard() {
  const rec = records.stats, d = rec.data, running = rec.status === "running";
  const p = baselinePools.stats;
  const runBtn = function (n, label) {
    return h("button", { class: n === rec.total && rec.status !== "idle" ? "on" : "", "data-run": String(n), disabled: running, onclick: function () { runStats(n); } }, label);
  };
  const status = running ? rec.done + " / " + rec.total + " · " + (p ? p.workerCount : 0) + " worker" + (p && p.workerCount === 1 ? "" : "s")
    : d ? d.boards + " boards" + (rec.stoppedEarly ? " · stopped early" : "") : "";
  let body;
  if (d) {
    const changed = !sameBaselineSettings(rec.settings, baselineSettingsSnapshot());
    const low = rec.settings && MODE_INFO[rec.settings.mode] && !MODE_INFO[rec.settings.mode].midHigh;
    body = [
      h("div", { class: "settings-note" + (changed ? " amber" : ""), "data-role": "stats-settings" },
        "Settings used: " + StatsMath.settingsSummary(rec.settings) + "." + (changed ? " Settings have changed since this run; rerun to refresh the baseline." : "")),
      h("div", { class: "figures" },
        figure("Foul rate", pctx(d.foulPct, 1), "mid " + pctx(d.foulMidPct, 1) + " · order " + pctx(d.foulOrderPct, 1) + " · both " + pctx(d.foulBothPct, 1)),
        figure("Fantasyland rate", pctx(d.flPct, 1), "top " + pctx(d.flTopPct, 1) + " · mid " + pctx(d.flMidPct, 2) + " · double " + pctx(d.flDoublePct, 2)),
        figure("FL stay rate", pctx(d.stayPct, 1), "trips top " + pctx(d.stayTopPct, 2) + " · quads+ bot " + pctx(d.stayBotPct, 2)),
        figure("Avg royalties", fx(d.avgRoy, 2), "T " + fx(d.avgRoyTop, 2) + " · M " + fx(d.avgRoyMid, 2) + " · B " + fx(d.avgRoyBot, 2)),
        figure("Scoop rate", pctx(d.scoopPct, 1), "neither player fouled"),
        figure("Avg swing", fx(d.avgSwing, 2), "includes Fantasyland and stack clipping")),
      h("div", { class: "dists" },
        distribution("Top row made", TOP_LABELS, d.top),
        distribution("Middle row made", low ? LOW_LABELS : HIGH_LABELS, d.mid),
        distribution("Bottom row made", HIGH_LABELS, d.bot)),
    ];
  } else {
    body = h("div", { class: "placeholder" }, running ? "Sampling…" : "Run a batch to populate the baselines.");
  }
  return h("div", { class: "panel stats-card", "data-card": "baselines" },
    h("div", { class: "card-t" }, "Format baselines"),
    h("div", { class: "card-s" }, "Self-play across full hands. In three-player mode all three pairwise matchups are scored from one shared deck, then losses are capped by each seat’s balance with proportional creditor payments. The auto-recommended FL value includes the selected re-Fantasyland chain cap."),
    h("div", { class: "controls" },
      runBtn(2000, "Run 2,000 hands"), runBtn(10000, "Run 10,000 hands"), runBtn(40000, "Run 40,000 hands"),
      numField("stats-hands", records.baselineHands, { min: "1", max: "10000000", step: "1000", disabled: running, style: "width:110px" }, function (text) {
        if (!/^\s*-?\d+\s*$/.test(text)) return;
        records.baselineHands = clamp(parseInt(text, 10), 1, 10000000);
        render();
      }),
      runBtn(records.baselineHands, "Run hands"),
      running ? h("button", { class: "danger", "data-action": "stop-stats", onclick: stopStats }, "Stop") : null,
      h("span", { class: "status mono", "data-role": "stats-status" }, status)),
    body);
}

function renderStats() {
  return h("div", { class: "stats-tab" }, renderBaselinesCard(), renderFlValueCard(), renderOutsCard());
}
TAB_VIEWS.stats = renderStats;

