// The solve queue: line statistics merged across workers, one request at a time over the pool,
// and the native progress events of a running rollout.
import { PROGRESS_HANDLERS, REPLY_HANDLERS, WORK_RUNNING, metrics } from "../core/hooks.js";
import { rollout } from "../core/records.js";
import { render } from "../core/render.js";
import { counterBase, finiteOr } from "../core/util.js";
import { assignOf, placedOf, pool, rolloutWorkers, uint } from "./pool.js";

const RAW_KEYS = ["n", "sum", "sum2", "foul", "oppFoul", "flq", "roy", "flWeight100", "flCount", "flValueMicros", "rowPts", "royNet", "flNet", "winT", "winM", "winB"];
function emptyRaw() { const r = {}; RAW_KEYS.forEach(function (k) { r[k] = 0; }); return r; }
export function mergeRaw(lists, count) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(emptyRaw());
  (lists || []).forEach(function (list) {
    if (!Array.isArray(list)) return;
    for (let i = 0; i < count; i++) {
      const r = list[i];
      if (!r) continue;
      RAW_KEYS.forEach(function (k) { out[i][k] += finiteOr(r[k], 0); });
    }
  });
  return out;
}
// The pair's sums over the workers' replies, added in worker order as the lines' sums are; null
// when no reply carries them. A pruned solve answers on its first worker only.
export function mergePairs(pairs) {
  let out = null;
  (pairs || []).forEach(function (p) {
    if (!p || !Number.isInteger(p.n)) return;
    if (!out) out = { n: 0, sum: 0, sum2: 0 };
    out.n += p.n; out.sum += finiteOr(p.sum, 0); out.sum2 += finiteOr(p.sum2, 0);
  });
  return out;
}
export function summarizeRaw(st) {
  const n = st.n || 0, N = n || 1;
  const variance = n > 1 ? Math.max(0, (st.sum2 - st.sum * st.sum / n) / (n - 1)) : 0;
  return {
    n: n,
    ev: st.sum / N,
    ci: n > 1 ? 1.96 * Math.sqrt(variance / n) : 0,
    foulPct: 100 * st.foul / N,
    oppFoulPct: 100 * st.oppFoul / N,
    flPct: 100 * st.flq / N,
    flWeightedPct: st.flWeight100 / N,
    avgFLCount: st.flq ? st.flCount / st.flq : 0,
    avgFLValue: st.flValueMicros / (N * 1000000),
    avgRoy: st.roy / N,
    rowPts: st.rowPts / N,
    royNet: st.royNet / N,
    flNet: st.flNet / N,
    winT: 100 * st.winT / N,
    winM: 100 * st.winM / N,
    winB: 100 * st.winB / N,
  };
}

// Solve queue
const queue = [];
let currentRequest = null;
const activeJobs = new Map();
let requestCounter = counterBase();

