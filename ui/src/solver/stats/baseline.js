// Format baselines: the statistics and self-play variance runs over the worker pool, and the
// records the Stats and Variance tabs show them from.
// Statistics and variance runs share one loop: every worker walks the same hand ranges in
// chunks of 2000 hands per worker, and the native side plays its own share of each range.
import { invoke } from "../../common/bridge.js";
import { clamp } from "../../common/numbers.js";
import { REPLY_HANDLERS, WORKER_CMDS, WORK_RUNNING } from "../core/hooks.js";
import { table } from "../core/records.js";
import { render } from "../core/render.js";
import { counterBase, finiteOr, intPart } from "../core/util.js";
import { baselineSettingsSnapshot, tableSettings } from "../frame/table-settings.js";
import * as StatsMath from "./math.js";
import { MainE, mergeStatsAcc, mergeVarianceAcc } from "../work/accumulators.js";
import { finiteMultipliers, later, pool, rolloutWorkers, uint } from "../work/pool.js";

const BASELINE_SEEDS = { stats: 20260729, variance: 20260801 };
const BASELINE_MIN_HANDS = { stats: 1, variance: 100 };
// The pool of the run of each kind, none while no run is going.
export const baselinePools = { stats: null, variance: null };

function newBaselineRecord(jobId) {
  return { status: "idle", jobId: jobId, done: 0, total: 0, data: null, stoppedEarly: false, settings: null };
}
// The records of the Stats tab's baselines and of the Variance tab's self-play estimate. The
// variance record outlives format changes: only the self-play fields restart with a run.
export const records = {
  stats: newBaselineRecord(counterBase() >>> 1),
  variance: Object.assign(newBaselineRecord(counterBase() >>> 1),
    { selfPlayHands: 40000, horizon: 100000, edge: 0, observed: null, paths: 20, detailSeed: 73021, projection: null }),
  baselineHands: 100000,
};

function baselineLoop(kind) {
  return function (wk, msg) {
    const input = msg.input || {};
    const requested = clamp(Math.floor(finiteOr(input.hands, 200)), 1, 10000000);
    const W = Math.max(1, Math.floor(finiteOr(input.workerCount, 1)));
    const span = 2000 * W;
    let from = 0, owned = 0;
    const merge = kind === "stats" ? mergeStatsAcc : mergeVarianceAcc;
    let acc = kind === "stats" ? MainE.newStatsAcc() : MainE.newVarianceAcc();
    const token = ++wk.counters[kind];
    const settings = input.settings || tableSettings();
    const body = {
      mode: String(input.mode || table.mode),
      players: finiteOr(input.playerCount, table.playerCount || 2),
      fl: finiteOr(input.fl, finiteOr(table.fl, 0)),
      seed: (finiteOr(input.seed, 0) >>> 0) || 1,
      worker: uint(input.workerId, 0),
      workers: W,
      job: uint(msg.jobId, 0),
      panel: kind,
      stacks: Array.isArray(settings.seatStacks) ? settings.seatStacks.map(function (s) { return Math.max(0, finiteOr(s, 0)); }) : [],
      flMultipliers: finiteMultipliers(input.flMultipliers),
    };
    const reply = function (extra) {
      wk.onmessage(Object.assign({ type: kind, jobId: msg.jobId, done: owned, total: requested, raw: acc }, extra));
    };
    const step = function () {
      if (wk.counters[kind] !== token) return;
      if (from >= requested) { reply({ complete: true }); return; }
      const until = Math.min(requested, from + span);
      invoke("solve_baseline", { body: Object.assign({}, body, { hands: until, from: from }) }).then(function (r) {
        if (wk.counters[kind] !== token) return;
        acc = merge([acc, r && r[kind]]);
        owned += uint(r && r.hands, 0);
        from = until;
        reply({ complete: from >= requested });
        if (from < requested) step();
      }, function () {
        if (wk.counters[kind] !== token) return;
        reply({ complete: true, stopped: true });
      });
    };
    step();
  };
}
function baselineStop(kind) {
  return function (wk, msg) {
    wk.counters[kind]++;
    invoke("cancel_solve", { panel: kind }).catch(function () {});
    later(wk, { type: kind, jobId: msg.jobId, done: 0, total: 0, raw: null, complete: true, stopped: true });
  };
}
WORKER_CMDS.stats = baselineLoop("stats");
WORKER_CMDS.variance = baselineLoop("variance");
WORKER_CMDS.stopStats = baselineStop("stats");
WORKER_CMDS.stopVariance = baselineStop("variance");

