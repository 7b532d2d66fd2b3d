// The table's changes: the format and the table size (each resets the Board Setup and tells
// the other tabs through the reset hooks), and the thread count.
import { clearBoardCards, resetRun } from "../board/board.js";
import { MODE_INFO, THREADS_KEY } from "../core/constants.js";
import { RESET_HOOKS } from "../core/hooks.js";
import { Store, board, emptyBoard, emptySlots, frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { recallBoardOf, rememberBoardOf } from "../saved/kept-screen.js";
import { MainE } from "../work/accumulators.js";
import { ensureWorkerCount } from "../work/pool.js";
import { workerJobsRunning } from "../work/queue.js";

export function applyMode(mode) {
  if (!MODE_INFO[mode]) return;
  const info = MODE_INFO[mode];
  // The position left is kept for its format, and the new format's last one comes back.
  rememberBoardOf(table.mode);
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
  recallBoardOf(mode);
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
