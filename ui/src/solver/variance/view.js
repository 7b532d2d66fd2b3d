// The Variance tab: the self-play estimate, the long-run scenario and the projection's figures.
import { h } from "../../common/h.js";
import { grouped, isNum } from "../../common/numbers.js";
import { MODE_INFO, MODE_KEYS } from "../core/constants.js";
import { numField, selectEl } from "../core/fields.js";
import { TAB_VIEWS } from "../core/hooks.js";
import { table } from "../core/records.js";
import { render } from "../core/render.js";
import { inf0 } from "../core/util.js";
import { applyMode, setPlayerCount } from "../frame/table-changes.js";
import { baselineSettingsSnapshot, sameBaselineSettings } from "../frame/table-settings.js";
import { baselinePools, rebuildVarianceProjection, records, startBaseline, stopBaseline } from "../stats/baseline.js";
import { figure } from "../stats/figures.js";
import * as StatsMath from "../stats/math.js";
import { fmtPts } from "../stats/math.js";

function runVarianceSelfPlay(hands) {
  const rec = records.variance;
  if (rec.status === "running") return;
  rec.selfPlayHands = startBaseline("variance", hands);
  rec.projection = null;
  render();
}
function stopVarianceSelfPlay() {
  stopBaseline("variance");
  render();
}

// Scenario fields commit 180 ms after the last keystroke, or at once when the change is confirmed.
const scenarioTimers = {};
function commitScenario(key, value) {
  clearTimeout(scenarioTimers[key]);
  delete scenarioTimers[key];
  records.variance[key] = value;
  rebuildVarianceProjection();
  render();
}
function scenarioField(key, attrs) {
  const fk = "var-" + key, value = records.variance[key];
  const read = function (el) { return StatsMath.parseScenarioField(key, el.value, el.validity && el.validity.badInput); };
  return numField(fk, value === null ? "" : value, Object.assign({ step: "any", onchange: function (e) {
    const r = read(e.target);
    if (r.ok) commitScenario(key, r.value);
  } }, attrs), function (text, e) {
    clearTimeout(scenarioTimers[key]);
    delete scenarioTimers[key];
    const r = read(e.target);
    if (r.ok) scenarioTimers[key] = setTimeout(function () { commitScenario(key, r.value); }, 180);
  });
}

