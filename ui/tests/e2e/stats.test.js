// The Stats tab in the real web view: format baselines spread over the worker pool, the
// Fantasyland value card and the outs calculator. Native replies are played by the test hook in
// the exact shapes of the commands; the scenarios marked native run the real commands.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { screenWindow, waitFor, sleep } = require("./harness");
const { keyboard } = require("./keys");

const screen = screenWindow(before, after);
const { run, fresh, click } = screen;
const { typeInto } = keyboard(screen);
// The screen draws at most once a frame: tests that read it after a change draw it first.
const settle = () => run(() => window.OFC.renderNow());
const wait = (fn, what, ms = 30000, ...args) => waitFor(screen.session, fn, { what, ms }, ...args);
const text = (css) => run((c) => { const e = document.querySelector(c); return e ? e.textContent : null; }, css);

// One chunk's reply of solve_baseline: `hands` hands of a table of `seats` seats.
function chunk(hands, seats = 3) {
  const pairs = seats === 3 ? 3 : 1, boards = hands * seats;
  return {
    hands,
    stats: {
      hands: hands * pairs, boards, foul: Math.round(boards * 0.2), foulMid: Math.round(boards * 0.05), foulOrder: Math.round(boards * 0.14), foulBoth: Math.round(boards * 0.01),
      fl: Math.round(boards * 0.12), flTop: Math.round(boards * 0.11), flMid: 3, flDouble: 1, stay: Math.round(boards * 0.03), stayTop: Math.round(boards * 0.02), stayBot: 7,
      roy: boards * 4, royTop: boards, royMid: boards, royBot: boards * 2,
      top: [0.5, 0.2, 0.15, 0.08, 0.05, 0.02].map((f) => Math.round(boards * f)),
      mid: [0.2, 0.4, 0.2, 0.1, 0.05, 0.03, 0.02, 0, 0].map((f) => Math.round(boards * f)),
      bot: [0.05, 0.25, 0.3, 0.1, 0.1, 0.1, 0.08, 0.015, 0.005].map((f) => Math.round(boards * f)),
      scoop: Math.round(hands * pairs * 0.08), oneFoul: Math.round(hands * pairs * 0.3), bothFoul: Math.round(hands * pairs * 0.04), absNet: hands * pairs * 11.25,
    },
    variance: { n: boards, sum: boards * 0.1, sum2: boards * 100, min: -60, max: 80, histogram: { "-60": 1, "0": boards - 2, "80": 1 } },
  };
}

// The page's figures of the baselines card, by label.
function figures() {
  const out = {};
  document.querySelectorAll('[data-card="baselines"] .figure').forEach((f) => {
    out[f.querySelector(".k").textContent] = [f.querySelector(".v").textContent, f.querySelector(".s").textContent];
  });
  return out;
}
const status = () => text('[data-role="stats-status"]');

