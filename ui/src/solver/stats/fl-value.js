// The Stats tab's Fantasyland value: the estimate run, its table, the sensitivity grid and Apply.
import { invoke } from "../../common/bridge.js";
import { h } from "../../common/h.js";
import { isNum } from "../../common/numbers.js";
import { invalidateResults, setOpponentFantasyland } from "../board/board.js";
import { MODE_INFO } from "../core/constants.js";
import { selectEl } from "../core/fields.js";
import { CLEAR_HOOKS, OPPONENT_FL_HOOKS, PROGRESS_HANDLERS, REPLY_HANDLERS, RESET_HOOKS, WORKER_CMDS, WORK_RUNNING } from "../core/hooks.js";
import { table } from "../core/records.js";
import { render } from "../core/render.js";
import { counterBase, finiteOr, inf0 } from "../core/util.js";
import { chainValueUI, tableSettings } from "../frame/table-settings.js";
import { fx, pctx } from "./figures.js";
import * as StatsMath from "./math.js";
import { finiteMultipliers, later, primaryWorker, uint } from "../work/pool.js";

function newFlvRecord(jobId, preset) {
  return { status: "idle", jobId: jobId, done: 0, total: 0, data: null, stoppedEarly: false, preset: preset || "standard", opponentFLCounts: [0, 0] };
}
export const flv = { rec: newFlvRecord(counterBase() >>> 1) };

WORKER_CMDS.flvalue = function (wk, msg) {
  if (wk.index !== 0) return;
  const input = msg.input || {};
  const token = ++wk.counters.flvalue;
  const tbl = input.settings || tableSettings();
  const stacks = Array.isArray(input.seatStacks) ? input.seatStacks : Array.isArray(tbl.seatStacks) ? tbl.seatStacks : [];
  const mode = String(input.mode || table.mode);
  const iters = finiteOr(input.iters, 2), hands = finiteOr(input.hands, 300);
  const body = {
    mode: mode,
    players: finiteOr(input.playerCount, table.playerCount || 2),
    stacks: stacks.map(function (s) { return Math.max(0, finiteOr(s, 0)); }),
    maxRefantasy: uint(tbl.maxRefantasy, 0),
    calib: uint(input.calib, 4000), hands: uint(hands, 300), iters: uint(iters, 2),
    bottoms: uint(input.beamB, 16), mids: uint(input.beamM, 8),
    fl: finiteOr(input.fl, finiteOr(table.fl, 0)),
    opponentCounts: (input.opponentFLCounts || []).map(function (n) { return Math.trunc(finiteOr(n, 0)); }),
    job: uint(msg.jobId, 0),
    flMultipliers: finiteMultipliers(input.flMultipliers),
  };
  if (input.exact === true) body.exact = true;
  invoke("estimate_fl_value", { body: body }).then(function (r) {
    if (wk.counters.flvalue !== token) return;
    r = r || {};
    const rows = Array.isArray(r.rows) ? r.rows : [];
    const total = Math.max(1, rows.length * iters * hands);
    const used = Array.isArray(r.stacks) ? r.stacks : [];
    const high = MODE_INFO[mode] ? MODE_INFO[mode].midHigh : true;
    wk.onmessage({ type: "flvalue", jobId: msg.jobId, complete: true, phase: "done", done: total, total: total, base: r.base,
      playerCount: r.players, seatStacks: used, stackDepth: used.length ? used[0] : 0, maxRefantasy: r.maxRefantasy,
      ultimate: mode === "ultimate" || mode === "upj27", beams: high && !body.exact ? { bottoms: body.bottoms, mids: body.mids } : null, exact: body.exact === true,
      table: StatsMath.flValueTable(rows, r.base) });
  }, function () {
    if (wk.counters.flvalue !== token) return;
    wk.onmessage({ type: "flvalue", jobId: msg.jobId, complete: true, stopped: true, phase: "done", table: [] });
  });
};
WORKER_CMDS.stopFl = function (wk, msg) {
  wk.counters.flvalue++;
  invoke("cancel_solve", { panel: "flvalue" }).catch(function () {});
  later(wk, { type: "flvalue", jobId: msg.jobId, complete: true, stopped: true, phase: "done", table: [] });
};
REPLY_HANDLERS.flvalue = function (msg) {
  const rec = flv.rec;
  if (msg.jobId !== rec.jobId) return;
  rec.data = msg;
  if (msg.complete) {
    rec.status = "complete";
    rec.stoppedEarly = !!msg.stopped;
    if (isNum(msg.total)) { rec.total = msg.total; rec.done = finiteOr(msg.done, msg.total); } else rec.done = rec.total;
  }
  render();
};
PROGRESS_HANDLERS.flvalue = function (p) {
  const rec = flv.rec;
  if (p.job !== rec.jobId || rec.status !== "running") return;
  rec.done = finiteOr(p.done, 0);
  rec.total = finiteOr(p.total, 0);
  render();
};
WORK_RUNNING.push(function () { return flv.rec.status === "running"; });

