// The texts of every export the screens offer, made in one place: the candidates table (CSV and
// JSON), a library's solutions list (CSV) and a saved position (JSON), with their file names.
//
// CSV follows RFC 4180: fields separated by commas, records ended by CRLF, a field holding a
// comma, a double quote, CR or LF enclosed in double quotes with its quotes doubled, the first
// record the column names. The text starts with a UTF-8 byte order mark, which spreadsheets take
// as the sign of UTF-8 (card suits and arrows stay readable). Numbers are written as the script
// writes them (a point before the decimals, never a locale's comma); a number that is missing or
// not finite is an empty field. A text field that a spreadsheet would run as a formula (first
// character "=", "+", "-", "@", tab or CR) gets a leading apostrophe, so opening a file never runs
// anything it holds.
//
// JSON exports are objects with `kind` and `version`, indented by two spaces.

import { cardTextOf } from "./cards.js";

export const EXPORT_VERSION = 1;

// A row of card codes as card text, separated by spaces.
export function cardsText(cards) {
  return Array.isArray(cards) ? cards.map(cardTextOf).join(" ") : "";
}

const FORMULA_START = /^[=+\-@\t\r]/;

// One field: numbers as written by the script, texts quoted only when they must be.
export function csvField(value) {
  if (value === null || value === undefined) return "";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  if (typeof value === "boolean") return value ? "yes" : "no";
  let text = String(value);
  if (FORMULA_START.test(text)) text = "'" + text;
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

// columns: [{title, value(row)}]; the whole file as text.
export function csvText(columns, rows) {
  const records = [columns.map((c) => csvField(c.title)).join(",")];
  for (const row of rows) records.push(columns.map((c) => csvField(c.value(row))).join(","));
  return "\uFEFF" + records.map((r) => r + "\r\n").join("");
}

// A number that JSON can carry: anything else is null.
function num(v) {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

// ---- the candidates table -------------------------------------------------------------------
// Each line as the solver screen lists it, in its order: {rank, move, top, mid, bot, discard,
// ev, ci, foulPct, oppFoulPct, flPct, avgRoy, rowPts, royNet, flNet, winT, winM, winB (row-win
// percentages), n, sum, sum2, best, dead, pruned}.
const CANDIDATE_COLUMNS = [
  ["Rank", (l) => l.rank],
  ["Move", (l) => l.move],
  ["Top", (l) => cardsText(l.top)],
  ["Middle", (l) => cardsText(l.mid)],
  ["Bottom", (l) => cardsText(l.bot)],
  ["Discard", (l) => (l.discard === -1 || l.discard === undefined ? "" : cardTextOf(l.discard))],
  ["EV", (l) => l.ev],
  ["EV 95% CI", (l) => l.ci],
  ["Foul %", (l) => l.foulPct],
  ["Opponent foul %", (l) => l.oppFoulPct],
  ["FL %", (l) => l.flPct],
  ["Royalties", (l) => l.avgRoy],
  ["Row points", (l) => l.rowPts],
  ["Royalty net", (l) => l.royNet],
  ["FL net", (l) => l.flNet],
  ["Row wins top %", (l) => l.winT],
  ["Row wins middle %", (l) => l.winM],
  ["Row wins bottom %", (l) => l.winB],
  ["Samples", (l) => l.n],
  ["Best EV", (l) => !!l.best],
  ["Auto-foul", (l) => !!l.dead],
  ["Pruned", (l) => !!l.pruned],
  ["n", (l) => l.n],
  ["sum", (l) => l.sum],
  ["sum2", (l) => l.sum2],
].map(([title, value]) => ({ title, value }));

export function candidatesCsv(lines) {
  return csvText(CANDIDATE_COLUMNS, lines || []);
}

function candidateRecord(l) {
  return {
    rank: l.rank, move: l.move,
    top: cardsText(l.top), mid: cardsText(l.mid), bot: cardsText(l.bot),
    cards: { top: l.top || [], mid: l.mid || [], bot: l.bot || [], discard: Number.isInteger(l.discard) ? l.discard : -1 },
    ev: num(l.ev), ci95: num(l.ci), foulPct: num(l.foulPct), oppFoulPct: num(l.oppFoulPct), flPct: num(l.flPct),
    royalties: num(l.avgRoy), rowPoints: num(l.rowPts), royaltyNet: num(l.royNet), flNet: num(l.flNet),
    rowWinsPct: { top: num(l.winT), mid: num(l.winM), bot: num(l.winB) },
    best: !!l.best, dead: !!l.dead, pruned: !!l.pruned,
    n: num(l.n), sum: num(l.sum), sum2: num(l.sum2),
  };
}

// settings: the run's settings as the screen sent them (format, players, policy, samples, seed,
// crn, pruning, ...), kept as they are.
export function candidatesJson(lines, settings) {
  return JSON.stringify({
    kind: "corvane-candidates", version: EXPORT_VERSION,
    settings: settings || {},
    lines: (lines || []).map(candidateRecord),
  }, null, 2) + "\n";
}

// ---- a library's solutions list --------------------------------------------------------------
// Items as GET /api/solutions answers them.
const SOLUTION_COLUMNS = [
  ["Id", (s) => s.id],
  ["Scenario", (s) => s.scenarioType],
  ["Hand", (s) => s.heroKey],
  ["Hand type", (s) => s.archetype],
  ["Best EV", (s) => s.bestEv],
  ["Samples", (s) => s.samples],
  ["Seed", (s) => s.seed],
  ["Knowledge gain", (s) => (s.removal ? s.removal.knowledgeGain : null)],
  ["Gain 95% CI", (s) => (s.removal ? s.removal.gainCi95 : null)],
  ["Removal", (s) => (s.removal ? s.removal.reason : "")],
].map(([title, value]) => ({ title, value }));

export function solutionsCsv(items) {
  return csvText(SOLUTION_COLUMNS, Array.isArray(items) ? items : []);
}

// ---- a saved position ------------------------------------------------------------------------
// position: as GET /api/positions/<id> answers it.
export function positionJson(position) {
  const p = position || {};
  return JSON.stringify({
    kind: "corvane-position", version: EXPORT_VERSION,
    id: p.id, label: p.label || "", mode: p.mode, createdAt: p.createdAt,
    request: p.request || null, result: p.result || null,
  }, null, 2) + "\n";
}

// ---- file names ------------------------------------------------------------------------------
// "corvane-<what>[-<detail>].<ext>", with every character outside letters, digits, "-" and "_"
// in the detail made "-".
export function exportFileName(what, detail, extension) {
  const tail = detail ? "-" + String(detail).replace(/[^A-Za-z0-9_-]+/g, "-").replace(/^-+|-+$/g, "") : "";
  return "corvane-" + what + (tail === "-" ? "" : tail) + "." + extension;
}