let native = null;
// Fails unless the window answers the command (an unknown format is its own error); asked once.
async function needsNative(t, command = "solve_baseline") {
  if (native === null) {
    await fresh();
    native = await run(() => window.corvaneHost.invoke("solve_baseline", { body: { mode: "no-such-format", fl: 0, seed: 1 } })
      .then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"));
  }
  assert.ok(native, `the window answers ${command}`);
}

async function statsTab(threads, settings) {
  await fresh(settings);
  await run((n) => { window.OFC.setThreadCount(n); window.OFC.setTab("stats"); }, threads);
}
// A run of `button` whose every chunk the hook answers with `reply`, to its end.
async function answeredRun(button, reply) {
  await run((v) => window.corvaneTest.answer({ command: "solve_baseline", value: v }), reply);
  await click(`[data-run="${button}"]`);
  await wait(() => window.OFC.state.stats.status === "complete", "the run ends");
  await settle();
}

test("2,000 hands over 4 workers: one range per worker, progress, then 6000 boards, figures and three distributions", async () => {
  await statsTab(4);
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-run="2000"]');
  await wait(() => window.corvaneTest.pending().length === 4, "four held chunks");
  await settle();
  assert.equal(await status(), "0 / 2000 · 4 workers");
  const r = await run(() => ({
    bodies: window.corvaneTest.pending().map((p) => p.args.body), job: window.OFC.state.stats.jobId, busy: window.OFC.workerJobsRunning(),
    disabled: [...document.querySelectorAll("[data-run]")].every((b) => b.disabled), on: document.querySelector('[data-run="2000"]').className,
    placeholder: document.querySelector('[data-card="baselines"] .placeholder').textContent,
  }));
  assert.deepEqual(r.bodies.map((b) => b.worker).sort(), [0, 1, 2, 3]);
  for (const b of r.bodies) {
    assert.deepEqual(b, { mode: "upj27", players: 3, fl: 22, seed: 20260729, worker: b.worker, workers: 4, job: r.job, panel: "stats", stacks: [200, 200, 200], flMultipliers: null, hands: 2000, from: 0 });
  }
  assert.deepEqual([r.busy, r.disabled, r.on, r.placeholder], [true, true, "on", "Sampling…"]);
  await run((v) => window.corvaneTest.pending().forEach((p, i) => { if (i < 2) window.corvaneTest.release(p.id, { value: v }); }), chunk(500));
  await wait(() => document.querySelector('[data-role="stats-status"]').textContent === "1000 / 2000 · 4 workers", "half the workers answered");
  await run((v) => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { value: v })), chunk(500));
  await wait(() => document.querySelector('[data-role="stats-status"]').textContent === "6000 boards", "the run ends");
  const f = await run(figures);
  assert.deepEqual(f["Foul rate"], ["20.0%", "mid 5.0% · order 14.0% · both 1.0%"]);
  assert.deepEqual(f["Fantasyland rate"], ["12.0%", "top 11.0% · mid 0.20% · double 0.07%"]);
  assert.deepEqual(f["FL stay rate"], ["3.0%", "trips top 2.00% · quads+ bot 0.47%"]);
  assert.deepEqual(f["Avg royalties"], ["4.00", "T 1.00 · M 1.00 · B 2.00"]);
  assert.deepEqual(f["Scoop rate"], ["8.0%", "neither player fouled"]);
  assert.deepEqual(f["Avg swing"], ["11.25", "includes Fantasyland and stack clipping"]);
  const d = await run(() => [...document.querySelectorAll("[data-dist]")].map((e) => [e.getAttribute("data-dist"),
    [...e.querySelectorAll(".dist-l")].map((l) => l.textContent), [...e.querySelectorAll(".dist-v")].map((l) => l.textContent),
    [...e.querySelectorAll(".dist-bar i")].map((i) => i.style.width)]));
  assert.deepEqual(d.map((x) => x[0]), ["Top row made", "Middle row made", "Bottom row made"]);
  assert.deepEqual(d[0][1], ["High card", "Pair 22-55", "Pair 66-TT", "Pair JJ-QQ", "Pair KK+", "Trips"]);
  assert.deepEqual(d[1][1], ["High card", "Pair", "Two pair", "Trips", "Straight", "Flush", "Full house", "Quads", "Straight flush"]);
  assert.deepEqual(d[0][2], ["50.0%", "20.0%", "15.0%", "8.0%", "5.0%", "2.0%"]);
  assert.deepEqual([d[0][3][0], d[0][3][1]], ["100%", "40%"], "bars against the row's largest share");
  assert.equal(await text('[data-role="stats-settings"]'), "Settings used: 3-way · Ultimate + Progressive + Jokers · FL 22 recommended · stacks H/O1/O2 200/200/200 pts · max re-FL 3.");
  assert.equal(await run(() => window.OFC.workerJobsRunning()), false);
});

