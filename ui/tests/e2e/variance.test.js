// The Variance tab in the real web view: the self-play estimate over the worker pool, the
// projection's figures and tables, the debounced scenario fields and both charts. Native replies
// are played by the test hook; the scenario marked native runs the real command.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { screenWindow, waitFor, sleep } = require("./harness");
const { keyboard } = require("./keys");

const screen = screenWindow(before, after);
const { run, fresh, click } = screen;
const { typeInto, press } = keyboard(screen);
const wait = (fn, what, ms = 30000, ...args) => waitFor(screen.session, fn, { what, ms }, ...args);
const settle = () => run(() => window.OFC.renderNow());

// One chunk's reply of solve_baseline, one of `workers` alike: all of them together hold a spread
// of exactly sd 10 about a mean of 0.
function chunk(hands, workers, seats = 3) {
  const n = hands * seats;
  return { hands, stats: { hands: hands * 3, boards: n }, variance: { n, sum: 0, sum2: 100 * (workers * n - 1) / workers, min: -62.5, max: 81, histogram: { "-62.5": 1, "0": n - 2, "81": 1 } } };
}

async function varianceTab(threads = 4) {
  await fresh();
  await run((n) => { window.OFC.setThreadCount(n); window.OFC.setTab("variance"); }, threads);
}
// A finished estimate of `button`, every chunk answered with `reply`; then both charts drawn.
async function estimate(button = "2000", reply = chunk(1000, 2)) {
  await run((v) => window.corvaneTest.answer({ command: "solve_baseline", value: v }), reply);
  await click(`[data-var-run="${button}"]`);
  await wait(() => window.OFC.state.variance.status === "complete", "the estimate ends");
  return charts();
}
// Draws the screen now and waits for both charts of this drawing; their images.
async function charts() {
  await settle();
  await wait(() => document.querySelectorAll('canvas[data-chart][data-drawn="1"]').length === 2, "both charts are drawn");
  return run(() => [...document.querySelectorAll("canvas[data-chart]")].map((c) => c.toDataURL()));
}
const figures = () => run(() => {
  const out = {};
  document.querySelectorAll(".figure").forEach((f) => { out[f.querySelector(".k").textContent] = [f.querySelector(".v").textContent, f.querySelector(".s").textContent]; });
  return out;
});
// Confirms a scenario field's text at once, as leaving the field does.
const confirm = (key, value) => run((k, v) => {
  const el = document.querySelector(`[data-fk="var-${k}"]`);
  el.value = v;
  el.dispatchEvent(new Event("change", { bubbles: true }));
}, key, value);

