// The worker objects: the pool the rollouts and runs are spread over, the thread count, and the
// native solve behind each worker's `run`.
import { errorOf, invoke } from "../../common/bridge.js";
import { clamp, isNum } from "../../common/numbers.js";
import { recommendedThreads } from "../../common/threads.js";
import { REPLY_HANDLERS, WORKER_CMDS } from "../core/hooks.js";
import { table } from "../core/records.js";
import { counterBase, finiteOr } from "../core/util.js";
import { tableSettings } from "../frame/table-settings.js";
import { MainE } from "./accumulators.js";

export function threadLimits(reported) {
  const n = Math.floor(Number(reported));
  const max = reported === undefined || reported === null || !isFinite(n) ? 2 : Math.max(1, n);
  // The rule every screen's thread choice recommends by (the generation dialog's too).
  const recommended = recommendedThreads(max);
  return { max: max, recommended: recommended };
}
export function initialThreadCount(storedText, reported) {
  const lim = threadLimits(reported);
  if (typeof storedText === "string" && /^\s*[+-]?\d+\s*$/.test(storedText)) return clamp(parseInt(storedText, 10), 1, lim.max);
  return lim.recommended;
}
function maxThreads() { return threadLimits(navigator.hardwareConcurrency).max; }

// Worker objects
export const pool = [];

function makeWorker(index) {
  const base = counterBase();
  const wk = {
    index: index,
    counters: { stats: base, variance: base, flvalue: base, flgrade: base },
    onmessage: null,
    terminate: function () {},
    postMessage: function (msg) {
      const fn = WORKER_CMDS[msg && msg.cmd];
      if (fn) fn(wk, msg);
      else if (msg && (msg.cmd === "prune" || msg.cmd === "pairAnchor")) return;
      else later(wk, { type: msg && msg.cmd, jobId: msg && msg.jobId, done: 0, total: 0, raw: MainE.newVarianceAcc(), complete: true, stopped: true });
    },
  };
  wk.onmessage = function (reply) { handleWorkerMsg(reply, index); };
  return wk;
}
// A reply goes to the handler of its type: the solve queue's, or another tab's.
export function handleWorkerMsg(msg, w) {
  if (!msg) return;
  const handler = REPLY_HANDLERS[msg.type];
  if (handler) handler(msg, w);
}
// Replies made up on the page arrive after the sender returned, like native ones.
export function later(wk, reply) { Promise.resolve().then(function () { wk.onmessage(reply); }); }

export function ensureWorkerCount(n) {
  const k = clamp(Math.floor(isNum(Number(n)) ? Number(n) : 1) || 1, 1, maxThreads());
  while (pool.length < k) pool.push(makeWorker(pool.length));
  while (pool.length > k) pool.pop().terminate();
  table.threads = k;
  return k;
}
export function rolloutWorkers(units) {
  const u = Number(units);
  if (!isFinite(u)) return pool.slice();
  return pool.slice(0, clamp(Math.floor(u), 1, pool.length));
}
export function primaryWorker() { return pool[0]; }

export function cardList(l) { return Array.isArray(l) ? l.filter(function (c) { return Number.isInteger(c) && c >= 0 && c <= 255; }) : []; }
export function rowsIn(r) { r = r || {}; return { top: cardList(r.top), mid: cardList(r.mid), bot: cardList(r.bot) }; }
export function uint(v, d) { const n = Math.floor(finiteOr(v, d)); return n < 0 ? 0 : Math.min(n, 4294967295); }
// Only finite multipliers travel; none left means none.
export function finiteMultipliers(m) {
  if (!m || typeof m !== "object") return null;
  const out = {};
  let any = false;
  for (const k in m) {
    if (/^-?\d+$/.test(k) && isNum(m[k])) { out[k] = m[k]; any = true; }
  }
  return any ? out : null;
}
// The native pruned driver runs exactly when these hold; the page sends one request then.
function quickPruning(input) {
  const policy = input.policy || table.policy;
  return !!input.v4Pruning && input.crn !== false && (policy === "v4" || policy === "v5");
}
export function lineRaw(l) {
  const f = function (k) { return finiteOr(l[k], 0); };
  return { n: f("n"), sum: f("sum"), sum2: f("sum2"), foul: f("foul"), oppFoul: f("oppFoul"), flq: f("flq"), roy: f("roy"),
    flWeight100: 0, flCount: 0, flValueMicros: 0, rowPts: f("rowPts"), royNet: f("royNet"), flNet: f("flNet"),
    winT: f("winT"), winM: f("winM"), winB: f("winB") };
}
export function assignOf(placed, line) {
  return placed.map(function (c) {
    if ((line.top || []).indexOf(c) >= 0) return "T";
    if ((line.mid || []).indexOf(c) >= 0) return "M";
    return "B";
  });
}
// The tray cards a line places: the tray without its discard.
export function placedOf(tray, discard) {
  const out = tray.slice();
  if (discard !== -1) { const i = out.indexOf(discard); if (i >= 0) out.splice(i, 1); }
  return out;
}

