// The Stats and Variance tabs' maths: pure functions, nothing here reads the screen's records,
// so the unit tests import this module on its own. The generator is the shared one.
import { isNum } from "../../common/numbers.js";
import { mulberry32 } from "../../common/random.js";
import { groupDigits, inf0 } from "../core/util.js";

export const FLV_PRESETS = {
  quick: { key: "quick", label: "Quick", note: "fast", calib: 4000, hands: 300, iters: 2, beamB: 16, beamM: 8 },
  standard: { key: "standard", label: "Standard", note: "longer", calib: 12000, hands: 1200, iters: 3, beamB: 24, beamM: 10 },
  thorough: { key: "thorough", label: "Thorough", note: "slowest", calib: 25000, hands: 3500, iters: 4, beamB: 40, beamM: 16 },
  // Standard's hands and opponent model, each of your hands solved by the exact search.
  exact: { key: "exact", label: "Exact", note: "every hand solved exactly", calib: 12000, hands: 1200, iters: 3, beamB: 24, beamM: 10, exact: true },
};
export const Z70 = 1.036433389, Z95 = 1.959963985;
const CHECKPOINTS = 300, TRIALS = 500;
const EXTENT_QS = [0.25, 0.5, 0.75, 1, 1.5], DURATION_QS = [0.01, 0.025, 0.05, 0.1, 0.2];
const FIELD_RANGES = { edge: [-100, 100], observed: [-100, 100], horizon: [10, 10000000] };

// ln C(n, k); minus infinity where the count is zero.
export function lnChoose(n, k) {
  if (k < 0 || k > n) return -Infinity;
  let s = 0;
  for (let i = 0; i < k; i++) s += Math.log(n - i) - Math.log(i + 1);
  return s;
}
// The chance of at least `need` of `outs` cards among `draws` seen from `unseen`.
export function pAtLeast(outs, unseen, draws, need) {
  if (!(draws > 0) || !(outs > 0) || !(unseen > 0)) return 0;
  draws = Math.min(draws, unseen);
  const all = lnChoose(unseen, draws);
  let miss = 0;
  for (let j = 0; j < need; j++) {
    const a = lnChoose(outs, j), b = lnChoose(unseen - outs, draws - j);
    if (a === -Infinity || b === -Infinity) continue;
    miss += Math.exp(a + b - all);
  }
  return Math.min(1, Math.max(0, 1 - miss));
}

