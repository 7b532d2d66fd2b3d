// The hand trainer's, the session history's and the Fantasyland drill's pure functions, run from
// the solver screen's own script in node (see screen-page.js).
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { loadScreen } = require("./screen-page");

// Values made in the page's context compare as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const flush = () => new Promise((r) => setImmediate(r));

test("seeds: grade seeds per street, opponents' seeds, the time-based hand seed", () => {
  const { OFC, rules } = loadScreen();
  const seed = 123456789;
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => rules.gradeSeed(seed, s)), [123456789, 2574038180, 993345143, 3724386310, 2139499473]);
  const imul = (a, b) => Math.imul(a, b);
  const cases = [
    // [kind, p, street/index args, expected]
    ["initial", OFC.oppInitialSeed(seed, 5, 0), (seed ^ imul(6, 0x9e3779b1)) >>> 0],
    ["initial", OFC.oppInitialSeed(seed, 5, 0), 2987857715],
    ["initial opp 2", OFC.oppInitialSeed(seed, 15, 1), (seed ^ imul(17, 0x85ebca6b)) >>> 0],
    ["street opp 1", rules.oppStreetSeed(seed, 21, 1, 0), (seed ^ imul(23, 0x27d4eb2f)) >>> 0],
    ["street opp 2", rules.oppStreetSeed(seed, 24, 1, 1), (seed ^ imul(26, 0xc2b2ae35)) >>> 0],
    ["fantasyland", rules.oppFantasylandSeed(seed), (seed ^ 0xa511e9b3) >>> 0],
    ["given seed", rules.trainerHandSeed(-1, 0, 0), 4294967295],
    // The time exceeds 32 bits: it counts modulo 2^32.
    ["time", rules.trainerHandSeed(undefined, 1767225600123, 0.5), ((1767225600123 % 4294967296) ^ Math.floor(0.5 * 0xffffffff)) >>> 0],
  ];
  for (const [what, got, want] of cases) {
    assert.equal(got, want, what);
    assert.ok(got >= 0 && got <= 4294967295 && Number.isInteger(got), what);
  }
});

test("deal positions: hero, then opponent 1, then opponent 2, decision by decision", () => {
  const { OFC, rules } = loadScreen();
  const shape = (plan) => plain(plan).map((p) => `${p.street}:${p.seat}:${p.kind}:${p.from}+${p.count}`);
  const cases = [
    [2, [0, 0], 0, false, ["0:hero:deal:0+5", "0:0:initial:5+5", "1:hero:deal:10+3", "1:0:street:13+3", "2:hero:deal:16+3", "2:0:street:19+3",
      "3:hero:deal:22+3", "3:0:street:25+3", "4:hero:deal:28+3", "4:0:street:31+3"]],
    [3, [0, 0], 0, false, ["0:hero:deal:0+5", "0:0:initial:5+5", "0:1:initial:10+5", "1:hero:deal:15+3", "1:0:street:18+3", "1:1:street:21+3",
      "2:hero:deal:24+3", "2:0:street:27+3", "2:1:street:30+3", "3:hero:deal:33+3", "3:0:street:36+3", "3:1:street:39+3",
      "4:hero:deal:42+3", "4:0:street:45+3", "4:1:street:48+3"]],
    [2, [16, 0], 0, false, ["0:hero:deal:0+5", "0:0:fantasyland:5+16", "1:hero:deal:21+3", "2:hero:deal:24+3", "3:hero:deal:27+3", "4:hero:deal:30+3"]],
    [3, [14, 17], 0, false, ["0:hero:deal:0+5", "0:0:fantasyland:5+14", "0:1:fantasyland:19+17", "1:hero:deal:36+3", "2:hero:deal:39+3",
      "3:hero:deal:42+3", "4:hero:deal:45+3"]],
    [3, [0, 15], 0, false, ["0:hero:deal:0+5", "0:0:initial:5+5", "0:1:fantasyland:10+15", "1:hero:deal:25+3", "1:0:street:28+3",
      "2:hero:deal:31+3", "2:0:street:34+3", "3:hero:deal:37+3", "3:0:street:40+3", "4:hero:deal:43+3", "4:0:street:46+3"]],
    // A library opening with the opponent's rows: it takes nothing at the opening.
    [2, [0, 0], 10, true, ["0:hero:deal:0+5", "1:hero:deal:10+3", "1:0:street:13+3", "2:hero:deal:16+3", "2:0:street:19+3",
      "3:hero:deal:22+3", "3:0:street:25+3", "4:hero:deal:28+3", "4:0:street:31+3"]],
    // Its cards without rows are out of play: its opening comes after them.
    [2, [0, 0], 10, false, ["0:hero:deal:0+5", "0:0:initial:10+5", "1:hero:deal:15+3", "1:0:street:18+3", "2:hero:deal:21+3", "2:0:street:24+3",
      "3:hero:deal:27+3", "3:0:street:30+3", "4:hero:deal:33+3", "4:0:street:36+3"]],
  ];
  for (const [players, fl, fixed, rows, want] of cases) {
    assert.deepEqual(shape(rules.trainerDealPlan(players, fl, fixed, rows)), want, `${players} players, FL ${fl}, fixed ${fixed}`);
  }
});

