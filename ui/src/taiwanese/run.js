// The solve: one request to the native solver at a time, its progress and its reply. A token
// names the current solve; a reply or progress of an older one is dropped.
import { invoke } from "../common/bridge.js";
import { distinctSets } from "../common/cards.js";
import { allFilled, hand, metrics, screen, settings, view } from "./state.js";

function idleRun() { return { status: "idle", done: 0, total: 0, results: null, error: null }; }

export const solve = { run: idleRun(), token: 0 };

export function running() { return solve.run.status === "running"; }

function cancelNative() {
  invoke("cancel_solve", { panel: "taiwanese" }).then(() => {}, () => {});
}

// Makes the running solve's reply and progress stale and asks the native side to stop it.
export function stopRunning() {
  if (!running()) return false;
  solve.token += 1;
  cancelNative();
  return true;
}

// The hand or a setting changed: what was solved no longer answers it.
export function invalidate() {
  stopRunning();
  view.selected = null;
  solve.run = idleRun();
}

function messageOf(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return "The solve failed.";
}

export function runSolve() {
  if (!allFilled() || running()) return;
  solve.token += 1;
  const token = solve.token;
  solve.run = { status: "running", done: 0, total: settings.samples, results: null, error: null };
  view.selected = null;
  view.tab = "results";
  screen.renderNow();
  const body = {
    heroCards: hand.cards.slice(),
    playerCount: settings.playerCount,
    jokerCount: settings.jokerCount,
    samples: settings.samples,
    policy: settings.policy,
    seed: settings.seed >>> 0,
    threads: settings.threads,
    job: token,
  };
  invoke("solve_taiwanese", { body }, "The solve failed.").then(
    (rows) => {
      if (token !== solve.token) return;
      metrics.replyAt = performance.now();
      const list = Array.isArray(rows) ? rows : [];
      // A set that only swaps the two jokers is the same set: listed once, in its best place.
      solve.run.results = distinctSets(list.slice(0, 105).map(resultRow), (r) => [r.candidate.top, r.candidate.mid, r.candidate.bot]);
      solve.run.done = solve.run.total;
      solve.run.status = "complete";
      screen.renderNow();
    },
    (error) => {
      if (token !== solve.token) return;
      solve.run.status = "stopped";
      // A cancel that the user did not ask for (another solve took the panel) stays silent too.
      const cancelledElsewhere = error && typeof error === "object" && error.code === "cancelled";
      solve.run.error = cancelledElsewhere ? null : messageOf(error);
      screen.renderNow();
    }
  );
}

function resultRow(v) {
  v = v || {};
  return {
    ev: v.ev,
    ci: v.ci,
    evPerOpponent: v.evPerOpponent,
    winPct: Array.isArray(v.winPct) ? v.winPct.slice(0, 3) : [null, null, null],
    homeRunPct: v.homeRunPct,
    candidate: {
      top: Array.isArray(v.top) ? v.top.slice() : [],
      mid: Array.isArray(v.mid) ? v.mid.slice() : [],
      bot: Array.isArray(v.bot) ? v.bot.slice() : [],
    },
  };
}

export function stopSolve() {
  if (!stopRunning()) return;
  solve.run.status = "stopped";
  screen.renderNow();
}

export function onProgress(e) {
  const t0 = performance.now();
  metrics.events += 1;
  const p = e && e.payload;
  if (p && p.panel === "taiwanese" && p.job === solve.token && running()) {
    metrics.accepted += 1;
    const done = typeof p.done === "number" ? p.done : 0;
    // Workers report out of order: the count never steps back.
    if (done > solve.run.done) {
      solve.run.done = done;
      screen.scheduleProgress();
    }
  }
  metrics.busyMs += performance.now() - t0;
}
