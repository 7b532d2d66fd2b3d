// The solver screen's pure functions and its solve queue, called through window.OFC in the real
// web view; native replies are played by the test hook.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { oneWindow, runIn, openWith, root } = require("./harness");

let session;
oneWindow(before, after, (w) => ({ session } = w));
const run = (fn, ...args) => runIn(session, fn, ...args);

// Page-side helpers of the queue tests: a pool of `threads` whose native calls the hook holds.
function queueHelpers() {
  window.qt = {
    held(threads) {
      window.OFC.setThreadCount(threads);
      window.corvaneTest.answer({ command: "solve_trainer_lines", hold: true });
    },
    input(tray, samples, more) {
      return Object.assign({ mode: "upj27", heroTray: tray, hero: { top: [], mid: [], bot: [] }, samples, seed: 1, crn: true, policy: "v4", fl: 22, street: 1 }, more);
    },
    wait: (ms) => new Promise((res) => setTimeout(res, ms)),
  };
}
const fresh = async (settings = { cores: 8 }) => {
  await openWith(session, "trainer.html", settings);
  await run(queueHelpers);
};

test("the page's generator and shuffle match the shared golden vectors", async () => {
  await fresh();
  const golden = JSON.parse(fs.readFileSync(path.join(root, "testdata/jscompat_golden.json"), "utf8"));
  const got = await run((g) => {
    const E = window.OFC.MainE;
    return {
      generator: g.generator.map((c) => {
        const next = E.mulberry32(c.seed);
        return c.values.map(() => next());
      }),
      shuffle: g.shuffle.map((c) => E.shuffleInPlace([...Array(c.length).keys()], E.mulberry32(c.seed))),
    };
  }, golden);
  assert.deepEqual(got.generator, golden.generator.map((c) => c.values));
  assert.deepEqual(got.shuffle, golden.shuffle.map((c) => c.order));
});