test("decks: seeded shuffle; a library opening first, then the rest ascending shuffled with the seed", () => {
  const { OFC, rules } = loadScreen();
  const E = OFC.MainE;
  assert.deepEqual(plain(rules.trainerDeck(1, 52, null)), plain(E.shuffleInPlace([...Array(52).keys()], E.mulberry32(1))));
  const fixed = [51, 0, 13, 7, 8, 20, 21];
  const rest = [...Array(54).keys()].filter((c) => !fixed.includes(c));
  const deck = plain(rules.trainerDeck(99, 54, fixed));
  assert.deepEqual(deck.slice(0, 7), fixed);
  assert.deepEqual(deck.slice(7), plain(E.shuffleInPlace(rest.slice(), E.mulberry32(99))));
  for (const bad of [[1, 1, 2, 3, 4], [52, 1, 2, 3, 4], [1.5, 2, 3, 4, 5], [-1, 2, 3, 4, 5]]) {
    assert.throws(() => rules.trainerDeck(1, 52, bad), { message: "The imported library cards are invalid for this format." }, JSON.stringify(bad));
  }
});

test("placing: a group that does not fit is refused whole; selection stops at what is left", () => {
  const { OFC, rules, trainerHands } = loadScreen();
  const t = (street, dealt, hero = { top: [], mid: [], bot: [] }, mode = "street") => ({ mode, street, dealt, hero, pending: {}, selected: [] });
  const a = t(0, [1, 2, 3, 4, 5]);
  assert.equal(OFC.trainerAssign(a, [1, 2], "top"), true);
  // Three selected onto a top with room two places none.
  assert.equal(OFC.trainerAssign(a, [3, 4, 5], "top"), false);
  assert.deepEqual(plain(a.pending), { 1: "top", 2: "top" });
  assert.equal(rules.trainerRoomIn(a, "top"), 1);
  assert.equal(OFC.trainerAssign(a, [3, 4, 5], "mid"), true);
  assert.equal(OFC.trainerAssign(a, [1], "bot"), false, "already pending");
  // A street: two to place; a third card is the discard.
  const b = t(2, [10, 11, 12], { top: [1, 2], mid: [3, 4, 5, 6], bot: [7] });
  assert.equal(OFC.trainerAssign(b, [10, 11, 12], "bot"), false, "more than the cards to place");
  assert.equal(OFC.trainerAssign(b, [10, 11], "mid"), false, "no room for two");
  assert.equal(OFC.trainerAssign(b, [12], "top"), true);
  assert.equal(OFC.trainerAssign(b, [10], "mid"), true);
  assert.equal(rules.trainerDiscardOf(b), 11);
  assert.deepEqual(plain(rules.sortedDealt([10, 11, 12], "rank")), [12, 11, 10]);
  assert.equal(rules.trainerDiscardOf(b), 11, "the sort is display only");
  // Selecting stops at the number still to place; a pending card is taken back instead.
  const c = t(1, [20, 21, 22]);
  assert.equal(rules.trainerToggleSelect(c, 20), true);
  assert.equal(rules.trainerToggleSelect(c, 21), true);
  assert.equal(rules.trainerToggleSelect(c, 22), false);
  assert.equal(OFC.trainerAssign(c, plain(c.selected), "bot"), true);
  assert.deepEqual(plain(c.selected), []);
  assert.equal(rules.trainerToggleSelect(c, 20), true);
  assert.deepEqual(plain(c.pending), { 21: "bot" });
  rules.trainerSelectAll(c);
  assert.deepEqual(plain(c.selected), [20]);
  // The drill places thirteen.
  const d = t(0, [...Array(15).keys()], undefined, "fl");
  rules.trainerSelectAll(d);
  assert.equal(d.selected.length, 13);
  assert.equal(trainerHands.flReady(Object.assign(d, { pending: { 0: "top", 1: "top", 2: "top", 3: "mid", 4: "mid", 5: "mid", 6: "mid", 7: "bot", 8: "bot", 9: "bot", 10: "bot", 11: "bot", 12: "mid" } })), true);
  assert.equal(trainerHands.flReady(Object.assign(d, { pending: { 0: "top", 1: "top", 3: "mid", 4: "mid", 5: "mid", 6: "mid", 7: "bot", 8: "bot", 9: "bot", 10: "bot", 11: "bot", 12: "mid", 13: "bot" } })), false, "4/4/5 is no arrangement");
});

