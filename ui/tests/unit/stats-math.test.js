// The Stats and Variance tabs' pure functions, imported from the solver screen's modules:
// accumulator merges and summaries, the outs chance, the normal distribution and draws, the
// result paths and downswings, the projection, field validation and number texts.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./modules");

const { MainE, mergeStatsAcc, mergeVarianceAcc } = load("solver/work/accumulators.js");
const M = load("solver/stats/math.js");
const plain = (v) => JSON.parse(JSON.stringify(v));
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} against ${b}`);

function statsAcc(o) {
  return Object.assign(MainE.newStatsAcc(), o);
}

test("statistics accumulators merge counter by counter and entry by entry, skipping absent workers", () => {
  const a = statsAcc({ hands: 300, boards: 600, foul: 60, scoop: 30, absNet: 1500.5, top: [1, 2, 3, 4, 5, 6], mid: [9, 0, 0, 0, 0, 0, 0, 0, 1] });
  const b = statsAcc({ hands: 100, boards: 200, foul: 20, scoop: 10, absNet: 499.5, top: [6, 5, 4, 3, 2, 1] });
  const m = plain(mergeStatsAcc([a, null, b]));
  assert.deepEqual([m.hands, m.boards, m.foul, m.scoop, m.absNet], [400, 800, 80, 40, 2000]);
  assert.deepEqual(m.top, [7, 7, 7, 7, 7, 7]);
  assert.deepEqual(m.mid, [9, 0, 0, 0, 0, 0, 0, 0, 1]);
  assert.deepEqual(plain(mergeStatsAcc([])), plain(MainE.newStatsAcc()));
});

test("statistics summaries: boards for row figures, seat pairs for scoop and swing; nothing played is all zero", () => {
  const s = MainE.summarizeStats(statsAcc({
    hands: 200, boards: 400, foul: 40, foulMid: 10, flMid: 2, stay: 1, roy: 1000, royTop: 200, scoop: 50, oneFoul: 20, bothFoul: 4, absNet: 1300,
    top: [200, 100, 50, 30, 16, 4], mid: new Array(9).fill(0), bot: [0, 0, 0, 0, 0, 0, 0, 0, 400],
  }));
  assert.deepEqual([s.foulPct, s.foulMidPct, s.flMidPct, s.stayPct, s.avgRoy, s.avgRoyTop], [10, 2.5, 0.5, 0.25, 2.5, 0.5]);
  assert.deepEqual([s.scoopPct, s.oneFoulPct, s.bothFoulPct, s.avgSwing], [25, 10, 2, 6.5]);
  assert.deepEqual(plain(s.top), [50, 25, 12.5, 7.5, 4, 1]);
  assert.equal(s.bot[8], 100);
  const none = MainE.summarizeStats(MainE.newStatsAcc());
  assert.deepEqual([none.foulPct, none.scoopPct, none.avgSwing, none.boards], [0, 0, 0, 0]);
});

test("variance accumulators: sums add, extremes only from workers that played, histograms key by key", () => {
  const a = { n: 4, sum: 2, sum2: 20, min: -3, max: 5, histogram: { "-3": 1, "5": 1, "0": 2 } };
  const b = { n: 2, sum: -2, sum2: 8, min: -2, max: 2, histogram: { "-2": 1, "2": 1 } };
  const empty = MainE.newVarianceAcc();
  const m = mergeVarianceAcc([a, empty, null, b]);
  assert.deepEqual([m.n, m.sum, m.sum2, m.min, m.max], [6, 0, 28, -3, 5]);
  assert.deepEqual(plain(m.histogram), { "-3": 1, "5": 1, "0": 2, "-2": 1, "2": 1 });
  const s = MainE.summarizeVariance(m);
  assert.deepEqual([s.n, s.mean, s.variance, s.min, s.max], [6, 0, 28 / 5, -3, 5]);
  near(s.sd, Math.sqrt(5.6), 1e-15, "sd");
  const z = MainE.summarizeVariance(mergeVarianceAcc([empty]));
  assert.deepEqual([z.n, z.mean, z.sd, z.min, z.max], [0, 0, 0, 0, 0]);
  assert.equal(MainE.summarizeVariance({ n: 1, sum: 7, sum2: 49, min: 7, max: 7, histogram: {} }).sd, 0);
});

test("the chance to see enough outs, at its edges", () => {
  const C = (n, k) => { let r = 1; for (let i = 0; i < k; i++) r = r * (n - i) / (i + 1); return r; };
  const cases = [
    // outs, unseen, draws, need, expected
    [8, 40, 3, 1, 1 - C(32, 3) / C(40, 3)],
    [8, 40, 3, 2, 1 - (C(32, 3) + 8 * C(32, 2)) / C(40, 3)],
    [8, 40, 3, 3, C(8, 3) / C(40, 3)],
    [8, 40, 3, 4, 0],
    [8, 40, 0, 1, 0],
    [0, 40, 3, 1, 0],
    [8, 0, 3, 1, 0],
    [-1, 40, 3, 1, 0],
    [5, 5, 12, 1, 1],
    [5, 8, 12, 5, 1],
    [1, 52, 12, 1, 12 / 52],
  ];
  for (const [outs, unseen, draws, need, want] of cases) near(M.pAtLeast(outs, unseen, draws, need), want, 1e-12, `pAtLeast(${outs}, ${unseen}, ${draws}, ${need})`);
  assert.equal((100 * M.pAtLeast(8, 40, 3, 1)).toFixed(1), "49.8");
  assert.equal((100 * M.pAtLeast(8, 40, 3, 2)).toFixed(1), "9.6");
  assert.equal(M.lnChoose(5, 6), -Infinity);
  assert.equal(M.lnChoose(5, -1), -Infinity);
  assert.equal(M.lnChoose(5, 0), 0);
});

test("the normal distribution function against tabulated values", () => {
  const table = [[0, 0.5], [1, 0.8413447461], [-1, 0.1586552539], [1.96, 0.9750021048], [-1.96, 0.0249978952], [3, 0.9986501020], [-6, 9.9e-10]];
  for (const [x, p] of table) near(M.normalCdf(x), p, 2e-7, `normalCdf(${x})`);
  assert.equal(M.normalCdf(0), 0.5);
  near(M.normalCdf(0.7) + M.normalCdf(-0.7), 1, 1e-15, "symmetry");
});

test("normal draws: the first draws of seed 73021, cosine first and sine kept", () => {
  const next = M.normalSource(73021);
  const got = [next(), next(), next(), next()];
  const want = [-1.050088338740, 1.126606031427, 1.355131075543, -0.561491193269];
  got.forEach((g, i) => near(g, want[i], 1e-11, `draw ${i}`));
  // The same pair from the generator directly: u then v, radius of u, angle of v.
  const g = MainE.mulberry32(73021), u = g(), v = g();
  assert.equal(got[0], Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v));
  assert.equal(got[1], Math.sqrt(-2 * Math.log(u)) * Math.sin(2 * Math.PI * v));
  // Seeds are taken as unsigned: a negative one is the same seed.
  assert.equal(M.normalSource(-1)(), M.normalSource(4294967295)());
});

test("result paths: a straight line without spread; zero-length steps still take their draw", () => {
  const flat = M.variancePath(0.5, 0, 1000, 10, 7);
  assert.deepEqual(plain(flat.x), [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000]);
  assert.deepEqual(plain(flat.y), flat.x.map((x) => 0.5 * x));
  assert.ok(flat.dd.every((d) => d === 0));
  const down = M.variancePath(-1, 0, 10, 5, 7);
  assert.deepEqual(plain(down.dd), [0, 2, 4, 6, 8, 10]);

  const p = M.variancePath(0, 1, 10, 200, 99);
  assert.equal(p.x.length, 201);
  assert.equal(p.x[200], 10);
  const zero = p.x.slice(1).filter((x, i) => x === p.x[i]).length;
  assert.ok(zero >= 190, `${zero} zero-length steps`);
  const draw = M.normalSource(99);
  let total = 0;
  for (let i = 1; i <= 200; i++) total += Math.sqrt(p.x[i] - p.x[i - 1]) * draw();
  assert.equal(p.y[200], total);
  let peak = 0;
  p.y.forEach((y, i) => { peak = Math.max(peak, y); assert.equal(p.dd[i], peak - y); });
});

test("downswings of hand-made paths", () => {
  const cases = [
    ["rising", [0, 1, 2, 3], [0, 1, 1, 2], { maxDepth: 0, maxDuration: 0, currentDepth: 0, currentDuration: 0 }],
    ["a dip and a recovery", [0, 1, 2, 3, 4, 5], [0, 5, 1, 4, 6, 5], { maxDepth: 4, maxDuration: 2, currentDepth: 1, currentDuration: 1 }],
    ["ending under water", [0, 10, 20, 30], [0, -2, -1, -3], { maxDepth: 3, maxDuration: 30, currentDepth: 3, currentDuration: 30 }],
    ["back to the peak ends it", [0, 10, 20, 30], [3, 1, 3, 3], { maxDepth: 2, maxDuration: 10, currentDepth: 0, currentDuration: 0 }],
    ["the first point is the first peak", [0, 5, 9], [10, 4, 7], { maxDepth: 6, maxDuration: 9, currentDepth: 3, currentDuration: 9 }],
  ];
  for (const [what, x, y, want] of cases) assert.deepEqual(plain(M.analyzeDownswing({ x, y, dd: [] })), want, what);
});

test("a projection's trial downswings are those of the full paths", () => {
  for (const [mu, sd, horizon, seed] of [[0.5, 10, 100000, 974022], [-0.3, 25, 12345, 1], [0, 1, 10, 4294967295], [2, 0.5, 301, 8191]]) {
    const g = M.grid(horizon, 300);
    assert.deepEqual(M.gridDownswing(mu, sd, g, seed), M.analyzeDownswing(M.variancePath(mu, sd, horizon, 300, seed)), `${mu} ${sd} ${horizon} ${seed}`);
  }
});

const projection = (o) => M.buildProjection(Object.assign({ data: { sd: 10 }, edge: 0.5, observed: null, horizon: 100000, paths: 20, detailSeed: 73021 }, o));

test("the projection at sd 10, edge 0.5 over 100,000 hands", () => {
  const p = projection({ observed: 0.45 });
  assert.equal(p.n, 100000);
  assert.equal(p.totalMean, 50000);
  near(p.totalSd, 3162.2776601683795, 1e-9, "total sd");
  assert.deepEqual(p.ci95.map(Math.round), [43802, 56198]);
  assert.deepEqual(p.ci70.map(Math.round), [46723, 53277]);
  near(p.bankroll, 100 * Math.log(20), 1e-9, "bankroll");
  assert.equal(M.fmtPts(p.bankroll), "299.6 pts");
  assert.ok(p.lossProb < 1e-9);
  near(p.aboveObserved, 1 - M.normalCdf(-0.05 * Math.sqrt(100000) / 10), 1e-15, "above the observed rate");
  assert.equal(p.xs.length, 301);
  assert.deepEqual([p.xs[0], p.xs[1], p.xs[300]], [0, 333, 100000]);
  assert.equal(p.paths.length, 20);
  assert.equal(p.detail.x.length, 950);
  const finals = p.paths.map((q) => q.y[300]);
  assert.equal(finals[p.best], Math.max(...finals));
  assert.equal(finals[p.worst], Math.min(...finals));
  assert.deepEqual(p.extent.map((e) => e[0]), [791, 1581, 2372, 3162, 4743]);
  assert.deepEqual(p.duration.map((e) => e[0]), [1000, 2500, 5000, 10000, 20000]);
  for (const list of [p.extent, p.duration]) for (let i = 1; i < list.length; i++) assert.ok(list[i][1] <= list[i - 1][1], "a higher threshold is reached no more often");
  assert.deepEqual(plain(p), plain(projection({ observed: 0.45 })), "the same inputs draw the same projection");
  const again = projection({ observed: 0.45, detailSeed: 73022 });
  assert.notDeepEqual(plain(again.paths[0].y), plain(p.paths[0].y));
  assert.notDeepEqual(plain(again.extent), plain(p.extent));
});

test("the projection without an edge, without data, and with thresholds floored at 1", () => {
  const even = projection({ edge: 0 });
  assert.equal(even.lossProb, 0.5);
  assert.equal(even.bankroll, null);
  assert.equal(even.aboveObserved, null);
  assert.equal(projection({ edge: "x" }).mu, 0);
  assert.equal(projection({ edge: -0.2 }).bankroll, null);
  assert.equal(projection({ data: null }), null);
  assert.equal(projection({ data: { sd: 0 } }), null);
  const tiny = projection({ data: { sd: 0.001 }, horizon: 10, paths: 10 });
  assert.deepEqual(tiny.extent.map((e) => e[0]), [1, 1, 1, 1, 1]);
  assert.deepEqual(tiny.duration.map((e) => e[0]), [1, 1, 1, 1, 2]);
  assert.equal(tiny.detail.x.length, 201);
  assert.equal(projection({ horizon: 0.5 }).n, 1);
  assert.equal(projection({ horizon: 2e7 }).detail.x.length, 1001);
});

test("scenario fields take only numbers in their range; an empty observed rate is none", () => {
  const cases = [
    ["edge", "", false, { ok: false }],
    ["edge", "", true, { ok: false }],
    ["edge", "-0.5", false, { ok: true, value: -0.5 }],
    ["edge", "1e3", false, { ok: false }],
    ["edge", "1e1", false, { ok: true, value: 10 }],
    ["edge", "101", false, { ok: false }],
    ["edge", "-100", false, { ok: true, value: -100 }],
    ["edge", "abc", false, { ok: false }],
    ["observed", "", false, { ok: true, value: null }],
    ["observed", "", true, { ok: false }],
    ["observed", "0.25", false, { ok: true, value: 0.25 }],
    ["horizon", "9", false, { ok: false }],
    ["horizon", "10", false, { ok: true, value: 10 }],
    ["horizon", "10000001", false, { ok: false }],
  ];
  for (const [key, text, bad, want] of cases) assert.deepEqual(plain(M.parseScenarioField(key, text, bad)), want, `${key} "${text}"${bad ? " (unfinished)" : ""}`);
});

test("point texts: minus sign, commas whatever the locale, at most the decimals asked", () => {
  const cases = [[299.5732, undefined, "299.6 pts"], [-1234.56, undefined, "−1,234.6 pts"], [50000, undefined, "50,000 pts"], [0.04, undefined, "0 pts"],
    [-0.04, undefined, "0 pts"], [1234567.891, 2, "1,234,567.89 pts"], [2.5, 0, "3 pts"], [-43802.05, 0, "−43,802 pts"], [12.5, 1, "12.5 pts"]];
  for (const [v, d, want] of cases) assert.equal(M.fmtPts(v, d), want);
});

test("Fantasyland value: presets, the value table against its base, what Apply sets", () => {
  assert.deepEqual(plain(M.FLV_PRESETS), {
    quick: { key: "quick", label: "Quick", note: "fast", calib: 4000, hands: 300, iters: 2, beamB: 16, beamM: 8 },
    standard: { key: "standard", label: "Standard", note: "longer", calib: 12000, hands: 1200, iters: 3, beamB: 24, beamM: 10 },
    thorough: { key: "thorough", label: "Thorough", note: "slowest", calib: 25000, hands: 3500, iters: 4, beamB: 40, beamM: 16 },
    exact: { key: "exact", label: "Exact", note: "every hand solved exactly", calib: 12000, hands: 1200, iters: 3, beamB: 24, beamM: 10, exact: true },
  });
  const row = (count, value) => ({ count, delta: 10, stay: 0.3, foul: 0.1, roy: 5, value });
  const t = M.flValueTable([row(14, 20), row(15, 30), row(16, null), row(17, 50)], 14);
  assert.deepEqual(t.map((r) => r.mult), [1, 1.5, null, 2.5]);
  assert.deepEqual(t.map((r) => r.V), [20, 30, null, 50]);
  assert.deepEqual(plain(M.flMultipliersOf(t)), { 14: 1, 15: 1.5, 17: 2.5 });
  assert.deepEqual(M.flValueTable([row(15, 30), row(16, 40)], 14).map((r) => r.mult), [1, 1], "no base row: every multiplier 1");
  assert.deepEqual(M.flValueTable([row(14, null), row(15, 30)], 14).map((r) => r.mult), [null, null], "an unreadable base value: none");
  assert.equal(M.flMultipliersOf(M.flValueTable([row(14, null)], 14)), null);
  assert.deepEqual(plain(M.flValueTable(null, 14)), []);
  assert.deepEqual([M.flApplyValue(31, 2), M.flApplyValue(31, 3), M.flApplyValue(30.4, 3), M.flApplyValue(12, 1)], [31, 16, 15, 12]);
});

test("the settings line of a baseline run", () => {
  const s = { modeName: "Ultimate + Progressive + Jokers", fl: 22, flAuto: true, playerCount: 3, seatStacks: [200, 0, 150], maxRefantasy: 3 };
  assert.equal(M.settingsSummary(s), "3-way · Ultimate + Progressive + Jokers · FL 22 recommended · stacks H/O1/O2 200/∞/150 pts · max re-FL 3");
  assert.equal(M.settingsSummary(Object.assign({}, s, { playerCount: 2, seatStacks: [0, 0], maxRefantasy: 0, flAuto: false, fl: 9 })),
    "Heads-up · Ultimate + Progressive + Jokers · FL 9 manual · stacks H/O1 ∞/∞ pts · max re-FL ∞");
});

test("chart ranges hold 0 and every value, widened by 6 % of a span of at least 1", () => {
  assert.deepEqual(plain(M.chartRange([[0, 10], [5]])), [-0.6, 10.6]);
  assert.deepEqual(plain(M.chartRange([[-20, -10]])), [-21.2, 1.2]);
  assert.deepEqual(plain(M.chartRange([[0, 0]])), [-0.06, 0.06]);
  assert.deepEqual(plain(M.chartRange([[3, 7], [-2]])), [-2.54, 7.54]);
});
