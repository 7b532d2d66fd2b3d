// The solver screen as a user drives it, in the real web view. Native answers come from the test
// hook where a test needs a chosen reply.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { screenWindow, waitFor, sleep } = require("./harness");

const screen = screenWindow(before, after);
const { run, fresh, click } = screen;
const text = (css) => run((c) => { const e = document.querySelector(c); return e ? e.textContent : null; }, css);
// Waits until the element's text satisfies `want` (a string it must equal, or a predicate).
async function waitText(css, want, what = css) {
  return waitFor(screen.session, (c) => {
    const e = document.querySelector(c);
    return e ? e.textContent : null;
  }, { what: `${what} reads ${want}`, ms: 10000 }, css).then(async () => {
    const until = Date.now() + 10000;
    let t;
    while (Date.now() < until) {
      t = await text(css);
      if (typeof want === "function" ? want(t) : t === want) return t;
      await sleep(30);
    }
    assert.fail(`${what}: ${JSON.stringify(t)} is not ${typeof want === "function" ? "as expected" : JSON.stringify(want)}`);
  });
}
const rowValue = (row) => text(`.drawer-row[data-row="${row}"] .row-value`);
// Sets a range input as a user dragging it would, firing its input event.
const slide = (css, value) => run((c, v) => {
  const e = document.querySelector(c);
  e.value = String(v);
  e.dispatchEvent(new Event("input", { bubbles: true }));
}, css, value);

// Lines a native reply could give for the worked example's tray (2♦ 5♦ Q♠), and snapshot
// events with whole rows, as the pruned driver sends them.
function exampleLines(O) {
  const tray = ["2d", "5d", "Qs"].map(O.mk);
  const hero = O.state.hero;
  const rows = (extra) => ({
    top: hero.top.filter((c) => c !== null).concat(extra.top || []),
    mid: hero.mid.filter((c) => c !== null).concat(extra.mid || []),
    bot: hero.bot.filter((c) => c !== null).concat(extra.bot || []),
  });
  const lines = [];
  tray.forEach((d, i) => {
    const keep = tray.filter((c) => c !== d);
    const r = rows({ mid: [keep[0]], bot: [keep[1]] });
    lines.push(Object.assign(r, { discard: d, ev: 0, n: 5000, sum: (i - 1) * 5000, sum2: 5000 * 9, foul: 500, oppFoul: 250, flq: 100, roy: 6000,
      rowPts: 1000, royNet: 500, flNet: 200, winT: 2500, winM: 2000, winB: 1500, dead: false }));
  });
  return lines;
}

test("the screen opens on the worked example with its header", async () => {
  await fresh();
  const r = await run(() => ({
    title: document.title,
    sub: document.querySelector(".logo-sub").textContent,
    kind: document.querySelector(".table-kind").textContent,
    street: document.querySelector(".street-label").textContent,
    mode: document.querySelector(".mode-btn").textContent,
    heroTop: [...document.querySelectorAll('[data-zone="hero"][data-row="top"] .card')].map((c) => c.title),
    tray: [...document.querySelectorAll('[data-zone="tray"] .card')].map((c) => c.title),
    opp: document.querySelectorAll('[data-zone="opp"] .card').length,
    status: document.querySelector('[data-role="status"]').textContent,
    barFirst: document.body.firstElementChild.id,
    fits: document.documentElement.scrollHeight <= window.innerHeight,
  }));
  assert.equal(r.title, "Quorvel Multiway — OFC EV Solver");
  assert.ok(r.sub.endsWith("Ultimate + Progressive + Jokers — EV Solver"), r.sub);
  assert.deepEqual([r.kind, r.street, r.mode], ["3-WAY · UPJ", "Street 3 of 4", "MODEUltimate + Prog + Jokers2 JK"]);
  assert.deepEqual(r.heroTop, ["J♦", "8♠"]);
  assert.deepEqual(r.tray, ["2♦", "5♦", "Q♠"]);
  assert.equal(r.opp, 9);
  assert.equal(r.status, "Ready — 2/2 discards known");
  assert.equal(r.barFirst, "ofcAppBar");
  assert.ok(r.fits, "the screen fits the window under the bar");
});