test("40,000 hands over 8 workers: every worker asks for the same ranges in chunks of 16,000", async () => {
  await statsTab(8);
  await answeredRun(40000, chunk(1000));
  const r = await run(() => ({ bodies: window.corvaneTest.calls("solve_baseline").map((c) => c.args.body), total: window.OFC.state.stats.total, status: document.querySelector('[data-role="stats-status"]').textContent }));
  assert.equal(r.bodies.length, 24);
  for (let w = 0; w < 8; w++) {
    assert.deepEqual(r.bodies.filter((b) => b.worker === w).map((b) => [b.from, b.hands, b.workers]), [[0, 16000, 8], [16000, 32000, 8], [32000, 40000, 8]]);
  }
  assert.equal(r.total, 40000);
  assert.equal(r.status, `${24 * 3000} boards`);
  // A custom count: 0 stores 1, and a request of 0 runs 1 hand.
  await typeInto('[data-fk="stats-hands"]', "0");
  await wait(() => window.OFC.state.baselineHands === 1, "the custom count stores 1");
  await run(() => window.OFC.runStats(0));
  await wait(() => window.OFC.state.stats.status === "complete", "the one-hand run ends");
  assert.deepEqual(await run(() => { const c = window.corvaneTest.calls("solve_baseline"); return c.slice(24).map((x) => [x.args.body.hands, x.args.body.worker]); }), [[1, 0]]);
});

test("Stop drops the partial sums; a format change mid-run stops it and no late reply counts", async () => {
  await statsTab(4);
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-run="40000"]');
  await wait(() => window.corvaneTest.pending().length === 4, "four held chunks");
  await click('[data-action="stop-stats"]');
  await wait(() => document.querySelector('[data-role="stats-status"]').textContent === "0 boards · stopped early", "the stop ends the run");
  const stopped = await run(() => ({
    cancels: window.corvaneTest.calls("cancel_solve").map((c) => c.args.panel), busy: window.OFC.workerJobsRunning(),
    enabled: [...document.querySelectorAll("[data-run]")].every((b) => !b.disabled),
  }));
  assert.deepEqual(stopped.cancels, ["stats", "stats", "stats", "stats"]);
  assert.deepEqual([stopped.busy, stopped.enabled], [false, true]);
  await click(".gear");
  await settle();
  assert.equal(await run(() => document.querySelector('[data-fk="threads"]').disabled), false);
  await click('.drawer-head button[title="Close"]');
  // The held chunks answer late: nothing changes and no next chunk is asked for.
  await run((v) => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { value: v })), chunk(8000));
  await sleep(400);
  assert.equal(await status(), "0 boards · stopped early");
  assert.equal(await run(() => window.corvaneTest.calls("solve_baseline").length), 4);

  await click('[data-run="40000"]');
  await wait(() => window.corvaneTest.pending().length === 4, "four held chunks again");
  await click('[data-role="mode-button"]');
  await click('[data-mode="pineapple"]');
  await wait(() => window.OFC.state.mode === "pineapple", "the format changes");
  await settle();
  const changed = await run(() => ({
    rec: window.OFC.state.stats.status, busy: window.OFC.workerJobsRunning(), cancels: window.corvaneTest.calls("cancel_solve").length,
    placeholder: document.querySelector('[data-card="baselines"] .placeholder').textContent,
  }));
  assert.deepEqual(changed, { rec: "idle", busy: false, cancels: 8, placeholder: "Run a batch to populate the baselines." });
  await run((v) => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { value: v })), chunk(8000));
  await sleep(400);
  assert.deepEqual(await run(() => [window.OFC.state.stats.status, window.OFC.state.stats.data, window.corvaneTest.calls("solve_baseline").length]), ["idle", null, 8]);
});

test("the settings note turns amber when the Fantasyland value moves and back when it returns; 2-7 shows the low labels", async () => {
  await statsTab(2);
  await answeredRun(2000, chunk(1000));
  const note = () => run(() => { const e = document.querySelector('[data-role="stats-settings"]'); return [e.classList.contains("amber"), e.textContent.includes(" Settings have changed since this run; rerun to refresh the baseline.")]; });
  assert.deepEqual(await note(), [false, false]);
  await click(".gear");
  await settle();
  const slide = (v) => run((x) => { const s = document.querySelector('[data-fk="fl-slider"]'); s.value = String(x); s.dispatchEvent(new Event("input", { bubbles: true })); }, v);
  await slide(25);
  await wait(() => document.querySelector('[data-role="stats-settings"]').classList.contains("amber"), "the note turns amber");
  assert.deepEqual(await note(), [true, true]);
  await slide(22);
  await wait(() => !document.querySelector('[data-role="stats-settings"]').classList.contains("amber"), "the note returns");
  assert.deepEqual(await note(), [false, false]);
  await click('.drawer-head button[title="Close"]');

  await run(() => window.OFC.applyMode("pineapple27"));
  await answeredRun(2000, chunk(1000));
  assert.deepEqual(await run(() => [...document.querySelectorAll('[data-dist="Middle row made"] .dist-l')].map((l) => l.textContent)),
    ["7-low", "8-low", "9-low", "10-low", "Does not qualify"]);
});