test("sorting the dealt cards: rank then suit, suit then rank", () => {
  const { OFC, rules } = loadScreen();
  const cards = ["2h", "As", "Kd", "2s", "Ah"].map(OFC.mk).concat([52]);
  const txt = (l) => plain(l).map(OFC.cardTxt).join(" ");
  assert.equal(txt(rules.sortedDealt(cards, "dealt")), "2♥ A♠ K♦ 2♠ A♥ Jk1");
  assert.equal(txt(rules.sortedDealt(cards, "rank")), "Jk1 A♠ A♥ K♦ 2♠ 2♥");
  assert.equal(txt(rules.sortedDealt(cards, "suit")), "A♠ 2♠ A♥ 2♥ K♦ Jk1");
});

test("verdicts at the loss thresholds, and the chosen line among the candidates", () => {
  const { OFC, rules, lines } = loadScreen();
  const table = [[0, "best"], [0.1499, "best"], [0.15, "inaccuracy"], [0.7499, "inaccuracy"], [0.75, "mistake"], [3, "mistake"]];
  for (const [loss, v] of table) assert.equal(rules.classifyLoss(loss), v, String(loss));
  const cand = (discard, placed, assign) => ({ discard, placed, assign });
  const opening = [cand(-1, [1, 2, 3, 4, 5], ["T", "M", "M", "B", "B"]), cand(-1, [1, 2, 3, 4, 5], ["M", "T", "M", "B", "B"])];
  assert.equal(rules.findChosenIdx(opening, { chosen: { discard: -1, assign: { 1: "mid", 2: "top", 3: "mid", 4: "bot", 5: "bot" } } }), 1);
  const street = [cand(7, [8, 9], ["T", "M"]), cand(8, [7, 9], ["T", "M"]), cand(9, [7, 8], ["T", "M"])];
  assert.equal(rules.findChosenIdx(street, { chosen: { discard: 8, assign: { 7: "top", 9: "mid" } } }), 1);
  assert.equal(rules.findChosenIdx(street, { chosen: { discard: 8, assign: { 7: "mid", 9: "top" } } }), null);
  assert.equal(rules.findChosenIdx([], { chosen: { discard: -1, assign: {} } }), null);
  // The grade of a finished job: best by EV, loss against it, the verdict.
  const entry = { street: 2, chosen: { discard: 8, assign: { 7: "top", 9: "mid" } }, grade: { status: "grading", deep: false } };
  const job = (evs) => ({ candidates: street, stats: evs.map((ev) => ({ ev, ci: 0.05, n: 800 })) });
  const cases = [[[1.3, 1.2, 0.9], "best", 0.1], [[1.3, 1.0, 0.9], "inaccuracy", 0.3], [[1.3, 0.5, 0.9], "mistake", 0.8], [[1.0, 1.4, 0.9], "best", 0]];
  for (const [evs, verdict, loss] of cases) {
    const g = plain(rules.gradeFromJob(job(evs), entry));
    assert.equal(g.verdict, verdict, JSON.stringify(evs));
    assert.ok(Math.abs(g.loss - loss) < 1e-12);
    assert.equal(g.chosenIdx, 1);
  }
  assert.equal(plain(rules.gradeFromJob(job([1, 1, 1]), { street: 2, chosen: { discard: 7, assign: { 8: "bot", 9: "bot" } }, grade: { deep: true } })).verdict, undefined);
  // The best line is a line the race kept: a dropped line with a greater EV from its few samples
  // is never the best; among equal EVs a line that does not foul for certain is.
  const dropped = Object.assign(job([1.3, 1.2, 0.9]), { prunedSet: new Set([0]) });
  const g1 = plain(rules.gradeFromJob(dropped, entry));
  assert.deepEqual([g1.bestIdx, g1.verdict, g1.loss, g1.chosenIsBest], [1, "best", 0, true]);
  const allDropped = Object.assign(job([1.3, 1.2, 0.9]), { prunedSet: new Set([0, 1, 2]) });
  assert.equal(plain(rules.gradeFromJob(allDropped, entry)).bestIdx, 0);
  const deadStreet = [Object.assign(cand(7, [8, 9], ["T", "M"]), { dead: true }), cand(8, [7, 9], ["T", "M"]), cand(9, [7, 8], ["T", "M"])];
  const tie = { candidates: deadStreet, stats: [-6, -6, -7].map((ev) => ({ ev, ci: 0, n: 20 })) };
  const g2 = plain(rules.gradeFromJob(tie, entry));
  assert.deepEqual([g2.bestIdx, g2.chosenIsBest, g2.loss], [1, true, 0]);
  assert.deepEqual(Array.from(lines.rankedLines(deadStreet, tie.stats, new Set([1]))), [0, 2, 1]);
  assert.deepEqual(Array.from(lines.rankedLines(deadStreet, tie.stats, new Set())), [1, 0, 2]);
  assert.deepEqual(Array.from(lines.rankedLines(deadStreet, [tie.stats[0], null, tie.stats[2]], new Set())), [0, 2]);
  assert.deepEqual([rules.fmtLoss(0), rules.fmtLoss(0.0049), rules.fmtLoss(0.005), rules.fmtLoss(1.234)], ["0.00", "0.00", "−0.01", "−1.23"]);
});