test("format menu: 2-7 clears the board and shows its defaults; the Fantasyland value follows stack and cap", async () => {
  await fresh();
  await click('[data-role="mode-button"]');
  await waitFor(screen.session, () => document.querySelectorAll(".mode-item").length === 5, { what: "the menu" });
  assert.equal(await text('.mode-item[data-mode="upj27"] .d'), "54-card deck · 2 jokers");
  // A click elsewhere closes the menu.
  await click(".street-circle");
  await waitFor(screen.session, () => !document.querySelector(".mode-menu"), { what: "the menu closes" });
  await click('[data-role="mode-button"]');
  await waitFor(screen.session, () => document.querySelector('.mode-item[data-mode="pineapple27"]'), { what: "the menu" });
  await click('.mode-item[data-mode="pineapple27"]');
  await waitText(".table-kind", "3-WAY · 2-7");
  assert.ok((await text(".logo-sub")).endsWith("2-7 Pineapple OFC — EV Solver"));
  assert.equal(await run(() => document.querySelectorAll(".board-view .card").length), 0, "the board is empty");
  await click(".gear");
  await waitText('.drawer-row[data-row="defaults"] .row-value', "FL 10 · stack 100 · re-FL ∞");

  await run(() => window.OFC.applyMode("upj27"));
  await waitText('.drawer-row[data-row="defaults"] .row-value', "FL 22 · stack 200 · re-FL 3");
  await click('.drawer-row[data-row="refl"] button[data-cap="0"]');
  await slide('[data-fk="stack-slider"]', 20);
  await waitText('.drawer-row[data-row="fl"] .row-value', "20 pts · recommended");
  assert.equal(await rowValue("stacks"), "20 pts");
  await slide('[data-fk="fl-slider"]', 25);
  await waitText('.drawer-row[data-row="fl"] .row-value', "25 pts · manual");
  assert.equal(await text('.drawer-row[data-row="fl"] .status'), "Manual override · calibrated value 20 pts.");
  await click('[data-action="apply-defaults"]');
  await waitText('.drawer-row[data-row="fl"] .row-value', "22 pts · recommended");
});

test("worker threads: the stored count, its options, and no change while a rollout streams", async () => {
  for (const [stored, shown] of [["64", "8 / 8"], ["abc", "7 / 8"]]) {
    await fresh();
    await run((s) => localStorage.setItem("ofc:multiway:threads:v1", s), stored);
    await fresh();
    await click(".gear");
    await waitText('.drawer-row[data-row="threads"] .row-value', shown, stored);
  }
  const options = await run(() => [...document.querySelectorAll('[data-fk="threads"] option')].map((o) => o.textContent));
  assert.deepEqual(options.slice(-2), ["7 · recommended", "8 · maximum"]);
  // The drawer covers the run button: run from the automation handle.
  await run(() => {
    window.corvaneTest.answer({ command: "solve_trainer_lines", hold: true });
    window.OFC.runRollout();
  });
  await waitFor(screen.session, () => document.querySelector('[data-fk="threads"]').disabled, { what: "the select is disabled" });
  await run(() => window.OFC.stopRollout());
  await run(() => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { error: { code: "cancelled", message: "The solve was cancelled." } })));
  await waitFor(screen.session, () => !document.querySelector('[data-fk="threads"]').disabled, { what: "the select is enabled again" });
  assert.equal(await text('[data-role="badge"]'), null, "a stop before any line leaves no table");
});

// A page function that receives the worked example's reply lines as its first argument.
const withLines = (fn) => `(...args) => { const exampleLines = ${exampleLines}; return (${fn})(exampleLines(window.OFC), ...args); }`;