// A value reply: rows 14 to 17 of upj27, the 16-card value unreadable.
const FLV_REPLY = {
  base: 14, players: 2, stacks: [200, 200], maxRefantasy: 3,
  rows: [
    { count: 14, delta: 14.2, stay: 0.31, foul: 0.08, roy: 21.5, value: 20 },
    { count: 15, delta: 19.1, stay: 0.35, foul: 0.09, roy: 25.25, value: 30 },
    { count: 16, delta: 26.0, stay: 0.52, foul: 0.1, roy: 30, value: null },
    { count: 17, delta: 33.7, stay: 0.64, foul: 0.11, roy: 36, value: 70 },
  ],
};

test("Fantasyland value: Quick heads-up streams progress, then the table; Apply sets the value and the finite multipliers", async () => {
  await statsTab(4);
  await run(() => { window.OFC.setPlayerCount(2); window.corvaneTest.answer({ command: "estimate_fl_value", hold: true }); });
  // A Board Setup result to be cleared by Apply.
  await run(() => window.corvaneTest.answer({ command: "solve_trainer_lines", value: { lines: [{ discard: 37, top: [], mid: [], bot: [], n: 10, sum: 5, sum2: 9 }], samples: 10, pruned: [] } }));
  await run(() => { window.OFC.runRollout(); });
  await wait(() => window.OFC.state.run.status === "complete", "a rollout result");
  // Drawn now, so the click cannot land on a button the next frame replaces.
  await run(() => { window.OFC.setTab("stats"); window.OFC.renderNow(); });
  await click('[data-preset="quick"]');
  await wait(() => window.corvaneTest.pending().length === 1, "the estimate is asked for");
  await settle();
  const r = await run(() => ({ body: window.corvaneTest.pending()[0].args.body, job: window.OFC.state.flv.jobId,
    phase: document.querySelector('[data-card="flvalue"] .run-line').textContent, bar: document.querySelector('[data-role="flv-progress"] > div').style.width,
    presets: [...document.querySelectorAll("[data-preset]")].map((b) => [b.disabled, b.className]) }));
  assert.deepEqual(r.body, { mode: "upj27", players: 2, stacks: [200, 200], maxRefantasy: 3, calib: 4000, hands: 300, iters: 2, bottoms: 16, mids: 8, fl: 22, opponentCounts: [0], job: r.job, flMultipliers: null });
  assert.equal(r.phase, "Building the opponent model");
  assert.equal(r.bar, "0%");
  assert.deepEqual(r.presets, [[true, "on"], [true, ""], [true, ""], [true, ""]]);
  await run((job) => window.corvaneTest.emit("solver-progress", { panel: "flvalue", job, done: 300, total: 2400 }), r.job);
  await wait(() => document.querySelector('[data-role="flv-progress"] > div').style.width === "12.5%", "the bar moves");
  await run((job) => { window.corvaneTest.emit("solver-progress", { panel: "flvalue", job: job + 7, done: 2000, total: 2400 }); window.corvaneTest.emit("solver-progress", { panel: "flvalue", job, done: 1200, total: 2400 }); }, r.job);
  await wait(() => document.querySelector('[data-role="flv-progress"] > div').style.width === "50%", "the bar moves on");
  await run((v) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: v }), FLV_REPLY);
  await wait(() => document.querySelector('[data-role="flv-table"]'), "the table");
  const t = await run(() => ({
    rows: [...document.querySelectorAll('[data-role="flv-table"] tbody tr')].map((tr) => [tr.className, ...[...tr.children].map((td) => td.textContent)]),
    red: [...document.querySelectorAll('[data-role="flv-table"] tbody tr')].map((tr) => tr.children[2].classList.contains("bad")),
    apply: document.querySelector('[data-action="apply-flv"]').textContent, measured: document.querySelector('[data-role="flv-measured"]').textContent,
    sens: [...document.querySelectorAll('[data-role="flv-sensitivity"] tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
    hot: [...document.querySelectorAll('[data-role="flv-sensitivity"] td.hl2')].map((c) => c.textContent),
    notes: [...document.querySelectorAll('[data-card="flvalue"] .help')].map((e) => e.textContent),
  }));
  assert.deepEqual(t.rows, [
    ["hl", "14", "14.20", "31.0%", "8.0%", "21.5", "20.00", "×1.00"],
    ["", "15", "19.10", "35.0%", "9.0%", "25.3", "30.00", "×1.50"],
    ["", "16", "26.00", "52.0%", "10.0%", "30.0", "—", "—"],
    ["", "17", "33.70", "64.0%", "11.0%", "36.0", "70.00", "×3.50"],
  ]);
  assert.deepEqual(t.red, [false, false, false, true]);
  assert.equal(t.apply, "Apply: FL = 20 per matchup");
  assert.equal(t.measured, "Measured as Hero's complete heads-up value with stacks 200/200 pts and at most 3 re-entries. Change either in settings and re-run to update the measured values.");
  assert.deepEqual(t.sens[0], ["", "20 pts", "50 pts", "100 pts", "200 pts", "500 pts", "unlimited"]);
  assert.deepEqual(t.sens.map((row) => row[0]).slice(1), ["∞", "3", "2", "1"]);
  const chain = await run(() => [0, 3, 2, 1].map((c) => [20, 50, 100, 200, 500, 0].map((s) => window.OFC.chainValueUI(33.7, 0.64, c, s).toFixed(1))));
  assert.deepEqual(t.sens.slice(1).map((row) => row.slice(1)), chain);
  assert.deepEqual(t.hot, [chain[1][3]], "the current cap and stack");
  assert.equal(t.notes.length, 3);
  assert.match(t.notes[0], /^This mode keeps your card count on re-entry/);
  assert.match(t.notes[1], /beam search \(16 bottoms x 8 middles\)/);
  assert.match(t.notes[2], /^Retention above 60%/);

  await click('[data-action="apply-flv"]');
  await wait(() => window.OFC.state.fl === 20, "Apply sets the value");
  await settle();
  const applied = await run(() => ({ auto: window.OFC.state.flAuto, mult: window.OFC.state.flMultipliers, run: [window.OFC.state.run.status, window.OFC.state.run.candidates],
    slider: document.querySelector('[data-role="flv-slider"]').textContent }));
  assert.deepEqual(applied, { auto: false, mult: { 14: 1, 15: 1.5, 17: 3.5 }, run: ["idle", null], slider: "Slider is at 20 · measured multipliers in use" });
  await click(".gear");
  await settle();
  assert.equal(await text('[data-row="fl"] .row-value'), "20 pts · manual");
  await click('.drawer-head button[title="Close"]');
  // The multipliers travel with the next requests.
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-run="2000"]');
  await wait(() => window.corvaneTest.pending().length > 0, "a baseline request");
  await settle();
  assert.deepEqual(await run(() => window.corvaneTest.pending()[0].args.body.flMultipliers), { 14: 1, 15: 1.5, 17: 3.5 });
  await click('[data-action="stop-stats"]');
  // An opponent-state change clears the result.
  await run(() => { const s = document.querySelector('[data-fk="flv-opp-1"]'); s.value = "3"; s.dispatchEvent(new Event("change", { bubbles: true })); });
  await wait(() => !document.querySelector('[data-role="flv-table"]'), "the result goes");
  assert.deepEqual(await run(() => [window.OFC.state.flv.status, window.OFC.state.flv.opponentFLCounts[0], window.OFC.state.opponentFLCounts[0]]), ["idle", 16, 16]);
});