test("2,000 self-play hands: progress over 4 workers, figures, tables and both charts drawn", async () => {
  await varianceTab(4);
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-var-run="2000"]');
  await wait(() => window.corvaneTest.pending().length === 4, "four held chunks");
  await settle();
  const mid = await run(() => ({ status: document.querySelector('[data-role="var-status"]').textContent, empty: document.querySelector('[data-role="var-empty"]').textContent,
    bodies: window.corvaneTest.pending().map((p) => p.args.body), job: window.OFC.state.variance.jobId,
    disabled: [...document.querySelectorAll("[data-var-run]")].every((b) => b.disabled) }));
  assert.equal(mid.status, "0 / 2000 deals · 4 workers");
  assert.equal(mid.empty, "Estimating the format distribution…");
  assert.equal(mid.disabled, true);
  for (const b of mid.bodies) assert.deepEqual(b, { mode: "upj27", players: 3, fl: 22, seed: 20260801, worker: b.worker, workers: 4, job: mid.job, panel: "variance", stacks: [200, 200, 200], flMultipliers: null, hands: 2000, from: 0 });
  await run((v) => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { value: v })), chunk(500, 4));
  await wait(() => window.OFC.state.variance.status === "complete", "the estimate ends");
  await charts();
  const f = await figures();
  assert.deepEqual(f["SD per hand"], ["10.00", "combined two-opponent net"]);
  assert.deepEqual(f["Expected winnings"], ["0 pts", "0.000 pts/hand"]);
  assert.deepEqual(f["Probability of loss"], ["50.00%", "100,000 hands"]);
  assert.deepEqual(f["5% risk-of-ruin bankroll"], ["—", "requires positive edge"]);
  const r = await run(() => ({
    note: document.querySelector('[data-role="var-note"]').textContent,
    table: [...document.querySelectorAll('[data-role="var-table"] tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
    extent: [...document.querySelectorAll('[data-role="downswing-pts"] tbody tr')].map((tr) => tr.children[0].textContent),
    stretch: [...document.querySelectorAll('[data-role="downswing-hands"] tbody tr')].map((tr) => tr.children[0].textContent),
    title: document.querySelector('[data-role="paths-title"]').textContent,
    // Drawn pixels inside each chart's plot area (margins 66, 18, 18, 34).
    inked: [...document.querySelectorAll("canvas[data-chart]")].map((c) => {
      const ratio = c.width / Math.max(320, c.clientWidth);
      const img = c.getContext("2d").getImageData(Math.ceil(70 * ratio), Math.ceil(22 * ratio), Math.floor(c.width - 92 * ratio), Math.floor(c.height - 60 * ratio)).data;
      let n = 0;
      for (let i = 3; i < img.length; i += 4) if (img[i] > 0) n++;
      return n / (img.length / 4);
    }),
  }));
  assert.equal(r.note, "6,000 player-hand observations · self-play mean 0.0000 pts · range -62.5 to 81.");
  assert.deepEqual(r.table[2], ["Self-play standard deviation", "10.000 pts/hand"]);
  assert.deepEqual(r.table[3], ["Fantasyland treatment", "FL 22 pts · max re-FL 3"]);
  assert.deepEqual(r.table[1], ["95% confidence interval", "−6,198 pts to 6,198 pts"]);
  assert.deepEqual(r.extent, ["791+ pts", "1,581+ pts", "2,372+ pts", "3,162+ pts", "4,743+ pts"]);
  assert.deepEqual(r.stretch, ["1,000+ hands", "2,500+ hands", "5,000+ hands", "10,000+ hands", "20,000+ hands"]);
  assert.equal(r.title, "20 samples and confidence intervals");
  for (const share of r.inked) assert.ok(share > 0.05, `plot area inked: ${r.inked}`);
});

test("the edge field keeps an unfinished number, takes a valid one after a pause; edge 0.5 gives the bankroll", async () => {
  await varianceTab(2);
  await estimate();
  await typeInto('[data-fk="var-edge"]', "-");
  await sleep(600);
  const unfinished = await run(() => { const a = document.activeElement; return [a.getAttribute("data-fk"), a.validity.badInput, window.OFC.state.variance.edge]; });
  assert.deepEqual(unfinished, ["var-edge", true, 0]);
  for (const k of "0.5") await press((a) => a.sendKeys(k));
  await wait(() => window.OFC.state.variance.edge === -0.5, "the edge is taken", 5000);
  await settle();
  const f = await figures();
  assert.deepEqual(f["Expected winnings"], ["−50,000 pts", "-0.500 pts/hand"]);
  assert.deepEqual(f["5% risk-of-ruin bankroll"], ["—", "requires positive edge"]);
  assert.equal(await run(() => document.activeElement.getAttribute("data-fk")), "var-edge");
  await confirm("edge", "0.5");
  await settle();
  const g = await figures();
  assert.deepEqual(g["5% risk-of-ruin bankroll"], ["299.6 pts", "infinite-horizon approximation"]);
  assert.deepEqual(g["Expected winnings"], ["50,000 pts", "0.500 pts/hand"]);
  await confirm("observed", "0.45");
  await settle();
  assert.deepEqual(await run(() => [...document.querySelectorAll('[data-role="var-table"] tr')][3].textContent), "Chance of running at or above 0.450 pts/hand94.3077%");
  await confirm("observed", "");
  await confirm("horizon", "5");
  await settle();
  assert.deepEqual(await run(() => [window.OFC.state.variance.observed, window.OFC.state.variance.horizon]), [null, 100000]);
});

