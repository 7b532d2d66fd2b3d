// The table settings as the tabs read them: stacks, the Fantasyland value and its
// calibration, and the snapshot a baseline run is measured under.
import { clamp } from "../../common/numbers.js";
import { MODE_INFO } from "../core/constants.js";
import { table } from "../core/records.js";
import { finiteOr, intPart, sameJSON } from "../core/util.js";

export function tableSettings() {
  return {
    stackDepth: intPart(table.stackDepth),
    seatStacks: table.seatStacks.slice(0, table.playerCount).map(function (s) { return Math.max(0, intPart(s)); }),
    maxRefantasy: intPart(table.maxRefantasy),
  };
}
export function chainValueUI(delta, p, maxRe, stack) {
  const q = clamp(finiteOr(p, 0), 0, 0.999999);
  let v = maxRe !== 0 ? delta * (1 - Math.pow(q, maxRe + 1)) / (1 - q) : delta / (1 - q);
  if (stack > 0) v = Math.min(v, stack);
  return v;
}
export function recommendedFLFor(mode, stack, cap) {
  const info = MODE_INFO[mode] || MODE_INFO[table.mode];
  return Math.max(0, Math.round(chainValueUI(info.flCalibration.delta, info.flCalibration.stay, cap, stack)));
}
export function syncRecommendedFL() {
  if (table.flAuto) table.fl = recommendedFLFor(table.mode, table.stackDepth, table.maxRefantasy);
}
export function baselineSettingsSnapshot() {
  return {
    mode: table.mode, modeName: MODE_INFO[table.mode].full, fl: table.fl, flAuto: table.flAuto, playerCount: table.playerCount,
    stackDepth: table.stackDepth, seatStacks: table.seatStacks.slice(0, table.playerCount), maxRefantasy: table.maxRefantasy,
    flMultipliers: table.flMultipliers ? JSON.parse(JSON.stringify(table.flMultipliers)) : null,
  };
}
export function sameBaselineSettings(a, b) {
  if (!a || !b) return false;
  return a.mode === b.mode && a.fl === b.fl && a.playerCount === b.playerCount && a.stackDepth === b.stackDepth &&
    sameJSON(a.seatStacks, b.seatStacks) && a.maxRefantasy === b.maxRefantasy && sameJSON(a.flMultipliers || null, b.flMultipliers || null);
}
