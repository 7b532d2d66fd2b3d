// The solver screen's shared records: the frame's own (open tab, menus, display), the table's
// settings every tab reads, and the Board Setup's cards. The other tabs keep their records in
// their own modules.
import { pageStore } from "../../common/store.js";
import { mk } from "./cards.js";
import { counterBase } from "./util.js";

// The page's store: local storage when it works, else memory for this page view.
export const Store = pageStore();

export function emptyBoard() { return { top: [null, null, null], mid: [null, null, null, null, null], bot: [null, null, null, null, null] }; }
export function emptySlots(n) { return new Array(n).fill(null); }
export function newRun(jobId) {
  return { status: "idle", jobId: jobId || 0, candidates: null, stats: null, done: 0, total: 0, workerCount: 0, stopping: false,
    stoppedEarly: false, prunedSet: new Set(), error: null, tray: [], policy: null, crn: true, request: null };
}

// The frame: which tab is open, the drawer and the format menu, the display preferences.
export const frame = {
  tab: "board",
  settingsOpen: false, modeMenuOpen: false,
  display: { cardScale: 1, fontScale: 1, uiScale: 1, cardStyle: "four-face" },
};

// The table: format, seats, stacks, Fantasyland value and the rollout settings.
export const table = {
  playerCount: 3,
  mode: "upj27",
  flMultipliers: null,
  stackDepth: 200,
  seatStacks: [200, 200, 200],
  maxRefantasy: 3,
  fl: 22,
  flAuto: true,
  samples: 5000,
  policy: "v4",
  crn: true,
  seed: 1,
  pruning: true,
  threads: 1,
};

// The Board Setup: the cards on every seat, the tray, the street, the open picker.
export const board = {
  confirmClear: false,
  street: 3,
  hero: emptyBoard(), opp: emptyBoard(), opp2: emptyBoard(),
  heroDiscards: emptySlots(4), oppDiscards: emptySlots(4), opp2Discards: emptySlots(4),
  tray: emptySlots(5),
  opponentFLCounts: [0, 0],
  picker: null,
};

// The Board Setup's rollout and the candidate whose detail is open.
export const rollout = {
  run: newRun(counterBase()),
  expanded: null,
};

export function loadWorkedExample() {
  const put = function (list) { return list.map(mk); };
  board.street = 3;
  board.hero = { top: put(["Jd", "8s"]).concat([null]), mid: put(["9s", "7c", "4d"]).concat([null, null]), bot: put(["Ah", "Kh", "Qh", "9h"]).concat([null]) };
  board.heroDiscards = put(["6c", "Jc"]).concat([null, null]);
  board.tray = put(["2d", "5d", "Qs"]).concat([null, null]);
  board.opp = { top: put(["9c", "9d"]).concat([null]), mid: put(["8d", "5c", "3c"]).concat([null, null]), bot: put(["Td", "Tc", "6s", "7d"]).concat([null]) };
}