function runFlValue(preset) {
  const pr = StatsMath.FLV_PRESETS[preset];
  if (!pr) return;
  const rec = flv.rec;
  if (rec.status === "running") return;
  rec.jobId += 1;
  rec.status = "running"; rec.preset = preset; rec.done = 0; rec.total = 0; rec.data = null; rec.stoppedEarly = false;
  const tbl = tableSettings();
  primaryWorker().postMessage({ cmd: "flvalue", jobId: rec.jobId, input: {
    calib: pr.calib, hands: pr.hands, iters: pr.iters, beamB: pr.beamB, beamM: pr.beamM, exact: pr.exact === true,
    mode: table.mode, playerCount: table.playerCount, fl: table.fl,
    opponentFLCounts: rec.opponentFLCounts.slice(0, table.playerCount - 1), seatStacks: tbl.seatStacks, settings: tbl,
    flMultipliers: table.flMultipliers } });
  render();
}
function stopFlValue() {
  if (flv.rec.status !== "running") return;
  primaryWorker().postMessage({ cmd: "stopFl", jobId: flv.rec.jobId });
}
// The result goes; a run still going is told to stop, and its answer no longer counts.
function dropFlValue(keepSizes) {
  const rec = flv.rec;
  if (rec.status === "running") primaryWorker().postMessage({ cmd: "stopFl", jobId: rec.jobId });
  const next = newFlvRecord(rec.jobId + 1, rec.preset);
  if (keepSizes) next.opponentFLCounts = rec.opponentFLCounts.slice();
  flv.rec = next;
}
RESET_HOOKS.mode.push(function () { dropFlValue(false); });
RESET_HOOKS.players.push(function () { flv.rec.opponentFLCounts[1] = 0; });
CLEAR_HOOKS.push(function () { flv.rec.opponentFLCounts = [0, 0]; });
OPPONENT_FL_HOOKS.push(function (i, n) {
  flv.rec.opponentFLCounts[i] = n;
  dropFlValue(true);
});
function applyFlValue() {
  const d = flv.rec.data;
  if (!d || !Array.isArray(d.table)) return false;
  const baseRow = d.table.filter(function (r) { return r.count === d.base; })[0];
  if (!baseRow || !isNum(baseRow.V)) return false;
  table.fl = StatsMath.flApplyValue(baseRow.V, d.playerCount);
  table.flAuto = false;
  table.flMultipliers = StatsMath.flMultipliersOf(d.table);
  invalidateResults();
  render();
  return true;
}