test("the paired loss: mean and 95 % interval of the per-deal differences, and its text", () => {
  const { rules } = loadScreen();
  // Differences 1, 0.5, 0.6, 0.9 (best minus yours): mean 0.75, sd 0.238, half 1.96·sd/√4.
  const d = [1, 0.5, 0.6, 0.9];
  const pair = { n: d.length, sum: d.reduce((a, x) => a + x, 0), sum2: d.reduce((a, x) => a + x * x, 0) };
  const p = rules.pairedLoss(pair);
  const sd = Math.sqrt(d.reduce((a, x) => a + (x - 0.75) ** 2, 0) / 3);
  assert.equal(p.n, 4);
  assert.ok(Math.abs(p.mean - 0.75) < 1e-12);
  assert.ok(Math.abs(p.half - (1.959963985 * sd) / 2) < 1e-12);
  assert.equal(rules.pairedLossText(p), "EV lost −0.75 ± 0.23 (paired, 4 deals)");
  const cases = [
    [{ mean: 0.7612, half: 0.1249, n: 2306 }, "EV lost −0.76 ± 0.12 (paired, 2306 deals)"],
    [{ mean: -0.2, half: 0.31, n: 48 }, "EV lost +0.20 ± 0.31 (paired, 48 deals)"],
    [{ mean: 0.004, half: 0, n: 2 }, "EV lost 0.00 ± 0.00 (paired, 2 deals)"],
    [null, ""],
  ];
  for (const [v, want] of cases) assert.equal(rules.pairedLossText(v), want);
  // Lines that differ by the same amount on every deal: no spread left but rounding's, never a
  // negative variance.
  const same = rules.pairedLoss({ n: 3, sum: 0.3, sum2: 0.03 });
  assert.ok(same.half >= 0 && same.half < 1e-6, String(same.half));
  assert.equal(rules.pairedLossText(same), "EV lost −0.10 ± 0.00 (paired, 3 deals)");
  for (const bad of [null, {}, { n: 1, sum: 1, sum2: 1 }, { n: 5, sum: NaN, sum2: 1 }, { n: 2.5, sum: 1, sum2: 1 }]) {
    assert.equal(rules.pairedLoss(bad), null, JSON.stringify(bad));
  }
});