test("a streamed rollout: snapshot lines name only the tray's cards, then the final table", async () => {
  await fresh();
  await run(() => {
    window.OFC.setThreadCount(4);
    window.corvaneTest.answer({ command: "solve_trainer_lines", hold: true });
  });
  await click('[data-action="run"]');
  await waitText(".empty .t", "Rollout queued — waiting for the shared workers…");
  const body = await run(() => window.corvaneTest.pending()[0].args.body);
  assert.deepEqual([body.worker, body.workers, body.threads, body.pruning, body.samples, body.street], [0, 1, 4, true, 5000, 3]);
  assert.deepEqual([body.discards, body.unknownDiscards, body.opponentFlCounts, body.stacks, body.stack], [[30, 35], 0, [0, 0], [200, 200, 200], 200]);
  // Two snapshots with whole rows (earlier cards included) and one of another job.
  await run(withLines((lines) => {
    const O = window.OFC, t = window.corvaneTest;
    const job = O.state.run.jobId;
    const snap = (n) => lines.map((l) => ({ discard: l.discard, top: l.top, mid: l.mid, bot: l.bot, n, sum: l.sum * n / 5000, sum2: l.sum2 * n / 5000 }));
    t.emit("solver-progress", { panel: "trainer", job, worker: 0, done: 1000, total: 5000, lines: snap(1000) });
    t.emit("solver-progress", { panel: "trainer", job: job + 7, worker: 0, done: 4000, total: 5000 });
    t.emit("solver-progress", { panel: "trainer", job, worker: 0, done: 2000, total: 5000, lines: snap(2000) });
  }));
  await waitText('[data-role="badge"]', "Streaming");
  await waitText('[data-role="summary"]', "2,000 / 5,000 samples · 3 candidates · 4 threads");
  const streaming = await run(() => ({
    labels: [...document.querySelectorAll(".move-label")].map((e) => e.textContent),
    foul: document.querySelector(".cand > :nth-child(4)").textContent,
    ev: document.querySelector(".cand > :nth-child(3)").textContent,
    best: document.querySelectorAll(".tag.best").length,
  }));
  assert.equal(streaming.foul, "—", "figures the snapshots lack read a dash");
  assert.match(streaming.ev, /^\+1\.00 ±0\.\d\d$/);
  assert.equal(streaming.best, 0);
  const label = /^(2♦|5♦|Q♠) → (Mid|Bottom), (2♦|5♦|Q♠) → (Mid|Bottom), discard (2♦|5♦|Q♠)$/;
  for (const l of streaming.labels) assert.match(l, label);

  await run(withLines((lines) => {
    const t = window.corvaneTest;
    t.release(t.pending()[0].id, { value: { samples: 5000, lines, pruned: [0] } });
  }));
  await waitText('[data-role="badge"]', "Complete");
  const done = await run(() => ({
    rows: [...document.querySelectorAll(".cand")].map((tr) => [...tr.children].slice(0, 8).map((td) => td.textContent)),
    summary: document.querySelector('[data-role="summary"]').textContent,
    head: [...document.querySelectorAll(".cands-head > div")].map((th) => th.textContent),
  }));
  assert.equal(done.summary, "5,000 samples · 3 candidates · Fast · CRN on · 1 pruned");
  assert.deepEqual(done.head.slice(0, 3), ["#", "Move", "EV vs field"]);
  assert.equal(done.rows[0][0], "1");
  assert.match(done.rows[0][1], /BEST EV$/);
  assert.deepEqual(done.rows[0].slice(2, 8), ["+1.00", "10.0%", "2.0%", "1.20", "", "5000"]);
  assert.deepEqual(done.rows.map((r) => r[2]), ["+1.00", "+0.00", "-1.00"]);
  assert.match(done.rows[2][1], /FAST @ 5000$/, "the pruned line carries its tag");
  for (const r of done.rows) assert.match(r[1].replace(/(BEST EV|FAST @ \d+)$/, ""), label);

  // Apply the best line: two cards go onto the hero's rows, the discard into slot 2.
  await click('.cand[data-idx="2"] [data-action="apply"]');
  await waitText(".street-label", "Street 4 of 4");
  const board = await run(() => ({
    hero: window.OFC.state.hero, discards: window.OFC.state.heroDiscards, tray: window.OFC.state.tray, tab: window.OFC.state.tab,
    status: document.querySelector('[data-role="status"]').textContent,
    runTitle: document.querySelector('[data-action="run"]').title,
  }));
  const O = { mk: (t) => "23456789TJQKA".indexOf(t[0]) + 13 * "shcd".indexOf(t[1]) };
  assert.deepEqual(board.hero.mid.slice(3), [O.mk("2d"), null]);
  assert.deepEqual(board.hero.bot, ["Ah", "Kh", "Qh", "9h", "5d"].map(O.mk));
  assert.deepEqual(board.discards, ["6c", "Jc", "Qs"].map(O.mk).concat([null]));
  assert.deepEqual(board.tray, [null, null, null, null, null]);
  assert.equal(board.tab, "board");
  assert.equal(board.status, "Set all 3 dealt cards in the tray");
  assert.equal(board.runTitle, "Set all 3 dealt cards in the tray");
});