test("Fantasyland value: Exact measures each hand with the exact search, and says so in place of the beam's floor", async () => {
  await statsTab(2);
  await run(() => { window.OFC.setPlayerCount(2); window.corvaneTest.answer({ command: "estimate_fl_value", hold: true }); window.OFC.renderNow(); });
  assert.equal(await text('[data-preset="exact"]'), "Exact (every hand solved exactly)");
  await click('[data-preset="exact"]');
  await wait(() => window.corvaneTest.pending().length === 1, "the estimate is asked for");
  const body = await run(() => window.corvaneTest.pending()[0].args.body);
  assert.deepEqual([body.exact, body.calib, body.hands, body.iters, body.bottoms, body.mids], [true, 12000, 1200, 3, 24, 10]);
  await run((v) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: v }), FLV_REPLY);
  await wait(() => document.querySelector('[data-role="flv-table"]'), "the table");
  const notes = await run(() => [...document.querySelectorAll('[data-card="flvalue"] .help')].map((e) => e.textContent));
  assert.ok(notes.some((n) => /solved by the exact search/.test(n)), notes.join(" / "));
  assert.ok(!notes.some((n) => /beam search|a floor/.test(n)), notes.join(" / "));
  assert.equal(await run(() => document.querySelector('[data-preset="exact"]').className), "on");
});