export function submitSolve(input, opts) {
  const req = { id: requestCounter++, input: input, opts: opts || {}, cancelled: false, job: null };
  queue.push(req);
  pumpSolveQueue();
  return req;
}
function sendStop(job) {
  job.workers.forEach(function (wk) { wk.postMessage({ cmd: "stop", jobId: job.id }); });
}
export function cancelSolve(req) {
  if (!req) return;
  req.cancelled = true;
  if (req === currentRequest && req.job) sendStop(req.job);
  else { const i = queue.indexOf(req); if (i >= 0) queue.splice(i, 1); }
}
// Whether a request still waits in the queue (nothing of it has been sent).
export function solveQueued(req) { return queue.indexOf(req) >= 0; }
export function stopSolve(req) {
  if (!req) return "none";
  if (req === currentRequest && req.job) { sendStop(req.job); return "active"; }
  if (queue.indexOf(req) >= 0) { cancelSolve(req); return "queued"; }
  return "none";
}
function pumpSolveQueue() {
  while (!currentRequest && queue.length) {
    const req = queue.shift();
    if (req.cancelled) continue;
    const input = req.input || {};
    const workers = rolloutWorkers(Math.max(1, uint(input.samples, 1)));
    const job = {
      id: req.id, request: req, candidates: null, stats: null, done: 0, total: Math.max(1, uint(input.samples, 1)),
      workers: workers, workerCount: workers.length,
      rawByWorker: workers.map(function () { return null; }), doneByWorker: workers.map(function () { return 0; }),
      pairByWorker: workers.map(function () { return null; }),
      completeByWorker: workers.map(function () { return false; }),
      prunedSet: new Set(), stoppedEarly: false, complete: false, error: null,
      pruning: req.opts.pruning !== false, policy: input.policy || "v1", crn: input.crn !== false,
      protect: new Set(req.opts.protect || []), onUpdate: req.opts.onUpdate, onDone: req.opts.onDone,
    };
    req.job = job;
    activeJobs.set(job.id, job);
    currentRequest = req;
    workers.forEach(function (wk, w) {
      const msgInput = Object.assign({}, input, { v4Pruning: job.pruning, workerId: w, workerCount: workers.length });
      wk.postMessage({ cmd: "run", jobId: job.id, input: msgInput });
    });
  }
}
function endJob(job) {
  job.complete = true;
  activeJobs.delete(job.id);
  if (currentRequest === job.request) currentRequest = null;
}
// A worker's reply to a job of the queue: its lines ("init"), then its sums as they grow.
function jobReply(msg, w) {
  const job = activeJobs.get(msg.jobId);
  if (!job) return;
  let slot = job.workers.indexOf(pool[w]);
  if (slot < 0) slot = w;
  if (msg.type === "init") {
    if ((!job.candidates || !job.candidates.length) && Array.isArray(msg.candidates) && msg.candidates.length) {
      job.candidates = msg.candidates;
      job.stats = msg.candidates.map(function () { return null; });
      if (msg.total > 0) job.total = msg.total;
    }
    return;
  }
  if (msg.type !== "progress") return;
  job.rawByWorker[slot] = msg.raw || null;
  job.doneByWorker[slot] = finiteOr(msg.done, 0);
  (msg.pruned || []).forEach(function (i) { job.prunedSet.add(i); });
  if (msg.pair) { job.pairByWorker[slot] = msg.pair; job.pair = mergePairs(job.pairByWorker); }
  if (msg.complete) job.completeByWorker[slot] = true;
  if (msg.stopped) {
    job.stoppedEarly = true;
    job.error = msg.error || null;
    job.request.cancelled = true;
    endJob(job);
    if (job.request.opts.onStopped) job.request.opts.onStopped(job);
    pumpSolveQueue();
    return;
  }
  const count = job.candidates ? job.candidates.length : 0;
  // The merged sums stay beside their summaries: a saved or kept result is made of them.
  job.raw = mergeRaw(job.rawByWorker, count);
  job.stats = job.raw.map(summarizeRaw);
  job.done = job.doneByWorker.reduce(function (a, b) { return a + b; }, 0);
  if (job.completeByWorker.every(Boolean)) {
    endJob(job);
    if (job.onUpdate) job.onUpdate(job);
    if (!job.request.cancelled && job.onDone) job.onDone(job);
    pumpSolveQueue();
    return;
  }
  jobMaybePrune(job);
  if (job.onUpdate) job.onUpdate(job);
}
REPLY_HANDLERS.init = jobReply;
REPLY_HANDLERS.progress = jobReply;
// The screen's own pruning marks, for display only, when the native side does not prune.
function jobMaybePrune(job) {
  if (!job.pruning || job.complete || job.crn || !job.candidates) return;
  const live = [], open = [];
  job.candidates.forEach(function (c, i) {
    const s = job.stats[i];
    if (!s || job.prunedSet.has(i) || c.dead) return;
    open.push(i);
    if (!job.protect.has(i)) live.push(i);
  });
  if (live.length < 2) return;
  const minN = Math.min.apply(null, live.map(function (i) { return job.stats[i].n; }));
  if (minN < (job.policy === "v4" || job.policy === "v5" ? 160 : 400)) return;
  let best = -Infinity;
  open.forEach(function (i) { best = Math.max(best, job.stats[i].ev - job.stats[i].ci); });
  live.forEach(function (i) { if (job.stats[i].ev + job.stats[i].ci < best) job.prunedSet.add(i); });
}
export function workerJobsRunning() {
  if (queue.length || currentRequest) return true;
  let open = false;
  activeJobs.forEach(function (j) { if (!j.complete) open = true; });
  if (open) return true;
  return WORK_RUNNING.some(function (f) { return f(); });
}

// Progress events
let progressJob = null;
let progressByWorker = new Map();
// Each worker's last line snapshot: a run split over workers shows the sum of their shards.
let linesByWorker = new Map();
export function onSolverProgress(e) {
  const p = e && e.payload;
  if (!p || typeof p !== "object") return;
  metrics.events++;
  if (p.panel !== "trainer") { const f = PROGRESS_HANDLERS[p.panel]; if (f) f(p); return; }
  const run = rollout.run;
  if (p.job !== run.jobId || run.status !== "streaming") return;
  if (progressJob !== p.job) { progressJob = p.job; progressByWorker = new Map(); linesByWorker = new Map(); }
  progressByWorker.set(p.worker, finiteOr(p.done, 0));
  let sum = 0;
  progressByWorker.forEach(function (d) { sum += d; });
  if (sum > run.done) run.done = sum;
  if (Array.isArray(p.lines)) {
    if (!run.candidates || !run.candidates.length) {
      const tray = run.tray || [];
      run.candidates = p.lines.map(function (l, idx) {
        const discard = Number.isInteger(l.discard) ? l.discard : -1;
        const placed = placedOf(tray, discard);
        return { idx: idx, discard: discard, placed: placed, assign: assignOf(placed, l), dead: false };
      });
    }
    linesByWorker.set(p.worker, p.lines);
    const shards = [...linesByWorker.values()].filter(function (lines) { return lines.length === p.lines.length; });
    run.stats = p.lines.map(function (l, i) {
      const raw = emptyRaw();
      shards.forEach(function (lines) {
        raw.n += finiteOr(lines[i].n, 0); raw.sum += finiteOr(lines[i].sum, 0); raw.sum2 += finiteOr(lines[i].sum2, 0);
      });
      const s = summarizeRaw(raw);
      s.partial = true;
      return s;
    });
  }
  render();
}
