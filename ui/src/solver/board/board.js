// The Board Setup: slots and seats, what is in play, validation, the rollout it starts, and the
// moves that change the board (apply a line, swap seats, clear, street, opponent Fantasyland).
import { clamp } from "../../common/numbers.js";
import { askBook, bookOpening, sameOpening, showBook } from "./book.js";
import { cardTxt } from "../core/cards.js";
import { MODE_INFO } from "../core/constants.js";
import { CLEAR_HOOKS, OPPONENT_FL_HOOKS } from "../core/hooks.js";
import { board, emptyBoard, emptySlots, frame, newRun, rollout, table } from "../core/records.js";
import { render } from "../core/render.js";
import { finiteOr } from "../core/util.js";
import { tableSettings } from "../frame/table-settings.js";
import { rolloutWorkers } from "../work/pool.js";
import { cancelSolve, stopSolve, submitSolve } from "../work/queue.js";

export const ROWS = ["top", "mid", "bot"];
export const ROW_LABELS = { top: "Top", mid: "Middle", bot: "Bottom" };
const ZONE_BOARD = { hero: "hero", opp: "opp", opp2: "opp2" };
const ZONE_LIST = { tray: "tray", discard: "heroDiscards", oppDiscard: "oppDiscards", opp2Discard: "opp2Discards" };

export function readSlot(zone, row, idx) {
  if (ZONE_BOARD[zone]) { const r = board[zone][row]; return r ? (r[idx] === undefined ? null : r[idx]) : null; }
  const l = board[ZONE_LIST[zone]];
  return l && l[idx] !== undefined ? l[idx] : null;
}
export function writeSlot(zone, row, idx, card) {
  const v = card === undefined ? null : card;
  if (ZONE_BOARD[zone]) { if (board[zone][row] && idx < board[zone][row].length) board[zone][row][idx] = v; return; }
  const l = board[ZONE_LIST[zone]];
  if (l && idx < l.length) l[idx] = v;
}
function boardCards(b) { return ROWS.reduce(function (a, r) { return a.concat(b[r].filter(function (c) { return c !== null; })); }, []); }
export function filled(list) { return list.filter(function (c) { return c !== null; }); }

function heroCount() { return boardCards(board.hero).length; }
export function handComplete() { return heroCount() === 13; }
export function traySize() { return handComplete() ? 0 : board.street === 0 ? 5 : 3; }
export function discardSlots() { return handComplete() ? 4 : board.street === 0 ? 0 : board.street - 1; }
function expectedHeroCards() { return board.street === 0 ? 0 : 5 + 2 * (board.street - 1); }
export function opponents() {
  const all = [
    { index: 0, label: "Opponent 1", avatar: "O1", zone: "opp", dzone: "oppDiscard", discards: "oppDiscards" },
    { index: 1, label: "Opponent 2", avatar: "O2", zone: "opp2", dzone: "opp2Discard", discards: "opp2Discards" },
  ];
  return all.slice(0, table.playerCount - 1).map(function (o) {
    o.fl = board.opponentFLCounts[o.index] || 0;
    o.placed = boardCards(board[o.zone]).length;
    o.hiddenDiscards = o.placed >= 5 ? Math.min(4, Math.floor((o.placed - 5) / 2)) : 0;
    return o;
  });
}
export function usedCards() {
  let used = boardCards(board.hero);
  opponents().forEach(function (o) {
    used = used.concat(boardCards(board[o.zone]), filled(board[o.discards].slice(0, o.hiddenDiscards)));
  });
  return used.concat(filled(board.tray.slice(0, traySize())), filled(board.heroDiscards.slice(0, discardSlots())));
}
/**
 * Where each card of the screen is, as a typed card's message names it: "in the tray", "on your
 * top row", "on Opponent 1's middle row", "in your discards", "in Opponent 2's discards".
 */
export function usedPlaces() {
  const places = new Map();
  const rowsOf = function (b, whose) {
    ROWS.forEach(function (r) { filled(b[r]).forEach(function (c) { places.set(c, "on " + whose + " " + ROW_LABELS[r].toLowerCase() + " row"); }); });
  };
  rowsOf(board.hero, "your");
  filled(board.heroDiscards.slice(0, discardSlots())).forEach(function (c) { places.set(c, "in your discards"); });
  opponents().forEach(function (o) {
    rowsOf(board[o.zone], o.label + "'s");
    filled(board[o.discards].slice(0, o.hiddenDiscards)).forEach(function (c) { places.set(c, "in " + o.label + "'s discards"); });
  });
  filled(board.tray.slice(0, traySize())).forEach(function (c) { places.set(c, "in the tray"); });
  return places;
}
export function boardEmpty() {
  if (board.opponentFLCounts.some(function (n) { return n > 0; })) return false;
  const lists = [board.tray, board.heroDiscards, board.oppDiscards, board.opp2Discards];
  return boardCards(board.hero).length + boardCards(board.opp).length + boardCards(board.opp2).length === 0 &&
    lists.every(function (l) { return filled(l).length === 0; });
}

