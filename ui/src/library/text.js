// The library screen's text helpers and its view of the formats: no state, so the practice
// drill's script can use them too.
import { FORMAT_BY_KEY, FORMATS as TABLE } from "../common/formats.js";
import { DASH, isNum } from "../common/numbers.js";

export { isNum };
export const isText = (v) => typeof v === "string" && v !== "";
export function fix(v, digits) { return isNum(v) ? v.toFixed(digits) : DASH; }
export function plain(v) { return isNum(v) ? String(v) : DASH; }
export function upperOr(v, fallback) { return isText(v) ? v.toUpperCase() : fallback; }
export function errorText(e) {
  if (e && typeof e === "object" && typeof e.message === "string") return e.message;
  if (typeof e === "string") return e;
  return "The library did not answer.";
}
export const enc = (v) => encodeURIComponent(String(v));

// The recommended Fantasyland value of each format, which the generation dialog and the
// Fantasyland tab start from.
const FL_VALUE = { pineapple: 15, pineapple27: 10, progressive: 15, ultimate: 15, upj27: 22 };

// key: label, Fantasyland value, maximum re-Fantasylands, jokers, Fantasyland hand sizes.
export const FORMATS = TABLE.map((f) => ({
  key: f.key, label: f.label, fl: FL_VALUE[f.key], refl: f.reFantasyDefault, jokers: f.jokers > 0, counts: f.flCounts.slice(),
}));
const BY_KEY = new Map(FORMATS.map((f) => [f.key, f]));
export function formatOf(key) { return typeof key === "string" && FORMAT_BY_KEY.has(key) ? BY_KEY.get(key) : null; }