// The line valuation's request for worker w of W: with pruning the native side runs the whole
// valuation on W threads in one request (worker 0 sends it).
export function linesBody(input, w, W, jobId) {
  const tray = cardList(input.heroTray);
  const requested = Math.max(1, uint(input.samples, 1));
  const quick = quickPruning(input);
  const tbl = input.table || tableSettings();
  const stacks = Array.isArray(tbl.seatStacks) ? tbl.seatStacks.map(function (s) { return Math.max(0, finiteOr(s, 0)); }) : [];
  const stack = stacks[0] || finiteOr(tbl.stackDepth, 0) || 100;
  const body = {
    mode: String(input.mode || table.mode),
    tray: tray,
    hero: rowsIn(input.hero),
    opponents: (input.opponents || []).map(rowsIn),
    discards: cardList(input.heroDiscards),
    unknownDiscards: uint(input.unknownDiscards, 0),
    opponentDiscards: (input.opponentDiscards || []).map(cardList),
    street: Math.trunc(finiteOr(input.street, 0)),
    fl: finiteOr(input.fl, 0),
    policy: String(input.policy || table.policy),
    seed: finiteOr(input.seed, 0) >>> 0,
    samples: requested,
    stack: stack,
    stacks: stacks,
    opponentFlCounts: (input.opponentFlCounts || []).map(function (n) { return Math.trunc(finiteOr(n, 0)); }),
    worker: quick ? 0 : w,
    workers: quick ? 1 : W,
    threads: quick ? W : 1,
    pruning: quick,
    job: jobId,
    crn: input.crn !== false,
    flMultipliers: finiteMultipliers(input.flMultipliers),
  };
  // Two lines paired on their common deals (the race's, or every deal of this worker's shard):
  // the sums come beside the rows. Only common random numbers give the two lines one deal.
  // Without the race only the two lines are played and only their sums come back (the race
  // needs every line, and answers them all).
  if (body.crn && Array.isArray(input.pair) && input.pair.length === 2 && input.pair.every(Number.isInteger)) {
    body.pair = input.pair.slice();
    if (!quick) body.pairOnly = true;
  }
  return body;
}

WORKER_CMDS.run = function (wk, msg) {
  const input = msg.input || {};
  const tray = cardList(input.heroTray);
  const requested = Math.max(1, uint(input.samples, 1));
  const quick = quickPruning(input);
  const w = input.workerId | 0, W = Math.max(1, input.workerCount | 0);
  if (quick && w !== 0) {
    later(wk, { type: "init", jobId: msg.jobId, candidates: [], total: requested });
    later(wk, { type: "progress", jobId: msg.jobId, done: 0, total: requested, raw: null, complete: true, stopped: false, pruned: [] });
    return;
  }
  const body = linesBody(input, w, W, msg.jobId);
  invoke("solve_trainer_lines", { body: body }).then(function (r) {
    const lines = (r && Array.isArray(r.lines)) ? r.lines : [];
    const candidates = lines.map(function (l, idx) {
      const discard = Number.isInteger(l.discard) ? l.discard : -1;
      const placed = placedOf(tray, discard);
      return { idx: idx, discard: discard, placed: placed, assign: assignOf(placed, l), dead: l.dead === true,
        rows: { top: cardList(l.top), mid: cardList(l.mid), bot: cardList(l.bot) } };
    });
    wk.onmessage({ type: "init", jobId: msg.jobId, candidates: candidates, total: requested });
    wk.onmessage({ type: "progress", jobId: msg.jobId, done: uint(r && r.samples, 0), total: requested, raw: lines.map(lineRaw),
      complete: true, stopped: false, pruned: (r && Array.isArray(r.pruned) ? r.pruned : []).filter(Number.isInteger),
      pair: r && Number.isInteger(r.pairN) ? { n: r.pairN, sum: finiteOr(r.pairSum, 0), sum2: finiteOr(r.pairSum2, 0) } : null });
  }, function (e) {
    const err = errorOf(e);
    wk.onmessage({ type: "init", jobId: msg.jobId, candidates: [], total: 0 });
    wk.onmessage({ type: "progress", jobId: msg.jobId, done: 0, total: 0, raw: [], complete: true, stopped: true,
      error: err.code === "cancelled" ? null : err.message });
  });
};
WORKER_CMDS.stop = function () {
  invoke("cancel_solve", { panel: "trainer" }).catch(function () {});
};