test("the same inputs draw the same charts; Resample changes them; 50 paths; a format change keeps the results under a note", async () => {
  await varianceTab(2);
  await estimate();
  await confirm("edge", "0.3");
  const a = await charts();
  await confirm("edge", "0.4");
  const b = await charts();
  await confirm("edge", "0.3");
  const c = await charts();
  assert.deepEqual(c, a);
  assert.notEqual(b[0], a[0]);
  const tables = () => run(() => document.querySelector('[data-card="downswings"]').textContent);
  const before = await tables();
  await click('[data-action="resample"]');
  const d = await charts();
  assert.notEqual(d[0], a[0]);
  assert.notEqual(d[1], a[1]);
  assert.notEqual(await tables(), before);
  assert.equal(await run(() => window.OFC.state.variance.detailSeed), 73022);
  await run(() => { const s = document.querySelector('[data-fk="var-paths"]'); s.value = "2"; s.dispatchEvent(new Event("change", { bubbles: true })); });
  await charts();
  assert.equal(await run(() => document.querySelector('[data-role="paths-title"]').textContent), "50 samples and confidence intervals");

  await run(() => { const s = document.querySelector('[data-fk="var-format"]'); s.value = "0"; s.dispatchEvent(new Event("change", { bubbles: true })); });
  await wait(() => window.OFC.state.mode === "pineapple", "the format changes");
  await charts();
  const r = await run(() => ({ tab: window.OFC.state.tab, amber: (document.querySelector('[data-role="var-note"] .amber') || {}).textContent, proj: !!window.OFC.state.variance.projection,
    header: document.querySelector(".mode-full").textContent }));
  assert.deepEqual(r, { tab: "variance", amber: " Settings changed; rerun the estimate.", proj: true, header: "Pineapple OFC — EV Solver" });
});

test("Stop leaves no projection and frees the buttons; 50 self-play hands run 100", async () => {
  await varianceTab(4);
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-var-run="40000"]');
  await wait(() => window.corvaneTest.pending().length === 4, "four held chunks");
  await click('[data-action="stop-variance"]');
  await wait(() => window.OFC.state.variance.status === "complete", "the stop ends the run");
  await settle();
  const r = await run(() => ({ empty: document.querySelector('[data-role="var-empty"]').textContent, proj: window.OFC.state.variance.projection,
    enabled: [...document.querySelectorAll("[data-var-run]")].every((b) => !b.disabled), busy: window.OFC.workerJobsRunning(),
    cancels: window.corvaneTest.calls("cancel_solve").map((c) => c.args.panel) }));
  assert.deepEqual(r, { empty: "Run self-play to estimate this format’s per-hand standard deviation.", proj: null, enabled: true, busy: false, cancels: ["variance", "variance", "variance", "variance"] });
  await run(() => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { error: { code: "cancelled", message: "The solve was cancelled." } })));
  await run(() => window.corvaneTest.clearRules());
  await typeInto('[data-fk="var-hands"]', "50");
  await run(() => window.corvaneTest.answer({ command: "solve_baseline", hold: true }));
  await click('[data-var-run="custom"]');
  await wait(() => window.corvaneTest.pending().length === 4, "the small run's chunks");
  assert.deepEqual(await run(() => [window.OFC.state.variance.total, window.corvaneTest.pending().map((p) => p.args.body.hands)]), [100, [100, 100, 100, 100]]);
});

test("native: a 2,000-hand estimate gives a spread and both charts", async (t) => {
  await varianceTab(4);
  const has = await run(() => window.corvaneHost.invoke("solve_baseline", { body: { mode: "no-such-format", fl: 0, seed: 1 } })
    .then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"));
  assert.ok(has, "the window answers solve_baseline");
  await click('[data-var-run="2000"]');
  await wait(() => window.OFC.state.variance.status === "complete", "the estimate ends", 170000);
  await charts();
  const r = await run(() => ({ data: window.OFC.state.variance.data, calls: window.corvaneTest.calls("solve_baseline").length }));
  assert.equal(r.calls, 5);
  assert.equal(r.data.n, 6000);
  assert.ok(r.data.sd > 1, `sd ${r.data.sd}`);
});