test("the paired solve: every policy's request carries the pair, and the workers' shards add up", () => {
  const { load } = require("./modules");
  const P = load("solver/work/pool.js");
  const Q = load("solver/work/queue.js");
  const { rules } = loadScreen();
  const input = { mode: "pineapple", heroTray: [0, 14, 28, 42, 12], hero: { top: [], mid: [], bot: [] }, street: 0, fl: 8, seed: 3, samples: 800,
    crn: true, table: { stackDepth: 100, seatStacks: [100, 100] }, pair: [4, 1] };
  // [policy, pruning asked, worker of workers] -> the body's shard and pair
  // Without the race the two lines are played alone (pairOnly); the race plays every line.
  const cases = [
    ["v3", true, [1, 4], { worker: 1, workers: 4, threads: 1, pruning: false, pair: [4, 1], pairOnly: true }],
    ["v1", false, [0, 2], { worker: 0, workers: 2, threads: 1, pruning: false, pair: [4, 1], pairOnly: true }],
    ["v5", true, [0, 4], { worker: 0, workers: 1, threads: 4, pruning: true, pair: [4, 1], pairOnly: undefined }],
  ];
  for (const [policy, pruning, [w, W], want] of cases) {
    const body = plain(P.linesBody(Object.assign({}, input, { policy: policy, v4Pruning: pruning }), w, W, 7));
    const got = { worker: body.worker, workers: body.workers, threads: body.threads, pruning: body.pruning, pair: body.pair, pairOnly: body.pairOnly };
    assert.deepEqual(got, want, policy);
  }
  // No pair asked, or no common random numbers (each line would play its own deals): no pair key.
  for (const off of [{ pair: undefined }, { crn: false }, { pair: [1] }, { pair: [1, 2.5] }]) {
    const body = plain(P.linesBody(Object.assign({}, input, { policy: "v3" }, off), 0, 2, 7));
    assert.equal("pair" in body || "pairOnly" in body, false, JSON.stringify(off));
  }

  // Per-deal differences over 9 deals; shard w of W holds the deals i with i mod W = w, as the
  // native shards do. Whatever the number of workers, the merged sums and the shown interval are
  // those of the whole run.
  const d = [2, -1, 0, 3, 1, 1, -2, 4, 0.5];
  const shard = (w, W) => {
    const own = d.filter((_, i) => i % W === w);
    return { n: own.length, sum: own.reduce((a, x) => a + x, 0), sum2: own.reduce((a, x) => a + x * x, 0) };
  };
  const whole = Q.mergePairs([shard(0, 1)]);
  assert.deepEqual(plain(whole), { n: 9, sum: 8.5, sum2: 36.25 });
  for (const W of [2, 3, 4, 12]) {
    const shards = [];
    for (let w = 0; w < W; w++) shards.push(shard(w, W));
    assert.deepEqual(plain(Q.mergePairs(shards)), plain(whole), W + " workers");
    assert.equal(rules.pairedLossText(rules.pairedLoss(Q.mergePairs(shards))), rules.pairedLossText(rules.pairedLoss(whole)));
  }
  // A pruned solve answers on its first worker only; replies without sums add nothing.
  assert.deepEqual(plain(Q.mergePairs([whole, null, undefined])), plain(whole));
  assert.equal(Q.mergePairs([null, null]), null);
  assert.equal(Q.mergePairs([]), null);
  assert.equal(Q.mergePairs([{ n: 1.5, sum: 1, sum2: 1 }]), null);
});