const SENS_STACKS = [20, 50, 100, 200, 500, 0];
const SENS_CAPS = [0, 3, 2, 1];
export function renderFlValueCard() {
  const rec = flv.rec, info = MODE_INFO[table.mode], running = rec.status === "running";
  const three = table.playerCount === 3;
  const opps = [];
  for (let i = 0; i < table.playerCount - 1; i++) opps.push({ i: i + 1, n: rec.opponentFLCounts[i] || 0 });
  const oppText = opps.map(function (o) { return "O" + o.i + " " + (o.n ? o.n + "-card FL" : "normal"); }).join(" · ");
  const d = rec.data;
  const finished = rec.status === "complete" && d && Array.isArray(d.table) && d.table.length > 0;
  const parts = [
    h("div", { class: "card-t" }, "What Fantasyland is worth"),
    h("div", { class: "card-s" }, "Simulates Fantasyland hands for every card count " + info.name + " can grant. " +
      (three ? "Each arrangement is reranked by settled table EV (" + oppText + "), including opponent-v-opponent claims and all three balances. "
        : "Each arrangement is reranked against " + oppText + " using both seat balances. ")),
    h("div", { class: "controls" },
      opps.map(function (o) {
        const options = [[0, "Normal play"]].concat(info.flCounts.map(function (n) { return [n, "Fantasyland · " + n]; }));
        return h("label", { class: "inline" }, "Opponent " + o.i + " ",
          selectEl("flv-opp-" + o.i, options, o.n, function (v) { setOpponentFantasyland(o.i - 1, v); }));
      }),
      ["quick", "standard", "thorough", "exact"].map(function (k) {
        const pr = StatsMath.FLV_PRESETS[k];
        return h("button", { class: rec.preset === k && rec.status !== "idle" ? "on" : "", "data-preset": k, disabled: running,
          onclick: function () { runFlValue(k); } }, pr.label + " (" + pr.note + ")");
      }),
      running ? h("button", { class: "danger", "data-action": "stop-flv", onclick: stopFlValue }, "Stop") : null),
  ];
  if (running) {
    const frac = rec.total > 0 ? Math.min(1, rec.done / rec.total) : 0;
    parts.push(h("div", { class: "run-line" },
      h("div", { class: "progress", "data-role": "flv-progress" }, h("div", { style: "width:" + (100 * frac).toFixed(1) + "%" })),
      h("span", { class: "status" }, "Building the opponent model")));
  }
  if (!finished) {
    parts.push(h("div", { class: "placeholder" }, running ? "Sampling…" : "Run an estimate to measure what Fantasyland is worth in " + info.name + "."));
    return h("div", { class: "panel stats-card", "data-card": "flvalue" }, parts);
  }
  const rows = d.table;
  parts.push(h("table", { class: "grid", "data-role": "flv-table" },
    h("thead", null, h("tr", null, ["Cards", "Δ hand EV", "Stay", "Foul", "Royalties", "Value", "vs base"].map(function (t) { return h("th", null, t); }))),
    h("tbody", null, rows.map(function (r) {
      return h("tr", { class: r.count === d.base ? "hl" : "", "data-count": String(r.count) },
        h("td", null, String(r.count)), h("td", { class: "mono" }, fx(r.delta, 2)),
        h("td", { class: "mono" + (isNum(r.stay) && r.stay > 0.6 ? " bad" : "") }, isNum(r.stay) ? pctx(100 * r.stay, 1) : "—"),
        h("td", { class: "mono" }, isNum(r.foul) ? pctx(100 * r.foul, 1) : "—"),
        h("td", { class: "mono" }, fx(r.roy, 1)), h("td", { class: "mono" }, fx(r.V, 2)),
        h("td", { class: "mono" }, isNum(r.mult) ? "×" + r.mult.toFixed(2) : "—"));
    }))));
  const ts = Array.isArray(d.seatStacks) ? d.seatStacks : [];
  const cap = finiteOr(d.maxRefantasy, 0);
  parts.push(h("div", { class: "card-s", "data-role": "flv-measured" }, "Measured as Hero's complete " + (d.playerCount === 3 ? "three-player table value" : "heads-up value") +
    " with stacks " + ts.map(function (s) { return inf0(s); }).join("/") + " pts and " +
    (cap === 0 ? "unlimited re-entries" : "at most " + cap + (cap === 1 ? " re-entry" : " re-entries")) +
    ". Change either in settings and re-run to update the measured values."));
  const baseRow = rows.filter(function (r) { return r.count === d.base; })[0];
  if (baseRow && isNum(baseRow.V)) {
    parts.push(h("div", { class: "controls" },
      h("button", { class: "primary", "data-action": "apply-flv", onclick: applyFlValue }, "Apply: FL = " + StatsMath.flApplyValue(baseRow.V, d.playerCount) + " per matchup"),
      h("span", { class: "status", "data-role": "flv-slider" }, "Slider is at " + table.fl + (table.flMultipliers ? " · measured multipliers in use" : ""))));
  }
  const last = rows[rows.length - 1];
  if (last && isNum(last.delta) && isNum(last.stay)) {
    parts.push(h("div", { class: "card-s" }, "Equal-stack sensitivity for " + last.count + " cards (Δ " + last.delta.toFixed(1) + ", retained " +
      Math.round(last.stay * 100) + "%) — rows are the re-entry cap, columns the per-opponent stack:"));
    parts.push(h("table", { class: "grid", "data-role": "flv-sensitivity" },
      h("thead", null, h("tr", null, h("th", null, ""), SENS_STACKS.map(function (s) { return h("th", { class: s === table.stackDepth ? "hl" : "" }, s === 0 ? "unlimited" : s + " pts"); }))),
      h("tbody", null, SENS_CAPS.map(function (c) {
        return h("tr", { class: c === table.maxRefantasy ? "hl" : "" }, h("th", null, inf0(c)), SENS_STACKS.map(function (s) {
          const cur = (s === table.stackDepth ? 1 : 0) + (c === table.maxRefantasy ? 1 : 0);
          return h("td", { class: "mono" + (cur === 2 ? " hl2" : cur === 1 ? " hl" : "") }, chainValueUI(last.delta, last.stay, c, s).toFixed(1));
        }));
      }))));
  }
  parts.push(h("div", { class: "help" }, d.ultimate
    ? "This mode keeps your card count on re-entry, so each count sustains itself: V = Δ / (1 − p), truncated by the re-entry cap and bounded by the opponents’ collectible balances."
    : "Staying drops you back to the base count, so the base count carries the chain and the larger counts are worth Δ plus one continuation."));
  if (d.beams) parts.push(h("div", { class: "help" }, "A high middle has no qualifier to prune the arrangement space, so each hand is solved by beam search (" +
    d.beams.bottoms + " bottoms x " + d.beams.mids + " middles). That understates the true optimum, most at the larger counts, so these values are a floor rather than an exact figure."));
  if (d.exact) parts.push(h("div", { class: "help", "data-role": "flv-exact" }, "Each of your Fantasyland hands was solved by the exact search, so these values are not held down by a beam's narrowness."));
  if (rows.some(function (r) { return isNum(r.stay) && r.stay > 0.6; })) parts.push(h("div", { class: "help warn" },
    "Retention above 60% makes V = Δ/(1−p) very sensitive to sampling error — treat the largest counts as indicative and re-run at a higher preset before trusting them."));
  return h("div", { class: "panel stats-card", "data-card": "flvalue" }, parts);
}

