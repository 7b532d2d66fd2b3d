// Real rollouts of the worked example through the native command: request shapes, streaming,
// results that do not depend on the thread count, stop and reload.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { screenWindow, waitFor, sleep } = require("./harness");

const screen = screenWindow(before, after);
const { run, fresh, click } = screen;
let native = null;

// Fails unless the window answers solve_trainer_lines (an unknown format is its own error); asked once.
async function needsNative(t) {
  if (native === null) {
    await fresh();
    native = await run(() => window.corvaneHost.invoke("solve_trainer_lines", {
      body: { mode: "no-such-format", tray: [], hero: { top: [], mid: [], bot: [] }, street: 0, fl: 0, seed: 1 },
    }).then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"));
  }
  assert.ok(native, "the window answers solve_trainer_lines");
}
const LABEL = /^(2♦|5♦|Q♠) → (Top|Mid|Bottom), (2♦|5♦|Q♠) → (Top|Mid|Bottom), discard (2♦|5♦|Q♠)$/;

// Runs the worked example with `threads` workers; while it streams, notes every label, the
// summary and the done/total counts shown; resolves with the final table.
async function rollout(threads, pruning, { samples = 5000 } = {}) {
  await run((t, p, s) => {
    const O = window.OFC;
    O.setThreadCount(t);
    O.state.pruning = p;
    O.state.samples = s;
    O.setTab("board");
    window.__seen = { labels: new Set(), counts: [], badges: new Set() };
    window.__watch = setInterval(() => {
      const seen = window.__seen;
      document.querySelectorAll(".move-label").forEach((e) => seen.labels.add(e.textContent));
      const b = document.querySelector('[data-role="badge"]');
      if (b) seen.badges.add(b.textContent);
      const r = O.state.run;
      if (r.status === "streaming") seen.counts.push([r.done, r.total]);
    }, 5);
  }, threads, pruning, samples);
  // Right after a load the window may still drop a real click (the page has not drawn yet):
  // the click is sent once two frames have been drawn, and again if no run began from it.
  for (let attempt = 0; ; attempt++) {
    await run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await click('[data-action="run"]');
    const began = await waitFor(screen.session, () => window.OFC.state.run.status !== "idle", { what: "the run begins", ms: 5000 }).catch((e) => {
      if (attempt >= 2) throw e;
      return false;
    });
    if (began) break;
  }
  await waitFor(screen.session, () => window.OFC.state.run.status === "complete" && document.querySelector('[data-role="badge"]') &&
    document.querySelector('[data-role="badge"]').textContent === "Complete", { what: "the rollout completes", ms: 150000, every: 200 });
  return run(() => {
    clearInterval(window.__watch);
    const r = window.OFC.state.run, seen = window.__seen;
    return {
      labels: [...seen.labels], counts: seen.counts, badges: [...seen.badges],
      stats: r.candidates.map((c, i) => [c.discard, c.placed, r.stats[i].n, r.stats[i].ev]),
      rows: [...document.querySelectorAll(".cand")].map((e) => [...e.children].map((d) => d.textContent)),
      calls: window.corvaneTest.calls("solve_trainer_lines").map((e) => e.args.body), jobId: r.jobId,
    };
  });
}

test("pruning on: one request with every thread, streaming labels name only the tray, then the best line", async (t) => {
  await needsNative(t);
  await fresh();
  // Long enough that a fast machine still draws frames while it streams: the page renders at
  // most once a frame, and a window under a virtual display may draw only every 250 ms.
  const r = await rollout(4, true, { samples: 50000 });
  assert.equal(r.calls.length, 1);
  const b = r.calls[0];
  assert.deepEqual([b.worker, b.workers, b.threads, b.pruning, b.job], [0, 1, 4, true, r.jobId]);
  assert.ok(r.badges.includes("Streaming"), `badges seen: ${r.badges}`);
  assert.match(r.rows[0][1], /BEST EV$/);
  for (const l of r.labels) assert.match(l, LABEL);
  assert.ok(r.labels.length >= r.stats.length);
});

test("pruning off: one request per thread sharing a job; the merged table equals one thread's", async (t) => {
  await needsNative(t);
  await fresh();
  const four = await rollout(4, false);
  assert.equal(four.calls.length, 4);
  assert.deepEqual(four.calls.map((b) => [b.worker, b.workers, b.threads, b.pruning, b.job]), [0, 1, 2, 3].map((w) => [w, 4, 1, false, four.jobId]));
  for (const [done, total] of four.counts) assert.ok(done <= total, `done ${done} above total ${total}`);
  assert.ok(four.stats.every((s) => s[2] === 5000), "5000 samples per line");
  const one = await rollout(1, false);
  assert.equal(one.calls.length - 4, 1);
  assert.deepEqual(one.stats.map((s) => [s[0], s[1], s[2]]), four.stats.map((s) => [s[0], s[1], s[2]]));
  one.stats.forEach((s, i) => assert.ok(Math.abs(s[3] - four.stats[i][3]) < 1e-9, `line ${i}: ${s[3]} against ${four.stats[i][3]}`));
});

test("stop then run, and a reload mid-run then run, give a clean run's table", async (t) => {
  await needsNative(t);
  await fresh();
  const clean = await rollout(4, false);
  // Stop a run as soon as it streams; the next run starts from nothing.
  await run(() => window.OFC.runRollout());
  await waitFor(screen.session, () => window.OFC.state.run.done > 0 || window.OFC.state.run.candidates, { what: "the run streams", ms: 60000 });
  await run(() => window.OFC.stopRollout());
  await waitFor(screen.session, () => window.OFC.state.run.status !== "streaming", { what: "the stop ends the run", ms: 60000 });
  const afterStop = await rollout(4, false);
  assert.deepEqual(afterStop.stats, clean.stats);
  // A reload while a run streams, then a run at once.
  await run(() => window.OFC.runRollout());
  await waitFor(screen.session, () => window.OFC.state.run.done > 0, { what: "the run streams", ms: 60000 });
  await fresh();
  const afterReload = await rollout(4, false);
  assert.deepEqual(afterReload.stats, clean.stats);
  await sleep(10);
});

test("a reload mid-run, again and again: every next run completes with the clean table, and the window stays", async (t) => {
  await needsNative(t);
  await fresh();
  const clean = await rollout(4, false);
  // Every cycle leaves four solves of the unloaded page to answer late, while the new page's
  // own four run: thousands of replies and events over half a minute or so.
  for (let cycle = 0; cycle < 10; cycle++) {
    await run(() => window.OFC.runRollout());
    await waitFor(screen.session, () => window.OFC.state.run.done > 0, { what: `cycle ${cycle}: the run streams`, ms: 60000, every: 20 });
    await fresh();
    const next = await rollout(4, false);
    assert.deepEqual(next.stats, clean.stats, `cycle ${cycle}`);
  }
});