test("library sources: the checks and their messages, the defaults", () => {
  const { OFC, rules } = loadScreen();
  const hero = [0, 1, 2, 3, 4];
  const bad = [
    [{ heroCards: [0, 1, 2, 3] }, "The selected library solution does not contain five unique hero cards."],
    [{ heroCards: [0, 1, 2, 3, 3] }, "The selected library solution does not contain five unique hero cards."],
    [{ heroCards: hero, opponentRows: { top: [5], mid: [6], bot: [] } }, "The selected after-opponent solution does not contain a complete opponent opening."],
    [{ heroCards: hero, opponentRows: { top: [5, 6], mid: [4], bot: [7, 8] } }, "The imported library opening contains duplicate cards."],
    [{ heroCards: hero, opponentCards: [9, 0] }, "The imported library opening contains duplicate cards."],
  ];
  for (const [sol, msg] of bad) assert.throws(() => rules.trainerLibrarySource(sol), { message: msg }, JSON.stringify(sol));
  const s = plain(rules.trainerLibrarySource({ id: 7, heroCards: hero, seed: -1, flValue: 15, scenarioType: "AFTER" }));
  assert.deepEqual([s.solutionId, s.databaseName, s.scenarioType, s.archetype, s.mode, s.policy, s.seed, s.flValue, s.opponentRows],
    [7, "solution library", "blind", "library opening", "upj27", "v4", 4294967295, 15, null]);
  assert.deepEqual(plain(rules.trainerLibrarySource({ heroCards: hero, opponentRows: { top: [5], mid: [6, 7], bot: [8, 9] }, scenarioType: "after" })).opponentRows,
    { top: [5], mid: [6, 7], bot: [8, 9] });
});

// Records as the session stores them.
function rec(id, verdicts, extra = {}) {
  const decisions = verdicts.map((v, i) => (v ? { street: i, verdict: v, loss: { best: 0.1, inaccuracy: 0.5, mistake: 1 }[v], deep: false, n: 800 } : { street: i, deep: false, n: 0 }));
  return Object.assign({ id, ts: 1, mode: "street", seed: 5, flCount: 14, opponentFLCounts: [0, 0], replayOf: null, library: null, decisions,
    result: { net: 2, heroFoul: false, oppFoul: false, oppFouls: [false], opponentCount: 1, heroRoy: 0, heroFL: false },
    totalLoss: decisions.reduce((a, d) => a + (d.loss || 0), 0) }, extra);
}

