// Work that stays on the solver screen: the Board Setup, the table's settings and the last
// finished run's candidates, kept in local storage across navigation and restarts; a finished
// run saved as a position in the active library; a saved position opened on the Board Setup with
// its stored candidates, without solving.
import { keptState } from "../../common/kept.js";
import { isNum } from "../../common/numbers.js";
import { MODE_INFO, POLICIES, SAMPLE_OPTIONS, TABLE_RANGES } from "../core/constants.js";
import { Store, board, emptyBoard, emptySlots, frame, newRun, rollout, table } from "../core/records.js";
import { assignOf, lineRaw, linesBody, placedOf } from "../work/pool.js";
import { mergeRaw, summarizeRaw } from "../work/queue.js";

export const KEPT_KEY = "corvane:kept:solver";
const kept = keptState(Store, KEPT_KEY, 1);

const ROWS = ["top", "mid", "bot"];
const ROW_SIZES = { top: 3, mid: 5, bot: 5 };
// The most candidate lines a run makes is an opening's 232 placements; a kept or saved result with
// more than this is no run of this screen's, and reading it back would hold the screen's start.
export const MAX_RESULT_LINES = 1000;
const inRange = (v, range) => isNum(v) && v >= range.min && v <= range.max;

// ---- a finished run as line rows ---------------------------------------------------------------
// The run's request as the line valuation takes it: the whole valuation, not one worker's share.
export function runRequest(run) {
  if (!run.input) return null;
  const body = linesBody(run.input, 0, run.workerCount || 1, 0);
  delete body.job;
  delete body.worker;
  return body;
}

// The merged result the table shows: one line row per candidate, with the summed statistics.
export function runResult(run) {
  const cands = run.candidates || [];
  const raw = run.raw || mergeRaw([], cands.length);
  return {
    samples: Math.max(0, Math.floor(run.done || 0)),
    pruned: Array.from(run.prunedSet || []).filter(Number.isInteger).sort(function (a, b) { return a - b; }),
    lines: cands.map(function (c, i) {
      const r = raw[i] || {};
      const rows = c.rows || { top: [], mid: [], bot: [] };
      return {
        top: rows.top, mid: rows.mid, bot: rows.bot, discard: c.discard,
        ev: r.n ? r.sum / r.n : 0, n: r.n || 0, sum: r.sum || 0, sum2: r.sum2 || 0,
        foul: r.foul || 0, oppFoul: r.oppFoul || 0, flq: r.flq || 0, roy: r.roy || 0, rowPts: r.rowPts || 0,
        royNet: r.royNet || 0, flNet: r.flNet || 0, winT: r.winT || 0, winM: r.winM || 0, winB: r.winB || 0,
        dead: c.dead === true,
      };
    }),
  };
}

const cardCode = (c) => Number.isInteger(c) && c >= 0 && c <= 53;
const cardCodes = (l) => Array.isArray(l) && l.every(cardCode);

function readLines(result) {
  if (!result || typeof result !== "object" || !Array.isArray(result.lines) || result.lines.length > MAX_RESULT_LINES) return null;
  const ok = result.lines.every(function (l) {
    return l && typeof l === "object" && ROWS.every(function (r) { return cardCodes(l[r]) && l[r].length <= ROW_SIZES[r]; }) &&
      Number.isInteger(l.discard) && isNum(l.n) && isNum(l.sum) && isNum(l.sum2);
  });
  return ok ? result.lines : null;
}

// A complete run record from a stored result: candidates and their statistics as the table
// shows them, nothing to solve.
export function runFromResult(tray, policy, crn, result, extra) {
  const lines = readLines(result);
  if (!lines) return null;
  const run = newRun(rollout.run.jobId + 1);
  run.status = "complete";
  run.tray = tray.slice();
  run.policy = policy;
  run.crn = crn !== false;
  run.candidates = lines.map(function (l, idx) {
    const placed = placedOf(tray, l.discard);
    return { idx: idx, discard: l.discard, placed: placed, assign: assignOf(placed, l), dead: l.dead === true,
      rows: { top: l.top.slice(), mid: l.mid.slice(), bot: l.bot.slice() } };
  });
  run.raw = lines.map(lineRaw);
  run.stats = run.raw.map(summarizeRaw);
  run.prunedSet = new Set((Array.isArray(result.pruned) ? result.pruned : []).filter(function (i) { return Number.isInteger(i) && i >= 0 && i < lines.length; }));
  run.done = isNum(result.samples) ? result.samples : Math.max(0, ...run.raw.map(function (r) { return r.n; }));
  run.total = run.done;
  run.workerCount = 0;
  return Object.assign(run, extra || {});
}