test("Fantasyland value: a stopped Thorough run shows no table and frees the presets; a format change stops a run", async () => {
  await statsTab(2);
  await run(() => window.corvaneTest.answer({ command: "estimate_fl_value", hold: true }));
  await click('[data-preset="thorough"]');
  await wait(() => window.corvaneTest.pending().length === 1, "the estimate is asked for");
  assert.deepEqual(await run(() => { const b = window.corvaneTest.pending()[0].args.body; return [b.calib, b.hands, b.iters, b.bottoms, b.mids, b.players, b.opponentCounts]; }), [25000, 3500, 4, 40, 16, 3, [0, 0]]);
  await click('[data-action="stop-flv"]');
  await wait(() => window.OFC.state.flv.status === "complete", "the stop ends the run");
  await run((v) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: v }), FLV_REPLY);
  await sleep(300);
  await settle();
  const r = await run(() => ({ table: !!document.querySelector('[data-role="flv-table"]'), presets: [...document.querySelectorAll("[data-preset]")].map((b) => b.disabled),
    placeholder: document.querySelector('[data-card="flvalue"] .placeholder').textContent, cancels: window.corvaneTest.calls("cancel_solve").map((c) => c.args.panel),
    busy: window.OFC.workerJobsRunning() }));
  assert.deepEqual(r, { table: false, presets: [false, false, false, false], placeholder: "Run an estimate to measure what Fantasyland is worth in Ultimate + Prog + Jokers.", cancels: ["flvalue"], busy: false });

  await click('[data-preset="quick"]');
  await wait(() => window.corvaneTest.pending().length === 1, "a second estimate");
  await run(() => window.OFC.applyMode("progressive"));
  await run((v) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: v }), FLV_REPLY);
  await sleep(300);
  assert.deepEqual(await run(() => [window.OFC.state.flv.status, window.OFC.state.flv.preset, window.OFC.workerJobsRunning(), !!document.querySelector('[data-role="flv-table"]'),
    window.corvaneTest.calls("cancel_solve").length]), ["idle", "quick", false, false, 2]);
});