export function normalCdf(x) {
  const z = Math.abs(x) / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * z);
  const poly = ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t;
  const erf = (x < 0 ? -1 : x > 0 ? 1 : 0) * (1 - poly * Math.exp(-z * z));
  return (1 + erf) / 2;
}
// Standard normal draws in pairs; the second of each pair is kept for the next call.
export function normalSource(seed) {
  const next = mulberry32(seed >>> 0);
  let spare = null;
  return function () {
    if (spare !== null) { const s = spare; spare = null; return s; }
    let u = next();
    while (u === 0) u = next();
    let v = next();
    while (v === 0) v = next();
    const r = Math.sqrt(-2 * Math.log(u));
    spare = r * Math.sin(2 * Math.PI * v);
    return r * Math.cos(2 * Math.PI * v);
  };
}
// A cumulative result path over `horizon` hands in `steps` checkpoints. Every step takes a
// draw, even one of zero hands, so a seed always gives the same path.
export function variancePath(mu, sd, horizon, steps, seed) {
  const draw = normalSource(seed);
  const x = [0], y = [0], dd = [0];
  let total = 0, peak = 0, prev = 0;
  for (let i = 1; i <= steps; i++) {
    const xi = Math.round(i * horizon / steps), dh = xi - prev;
    total += mu * dh + sd * Math.sqrt(dh) * draw();
    if (total > peak) peak = total;
    x.push(xi); y.push(total); dd.push(peak - total);
    prev = xi;
  }
  return { x: x, y: y, dd: dd };
}
// Walks a path point by point: a point at or above the peak is the new peak; below it, the
// depth and the time since the stretch began.
function downswingWalk(firstY) {
  let peak = firstY, peakAt = 0, start = 0;
  const out = { maxDepth: 0, maxDuration: 0, currentDepth: 0, currentDuration: 0 };
  return {
    out: out,
    step: function (x, y) {
      if (y >= peak) {
        peak = y; peakAt = x; start = x;
        out.currentDepth = 0; out.currentDuration = 0;
        return;
      }
      const depth = peak - y, duration = x - start;
      if (depth > out.maxDepth) out.maxDepth = depth;
      if (duration > out.maxDuration) out.maxDuration = duration;
      out.currentDepth = depth;
      out.currentDuration = x - peakAt;
    },
  };
}
export function analyzeDownswing(path) {
  const walk = downswingWalk(path.y[0]);
  for (let i = 1; i < path.y.length; i++) walk.step(path.x[i], path.y[i]);
  return walk.out;
}
// The downswings of a path on a fixed grid of checkpoints, without keeping the path: the same
// sums in the same order as variancePath, then analyzeDownswing's walk, so the figures are
// the same; the 500 trial paths of a projection need only these.
export function grid(horizon, steps) {
  const x = [0], dh = [0], sq = [0];
  for (let i = 1; i <= steps; i++) {
    x.push(Math.round(i * horizon / steps));
    dh.push(x[i] - x[i - 1]);
    sq.push(Math.sqrt(dh[i]));
  }
  return { x: x, dh: dh, sq: sq, steps: steps };
}
export function gridDownswing(mu, sd, g, seed) {
  const draw = normalSource(seed);
  let total = 0;
  const walk = downswingWalk(0);
  for (let i = 1; i <= g.steps; i++) {
    total += mu * g.dh[i] + sd * g.sq[i] * draw();
    walk.step(g.x[i], total);
  }
  return walk.out;
}
function share(list, pick, t) {
  let k = 0;
  list.forEach(function (d) { if (pick(d) >= t) k++; });
  return 100 * k / list.length;
}
// The long-run projection of a self-play estimate: o = {data, edge, observed, horizon, paths,
// detailSeed}. None without a spread to project.
export function buildProjection(o) {
  const data = o.data;
  if (!data || !(data.sd > 0)) return null;
  const n = Math.max(1, Math.floor(isNum(o.horizon) ? o.horizon : 1));
  const mu = isNum(o.edge) ? o.edge : 0, sd = data.sd;
  const totalMean = mu * n, totalSd = sd * Math.sqrt(n);
  const xs = [];
  for (let i = 0; i <= CHECKPOINTS; i++) xs.push(Math.round(i * n / CHECKPOINTS));
  const seed = o.detailSeed >>> 0;
  const paths = [];
  let best = 0, worst = 0;
  for (let p = 0; p < o.paths; p++) {
    const path = variancePath(mu, sd, n, CHECKPOINTS, (seed + p * 104729) >>> 0);
    paths.push(path);
    const last = path.y[CHECKPOINTS];
    if (last > paths[best].y[CHECKPOINTS]) best = p;
    if (last < paths[worst].y[CHECKPOINTS]) worst = p;
  }
  const steps = Math.min(1000, Math.max(200, Math.round(3 * Math.sqrt(n))));
  const detail = variancePath(mu, sd, n, steps, (seed ^ 0x9e3779b9) >>> 0);
  const trials = [], g = grid(n, CHECKPOINTS);
  for (let t = 0; t < TRIALS; t++) trials.push(gridDownswing(mu, sd, g, (seed + 900001 + t * 8191) >>> 0));
  const scale = sd * Math.sqrt(n);
  const extent = EXTENT_QS.map(function (q) {
    const th = Math.max(1, Math.round(scale * q));
    return [th, share(trials, function (d) { return d.maxDepth; }, th)];
  });
  const duration = DURATION_QS.map(function (q) {
    const th = Math.max(1, Math.round(n * q));
    return [th, share(trials, function (d) { return d.maxDuration; }, th)];
  });
  const observed = isNum(o.observed) ? o.observed : null;
  return {
    n: n, mu: mu, sd: sd, totalMean: totalMean, totalSd: totalSd, xs: xs, paths: paths, best: best, worst: worst,
    detail: detail, detailStats: analyzeDownswing(detail),
    ci70: [totalMean - Z70 * totalSd, totalMean + Z70 * totalSd],
    ci95: [totalMean - Z95 * totalSd, totalMean + Z95 * totalSd],
    lossProb: normalCdf(-totalMean / totalSd),
    observed: observed,
    aboveObserved: observed === null ? null : 1 - normalCdf((observed - mu) * Math.sqrt(n) / sd),
    bankroll: mu > 0 ? -sd * sd * Math.log(0.05) / (2 * mu) : null,
    extent: extent, duration: duration,
  };
}
// The value range of a chart: 0 and every value, widened by 6 % of the span at both ends.
export function chartRange(series) {
  let lo = 0, hi = 0;
  series.forEach(function (list) {
    for (let i = 0; i < list.length; i++) { if (list[i] < lo) lo = list[i]; if (list[i] > hi) hi = list[i]; }
  });
  const pad = 0.06 * Math.max(1, hi - lo);
  return [lo - pad, hi + pad];
}
// A scenario field's text: {ok, value}. An empty observed rate means none; anything else that
// is not a number in the field's range is not taken.
export function parseScenarioField(key, text, badInput) {
  const s = String(text === null || text === undefined ? "" : text).trim();
  if (badInput) return { ok: false };
  if (s === "") return key === "observed" ? { ok: true, value: null } : { ok: false };
  const v = Number(s), r = FIELD_RANGES[key];
  if (!isFinite(v) || !r || v < r[0] || v > r[1]) return { ok: false };
  return { ok: true, value: v };
}
// Points: a true minus sign, thousands grouped with commas whatever the locale, at most
// `digits` decimals.
export function fmtPts(v, digits) {
  const d = digits === undefined ? 1 : digits;
  let s = Math.abs(v).toFixed(d);
  if (s.indexOf(".") >= 0) s = s.replace(/0+$/, "").replace(/\.$/, "");
  const parts = s.split(".");
  const neg = v < 0 && Number(s) !== 0;
  return (neg ? "−" : "") + groupDigits(parts[0]) + (parts[1] ? "." + parts[1] : "") + " pts";
}
// "Settings used" of a baseline settings snapshot.
export function settingsSummary(s) {
  const seats = s.playerCount === 3 ? "H/O1/O2" : "H/O1";
  return (s.playerCount === 3 ? "3-way" : "Heads-up") + " · " + s.modeName + " · FL " + s.fl + (s.flAuto ? " recommended" : " manual") +
    " · stacks " + seats + " " + s.seatStacks.map(inf0).join("/") + " pts · max re-FL " + inf0(s.maxRefantasy);
}
// The Fantasyland value per matchup that Apply sets.
export function flApplyValue(baseValue, players) { return Math.round(baseValue / Math.max(1, players - 1)); }
// The measured multipliers of a value table: finite ones only, none left means none.
export function flMultipliersOf(tbl) {
  const out = {};
  let any = false;
  (tbl || []).forEach(function (r) { if (isNum(r.mult) && Number.isInteger(r.count)) { out[String(r.count)] = r.mult; any = true; } });
  return any ? out : null;
}
// The value rows of an estimate reply, against its base count's value.
export function flValueTable(rows, base) {
  rows = Array.isArray(rows) ? rows : [];
  const baseRow = rows.filter(function (r) { return r && r.count === base; })[0];
  const baseV = baseRow ? (isNum(baseRow.value) ? baseRow.value : null) : 0;
  return rows.filter(function (r) { return r && typeof r === "object"; }).map(function (r) {
    const V = isNum(r.value) ? r.value : null;
    const mult = V === null || baseV === null ? null : baseV === 0 ? 1 : V / baseV;
    return { count: r.count, delta: isNum(r.delta) ? r.delta : null, stay: isNum(r.stay) ? r.stay : null, foul: isNum(r.foul) ? r.foul : null,
      roy: isNum(r.roy) ? r.roy : null, V: V, mult: isNum(mult) ? mult : null };
  });
}