// ---- the kept screen ---------------------------------------------------------------------------
function slotsOf(list, size, jokers) {
  if (!Array.isArray(list) || list.length !== size) return null;
  return list.every(function (c) { return c === null || (cardCode(c) && (jokers || c < 52)); }) ? list.slice() : null;
}
function boardOf(b, jokers) {
  if (!b || typeof b !== "object") return null;
  const out = {};
  for (const r of ROWS) {
    out[r] = slotsOf(b[r], ROW_SIZES[r], jokers);
    if (!out[r]) return null;
  }
  return out;
}
function keptBoard(d, mode) {
  const jokers = MODE_INFO[mode].jokers > 0;
  if (!d || typeof d !== "object" || !(Number.isInteger(d.street) && d.street >= 0 && d.street <= 4)) return null;
  const out = { street: d.street };
  for (const seat of ["hero", "opp", "opp2"]) { out[seat] = boardOf(d[seat], jokers); if (!out[seat]) return null; }
  for (const list of ["heroDiscards", "oppDiscards", "opp2Discards"]) { out[list] = slotsOf(d[list], 4, jokers); if (!out[list]) return null; }
  out.tray = slotsOf(d.tray, 5, jokers);
  if (!out.tray) return null;
  const flc = Array.isArray(d.opponentFLCounts) ? d.opponentFLCounts : [];
  out.opponentFLCounts = [0, 1].map(function (i) { return MODE_INFO[mode].flCounts.indexOf(flc[i]) >= 0 ? flc[i] : 0; });
  // A card in two places is no position a hand can reach.
  const all = [];
  ["hero", "opp", "opp2"].forEach(function (s) { ROWS.forEach(function (r) { all.push(...out[s][r]); }); });
  ["heroDiscards", "oppDiscards", "opp2Discards", "tray"].forEach(function (l) { all.push(...out[l]); });
  const cards = all.filter(function (c) { return c !== null; });
  return new Set(cards).size === cards.length ? out : null;
}
function keptTable(t) {
  if (!t || typeof t !== "object" || !MODE_INFO[t.mode]) return null;
  const R = TABLE_RANGES;
  const ok = (t.playerCount === 2 || t.playerCount === 3) && inRange(t.stackDepth, R.stack) && Array.isArray(t.seatStacks) &&
    t.seatStacks.length === 3 && t.seatStacks.every(function (s) { return inRange(s, R.stack); }) &&
    Number.isInteger(t.maxRefantasy) && inRange(t.maxRefantasy, R.maxRefantasy) && inRange(t.fl, R.fl) && typeof t.flAuto === "boolean" && SAMPLE_OPTIONS.indexOf(t.samples) >= 0 &&
    POLICIES.some(function (p) { return p[0] === t.policy; }) && typeof t.crn === "boolean" && Number.isInteger(t.seed) &&
    t.seed >= 0 && t.seed <= 4294967295 && typeof t.pruning === "boolean" &&
    (t.flMultipliers === null || (typeof t.flMultipliers === "object" && !Array.isArray(t.flMultipliers)));
  return ok ? t : null;
}
const TABLE_KEYS = ["mode", "playerCount", "stackDepth", "seatStacks", "maxRefantasy", "fl", "flAuto", "samples", "policy", "crn", "seed", "pruning", "flMultipliers"];
const BOARD_KEYS = ["street", "hero", "opp", "opp2", "heroDiscards", "oppDiscards", "opp2Discards", "tray", "opponentFLCounts"];

// The last position of each format other than the one on show: switching format keeps the one
// left and brings back the one returned to.
const byMode = {};
function boardCopy() {
  const b = {};
  BOARD_KEYS.forEach(function (k) { b[k] = JSON.parse(JSON.stringify(board[k])); });
  return b;
}
/** Keeps the Board Setup as the position of `mode` (the format being left). */
export function rememberBoardOf(mode) { if (MODE_INFO[mode]) byMode[mode] = boardCopy(); }
/** Puts back the last position kept for `mode`; false when there is none. */
export function recallBoardOf(mode) {
  const b = MODE_INFO[mode] ? keptBoard(byMode[mode], mode) : null;
  if (!b) return false;
  BOARD_KEYS.forEach(function (k) { board[k] = b[k]; });
  if (table.playerCount === 2) { board.opp2 = emptyBoard(); board.opp2Discards = emptySlots(4); board.opponentFLCounts[1] = 0; }
  return true;
}
function keptByMode(d, current) {
  const out = {};
  if (!d || typeof d !== "object" || Array.isArray(d)) return out;
  for (const mode of Object.keys(d)) if (MODE_INFO[mode] && mode !== current && keptBoard(d[mode], mode)) out[mode] = d[mode];
  return out;
}