test("outs: 8 of 40 unseen over one street, need one or two; the board gives the deck minus the used cards", async () => {
  await statsTab(2);
  await settle();
  const cell = (outs, streets) => text(`[data-outs="${outs}"] [data-streets="${streets}"]`);
  // The worked example at street 3: 23 cards in use from upj27's 54, one street left.
  const first = await run(() => ({ unseen: document.querySelector('[data-fk="outs-unseen"]').value, note: document.querySelector('[data-role="outs-note"]').textContent,
    col: [...document.querySelectorAll('[data-role="outs-table"] thead th')].map((th) => th.className), row: document.querySelector('[data-outs="8"]').className,
    heads: [...document.querySelectorAll('[data-role="outs-table"] thead th')].map((th) => th.textContent) }));
  assert.equal(first.unseen, "31");
  assert.match(first.note, /^Highlighted column is your current spot: 1 street left, 31 cards unseen \(from the board\)\. With a high middle/);
  assert.deepEqual(first.col, ["", "hl", "", "", ""]);
  assert.deepEqual(first.heads, ["Outs", "1 street3 cards", "2 streets6 cards", "3 streets9 cards", "4 streets12 cards"]);
  assert.equal(first.row, "hl");
  await typeInto('[data-fk="outs-unseen"]', "40");
  await wait(() => window.OFC.state.outs.unseen === 40, "a manual unseen count");
  await settle();
  assert.equal(await cell(8, 1), "49.8");
  await run(() => { const s = document.querySelector('[data-fk="outs-need"]'); s.value = "1"; s.dispatchEvent(new Event("change", { bubbles: true })); });
  await wait(() => window.OFC.state.outs.need === 2, "need two");
  await settle();
  assert.equal(await cell(8, 1), "9.6");
  assert.match(await text('[data-role="outs-note"]'), /40 cards unseen \(manual\)\./);
  await click('[data-action="outs-board"]');
  await wait(() => window.OFC.state.outs.unseen === null, "back to the board");
  await settle();
  assert.equal(await run(() => document.querySelector('[data-fk="outs-unseen"]').value), "31");
  assert.equal(await run(() => document.querySelector('[data-fk="outs-unseen"]').max), "54");
  await run(() => { window.OFC.applyMode("pineapple27"); });
  await wait(() => document.querySelector('[data-fk="outs-unseen"]') && document.querySelector('[data-fk="outs-unseen"]').value === "52", "an empty 2-7 board");
  assert.match(await text('[data-role="outs-note"]'), /^Highlighted column is your current spot: 1 street left, 52 cards unseen \(from the board\)\. Counting outs for the middle/);
});

test("native: 2,000 hands give the same figures on a rerun, and the same counters with one worker", async (t) => {
  await needsNative(t);
  await statsTab(4);
  const once = async () => {
    await click('[data-run="2000"]');
    await wait(() => window.OFC.state.stats.status === "complete", "the run ends", 170000);
    await settle();
    return run(() => ({ data: window.OFC.state.stats.data, status: document.querySelector('[data-role="stats-status"]').textContent,
      figures: [...document.querySelectorAll('[data-card="baselines"] .figure .v')].map((e) => e.textContent),
      calls: window.corvaneTest.calls("solve_baseline").length }));
  };
  const a = await once();
  assert.equal(a.status, "6000 boards");
  assert.equal(a.calls, 4);
  assert.equal(a.data.hands, 6000);
  assert.equal(a.figures.length, 6);
  const b = await once();
  assert.deepEqual(b.figures, a.figures);
  await run(() => window.OFC.setThreadCount(1));
  const c = await once();
  assert.equal(c.calls - b.calls, 1);
  for (const k of Object.keys(a.data)) {
    if (k === "avgSwing") assert.ok(Math.abs(c.data[k] - a.data[k]) < 1e-9, "swing");
    else assert.deepEqual(c.data[k], a.data[k], k);
  }
});

test("native: Quick Fantasyland value in upj27 heads-up gives rows 14 to 17 with the base at ×1.00", async (t) => {
  await needsNative(t, "estimate_fl_value");
  await statsTab(2);
  await run(() => window.OFC.setPlayerCount(2));
  await click('[data-preset="quick"]');
  await wait(() => window.OFC.state.flv.status === "complete", "the estimate ends", 175000);
  await settle();
  const rows = await run(() => [...document.querySelectorAll('[data-role="flv-table"] tbody tr')].map((tr) => [tr.className, tr.children[0].textContent, tr.children[6].textContent]));
  assert.deepEqual(rows.map((r) => r[1]), ["14", "15", "16", "17"]);
  assert.deepEqual(rows[0], ["hl", "14", "×1.00"]);
});
