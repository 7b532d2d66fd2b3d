// The solver screen's kept state and saved results: what a finished run becomes as line rows and
// back, what the kept record restores, and the records it refuses.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./modules");

const K = load("solver/saved/kept-screen.js");
const S = load("solver/core/records.js");
const Q = load("solver/work/queue.js");
const plain = (v) => JSON.parse(JSON.stringify(v));

// A finished two-line run of an opening (tray of five, discard -1) in upj27.
function finishedRun() {
  const run = S.newRun(7);
  run.status = "complete";
  run.tray = [0, 13, 26, 39, 12];
  run.policy = "v4";
  run.crn = true;
  run.done = 40;
  run.workerCount = 2;
  run.input = { mode: "upj27", heroTray: run.tray, hero: { top: [], mid: [], bot: [] }, heroDiscards: [], unknownDiscards: 0,
    opponents: [{ top: [], mid: [], bot: [] }], opponentDiscards: [[]], opponentFlCounts: [0], playerCount: 2, street: 0, fl: 22,
    policy: "v4", samples: 500, seed: 1, crn: true, flMultipliers: null, table: { stackDepth: 200, seatStacks: [200, 200], maxRefantasy: 3 },
    v4Pruning: false };
  run.candidates = [
    { idx: 0, discard: -1, placed: run.tray, assign: ["T", "M", "M", "B", "B"], dead: false, rows: { top: [0], mid: [13, 26], bot: [39, 12] } },
    { idx: 1, discard: -1, placed: run.tray, assign: ["B", "B", "M", "M", "T"], dead: true, rows: { top: [12], mid: [26, 39], bot: [0, 13] } },
  ];
  run.raw = Q.mergeRaw([[{ n: 20, sum: 10, sum2: 30, foul: 2, winT: 5 }, { n: 20, sum: -4, sum2: 8, foul: 20 }],
    [{ n: 20, sum: 6, sum2: 12, foul: 1 }, { n: 10, sum: -1, sum2: 1 }]], 2);
  run.stats = run.raw.map(Q.summarizeRaw);
  run.prunedSet = new Set([1]);
  return run;
}

test("a finished run as line rows: the whole valuation's request, the merged sums, and back to the same table", () => {
  const run = finishedRun();
  const request = K.runRequest(run);
  assert.equal("job" in request, false);
  assert.equal("worker" in request, false);
  assert.deepEqual([request.mode, request.tray, request.samples, request.workers, request.street], ["upj27", run.tray, 500, 2, 0]);
  const result = K.runResult(run);
  assert.deepEqual(result.pruned, [1]);
  assert.equal(result.samples, 40);
  assert.deepEqual(plain(result.lines[0]), plain({ top: [0], mid: [13, 26], bot: [39, 12], discard: -1, ev: 16 / 40, n: 40, sum: 16, sum2: 42,
    foul: 3, oppFoul: 0, flq: 0, roy: 0, rowPts: 0, royNet: 0, flNet: 0, winT: 5, winM: 0, winB: 0, dead: false }));
  const again = K.runFromResult(run.tray, "v4", true, result);
  assert.equal(again.status, "complete");
  assert.deepEqual(plain(again.stats), plain(run.stats));
  assert.deepEqual(plain(again.candidates.map((c) => [c.discard, c.assign, c.dead, c.rows])), plain(run.candidates.map((c) => [c.discard, c.assign, c.dead, c.rows])));
  assert.deepEqual([...again.prunedSet], [1]);
  assert.equal(again.done, 40);
  for (const bad of [null, {}, { lines: [{ top: [0], mid: [], bot: [], discard: -1, n: 1, sum: 1 }] }, { lines: [{ top: [99], mid: [], bot: [], discard: -1, n: 1, sum: 1, sum2: 1 }] }])
    assert.equal(K.runFromResult(run.tray, "v4", true, bad), null, JSON.stringify(bad));
});