// View
function renderVariance() {
  const rec = records.variance, d = rec.data, pr = rec.projection, running = rec.status === "running";
  const p = baselinePools.variance;
  const changed = rec.settings && !sameBaselineSettings(rec.settings, baselineSettingsSnapshot());
  const hasData = d && d.n > 0;
  const runBtn = function (n, label) {
    return h("button", { class: n === rec.total && rec.status !== "idle" ? "on" : "", "data-var-run": String(n), disabled: running,
      onclick: function () { runVarianceSelfPlay(n); } }, label);
  };
  const settingsCard = h("div", { class: "panel stats-card", "data-card": "variance-model" },
    h("div", { class: "card-t" }, "OFC variance model"),
    h("div", { class: "card-s" }, "Standard deviation is estimated from full-hand V1 self-play. Three-way results settle all pairwise claims simultaneously; no seat can lose more than its configured balance."),
    h("div", { class: "controls" },
      h("label", { class: "inline" }, "Format ", selectEl("var-format", MODE_KEYS.map(function (k) { return [k, MODE_INFO[k].full]; }), table.mode,
        function (k) { if (k !== table.mode) applyMode(k); })),
      h("label", { class: "inline" }, "Players ", selectEl("var-players", [[2, "Heads-up"], [3, "Three-way"]], table.playerCount, setPlayerCount)),
      h("label", { class: "inline" }, "Self-play hands ", numField("var-hands", rec.selfPlayHands, { min: "100", max: "10000000", step: "1000", disabled: running, style: "width:110px" }, function (text) {
        if (!/^\s*-?\d+\s*$/.test(text)) return;
        rec.selfPlayHands = parseInt(text, 10);
      }))),
    h("div", { class: "controls" },
      h("span", { class: "k" }, "Estimate SD"),
      runBtn(2000, "2,000"), runBtn(10000, "10,000"), runBtn(40000, "40,000"),
      h("button", { "data-var-run": "custom", disabled: running, onclick: function () { runVarianceSelfPlay(rec.selfPlayHands); } }, "Run")),
    running ? h("div", { class: "run-line" },
      h("div", { class: "progress", "data-role": "var-progress" }, h("div", { style: "width:" + (rec.total > 0 ? Math.min(100, 100 * rec.done / rec.total) : 0).toFixed(1) + "%" })),
      h("span", { class: "status mono", "data-role": "var-status" }, rec.done + " / " + rec.total + " deals · " + (p ? p.workerCount : 0) + " worker" + (p && p.workerCount === 1 ? "" : "s")),
      h("button", { class: "danger", "data-action": "stop-variance", onclick: stopVarianceSelfPlay }, "Stop")) : null,
    hasData ? h("div", { class: "settings-note", "data-role": "var-note" },
      grouped(d.n) + " player-hand observations · self-play mean " + d.mean.toFixed(4) + " pts · range " + plain(d.min) + " to " + plain(d.max) + ".",
      changed ? h("span", { class: "amber" }, " Settings changed; rerun the estimate.") : null) : null);
  if (!pr) {
    return h("div", { class: "stats-tab" }, settingsCard,
      h("div", { class: "panel placeholder", "data-role": "var-empty" }, running ? "Estimating the format distribution…" : "Run self-play to estimate this format’s per-hand standard deviation."));
  }
  const s = rec.settings || baselineSettingsSnapshot();
  const ds = pr.detailStats;
  const scenario = h("div", { class: "panel stats-card", "data-card": "scenario" },
    h("div", { class: "card-t" }, "Long-run scenario"),
    h("div", { class: "card-s" }, "Enter your expected edge in points per hand. The self-play distribution is centered on that edge for the projection."),
    h("div", { class: "controls" },
      h("label", { class: "inline" }, "Expected edge · pts/hand ", scenarioField("edge", { min: "-100", max: "100", style: "width:90px" })),
      h("label", { class: "inline" }, "Observed rate · pts/hand (optional) ", scenarioField("observed", { min: "-100", max: "100", style: "width:90px" })),
      h("label", { class: "inline" }, "Number of hands ", scenarioField("horizon", { min: "10", max: "10000000", style: "width:110px" })),
      h("label", { class: "inline" }, "Displayed paths ", selectEl("var-paths", [[10, "10"], [20, "20"], [50, "50"]], rec.paths, function (n) {
        rec.paths = n; rebuildVarianceProjection(); render();
      })),
      h("label", { class: "inline" }, "New sample ", h("button", { "data-action": "resample", onclick: function () {
        rec.detailSeed = (rec.detailSeed + 1) >>> 0; rebuildVarianceProjection(); render();
      } }, "Resample paths"))));
  const tableRows = [
    ["70% confidence interval", fmtPts(pr.ci70[0]) + " to " + fmtPts(pr.ci70[1])],
    ["95% confidence interval", fmtPts(pr.ci95[0]) + " to " + fmtPts(pr.ci95[1])],
    ["Self-play standard deviation", pr.sd.toFixed(3) + " pts/hand"],
  ];
  if (pr.observed !== null) tableRows.push(["Chance of running at or above " + pr.observed.toFixed(3) + " pts/hand", (100 * pr.aboveObserved).toFixed(4) + "%"]);
  tableRows.push(["Fantasyland treatment", "FL " + s.fl + " pts · max re-FL " + inf0(s.maxRefantasy)]);
  const numbers = h("div", { class: "panel stats-card", "data-card": "var-numbers" },
    h("div", { class: "card-t" }, "Variance in numbers"),
    h("div", { class: "figures" },
      figure("SD per hand", pr.sd.toFixed(2), s.playerCount === 3 ? "combined two-opponent net" : "heads-up net"),
      figure("Expected winnings", fmtPts(pr.totalMean), pr.mu.toFixed(3) + " pts/hand"),
      figure("Total standard deviation", fmtPts(pr.totalSd), (pr.totalSd / pr.n).toFixed(3) + " pts/hand"),
      figure("Probability of loss", (100 * pr.lossProb).toFixed(2) + "%", grouped(pr.n) + " hands"),
      figure("5% risk-of-ruin bankroll", pr.bankroll === null ? "—" : fmtPts(pr.bankroll), pr.bankroll === null ? "requires positive edge" : "infinite-horizon approximation")),
    h("table", { class: "grid", "data-role": "var-table" }, h("tbody", null, tableRows.map(function (r) { return h("tr", null, h("th", null, r[0]), h("td", { class: "mono" }, r[1])); }))));
  const legend = function (items) {
    return h("div", { class: "legend" }, items.map(function (it) { return h("span", null, h("i", { style: "background:" + it[1] }), it[0]); }));
  };
  const pathsCard = h("div", { class: "panel stats-card", "data-card": "var-paths" },
    h("div", { class: "card-t", "data-role": "paths-title" }, rec.paths + " samples and confidence intervals"),
    legend([["EV", "#ffffff"], ["Best", "#62d9dc"], ["Worst", "#ff5f6d"], ["70% / 95% bands", "rgba(98,217,220,0.5)"]]),
    h("canvas", { class: "chart", "data-chart": "paths" }));
  const detailCard = h("div", { class: "panel stats-card", "data-card": "var-detail" },
    h("div", { class: "card-t" }, "Detailed sample with downswing"),
    legend([["Cumulative result", "#a56bff"], ["Drawdown below peak", "#ff5f6d"]]),
    h("canvas", { class: "chart", "data-chart": "detail" }),
    h("div", { class: "figures" },
      figure("Maximum downswing", fmtPts(ds.maxDepth), "sample path"),
      figure("Longest downswing", grouped(ds.maxDuration) + " hands", "hands below prior peak"),
      figure("Current downswing", fmtPts(ds.currentDepth), grouped(ds.currentDuration) + " hands")));
  const occ = function (title, list, unit) {
    return h("table", { class: "grid", "data-role": "downswing-" + unit },
      h("thead", null, h("tr", null, h("th", null, title), h("th", null, "Occurrence"))),
      h("tbody", null, list.map(function (e) { return h("tr", null, h("td", { class: "mono" }, grouped(e[0]) + "+ " + unit), h("td", { class: "mono" }, e[1].toFixed(1) + "%")); })));
  };
  const downswings = h("div", { class: "panel stats-card", "data-card": "downswings" },
    h("div", { class: "card-t" }, "Downswings in numbers"),
    h("div", { class: "card-s" }, "Occurrence across 500 simulated paths. Durations use 300 checkpoints, so short recoveries and extreme drawdowns can be understated."),
    h("div", { class: "two-tables" }, occ("Maximum extent", pr.extent, "pts"), occ("Longest stretch", pr.duration, "hands")));
  return h("div", { class: "stats-tab" }, settingsCard, scenario, numbers, pathsCard, detailCard, downswings,
    h("div", { class: "help foot" }, "Projection model: independent hands with stationary edge and variance. Fantasyland is converted to the selected point value rather than explicitly chaining bonus hands. Risk of ruin uses a Brownian infinite-horizon approximation."));
  function plain(x) { return isNum(x) ? String(Math.round(x * 100) / 100) : "—"; }
}
TAB_VIEWS.variance = renderVariance;