function baselineReply(kind) {
  return function (msg, w) {
    const rec = records[kind], p = baselinePools[kind];
    if (!p || msg.jobId !== rec.jobId || p.jobId !== rec.jobId) return;
    const slot = p.workers.indexOf(pool[w]);
    if (slot < 0) return;
    p.rawByWorker[slot] = msg.raw || null;
    p.doneByWorker[slot] = finiteOr(msg.done, 0);
    if (msg.complete) p.completeByWorker[slot] = true;
    if (msg.stopped) p.stoppedEarly = true;
    rec.data = kind === "stats" ? MainE.summarizeStats(mergeStatsAcc(p.rawByWorker)) : MainE.summarizeVariance(mergeVarianceAcc(p.rawByWorker));
    rec.done = p.doneByWorker.reduce(function (a, b) { return a + b; }, 0);
    rec.total = finiteOr(msg.total, 0);
    if (p.completeByWorker.every(Boolean)) {
      rec.status = "complete";
      rec.stoppedEarly = p.stoppedEarly;
      baselinePools[kind] = null;
      if (kind === "variance") rebuildVarianceProjection();
    }
    render();
  };
}
REPLY_HANDLERS.stats = baselineReply("stats");
REPLY_HANDLERS.variance = baselineReply("variance");
WORK_RUNNING.push(function () { return !!(baselinePools.stats || baselinePools.variance); });

// The Variance tab's projection, from the self-play estimate and the scenario.
export function rebuildVarianceProjection() {
  const rec = records.variance;
  rec.projection = StatsMath.buildProjection({ data: rec.data, edge: rec.edge, observed: rec.observed, horizon: rec.horizon, paths: rec.paths, detailSeed: rec.detailSeed });
  return rec.projection;
}

// Starts a run of `hands` (clamped) for the record of `kind` on the first workers of the pool.
export function startBaseline(kind, hands) {
  const n = clamp(intPart(hands), BASELINE_MIN_HANDS[kind], 10000000);
  const snap = baselineSettingsSnapshot();
  const workers = rolloutWorkers(n);
  const rec = records[kind];
  rec.jobId += 1;
  rec.status = "running"; rec.done = 0; rec.total = n; rec.data = null; rec.stoppedEarly = false; rec.settings = snap;
  baselinePools[kind] = {
    jobId: rec.jobId, workers: workers, workerCount: workers.length,
    rawByWorker: workers.map(function () { return null; }), doneByWorker: workers.map(function () { return 0; }),
    completeByWorker: workers.map(function () { return false; }), stoppedEarly: false,
  };
  const settings = tableSettings();
  workers.forEach(function (wk, w) {
    wk.postMessage({ cmd: kind, jobId: rec.jobId, input: {
      hands: n, seed: BASELINE_SEEDS[kind], fl: snap.fl, mode: snap.mode, playerCount: snap.playerCount, workerId: w,
      workerCount: workers.length, flMultipliers: snap.flMultipliers, settings: settings } });
  });
  return n;
}
// A Stats tab run of `hands`.
export function runStats(hands) {
  startBaseline("stats", hands);
  render();
}
export function stopBaseline(kind) {
  const p = baselinePools[kind];
  if (!p) return;
  const cmd = kind === "stats" ? "stopStats" : "stopVariance";
  p.workers.forEach(function (wk) { wk.postMessage({ cmd: cmd, jobId: records[kind].jobId }); });
}
// A format or table change drops the record: its run is told to stop, and whatever it still
// answers belongs to a job the record has left behind.
export function dropBaseline(kind) {
  const p = baselinePools[kind];
  records[kind] = newBaselineRecord(records[kind].jobId + 1);
  baselinePools[kind] = null;
  if (p) p.workers.forEach(function (wk) { wk.postMessage({ cmd: kind === "stats" ? "stopStats" : "stopVariance", jobId: p.jobId }); });
}