test("the kept screen comes back whole; a record the screen cannot use changes nothing", () => {
  S.table.mode = "upj27";
  S.table.playerCount = 2;
  S.table.samples = 500;
  S.board.street = 0;
  S.board.tray = [0, 13, 26, 39, 12];
  S.board.hero = S.emptyBoard();
  S.rollout.run = finishedRun();
  S.frame.tab = "candidates";
  assert.equal(K.keepScreen(), true);
  const stored = S.Store.getSync(K.KEPT_KEY);

  S.table.samples = 5000;
  S.board.tray = [1, 2, 3, null, null];
  S.rollout.run = S.newRun(1);
  S.frame.tab = "board";
  assert.equal(K.restoreScreen(), true);
  assert.equal(S.table.samples, 500);
  assert.deepEqual(S.board.tray, [0, 13, 26, 39, 12]);
  assert.equal(S.rollout.run.status, "complete");
  assert.equal(S.rollout.run.candidates.length, 2);
  assert.equal(S.frame.tab, "candidates");

  const record = JSON.parse(stored);
  const broken = [
    ["a card in two places", (d) => { d.board.hero.top[0] = 0; }],
    ["an unknown format", (d) => { d.table.mode = "omaha"; }],
    ["a street past the river", (d) => { d.board.street = 5; }],
    ["a short row", (d) => { d.board.hero.mid = [null]; }],
    ["samples the screen does not offer", (d) => { d.table.samples = 7; }],
    ["a joker outside a joker format", (d) => { d.table.mode = "pineapple"; d.board.opp.top[0] = 53; }],
    // The table's numbers are read through the ranges of its controls.
    ["a negative re-Fantasyland cap", (d) => { d.table.maxRefantasy = -3; }],
    ["a re-Fantasyland cap past the field's", (d) => { d.table.maxRefantasy = 1000; }],
    ["a Fantasyland value of a million", (d) => { d.table.fl = 1e6; }],
    ["a negative Fantasyland value", (d) => { d.table.fl = -1; }],
    ["a negative stack", (d) => { d.table.stackDepth = -5; }],
    ["a seat balance past the field's", (d) => { d.table.seatStacks[1] = 100001; }],
  ];
  for (const [what, change] of broken) {
    const d = JSON.parse(JSON.stringify(record.data));
    change(d);
    S.Store.setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: d }));
    S.table.samples = 1000;
    assert.equal(K.restoreScreen(), false, what);
    assert.equal(S.table.samples, 1000, what + ": nothing restored");
  }
  S.Store.setSync(K.KEPT_KEY, JSON.stringify({ version: 0, data: record.data }));
  assert.equal(K.restoreScreen(), false, "an old version");
  // A kept run that does not read as line rows leaves the board restored and no table.
  const line = record.data.run.result.lines[0];
  const badRuns = [
    ["a sum that is text", (d) => { d.run.result.lines[0].sum2 = "x"; }],
    ["a top row of seven cards", (d) => { d.run.result.lines[0].top = [1, 2, 3, 4, 5, 6, 7]; }],
    ["a middle of six cards", (d) => { d.run.result.lines[1].mid = [1, 2, 3, 4, 5, 6]; }],
    ["more lines than a run makes", (d) => { d.run.result.lines = new Array(20000).fill(line); }],
    ["a request's Fantasyland value of a million", (d) => { d.run.input.fl = 1e6; }],
    ["a request's negative re-Fantasyland cap", (d) => { d.run.input.table.maxRefantasy = -1; }],
    ["a request's top row of seven cards", (d) => { d.run.input.hero.top = [1, 2, 3, 4, 5, 6, 7]; }],
    ["a request of an unknown format", (d) => { d.run.input.mode = "omaha"; }],
  ];
  for (const [what, change] of badRuns) {
    const d = JSON.parse(JSON.stringify(record.data));
    change(d);
    S.Store.setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: d }));
    S.rollout.run = S.newRun(1);
    assert.equal(K.restoreScreen(), true, what);
    assert.equal(S.rollout.run.status, "idle", what);
  }
  // As many lines as the cap still come back.
  const most = JSON.parse(JSON.stringify(record.data));
  most.run.result.lines = new Array(K.MAX_RESULT_LINES).fill(line);
  S.Store.setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: most }));
  S.rollout.run = S.newRun(1);
  assert.equal(K.restoreScreen(), true);
  assert.equal(S.rollout.run.candidates.length, K.MAX_RESULT_LINES);
});
