// Number texts. A number that is missing or not finite reads as a dash. Grouped counts follow
// the page's locale, as the rest of the web view does.
export const DASH = "\u2014";

export function isNum(v) { return typeof v === "number" && isFinite(v); }
export function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

const grouping = new Intl.NumberFormat();
// A count rounded to a whole number, with the locale's digit grouping ("50,000").
export function grouped(v) { return isNum(v) ? grouping.format(Math.round(v)) : DASH; }
export function fixed(v, digits) { return isNum(v) ? v.toFixed(digits) : DASH; }
// A sign always: "+" from zero up (so -0 reads "+0.000"), "-" below.
export function signed(v, digits) { return isNum(v) ? (v >= 0 ? "+" : "-") + Math.abs(v).toFixed(digits) : DASH; }
export function percent(v, digits) { return isNum(v) ? v.toFixed(digits) + "%" : DASH; }
// The whole number, as text, with no grouping.
export function plain(v) { return isNum(v) ? String(v) : DASH; }