test("cards: text, codes and suit keys for every card of the joker deck", async () => {
  await fresh();
  const r = await run(() => {
    const { cardTxt, mk, cardEl } = window.OFC;
    const codes = [...Array(54).keys()];
    const back = codes.slice(0, 52).every((c) => mk("23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)]) === c);
    return { text: codes.map(cardTxt), back, suits: codes.map((c) => cardEl(c).getAttribute("data-card-suit")).join("") };
  });
  assert.equal(r.back, true);
  assert.deepEqual([r.text[12], r.text[8], r.text[47], r.text[0], r.text[52], r.text[53]], ["A♠", "10♠", "10♦", "2♠", "Jk1", "Jk2"]);
  assert.equal(r.suits, "s".repeat(13) + "h".repeat(13) + "c".repeat(13) + "d".repeat(13) + "jj");
});

test("raw sums merge over the workers that replied and summarize into EV and interval", async () => {
  await fresh();
  const r = await run(() => {
    const { mergeRaw, summarizeRaw } = window.OFC;
    const raw = (o) => Object.assign({ n: 0, sum: 0, sum2: 0, foul: 0, oppFoul: 0, flq: 0, roy: 0, flWeight100: 0, flCount: 0, flValueMicros: 0, rowPts: 0, royNet: 0, flNet: 0, winT: 0, winM: 0, winB: 0 }, o);
    const merged = mergeRaw([[raw({ n: 100, sum: 50, sum2: 400, foul: 10, winT: 30 })], null, [raw({ n: 100, sum: 30, sum2: 300, foul: 6, winT: 50 })]], 1);
    return {
      merged: merged[0],
      two: summarizeRaw(merged[0]),
      one: summarizeRaw(raw({ n: 1, sum: 3, sum2: 9, flq: 1, flCount: 15 })),
      none: summarizeRaw(raw({})),
      missing: mergeRaw([[raw({ n: 5 })]], 2)[1].n,
    };
  });
  assert.deepEqual([r.merged.n, r.merged.sum, r.merged.sum2, r.merged.foul, r.merged.winT], [200, 80, 700, 16, 80]);
  assert.equal(r.two.ev, 0.4);
  assert.ok(Math.abs(r.two.ci - 1.96 * Math.sqrt((700 - 32) / 199 / 200)) < 1e-12);
  assert.deepEqual([r.two.foulPct, r.two.winT], [8, 40]);
  assert.deepEqual([r.one.ev, r.one.ci, r.one.flPct, r.one.avgFLCount], [3, 0, 100, 15]);
  assert.deepEqual([r.none.ev, r.none.ci, r.none.foulPct, r.none.flPct, r.none.avgFLCount], [0, 0, 0, 0, 0]);
  assert.equal(r.missing, 0);
});

test("the recommended Fantasyland value follows the chain value, capped by the stack", async () => {
  await fresh();
  const cases = [
    ["upj27", 200, 3, 22],
    ["upj27", 20, 0, 20],
    ["upj27", 0, 0, 22],
    ["pineapple", 100, 0, 15],
    ["pineapple27", 100, 0, 10],
    ["progressive", 100, 0, 15],
    ["ultimate", 100, 3, 15],
    ["ultimate", 5, 3, 5],
  ];
  const got = await run((cs) => cs.map((c) => window.OFC.recommendedFLFor(c[0], c[1], c[2])), cases);
  assert.deepEqual(got, cases.map((c) => c[3]));
  const chain = await run(() => [window.OFC.chainValueUI(10, 0.5, 1, 0), window.OFC.chainValueUI(10, 2, 0, 0), window.OFC.chainValueUI(10, -1, 0, 4)]);
  assert.equal(chain[0], 15);
  assert.ok(Math.abs(chain[1] - 10 / 0.000001) < 1e-3, "the stay rate is capped below 1");
  assert.equal(chain[2], 4);
});

test("thread count: maximum, recommended and the stored value", async () => {
  await fresh();
  const cases = [
    // reported processors, stored text, initial count, maximum
    [undefined, null, 1, 2],
    [0, "abc", 1, 1],
    [1, "5", 1, 1],
    [2, "", 1, 2],
    [8, "64", 8, 8],
    [8, "abc", 7, 8],
    [8, "3", 3, 8],
    [8, "0", 1, 8],
    [64, null, 8, 64],
  ];
  const got = await run((cs) => cs.map((c) => [window.OFC.initialThreadCount(c[1], c[0]), window.OFC.threadLimits(c[0]).max]), cases);
  assert.deepEqual(got, cases.map((c) => [c[2], c[3]]));
  // The stored count is in force from the start, before any drawer is opened.
  for (const [stored, threads] of [["64", 8], ["abc", 7], ["3", 3]]) {
    await fresh();
    await run((s) => localStorage.setItem("ofc:multiway:threads:v1", s), stored);
    await fresh();
    assert.deepEqual(await run(() => [window.OFC.state.threads, window.OFC.pool.length]), [threads, threads], stored);
  }
  const set = await run(async () => {
    const O = window.OFC;
    const a = O.setThreadCount(99);
    const b = O.setThreadCount("x");
    await new Promise((r) => setTimeout(r, 10));
    const stored = localStorage.getItem("ofc:multiway:threads:v1");
    return [a, b, stored, O.rolloutWorkers(3).length, O.rolloutWorkers(Infinity).length];
  });
  assert.deepEqual(set, [8, 1, "1", 1, 1]);
});

test("table settings, the baseline snapshot and its comparison", async () => {
  await fresh();
  const r = await run(() => {
    const O = window.OFC;
    O.state.stackDepth = 150.7;
    O.state.seatStacks = [-5, 20.9, 33];
    O.state.maxRefantasy = 2.5;
    const three = O.tableSettings();
    O.state.playerCount = 2;
    const two = O.tableSettings();
    O.state.playerCount = 3;
    const a = O.baselineSettingsSnapshot();
    const b = O.baselineSettingsSnapshot();
    O.state.flMultipliers = { 14: 1, 15: 1.5 };
    const c = O.baselineSettingsSnapshot();
    return {
      three, two,
      same: O.sameBaselineSettings(a, b), missing: O.sameBaselineSettings(a, null),
      multipliers: O.sameBaselineSettings(a, c), copy: c.flMultipliers !== O.state.flMultipliers,
      modeName: a.modeName,
    };
  });
  assert.deepEqual(r.three, { stackDepth: 150, seatStacks: [0, 20, 33], maxRefantasy: 2 });
  assert.deepEqual(r.two.seatStacks, [0, 20]);
  assert.deepEqual([r.same, r.missing, r.multipliers, r.copy], [true, false, false, true]);
  assert.equal(r.modeName, "Ultimate + Progressive + Jokers");
});

test("validation reports a position's first problem, in order", async () => {
  await fresh();
  const cases = [
    ["the worked example", {}, []],
    ["street 2 needs 7 cards", { street: 2 }, ["Your board has 9 cards — street 2 needs exactly 7"]],
    ["an empty tray slot", { clearTray: 1 }, ["Set all 3 dealt cards in the tray"]],
    ["opponent with 6 cards", { oppRemove: 3 }, ["Opponent 1 board has 6 cards — must be 0, 5, 7, 9, 11 or 13"]],
    ["street 0 with nothing", { street: 0, clearHero: true }, ["Set all 5 dealt cards in the tray"]],
    ["Fantasyland opponent with cards", { oppFl: 16 }, ["Opponent 1 cannot have entered rows while marked in Fantasyland"]],
    ["unknown Fantasyland size", { oppFl: 18, mode: "pineapple" }, ["Opponent 1 Fantasyland count is not available in this format", "Opponent 1 cannot have entered rows while marked in Fantasyland"]],
    ["hand complete", { fillHero: true }, ["Hand complete — 13 cards placed. Clear the board to start a new hand."]],
  ];
  for (const [what, setup, expected] of cases) {
    const got = await run((s) => {
      const O = window.OFC, st = O.state;
      O.applyMode(s.mode || "upj27");
      O.loadWorkedExample();
      if (s.street !== undefined) st.street = s.street;
      if (s.clearTray) st.tray[s.clearTray] = null;
      for (let i = 0; i < (s.oppRemove || 0); i++) st.opp.mid[i] = null;
      if (s.clearHero) st.hero = { top: [null, null, null], mid: [null, null, null, null, null], bot: [null, null, null, null, null] };
      if (s.oppFl) st.opponentFLCounts[0] = s.oppFl;
      if (s.fillHero) { st.hero.top[2] = 40; st.hero.mid[3] = 41; st.hero.mid[4] = 42; st.hero.bot[4] = 43; }
      return O.validate();
    }, setup);
    assert.deepEqual(got, expected, what);
  }
});

test("move labels name the placed cards and the discard; openings list each row", async () => {
  await fresh();
  const got = await run(() => {
    const { moveLabel, mk } = window.OFC;
    return [
      moveLabel({ discard: mk("5d"), placed: [mk("2d"), mk("Qs")], assign: ["M", "T"] }),
      moveLabel({ discard: -1, placed: [mk("As"), mk("Kh"), 52, mk("Td"), mk("2c")], assign: ["B", "B", "T", "B", "B"] }),
      moveLabel({ discard: -1, placed: [mk("As"), mk("Kh")], assign: ["M", "M"] }),
    ];
  });
  assert.deepEqual(got, [
    "2♦ → Mid, Q♠ → Top, discard 5♦",
    "Top: Jk1 · Mid: — · Bot: A♠ K♥ 10♦ 2♣",
    "Top: — · Mid: A♠ K♥ · Bot: —",
  ]);
});

test("format and table-size changes reset the board, the run and the values that follow them", async () => {
  await fresh();
  const r = await run(async () => {
    const O = window.OFC, st = O.state;
    const seen = [];
    O.hooks.reset.mode.push((m) => seen.push("mode " + m));
    O.hooks.reset.players.push((n) => seen.push("players " + n));
    st.fl = 3; st.flAuto = false; st.flMultipliers = { 14: 2 }; st.opponentFLCounts = [0, 15];
    const jobBefore = st.run.jobId;
    st.run.status = "complete"; st.run.candidates = [{}];
    O.applyMode("pineapple27");
    const afterMode = { fl: st.fl, flAuto: st.flAuto, stack: st.stackDepth, seats: st.seatStacks, cap: st.maxRefantasy, mult: st.flMultipliers,
      fls: st.opponentFLCounts, heroTop: st.hero.top, tray: st.tray, run: st.run.status, newJob: st.run.jobId === jobBefore + 1, deck: O.MainE.RULES.deckSize };
    O.applyMode("upj27");
    O.loadWorkedExample();
    st.opponentFLCounts = [0, 14];
    st.opp2.top[0] = 30;
    O.setPlayerCount(7);
    const same = seen.length;
    O.setPlayerCount(2);
    return { afterMode, seen, same, opp2: st.opp2.top, fls: st.opponentFLCounts, players: st.playerCount, heroKept: st.hero.top[0] };
  });
  assert.deepEqual(r.afterMode, { fl: 10, flAuto: true, stack: 100, seats: [100, 100, 100], cap: 0, mult: null, fls: [0, 0],
    heroTop: [null, null, null], tray: [null, null, null, null, null], run: "idle", newJob: true, deck: 52 });
  assert.equal(r.same, 2, "seven players means three, which the table already has");
  assert.deepEqual(r.seen, ["mode pineapple27", "mode upj27", "players 2"]);
  assert.deepEqual([r.opp2, r.fls, r.players], [[null, null, null], [0, 0], 2]);
  assert.notEqual(r.heroKept, null, "a table-size change keeps the hero's board");
});

// Lines of a fake reply for the worked example's tray: the discard, then each placement.
function fakeLines(tray, n, evs) {
  const lines = [];
  for (const d of tray) {
    const keep = tray.filter((c) => c !== d);
    lines.push({ discard: d, top: [keep[0]], mid: [keep[1]], bot: [], ev: 0, n, sum: evs[lines.length] * n, sum2: n * 4, foul: n / 10, oppFoul: 0, flq: 0, roy: n,
      rowPts: 0, royNet: 0, flNet: 0, winT: n / 2, winM: 0, winB: 0, dead: lines.length === 2 });
  }
  return lines;
}

test("the queue: sharded requests, out-of-order replies, merging and completion", async () => {
  await fresh({ cores: 8 });
  const tray = [40, 42, 10];
  const r = await run(async (tray, lines) => {
    const O = window.OFC, t = window.corvaneTest;
    qt.held(4);
    const updates = [];
    let done = 0;
    const req = O.submitSolve(qt.input(tray, 1000, { table: O.tableSettings() }), { pruning: false, onUpdate: (j) => updates.push([j.done, j.total, j.complete]), onDone: () => done++ });
    await qt.wait(20);
    const calls = t.pending();
    const bodies = calls.map((c) => c.args.body);
    const share = (w) => lines.map((l) => Object.assign({}, l, { n: 250, sum: l.sum / 4 + w, sum2: l.sum2 / 4 }));
    const order = [2, 0, 3, 1];
    for (const w of order) {
      const call = calls.find((c) => c.args.body.worker === w);
      t.release(call.id, { value: { samples: 250, lines: share(w), pruned: [] } });
      await qt.wait(5);
    }
    const job = req.job;
    return {
      bodies: bodies.map((b) => [b.worker, b.workers, b.threads, b.pruning, b.job === req.id, b.samples, b.stack, b.stacks, b.seed]),
      updates, done, n: job.stats.map((s) => s.n), ev: job.stats[0].ev, candidates: job.candidates.map((c) => [c.discard, c.placed, c.assign, c.dead]),
      running: O.workerJobsRunning(),
    };
  }, tray, fakeLines(tray, 1000, [0.5, -0.25, 1]));
  assert.deepEqual(r.bodies, [0, 1, 2, 3].map((w) => [w, 4, 1, false, true, 1000, 200, [200, 200, 200], 1]));
  assert.deepEqual(r.updates.map((u) => u[2]), [false, false, false, true]);
  assert.ok(r.updates.every((u) => u[0] <= u[1]), "done never above total");
  assert.deepEqual(r.updates[3], [1000, 1000, true]);
  assert.equal(r.done, 1);
  assert.deepEqual(r.n, [1000, 1000, 1000]);
  assert.equal(r.ev, (0.5 * 1000 + 6) / 1000);
  assert.deepEqual(r.candidates, [[40, [42, 10], ["T", "M"], false], [42, [40, 10], ["T", "M"], false], [10, [40, 42], ["T", "M"], true]]);
  assert.equal(r.running, false);
});

test("the queue: quick pruning sends one request; the others answer empty at once", async () => {
  await fresh({ cores: 8 });
  const tray = [40, 42, 10];
  const r = await run(async (tray, lines) => {
    const O = window.OFC, t = window.corvaneTest;
    qt.held(4);
    const updates = [];
    const req = O.submitSolve(qt.input(tray, 5000), { pruning: true, onUpdate: (j) => updates.push([j.candidates ? j.candidates.length : null, j.complete]) });
    await qt.wait(20);
    const calls = t.pending();
    t.release(calls[0].id, { value: { samples: 5000, lines, pruned: [1] } });
    await qt.wait(20);
    const b = calls[0].args.body;
    return { count: calls.length, body: [b.worker, b.workers, b.threads, b.pruning, b.crn, b.job === req.id], updates,
      pruned: [...req.job.prunedSet], n: req.job.stats.map((s) => s.n), done: req.job.done };
  }, tray, fakeLines(tray, 5000, [0.5, -0.25, 1]));
  assert.equal(r.count, 1);
  assert.deepEqual(r.body, [0, 1, 4, true, true, true]);
  // Three empty answers first (no candidates yet), then the real one with every line.
  assert.deepEqual(r.updates, [[null, false], [null, false], [null, false], [3, true]]);
  assert.deepEqual(r.pruned, [1]);
  assert.deepEqual(r.n, [5000, 5000, 5000]);
  assert.equal(r.done, 5000);
});

test("the queue: a failure ends the job without an update; queued and running requests can be cancelled", async () => {
  await fresh({ cores: 8 });
  const r = await run(async () => {
    const O = window.OFC, t = window.corvaneTest;
    qt.held(2);
    const input = (samples) => qt.input([1, 2, 3], samples, { crn: false, fl: 0 });
    const log = [];
    const opts = (name) => ({ pruning: false, onUpdate: () => log.push(name + " update"), onDone: () => log.push(name + " done"), onStopped: (j) => log.push(name + " stopped " + j.error) });
    const a = O.submitSolve(input(100), opts("a"));
    const b = O.submitSolve(input(100), opts("b"));
    const c = O.submitSolve(input(3), opts("c"));
    const sentAtStart = t.calls("solve_trainer_lines").length;
    O.cancelSolve(b);
    const queuedStop = O.stopSolve(c);
    const d = O.submitSolve(input(3), opts("d"));
    await qt.wait(20);
    const first = t.pending();
    // Worker 1 fails: the job ends at once; worker 0's later answer is dropped.
    t.release(first.find((p) => p.args.body.worker === 1).id, { error: { code: "internal", message: "The solver thread stopped." } });
    await qt.wait(20);
    t.release(first.find((p) => p.args.body.worker === 0).id, { value: { samples: 50, lines: [], pruned: [] } });
    await qt.wait(20);
    const dCalls = t.pending();
    // A running request told to stop sends cancel_solve and waits for its stopped answers.
    const running = O.stopSolve(d);
    await qt.wait(50);
    const cancels = t.calls("cancel_solve").map((e) => e.args);
    dCalls.forEach((p) => t.release(p.id, { error: { code: "cancelled", message: "The solve was cancelled." } }));
    await qt.wait(20);
    return { sentAtStart, queuedStop, log, dWorkers: dCalls.map((p) => [p.args.body.samples, p.args.body.workers]), running, cancels,
      stale: (O.handleWorkerMsg({ type: "progress", jobId: a.id, raw: [], complete: true }, 0), "ignored"),
      idle: O.workerJobsRunning(), none: O.stopSolve(d) };
  });
  assert.equal(r.sentAtStart, 2, "one request runs at a time");
  assert.equal(r.queuedStop, "queued");
  assert.deepEqual(r.log, ["a stopped The solver thread stopped.", "d stopped null"]);
  assert.deepEqual(r.dWorkers, [[3, 2], [3, 2]]);
  assert.equal(r.running, "active");
  assert.ok(r.cancels.length >= 1 && r.cancels.every((a) => a.panel === "trainer"));
  assert.deepEqual([r.idle, r.none], [false, "none"]);
});

test("three samples over eight workers use three of them", async () => {
  await fresh({ cores: 8 });
  const r = await run(async () => {
    const O = window.OFC, t = window.corvaneTest;
    O.setThreadCount(8);
    t.answer({ command: "solve_trainer_lines", value: { samples: 1, lines: [], pruned: [] } });
    const req = O.submitSolve(qt.input([1, 2, 3], 3, { policy: "v3" }), { pruning: true });
    await qt.wait(30);
    return [req.job.workerCount, t.calls("solve_trainer_lines").length, O.state.threads];
  });
  assert.deepEqual(r, [3, 3, 8]);
});