test("session figures, worst verdicts and filters", () => {
  const { OFC, session, trainerHands } = loadScreen();
  const hands = [
    rec("a", ["best", "mistake", "best"]),
    rec("b", ["inaccuracy", null]),
    rec("c", [null, null], { result: null }),
    rec("d", ["best"], { result: { net: -4, heroFoul: true, oppFoul: false, oppFouls: [false], opponentCount: 1, heroRoy: 0, heroFL: false } }),
    rec("e", ["best"], { mode: "fl", result: { foul: false, roy: 6, stay: true } }),
  ];
  assert.deepEqual(hands.map((r) => session.worstVerdict(r)), ["mistake", "inaccuracy", "pending", "best", "best"]);
  assert.deepEqual(plain(session.sessionFiltered(hands, "mistakes")).map((r) => r.id), ["a"]);
  assert.deepEqual(plain(session.sessionFiltered(hands, "flaws")).map((r) => r.id), ["a", "b"]);
  assert.equal(session.sessionFiltered(hands, "all").length, 5);
  const st = plain(session.sessionStats(hands));
  // Decisions with a verdict: 3 + 1 + 0 + 1 + 1 = 6, one mistake, one inaccuracy.
  assert.deepEqual([st.hands, st.withMistake, st.decisions, st.mistakes, st.inaccuracies], [5, 1, 6, 1, 1]);
  assert.ok(Math.abs(st.mistakeRate - 100 / 6) < 1e-12);
  // Average loss over fully graded records a, d, e: (1.2 + 0.1 + 0.1) / 3; net over full hands with a result: a, b, d.
  assert.ok(Math.abs(st.avgLoss - 1.4 / 3) < 1e-12);
  assert.ok(Math.abs(st.avgNet - 0) < 1e-12);
  assert.deepEqual(plain(session.sessionStats([])), { hands: 0, withMistake: 0, decisions: 0, mistakes: 0, inaccuracies: 0, mistakeRate: 0, avgLoss: 0, avgNet: 0, vsCorvane: {} });
  assert.deepEqual(st.vsCorvane, {}, "no hand against Corvane");
  // Points per hand against Corvane, by mode: a hand with Corvane in both seats of one mode counts
  // once; a policy seat beside it does not count; a hand without a result does not count.
  const net = (n) => ({ result: { net: n, heroFoul: false, oppFoul: false, oppFouls: [false, false], opponentCount: 2, heroRoy: 0, heroFL: false } });
  const vs = plain(session.sessionStats([
    rec("f", ["best"], Object.assign(net(6), { opponents: ["fast", "policy"] })),
    rec("g", ["best"], Object.assign(net(-3), { opponents: ["fast", "fast"] })),
    rec("h", ["best"], Object.assign(net(12), { opponents: ["precise", "accurate"] })),
    rec("i", ["best"], { result: null, opponents: ["accurate", "policy"] }),
    rec("j", ["best"], net(100)),
  ])).vsCorvane;
  assert.deepEqual(vs, { fast: { hands: 2, net: 3, perHand: 1.5 }, precise: { hands: 1, net: 12, perHand: 12 }, accurate: { hands: 1, net: 12, perHand: 12 } });
  // The drill's decision: a forced foul is best; otherwise the loss decides.
  assert.deepEqual(plain(session.drillDecision({ loss: 0, forcedFoul: true })), { street: -1, loss: 0, verdict: "best", deep: true, n: 0, forcedFoul: true });
  assert.equal(session.drillDecision({ loss: 0.2, forcedFoul: false }).verdict, "inaccuracy");
  assert.deepEqual([{ foul: false, top: { cat: 2 }, bot: { cat: 0 } }, { foul: false, top: { cat: 1 }, bot: { cat: 7 } }, { foul: false, top: { cat: 1 }, bot: { cat: 8 } },
    { foul: false, top: { cat: 1 }, bot: { cat: 6 } }, { foul: true, top: { cat: 2 }, bot: { cat: 8 } }].map((a) => trainerHands.drillStay(a)), [true, true, true, false, false]);
});

test("stored sessions: version, keys and types are checked; bad records are dropped", () => {
  const { OFC, session } = loadScreen();
  const good = rec("g", ["best"]);
  const text = (o) => JSON.stringify(o);
  assert.equal(session.sessionParse("not json", "upj27"), null);
  assert.equal(session.sessionParse(text({ v: 1, mode: "upj27", hands: [good] }), "upj27"), null);
  assert.equal(session.sessionParse(text({ v: 2, mode: "upj27", hands: {} }), "upj27"), null);
  assert.equal(session.sessionParse(text({ v: 2, mode: "pineapple", hands: [good] }), "upj27"), null);
  const mixed = [good, { id: "x" }, Object.assign(rec("y", ["best"]), { decisions: "none" }), Object.assign(rec("z", ["best"]), { decisions: [{ street: 0, verdict: "<b>x</b>" }] }),
    Object.assign(rec("w", []), { seed: "1" }), 7, null];
  assert.deepEqual(plain(session.sessionParse(text({ v: 2, mode: "upj27", hands: mixed }), "upj27")).map((r) => r.id), ["g"]);
  // Who sat in the opponent seats is kept when Corvane played one of them; anything else reads
  // as the policy, and a hand the policies played alone keeps no list.
  const seats = [["fast", "policy"], ["precise", "<b>x</b>"], ["policy", "policy"], "fast", null];
  const parsed = plain(session.sessionParse(text({ v: 2, mode: "upj27", hands: seats.map((o, i) => Object.assign(rec("s" + i, ["best"]), { opponents: o })) }), "upj27"));
  assert.deepEqual(parsed.map((r) => r.opponents), [["fast", "policy"], ["precise", "policy"], undefined, undefined, undefined]);
  assert.deepEqual(Object.keys(parsed[2]), Object.keys(plain(session.sessionParse(text({ v: 2, mode: "upj27", hands: [good] }), "upj27"))[0]));
});