// A kept run's request as the screen made it: a known format, a tray and rows that fit, and the
// table's numbers within the controls' ranges. Anything else drops the run (the board stays).
function keptInput(input) {
  if (!input || typeof input !== "object" || !MODE_INFO[input.mode]) return null;
  if (!cardCodes(input.heroTray) || input.heroTray.length > 5 || !inRange(input.fl, TABLE_RANGES.fl)) return null;
  const rowsFit = function (b) { return !b || (typeof b === "object" && ROWS.every(function (r) { return b[r] === undefined || (cardCodes(b[r]) && b[r].length <= ROW_SIZES[r]); })); };
  if (!rowsFit(input.hero) || !(input.opponents === undefined || (Array.isArray(input.opponents) && input.opponents.length <= 2 && input.opponents.every(rowsFit)))) return null;
  const t = input.table;
  if (t !== undefined && t !== null) {
    if (typeof t !== "object") return null;
    if (t.stackDepth !== undefined && !inRange(t.stackDepth, TABLE_RANGES.stack)) return null;
    if (t.seatStacks !== undefined && !(Array.isArray(t.seatStacks) && t.seatStacks.every(function (v) { return inRange(v, TABLE_RANGES.stack); }))) return null;
    if (t.maxRefantasy !== undefined && !(Number.isInteger(t.maxRefantasy) && inRange(t.maxRefantasy, TABLE_RANGES.maxRefantasy))) return null;
  }
  return input;
}

function acceptKept(d) {
  if (!d || typeof d !== "object") return null;
  const t = keptTable(d.table);
  const b = t && keptBoard(d.board, t.mode);
  if (!b) return null;
  return { table: t, board: b, run: d.run && typeof d.run === "object" ? d.run : null, tab: d.tab === "candidates" ? "candidates" : "board",
    byMode: keptByMode(d.byMode, t.mode) };
}

// Writes the screen's record: the table, the board and a finished run (a run still streaming is
// not a result yet). Answers whether it reached storage.
export function keepScreen() {
  const run = rollout.run;
  const t = {};
  TABLE_KEYS.forEach(function (k) { t[k] = table[k]; });
  const b = {};
  BOARD_KEYS.forEach(function (k) { b[k] = board[k]; });
  const finished = run.status === "complete" && run.candidates && run.candidates.length && run.input;
  const others = {};
  Object.keys(byMode).forEach(function (m) { if (m !== table.mode) others[m] = byMode[m]; });
  return kept.write({
    table: t, board: b, byMode: others,
    tab: frame.tab === "candidates" ? "candidates" : "board",
    run: finished ? { input: run.input, result: runResult(run), stoppedEarly: !!run.stoppedEarly, savedId: run.savedId || null, fromSaved: !!run.fromSaved } : null,
  });
}

// Puts the kept screen back before the first render; false when there is none to use.
export function restoreScreen() {
  const d = kept.read(acceptKept);
  if (!d) return false;
  TABLE_KEYS.forEach(function (k) { table[k] = d.table[k]; });
  BOARD_KEYS.forEach(function (k) { board[k] = d.board[k]; });
  if (table.playerCount === 2) { board.opp2 = emptyBoard(); board.opp2Discards = emptySlots(4); board.opponentFLCounts[1] = 0; }
  Object.assign(byMode, d.byMode);
  const r = d.run;
  if (r && keptInput(r.input)) {
    const tray = cardCodes(r.input.heroTray) ? r.input.heroTray : [];
    const run = runFromResult(tray, String(r.input.policy || table.policy), r.input.crn, r.result,
      { input: r.input, stoppedEarly: r.stoppedEarly === true, savedId: Number.isInteger(r.savedId) ? r.savedId : null, fromSaved: r.fromSaved === true });
    if (run) { rollout.run = run; frame.tab = d.tab; }
  }
  return true;
}
