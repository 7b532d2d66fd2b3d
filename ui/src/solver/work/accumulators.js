// The page's engine side: the format rules in use, the statistics and variance accumulators,
// their merges and summaries.
import { mulberry32, shuffleInPlace } from "../../common/random.js";
import { finiteOr } from "../core/util.js";

export const MainE = (function () {
  const STAT_COUNTERS = ["hands", "boards", "foul", "foulMid", "foulOrder", "foulBoth", "fl", "flTop", "flMid", "flDouble", "stay", "stayTop", "stayBot", "roy", "royTop", "royMid", "royBot", "scoop", "oneFoul", "bothFoul", "absNet"];
  const STAT_LISTS = { top: 6, mid: 9, bot: 9 };
  function newStatsAcc() {
    const acc = {};
    STAT_COUNTERS.forEach(function (k) { acc[k] = 0; });
    for (const k in STAT_LISTS) acc[k] = new Array(STAT_LISTS[k]).fill(0);
    return acc;
  }
  function newVarianceAcc() { return { n: 0, sum: 0, sum2: 0, min: Infinity, max: -Infinity, histogram: {} }; }
  function summarizeStats(a) {
    const B = a.boards || 1, H = a.hands || 1, out = { hands: a.hands, boards: a.boards };
    ["foul", "foulMid", "foulOrder", "foulBoth", "fl", "flTop", "flMid", "flDouble", "stay", "stayTop", "stayBot"].forEach(function (k) { out[k + "Pct"] = 100 * a[k] / B; });
    out.avgRoy = a.roy / B; out.avgRoyTop = a.royTop / B; out.avgRoyMid = a.royMid / B; out.avgRoyBot = a.royBot / B;
    ["top", "mid", "bot"].forEach(function (k) { out[k] = a[k].map(function (x) { return x * 100 / B; }); });
    out.scoopPct = 100 * a.scoop / H; out.oneFoulPct = 100 * a.oneFoul / H; out.bothFoulPct = 100 * a.bothFoul / H;
    out.avgSwing = a.absNet / H;
    return out;
  }
  function summarizeVariance(a) {
    const N = a.n || 1, v = a.n > 1 ? Math.max(0, (a.sum2 - a.sum * a.sum / a.n) / (a.n - 1)) : 0;
    return { n: a.n, mean: a.sum / N, variance: v, sd: Math.sqrt(v), min: a.n ? a.min : 0, max: a.n ? a.max : 0, histogram: a.histogram };
  }
  const E = {
    mulberry32: mulberry32,
    shuffleInPlace: shuffleInPlace,
    newStatsAcc: newStatsAcc,
    newVarianceAcc: newVarianceAcc,
    summarizeStats: summarizeStats,
    summarizeVariance: summarizeVariance,
    RULES: null,
    // The rules in use: a format's record of the format table.
    setMode: function (info) {
      E.RULES = { id: info.key, flCounts: info.flCounts.slice(), flBaseCount: info.flCounts[0], deckSize: info.deck };
    },
    deckArray: function () {
      const out = [];
      for (let i = 0; i < E.RULES.deckSize; i++) out.push(i);
      return out;
    },
  };
  return E;
})();

export function mergeStatsAcc(list) {
  const out = MainE.newStatsAcc();
  list.forEach(function (a) {
    if (!a) return;
    for (const k in out) {
      if (Array.isArray(out[k])) out[k] = out[k].map(function (x, i) { return x + finiteOr(a[k] && a[k][i], 0); });
      else out[k] += finiteOr(a[k], 0);
    }
  });
  return out;
}
export function mergeVarianceAcc(list) {
  const out = MainE.newVarianceAcc();
  list.forEach(function (a) {
    if (!a) return;
    out.n += a.n || 0; out.sum += a.sum || 0; out.sum2 += a.sum2 || 0;
    if (a.n > 0) { out.min = Math.min(out.min, a.min); out.max = Math.max(out.max, a.max); }
    const hist = a.histogram || {};
    for (const k in hist) out.histogram[k] = (out.histogram[k] || 0) + hist[k];
  });
  return out;
}