export function validate() {
  if (handComplete()) return ["Hand complete — 13 cards placed. Clear the board to start a new hand."];
  const out = [];
  const ts = traySize();
  if (filled(board.tray.slice(0, ts)).length < ts) out.push("Set all " + ts + " dealt cards in the tray");
  const n = heroCount(), want = expectedHeroCards();
  if (n !== want) out.push("Your board has " + n + " cards — street " + (board.street === 0 ? "Init" : board.street) + " needs exactly " + want);
  const sizes = MODE_INFO[table.mode].flCounts;
  opponents().forEach(function (o) {
    if (o.fl > 0) {
      if (sizes.indexOf(o.fl) < 0) out.push(o.label + " Fantasyland count is not available in this format");
      if (o.placed > 0) out.push(o.label + " cannot have entered rows while marked in Fantasyland");
    } else if ([0, 5, 7, 9, 11, 13].indexOf(o.placed) < 0) {
      out.push(o.label + " board has " + o.placed + " cards — must be 0, 5, 7, 9, 11 or 13");
    }
  });
  return out;
}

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
export function invalidateResults() {
  const run = rollout.run;
  if (run.status === "idle" && !(run.candidates && run.candidates.length)) return;
  resetRun();
}

// What the Board Setup's rollout sends the solve queue: the position and the table's settings.
export function rolloutInput() {
  const ds = discardSlots();
  const heroDiscards = filled(board.heroDiscards.slice(0, ds));
  const opps = opponents();
  const tray = filled(board.tray.slice(0, traySize()));
  const cards = function (b) { return { top: filled(b.top), mid: filled(b.mid), bot: filled(b.bot) }; };
  const input = {
    hero: cards(board.hero),
    heroTray: tray,
    heroDiscards: heroDiscards,
    unknownDiscards: ds - heroDiscards.length,
    opponents: opps.map(function (o) { return cards(board[o.zone]); }),
    opponentDiscards: opps.map(function (o) { return filled(board[o.discards].slice(0, o.hiddenDiscards)); }),
    opponentFlCounts: opps.map(function (o) { return o.fl; }),
    playerCount: table.playerCount,
    street: board.street,
    fl: table.fl,
    policy: table.policy,
    samples: table.samples,
    seed: table.seed,
    crn: table.crn,
    mode: table.mode,
    flMultipliers: table.flMultipliers,
    table: tableSettings(),
  };
  return input;
}

// An opening the active library holds is answered from it first; `solveAnyway` skips that.
export function runRollout(options) {
  if (validate().length) return;
  if (!(options && options.solveAnyway === true)) {
    const cards = bookOpening();
    if (cards) {
      // The latest ask wins; a position changed meanwhile keeps its own course.
      const asked = rollout.bookAsk = { cards: cards };
      askBook(cards).then(function (view) {
        if (rollout.bookAsk !== asked) return;
        rollout.bookAsk = null;
        if (!sameOpening(cards)) return;
        if (view) showBook(view);
        else runRollout({ solveAnyway: true });
      });
      return;
    }
  }
  if (rollout.run.request) cancelSolve(rollout.run.request);
  const input = rolloutInput();
  const tray = input.heroTray;
  const run = newRun(0);
  run.status = "streaming";
  run.total = table.samples;
  run.workerCount = rolloutWorkers(table.samples).length;
  run.tray = tray;
  run.policy = table.policy;
  run.crn = table.crn;
  // The request as the queue sends it, for keeping and saving the finished run.
  run.input = Object.assign({}, input, { v4Pruning: table.pruning });
  rollout.run = run;
  rollout.expanded = null;
  frame.tab = "candidates";
  const req = submitSolve(input, {
    pruning: table.pruning,
    onUpdate: function (job) {
      if (rollout.run !== run || req.cancelled && !job.complete) return;
      run.jobId = job.id;
      if (job.candidates && job.candidates.length) { run.candidates = job.candidates; run.stats = job.stats; run.raw = job.raw; }
      run.total = job.total;
      run.prunedSet = job.prunedSet;
      run.workerCount = job.workerCount;
      run.done = job.complete ? job.done : Math.max(job.done, run.done);
      if (job.complete) { run.status = "complete"; run.stopping = false; run.stoppedEarly = job.stoppedEarly; run.request = null; }
      render();
    },
    onStopped: function (job) {
      if (rollout.run !== run) return;
      run.status = "complete"; run.stopping = false; run.stoppedEarly = true; run.request = null;
      run.error = job.error;
      render();
    },
  });
  run.request = req;
  run.jobId = req.id;
  render();
}
export function stopRollout() {
  const run = rollout.run;
  if (!run.request || run.stopping) return;
  const how = stopSolve(run.request);
  if (how === "queued") { run.status = "idle"; run.stoppedEarly = true; run.request = null; }
  else if (how === "active") run.stopping = true;
  render();
}

