// The table settings: stacks, the Fantasyland value and its calibration, the format and table
// size, the thread count and the display preferences.
import { cardScaleOf, cardStyleOf, readDisplay, zoomOf } from "../common/display.js";
import { clamp } from "../common/numbers.js";
import { DISPLAY_KEY, MODE_INFO, THREADS_KEY } from "./constants.js";
import { MainE } from "./engine.js";
import { render } from "./frame.js";
import { RESET_HOOKS } from "./hooks.js";
import { cancelSolve, workerJobsRunning } from "./queue.js";
import { Store, board, emptyBoard, emptySlots, frame, newRun, rollout, table } from "./state.js";
import { finiteOr, intPart, sameJSON } from "./util.js";
import { ensureWorkerCount } from "./workers.js";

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

// Format and table size
export function clearBoardCards() {
  board.hero = emptyBoard(); board.opp = emptyBoard(); board.opp2 = emptyBoard();
  board.heroDiscards = emptySlots(4); board.oppDiscards = emptySlots(4); board.opp2Discards = emptySlots(4);
  board.tray = emptySlots(5);
  board.picker = null;
  board.confirmClear = false;
}
// Cancels the Board Setup rollout without a trace and starts a fresh run record.
export function resetRun() {
  if (rollout.run.request) cancelSolve(rollout.run.request);
  rollout.run = newRun(rollout.run.jobId + 1);
  rollout.expanded = null;
}
export function applyMode(mode) {
  if (!MODE_INFO[mode]) return;
  const info = MODE_INFO[mode];
  table.mode = mode;
  MainE.setMode(info);
  table.stackDepth = info.rec.stack;
  table.seatStacks = [info.rec.stack, info.rec.stack, info.rec.stack];
  table.maxRefantasy = info.rec.reFL;
  table.fl = info.rec.fl;
  table.flAuto = true;
  resetRun();
  table.flMultipliers = null;
  board.opponentFLCounts = [0, 0];
  clearBoardCards();
  frame.modeMenuOpen = false;
  RESET_HOOKS.mode.forEach(function (f) { f(mode); });
  render();
}
export function setPlayerCount(n) {
  const count = n === 2 ? 2 : 3;
  if (count === table.playerCount) return;
  table.playerCount = count;
  board.opp2 = emptyBoard();
  board.opp2Discards = emptySlots(4);
  board.opponentFLCounts[1] = 0;
  board.picker = null;
  resetRun();
  RESET_HOOKS.players.forEach(function (f) { f(count); });
  render();
}
export function setThreadCount(n) {
  if (workerJobsRunning()) return table.threads;
  const v = Math.floor(Number(n));
  const k = ensureWorkerCount(isFinite(v) ? v : 1);
  Store.set(THREADS_KEY, String(k));
  render();
  return k;
}

// Display preferences
export function applyDisplay() {
  const d = frame.display, root = document.documentElement;
  root.style.setProperty("--ui-zoom", String(zoomOf(d)));
  root.style.setProperty("--card-scale", String(cardScaleOf(d)));
  root.setAttribute("data-card-style", cardStyleOf(d));
}
export function setDisplay(key, value) {
  frame.display[key] = value;
  applyDisplay();
  Store.set(DISPLAY_KEY, JSON.stringify(frame.display));
  render();
}
export function loadDisplay() {
  return Store.get(DISPLAY_KEY).then(function (text) {
    if (!text) return;
    frame.display = readDisplay(text, frame.display);
    applyDisplay();
    render();
  });
}