test("sessions: the cap at 250, the debounced save, the flush under the old key, the load race", async () => {
  const storage = new Map();
  const page = loadScreen({ storage });
  const { OFC, clock, session } = page;
  const writes = page.writes.filter((w) => w[0].startsWith("ofc:trainer:session:"));
  page.writes.length = 0;
  await flush();
  const key3 = "ofc:trainer:session:multiway:v1:upj27:3";
  assert.equal(session.sessionKey(), key3);
  const t = OFC.state.trainer;
  const commit = () => {
    Object.assign(t, { mode: "street", seed: 1, history: [], playerCount: 3, result: { net: 1, heroFoul: false, oppFoul: false, oppFouls: [false, false], opponentCount: 2, heroRoy: 0, heroFL: false } });
    return session.sessionCommitHand();
  };
  // Three saves within 250 ms write once, 250 ms after the last.
  commit();
  clock.tick(100);
  commit();
  clock.tick(100);
  commit();
  const saved = () => page.writes.filter((w) => w[0].startsWith("ofc:trainer:session:"));
  clock.tick(249);
  assert.equal(saved().length, 0);
  clock.tick(1);
  assert.equal(saved().length, 1);
  writes.push(...saved());
  const stored = JSON.parse(writes[0][1]);
  assert.deepEqual([writes[0][0], stored.v, stored.mode, stored.hands.length], [key3, 2, "upj27", 3]);
  // The 251st hand drops the oldest.
  const first = OFC.state.session.hands[2].id;
  for (let i = 0; i < 247; i++) commit();
  assert.equal(OFC.state.session.hands.length, 250);
  assert.equal(OFC.state.session.hands[249].id, first);
  commit();
  assert.equal(OFC.state.session.hands.length, 250);
  assert.ok(!OFC.state.session.hands.some((r) => r.id === first));
  // A format change right after a commit writes the old list under the old key first.
  OFC.applyMode("pineapple");
  assert.equal(JSON.parse(storage.get(key3)).hands.length, 250);
  await flush();
  assert.equal(OFC.state.session.hands.length, 0);
  // Load race: a format change followed at once by a table change keeps the last key's list.
  storage.set("ofc:trainer:session:multiway:v1:upj27:3", JSON.stringify({ v: 2, mode: "upj27", hands: [rec("three", ["best"])] }));
  storage.set("ofc:trainer:session:multiway:v1:upj27:2", JSON.stringify({ v: 2, mode: "upj27", hands: [rec("two", ["mistake"])] }));
  OFC.applyMode("upj27");
  OFC.setPlayerCount(2);
  await flush();
  assert.deepEqual(plain(OFC.state.session.hands).map((r) => r.id), ["two"]);
  OFC.setPlayerCount(3);
  await flush();
  assert.deepEqual(plain(OFC.state.session.hands).map((r) => r.id), ["three"]);
});

test("mistake drill: newest first, the others in list order, skipping records cleared meanwhile", async () => {
  const storage = new Map();
  storage.set("ofc:trainer:session:multiway:v1:upj27:3", JSON.stringify({ v: 2, mode: "upj27", hands: [
    rec("n1", ["mistake"], { seed: 11 }), rec("ok", ["best"], { seed: 12 }), rec("n2", ["best", "mistake"], { seed: 13 }), rec("n3", ["mistake"], { seed: 14, replayOf: "root" })] }));
  const { OFC, session, replay } = loadScreen({ storage });
  await flush();
  replay.sessionDrillMistakes();
  const t = OFC.state.trainer;
  assert.deepEqual([t.seed, t.replayOf, plain(OFC.state.session.queue)], [11, "n1", ["n2", "n3"]]);
  OFC.state.session.hands = OFC.state.session.hands.filter((r) => r.id !== "n2");
  replay.sessionDrillNext();
  // Replaying a replay keeps the first hand as its root.
  assert.deepEqual([t.seed, t.replayOf, OFC.state.session.queue.length], [14, "root", 0]);
  replay.sessionDrillNext();
  assert.equal(OFC.state.session.queue.length, 0);
});