export function applyCandidate(i) {
  const run = rollout.run;
  const c = run.candidates && run.candidates[i];
  if (!c) return;
  const rowOf = { T: "top", M: "mid", B: "bot" };
  c.placed.forEach(function (card, k) {
    const row = board.hero[rowOf[c.assign[k]]];
    const at = row.indexOf(null);
    if (at >= 0) row[at] = card;
  });
  if (c.discard !== -1) board.heroDiscards[board.street === 0 ? 0 : board.street - 1] = c.discard;
  board.tray = emptySlots(5);
  board.street = Math.min(4, board.street + 1);
  afterBoardMove();
}
function afterBoardMove() {
  board.picker = null;
  board.confirmClear = false;
  invalidateResults();
  frame.tab = "board";
  render();
}
export function swapBoards() {
  if (board.opponentFLCounts.slice(0, table.playerCount - 1).some(function (n) { return n > 0; })) return;
  const s = table.seatStacks;
  if (table.playerCount === 3) {
    const hb = board.hero, hd = board.heroDiscards;
    board.hero = board.opp; board.heroDiscards = board.oppDiscards;
    board.opp = board.opp2; board.oppDiscards = board.opp2Discards;
    board.opp2 = hb; board.opp2Discards = hd;
    table.seatStacks = [s[1], s[2], s[0]];
  } else {
    const b = board.hero, d = board.heroDiscards;
    board.hero = board.opp; board.heroDiscards = board.oppDiscards;
    board.opp = b; board.oppDiscards = d;
    table.seatStacks = [s[1], s[0], s[2]];
  }
  board.tray = emptySlots(5);
  const n = heroCount();
  if (n === 0) board.street = 0;
  else if (n === 5 || n === 7 || n === 9 || n === 11) board.street = (n - 5) / 2 + 1;
  else if (n === 13) board.street = 4;
  afterBoardMove();
}
export function clearBoard() {
  if (!board.confirmClear) { board.confirmClear = true; render(); return; }
  clearBoardCards();
  board.opponentFLCounts = [0, 0];
  CLEAR_HOOKS.forEach(function (f) { f(); });
  rollout.expanded = null;
  resetRun();
  frame.tab = "board";
  render();
}
export function setStreet(s) {
  board.street = clamp(Math.floor(finiteOr(s, 0)), 0, 4);
  board.picker = null;
  invalidateResults();
  render();
}
export function setOpponentFantasyland(i, size) {
  if (!(i >= 0 && i < table.playerCount - 1)) return;
  const n = MODE_INFO[table.mode].flCounts.indexOf(Number(size)) >= 0 ? Number(size) : 0;
  board.opponentFLCounts[i] = n;
  if (n > 0) {
    const zone = i === 0 ? "opp" : "opp2";
    board[zone] = emptyBoard();
    board[i === 0 ? "oppDiscards" : "opp2Discards"] = emptySlots(4);
    board.picker = null;
  }
  OPPONENT_FL_HOOKS.forEach(function (f) { f(i, n); });
  invalidateResults();
  render();
}

// The order lines are ranked and a best line is chosen in: the lines the race kept before the
// ones it dropped (a dropped line's EV rests on its few samples), then EV, then among equal EVs
// a line that does not foul for certain, then the index. Only lines with statistics.
function lineOrder(cands, stats, prunedSet) {
  const dropped = function (i) { return prunedSet && prunedSet.has(i) ? 1 : 0; };
  const dead = function (i) { return cands[i] && cands[i].dead === true ? 1 : 0; };
  return function (a, b) { return dropped(a) - dropped(b) || stats[b].ev - stats[a].ev || dead(a) - dead(b) || a - b; };
}
// The table's lines: in candidate order while some still wait for statistics, ranked after.
export function rankedLines(cands, stats, prunedSet) {
  const listed = cands.map(function (c, i) { return i; }).filter(function (i) { return stats[i]; });
  return listed.length === cands.length ? listed.sort(lineOrder(cands, stats, prunedSet)) : listed;
}
// The best line among those with statistics; null without any.
export function bestLineIdx(cands, stats, prunedSet) {
  const listed = cands.map(function (c, i) { return i; }).filter(function (i) { return stats[i]; });
  return listed.length ? listed.sort(lineOrder(cands, stats, prunedSet))[0] : null;
}

export function moveLabel(c) {
  const names = { T: "Top", M: "Mid", B: "Bottom" };
  if (c.discard === -1) {
    const part = function (k) {
      const cards = c.placed.filter(function (x, i) { return c.assign[i] === k; }).map(cardTxt);
      return cards.length ? cards.join(" ") : "—";
    };
    return "Top: " + part("T") + " · Mid: " + part("M") + " · Bot: " + part("B");
  }
  return c.placed.map(function (x, i) { return cardTxt(x) + " → " + names[c.assign[i]]; }).join(", ") + ", discard " + cardTxt(c.discard);
}