test("a native failure shows its message as text; a cancel shows none", async () => {
  await fresh();
  const message = "Unknown OFC format. <b>bold</b>";
  await run((m) => window.corvaneTest.answer({ command: "solve_trainer_lines", error: { code: "invalid_input", message: m } }), message);
  await click('[data-action="run"]');
  await waitText('[data-role="error"]', message);
  assert.equal(await run(() => document.querySelectorAll("[data-role=error] b").length), 0);
  assert.equal(await text(".empty .t"), "No rollout yet.");
  await run(() => {
    window.corvaneTest.clearRules();
    window.corvaneTest.answer({ command: "solve_trainer_lines", error: "The bridge rejected it." });
    window.OFC.setTab("board");
  });
  await run(() => window.OFC.runRollout());
  await waitText('[data-role="error"]', "The bridge rejected it.");
  await run(() => {
    window.corvaneTest.clearRules();
    window.corvaneTest.answer({ command: "solve_trainer_lines", error: { code: "cancelled", message: "The solve was cancelled." } });
    window.OFC.runRollout();
  });
  await waitFor(screen.session, () => window.OFC.state.run.status === "complete" && window.OFC.state.run.error === null, { what: "the run ends" });
  await waitFor(screen.session, () => !document.querySelector('[data-role="error"]'), { what: "no message is shown" });
});

test("a run without snapshot lines: queued while another request runs, then done / total and a bar from its first event", async () => {
  await fresh();
  await run(() => {
    window.OFC.setThreadCount(4);
    window.OFC.state.policy = "v3";
    window.corvaneTest.answer({ command: "solve_trainer_lines", hold: true });
    // Another request holds the shared workers.
    window.__other = window.OFC.submitSolve({ samples: 800, policy: "v3", crn: true, mode: "upj27" }, { pruning: false });
  });
  await click('[data-action="run"]');
  await waitText(".empty .t", "Rollout queued — waiting for the shared workers…");
  const queued = await run(() => ({ bar: !!document.querySelector(".cand-head .progress"), calls: window.corvaneTest.pending().length }));
  assert.deepEqual(queued, { bar: false, calls: 4 }, "only the other request's four workers have asked");
  // The other request ends; the run's own starts and has sent nothing yet.
  await run(() => {
    window.OFC.cancelSolve(window.__other);
    window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { error: { code: "cancelled", message: "The solve was cancelled." } }));
  });
  await waitFor(screen.session, () => window.corvaneTest.pending().length === 4, { what: "the run's four workers ask" });
  assert.equal(await text(".empty .t"), "Rollout queued — waiting for the shared workers…");
  // Its first progress event (sample 1 of a worker) shows the progress; later ones move it on.
  await run(() => window.corvaneTest.emit("solver-progress", { panel: "trainer", job: window.OFC.state.run.jobId, worker: 0, done: 1, total: 1250 }));
  await waitText('[data-role="summary"]', "1 / 5,000 samples · 4 threads");
  assert.equal(await text('[data-role="badge"]'), "Streaming");
  await run(() => {
    const job = window.OFC.state.run.jobId;
    window.corvaneTest.emit("solver-progress", { panel: "trainer", job, worker: 1, done: 1200, total: 1250 });
    window.corvaneTest.emit("solver-progress", { panel: "trainer", job, worker: 0, done: 1249, total: 1250 });
  });
  await waitText('[data-role="summary"]', "2,449 / 5,000 samples · 4 threads");
  assert.equal(await run(() => parseFloat(document.querySelector(".cand-head .progress > div").style.width)), 49, "the bar is at 2,449 of 5,000");
  assert.equal(await run(() => document.querySelectorAll(".cand").length), 0, "no line is listed before the lines are known");
  // Stop: the progress view gives way to the stopping text.
  await click('[data-action="stop"]');
  await waitText(".empty .t", "Stopping rollout…");
  await run(() => window.corvaneTest.pending().forEach((p) => window.corvaneTest.release(p.id, { error: { code: "cancelled", message: "The solve was cancelled." } })));
  await waitText(".empty .t", "No rollout yet.");
});
