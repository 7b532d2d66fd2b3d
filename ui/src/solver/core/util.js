// Small helpers of the solver screen's modules.

export function finiteOr(v, d) { const n = Number(v); return v !== null && v !== "" && isFinite(n) ? n : d; }
export function intPart(v) { const n = finiteOr(v, 0); return n < 0 ? Math.ceil(n) : Math.floor(n); }
// A stack or cap of zero means no limit.
export function inf0(n) { return n === 0 ? "∞" : String(n); }
// Thousands grouped with commas whatever the locale.
export function groupDigits(s) { return s.replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
export function sameJSON(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// Page counters start at a random non-zero 32-bit base per load, so work still running from an
// earlier load of the page never passes for this load's.
export function counterBase() {
  let v = 0;
  try {
    const a = new Uint32Array(1);
    crypto.getRandomValues(a);
    v = a[0];
  } catch (e) {
    v = Math.floor(Math.random() * 4294967295);
  }
  return v || 1;
}
