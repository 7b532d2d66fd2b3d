// The Taiwanese screen's kept state: the hand, settings, tab and results come back; a record the
// screen cannot use changes nothing.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./modules");

// The screen reads the processor count when its state loads.
if (!globalThis.navigator) globalThis.navigator = { hardwareConcurrency: 4 };

const K = load("taiwanese/keep.js");
const T = load("taiwanese/state.js");
const R = load("taiwanese/run.js");
const { pageStore } = load("common/store.js");

const row = (i) => ({ ev: 1 - i / 10, ci: 0.1, evPerOpponent: 0.5, winPct: [50, 40, 30], homeRunPct: 2, candidate: { top: [i], mid: [1, 2], bot: [3, 4, 5, 6] } });

test("hand, settings, tab, choice and results come back as kept", () => {
  T.hand.cards = [52, 0, 13, 26, 39, 12, 25];
  Object.assign(T.settings, { playerCount: 2, jokerCount: 2, samples: 1000, threads: 1, policy: "homerun", seed: 9 });
  T.view.tab = "results";
  T.view.selected = 1;
  R.solve.run = { status: "complete", done: 1000, total: 1000, results: [row(0), row(1)], error: null };
  assert.equal(K.keepScreen(), true);

  T.hand.cards = [null, null, null, null, null, null, null];
  Object.assign(T.settings, { playerCount: 3, samples: 5000, policy: "balanced", seed: 1 });
  T.view.tab = "solver";
  R.solve.run = { status: "idle", done: 0, total: 0, results: null, error: null };
  assert.equal(K.restoreScreen(), true);
  assert.deepEqual(T.hand.cards, [52, 0, 13, 26, 39, 12, 25]);
  assert.deepEqual([T.settings.playerCount, T.settings.samples, T.settings.policy, T.settings.seed], [2, 1000, "homerun", 9]);
  assert.deepEqual([T.view.tab, T.view.selected, R.solve.run.status, R.solve.run.results.length], ["results", 1, "complete", 2]);
});

test("a record the screen cannot use is ignored", () => {
  const good = JSON.parse(pageStore().getSync(K.KEPT_KEY));
  const cases = [
    ["a repeated card", (d) => { d.hand[1] = d.hand[0]; }],
    ["a joker without jokers", (d) => { d.settings.jokerCount = 0; }],
    ["six cards", (d) => { d.hand.pop(); }],
    ["a policy the screen lacks", (d) => { d.settings.policy = "greedy"; }],
    ["seven players", (d) => { d.settings.playerCount = 7; }],
    ["a sample count not offered", (d) => { d.settings.samples = 1234; }],
  ];
  for (const [what, change] of cases) {
    const d = JSON.parse(JSON.stringify(good.data));
    change(d);
    pageStore().setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: d }));
    T.settings.seed = 77;
    assert.equal(K.restoreScreen(), false, what);
    assert.equal(T.settings.seed, 77, what);
  }
  // Results that do not read as rows are dropped; the hand still comes back.
  const badRuns = [
    ["a card as text", (d) => { d.run.results[0].candidate.top = ["As"]; }],
    ["two cards on top", (d) => { d.run.results[0].candidate.top = [0, 7]; }],
    ["five cards at the bottom", (d) => { d.run.results[1].candidate.bot = [3, 4, 5, 6, 8]; }],
    ["more rows than a run makes", (d) => { d.run.results = Array.from({ length: 20000 }, (_, i) => row(i % 52)); }],
    ["a negative total", (d) => { d.run.total = -5; }],
  ];
  for (const [what, change] of badRuns) {
    const d = JSON.parse(JSON.stringify(good.data));
    change(d);
    pageStore().setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: d }));
    R.solve.run = { status: "idle", done: 0, total: 0, results: null, error: null };
    assert.equal(K.restoreScreen(), true, what);
    assert.equal(R.solve.run.status, "idle", what);
    assert.equal(T.view.selected, null, what);
  }
  // The most rows a run makes still come back.
  const full = JSON.parse(JSON.stringify(good.data));
  full.run.results = Array.from({ length: 105 }, (_, i) => row(i % 52));
  pageStore().setSync(K.KEPT_KEY, JSON.stringify({ version: 1, data: full }));
  assert.equal(K.restoreScreen(), true);
  assert.equal(R.solve.run.results.length, 105);
});
