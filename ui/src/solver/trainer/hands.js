// The trainer's hands: dealing, confirming a decision, the opponents' moves, the showdown, the
// grades, the Fantasyland drill's hands and their grade, and library hands.
import { errorOf, invoke } from "../../common/bridge.js";
import { isNum } from "../../common/numbers.js";
import { invalidateResults } from "../board/board.js";
import { FL_EXACT_KEY, MODE_INFO, OPPONENTS_KEY } from "../core/constants.js";
import { REPLY_HANDLERS, RESET_HOOKS, WORKER_CMDS, WORK_RUNNING } from "../core/hooks.js";
import { Store, board, frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { finiteOr } from "../core/util.js";
import { applyMode, setPlayerCount } from "../frame/table-changes.js";
import { tableSettings } from "../frame/table-settings.js";
import { CORVANE_MODES, CORVANE_SAMPLES, FL_GRADE_CALIB, FL_GRADE_SEED, GRADE_DEEP, GRADE_ROUGH, MSG_FL_FAILED, MSG_STREET_FAILED, copyRows, corvaneLineOf, deepCopy, emptyRows, findChosenIdx, gradeFromJob, gradeSeed, oppFantasylandSeed, oppInitialSeed, oppStreetSeed, opponentKind, pairedLoss, pendingCount, pendingIn, practice, rowsCards, trainerDealPlan, trainerDeck, trainerDiscardOf, trainerHandSeed, trainerLibrarySource, trainerToPlace } from "./rules.js";
import { sessionCommitHand, sessionSwitchKey, sessionSyncActive } from "./session.js";
import { recordFantasylandGrade, recordStreetGrade } from "./study-record.js";
import { MainE } from "../work/accumulators.js";
import { cardList, finiteMultipliers, primaryWorker, rowsIn, uint } from "../work/pool.js";
import { cancelSolve, solveQueued, submitSolve } from "../work/queue.js";

// A paired measure already sent runs to its end (a stop names the panel, not the job, so it could
// reach the next hand's first solve); one still queued is dropped and its decision recorded now.
export function cancelTrainerGrades() {
  const grades = practice.grades;
  practice.grades = [];
  grades.forEach(function (req) {
    if (!req.onCancel) { cancelSolve(req); return; }
    if (solveQueued(req)) { cancelSolve(req); req.onCancel(); }
  });
}
// Abandons the open hand (a new hand, a format or table change): its pending grades are
// cancelled and replies still on their way are ignored.
export function trainerCloseHand() {
  const t = practice.hand;
  cancelTrainerGrades();
  practice.flGradeHandler = null;
  t.handSeq++;
  t.active = false;
  t.busy = false;
  t.drag = null;
  practice.expanded = null;
}
export function trainerBegin(seed, mode) {
  const t = practice.hand;
  trainerCloseHand();
  t.mode = mode;
  t.active = true;
  t.done = false;
  t.flGrade = null;
  t.recordId = null;
  t.replayOf = null;
  t.library = null;
  t.loadError = "";
  t.seed = trainerHandSeed(seed, Date.now(), Math.random());
  t.street = 0;
  t.hero = emptyRows(); t.opp = emptyRows(); t.opp2 = emptyRows();
  t.heroDiscards = []; t.oppDiscards = []; t.opp2Discards = []; t.oppDiscardsHidden = []; t.opp2DiscardsHidden = [];
  t.pending = {}; t.selected = []; t.history = []; t.result = null;
  t.playerCount = table.playerCount;
  t.opponents = practice.opponents.map(opponentKind);
  t.oppFromLibrary = false;
  frame.tab = "trainer";
  return t;
}
export function trainerNewHand(seed, librarySource, replayOf) {
  const src = librarySource ? deepCopy(librarySource) : null;
  const fixed = src ? src.heroCards.concat(src.opponentRows ? rowsCards(rowsIn(src.opponentRows)) : (src.opponentCards || [])) : null;
  // The deck is checked before anything changes: a bad library opening leaves the screen as it was.
  const given = seed === undefined || seed === null ? null : seed;
  const handSeed = trainerHandSeed(given, Date.now(), Math.random());
  const deck = trainerDeck(handSeed, MainE.RULES.deckSize, fixed);
  const t = trainerBegin(handSeed, "street");
  t.library = src;
  t.replayOf = replayOf || null;
  t.deck = deck;
  const libraryRows = !!(src && src.opponentRows);
  if (libraryRows) { t.opp = rowsIn(src.opponentRows); t.oppFromLibrary = true; }
  const sizes = board.opponentFLCounts.slice(0, table.playerCount - 1).map(function (n) { return n || 0; });
  if (libraryRows) sizes[0] = 0;
  while (sizes.length < 2) sizes.push(0);
  t.opponentFLCounts = sizes;
  t.plan = trainerDealPlan(table.playerCount, sizes, fixed ? fixed.length : 0, libraryRows);
  t.dealt = deck.slice(0, 5);
  t.ptr = t.plan.length > 1 ? t.plan[1].from : 5;
  render();
  return t;
}
function planEntries(t, street) { return t.plan.filter(function (p) { return p.street === street; }); }
export function oppKey(i) { return i === 0 ? "opp" : "opp2"; }
function oppHiddenKey(i) { return i === 0 ? "oppDiscardsHidden" : "opp2DiscardsHidden"; }
function actCommon() {
  return { mode: table.mode, policy: table.policy, fl: finiteOr(table.fl, 0), stack: tableSettings().stackDepth, flMultipliers: finiteMultipliers(table.flMultipliers) };
}
function trainerAct(body) {
  return invoke("trainer_act", { body: body }).then(function (r) {
    if (!r || typeof r !== "object") throw { code: "bridge", message: MSG_STREET_FAILED };
    return r;
  });
}
// One opponent's move of this decision, from its plan entry.
function opponentMove(t, p) {
  const i = p.seat, cards = t.deck.slice(p.from, p.from + p.count), next = p.from + p.count;
  const body = Object.assign(actCommon(), { unseen: t.deck.slice(), cards: cards, unseenStart: next });
  if (p.kind === "fantasyland") {
    Object.assign(body, { kind: "fantasyland", streetsLeft: 0, seed: oppFantasylandSeed(t.seed), players: t.playerCount, seat: i + 1,
      stacks: tableSettings().seatStacks });
    return trainerAct(body).then(function (r) {
      return { rows: rowsIn(r.rows), hidden: cardList(r.discard) };
    });
  }
  const corvane = CORVANE_MODES[t.opponents[i]];
  if (corvane) return corvaneMove(t, p, cards, corvane, p.kind === "initial" ? oppInitialSeed(t.seed, next, i) : oppStreetSeed(t.seed, next, p.street, i));
  if (p.kind === "initial") {
    Object.assign(body, { kind: "initial", streetsLeft: 4, seed: oppInitialSeed(t.seed, next, i) });
  } else {
    Object.assign(body, { kind: "street", rows: copyRows(t[oppKey(i)]), streetsLeft: 4 - p.street, seed: oppStreetSeed(t.seed, next, p.street, i) });
  }
  return trainerAct(body).then(function (r) {
    const rows = rowsIn(r);
    const now = rowsCards(rows);
    return { rows: rows, hidden: p.kind === "street" ? cards.filter(function (c) { return now.indexOf(c) < 0 && rowsCards(t[oppKey(i)]).indexOf(c) < 0; }) : [] };
  });
}
// Corvane in an opponent's seat: the line valuation of what that seat sees (its own cards and
// discards, every placed card; a Fantasyland seat's hidden setting stays hidden), through the
// solve queue like a grade, and the best line played.
function corvaneMove(t, p, cards, corvane, seed) {
  const i = p.seat, players = t.playerCount;
  const others = [{ rows: copyRows(t.hero), fl: 0 }];
  if (players === 3) others.push({ rows: t.opponentFLCounts[1 - i] > 0 ? emptyRows() : copyRows(t[oppKey(1 - i)]), fl: t.opponentFLCounts[1 - i] || 0 });
  const input = {
    hero: copyRows(t[oppKey(i)]), heroTray: cards.slice(), heroDiscards: t[oppHiddenKey(i)].slice(), unknownDiscards: 0,
    opponents: others.map(function (o) { return o.rows; }), opponentDiscards: others.map(function () { return []; }),
    opponentFlCounts: others.map(function (o) { return o.fl; }), playerCount: players, street: p.kind === "initial" ? 0 : p.street,
    fl: table.fl, policy: corvane.policy, samples: CORVANE_SAMPLES, seed: seed, crn: true, mode: table.mode, flMultipliers: table.flMultipliers,
    table: tableSettings(),
  };
  return new Promise(function (resolve, reject) {
    const req = submitSolve(input, {
      pruning: corvane.pruning,
      onDone: function (job) {
        practice.grades = practice.grades.filter(function (r) { return r !== req; });
        const line = corvaneLineOf(job);
        if (!line) { reject({ code: "internal", message: MSG_STREET_FAILED }); return; }
        resolve({ rows: line.rows, hidden: line.discard === -1 ? [] : [line.discard] });
      },
      onStopped: function (job) {
        practice.grades = practice.grades.filter(function (r) { return r !== req; });
        reject({ code: "internal", message: job && job.error ? job.error : MSG_STREET_FAILED });
      },
    });
    // Closing the hand cancels it with the hand's grades.
    practice.grades.push(req);
  });
}
export function trainerFail(t, seq, e, fallback) {
  if (t.handSeq !== seq) return;
  t.busy = false;
  // An error record's message is shown; the bridge's own text (a plain rejection) is not.
  t.loadError = e && typeof e === "object" && e.code !== "bridge" && typeof e.message === "string" ? e.message : fallback;
  render();
}
export function trainerConfirm() {
  const t = practice.hand;
  if (t.mode === "fl") return trainerConfirmFL();
  if (!t.active || t.done || t.busy || pendingCount(t) !== trainerToPlace(t)) return;
  const seq = t.handSeq;
  const discard = trainerDiscardOf(t);
  const entry = {
    street: t.street, dealt: t.dealt.slice(), snapshot: copyRows(t.hero), oppSnapshot: copyRows(t.opp), oppSnapshot2: copyRows(t.opp2),
    priorDiscards: t.heroDiscards.slice(), chosen: { assign: Object.assign({}, t.pending), discard: discard }, grade: null,
  };
  t.dealt.forEach(function (c) { if (c in t.pending) t.hero[t.pending[c]].push(c); });
  if (discard !== -1) t.heroDiscards.push(discard);
  t.history.push(entry);
  dispatchGrade(entry, GRADE_ROUGH, false);
  t.dealt = []; t.pending = {}; t.selected = [];
  t.busy = true;
  t.loadError = "";
  render();
  const moves = planEntries(t, t.street).filter(function (p) { return p.seat !== "hero"; });
  let chain = Promise.resolve();
  moves.forEach(function (p) {
    chain = chain.then(function () {
      if (t.handSeq !== seq) throw { stale: true };
      return opponentMove(t, p).then(function (m) {
        if (t.handSeq !== seq) throw { stale: true };
        t[oppKey(p.seat)] = m.rows;
        t[oppHiddenKey(p.seat)] = t[oppHiddenKey(p.seat)].concat(m.hidden);
        render();
      });
    });
  });
  chain.then(function () {
    if (t.handSeq !== seq) return;
    if (t.street < 4) {
      t.street++;
      const deal = planEntries(t, t.street).filter(function (p) { return p.seat === "hero"; })[0];
      t.dealt = t.deck.slice(deal.from, deal.from + deal.count);
      t.ptr = deal.from + deal.count;
      t.busy = false;
      render();
      return;
    }
    return trainerShowdown(t, seq);
  }).catch(function (e) {
    if (e && e.stale) return;
    trainerFail(t, seq, e, MSG_STREET_FAILED);
  });
}
function trainerShowdown(t, seq) {
  const opps = t.playerCount === 2 ? [t.opp] : [t.opp, t.opp2];
  const tbl = tableSettings();
  const body = Object.assign(actCommon(), { kind: "score", cards: [], rows: copyRows(t.hero), opponents: opps.map(copyRows), unseen: [], unseenStart: 0,
    streetsLeft: 0, seed: 0, stack: tbl.seatStacks[0] || 0, stacks: tbl.seatStacks });
  return trainerAct(body).then(function (r) {
    if (t.handSeq !== seq) return;
    t.oppDiscards = t.oppDiscardsHidden.slice();
    t.opp2Discards = t.opp2DiscardsHidden.slice();
    t.result = {
      net: finiteOr(r.net, 0), heroFoul: r.heroFoul === true, oppFoul: r.oppFoul === true, oppFouls: Array.isArray(r.oppFouls) ? r.oppFouls.map(Boolean) : [r.oppFoul === true],
      heroRoy: finiteOr(r.heroRoy, 0), oppRoy: finiteOr(r.oppRoy, 0), oppRoys: Array.isArray(r.oppRoys) ? r.oppRoys.map(function (x) { return finiteOr(x, 0); }) : [finiteOr(r.oppRoy, 0)],
      heroFL: r.heroFL === true, oppFL: r.oppFL === true, oppFLs: Array.isArray(r.oppFLs) ? r.oppFLs.map(Boolean) : [r.oppFL === true],
      opponentCount: opps.length,
    };
    t.done = true;
    t.busy = false;
    sessionCommitHand();
    render();
  });
}
function dispatchGrade(entry, samples, deep) {
  const t = practice.hand, seq = t.handSeq;
  entry.grade = { status: "grading", deep: !!deep };
  const players = t.playerCount;
  const oppRows = [entry.oppSnapshot, entry.oppSnapshot2].slice(0, players - 1).map(function (r, i) {
    // A Fantasyland opponent's arrangement is hidden from the player.
    return t.opponentFLCounts[i] > 0 ? emptyRows() : copyRows(r);
  });
  const input = {
    hero: copyRows(entry.snapshot), heroTray: entry.dealt.slice(), heroDiscards: entry.priorDiscards.slice(), unknownDiscards: 0,
    opponents: oppRows, opponentDiscards: oppRows.map(function () { return []; }), opponentFlCounts: t.opponentFLCounts.slice(0, players - 1),
    playerCount: players, street: entry.street, fl: table.fl, policy: table.policy, samples: samples, seed: gradeSeed(t.seed, entry.street),
    crn: true, mode: table.mode, flMultipliers: table.flMultipliers, table: tableSettings(),
  };
  let looked = false;
  const req = submitSolve(input, {
    pruning: true,
    onUpdate: function (job) {
      if (req.cancelled || t.handSeq !== seq || entry.gradeRequest !== req) return;
      if (!looked && job.candidates && job.candidates.length) {
        looked = true;
        const i = findChosenIdx(job.candidates, entry);
        if (i !== null) job.protect.add(i);
      }
    },
    onDone: function (job) {
      if (req.cancelled || t.handSeq !== seq || entry.gradeRequest !== req) return;
      entry.grade = gradeFromJob(job, entry);
      practice.grades = practice.grades.filter(function (r) { return r !== req; });
      const g = entry.grade;
      // A loss is measured again on the deals both lines played: the grade's solve (seed,
      // settings) up to your line's count, with the two lines paired. The study record waits.
      if (Number.isInteger(g.chosenIdx) && Number.isInteger(g.bestIdx) && !g.chosenIsBest && g.n >= 2) {
        dispatchPaired(entry, input, job, seq);
      } else {
        recordStreetGrade(entry, job, input);
      }
      sessionSyncActive();
      render();
    },
  });
  entry.gradeRequest = req;
  practice.grades.push(req);
  return req;
}
// The decision is recorded once, when the paired measure ends, is stopped, or its hand is closed
// (then with each line's own interval).
function dispatchPaired(entry, input, gradeJob, seq) {
  const t = practice.hand, g = entry.grade;
  let ended = false;
  g.pairing = true;
  const end = function (pair) {
    if (ended) return;
    ended = true;
    g.pairing = false;
    g.paired = pairedLoss(pair);
    practice.grades = practice.grades.filter(function (r) { return r !== req; });
    recordStreetGrade(entry, gradeJob, input, g);
    if (t.handSeq !== seq) return;
    sessionSyncActive();
    render();
  };
  // The race is the same deal by deal up to any count, and the best line, kept to the end, played
  // every deal your line did: the first g.n deals are the common ones. Without the race (v1 to
  // v3) every line plays every deal, g.n is the grade's count, and the workers' shards together
  // hold the same deals whatever their number.
  const req = submitSolve(Object.assign({}, input, { samples: g.n, pair: [g.bestIdx, g.chosenIdx] }), {
    pruning: true,
    onDone: function (job) { end(job.pair); },
    onStopped: function () { end(null); },
  });
  req.onCancel = function () { end(null); };
  practice.grades.push(req);
  return req;
}
export function trainerRecheck(entry) {
  if (!entry || !entry.grade || entry.grade.status !== "done") return null;
  return dispatchGrade(entry, GRADE_DEEP, true);
}

// Fantasyland drill hands: fourteen to seventeen cards set at once, scored by the board
// analysis and graded against the best arrangement found at the table's stacks.
export function trainerNewFLHand(seed, opts) {
  opts = opts || {};
  const t = practice.hand;
  const sizes = MODE_INFO[table.mode].flCounts;
  const count = sizes.indexOf(opts.flCount) >= 0 ? opts.flCount : sizes.indexOf(t.flCount) >= 0 ? t.flCount : sizes[0];
  trainerBegin(seed, "fl");
  t.replayOf = opts.replayOf || null;
  t.flCount = count;
  t.deck = trainerDeck(t.seed, MainE.RULES.deckSize, null);
  t.dealt = t.deck.slice(0, count);
  t.ptr = count;
  t.opponentFLCounts = [0, 0];
  t.plan = [];
  render();
  return t;
}
export function flReady(t) { return pendingIn(t, "top") === 3 && pendingIn(t, "mid") === 5 && pendingIn(t, "bot") === 5; }
export function drillStay(a) { return !a.foul && ((a.top && a.top.cat === 2) || (a.bot && a.bot.cat >= 7)); }
export function trainerConfirmFL() {
  const t = practice.hand;
  if (!t.active || t.mode !== "fl" || t.done || t.busy || !flReady(t)) return;
  const seq = t.handSeq;
  const rows = emptyRows();
  t.dealt.forEach(function (c) { if (c in t.pending) rows[t.pending[c]].push(c); });
  t.busy = true;
  t.loadError = "";
  render();
  const body = { kind: "analyze", mode: table.mode, policy: table.policy, cards: [], rows: rows, unseen: [], unseenStart: 0, streetsLeft: 0,
    fl: finiteOr(table.fl, 0), seed: 0 };
  return invoke("trainer_act", { body: body }).then(function (a) {
    if (t.handSeq !== seq) return;
    a = a || {};
    t.busy = false;
    t.hero = rows;
    t.heroDiscards = t.dealt.filter(function (c) { return !(c in t.pending); });
    t.pending = {}; t.selected = [];
    t.done = true;
    t.result = { foul: a.foul === true, roy: finiteOr(a.roy, 0), flQ: a.flQ === true, flDouble: a.flDouble === true, stay: drillStay(a) };
    sessionCommitHand();
    const exact = practice.flExact === true;
    t.flGrade = { status: "grading", exact: exact };
    const tbl = tableSettings();
    const flInput = { cards: t.dealt.slice(), rows: copyRows(rows), fl: table.fl, calib: FL_GRADE_CALIB, seed: FL_GRADE_SEED,
      mode: table.mode, playerCount: t.playerCount, seatStacks: tbl.seatStacks, table: tbl, flMultipliers: table.flMultipliers,
      exact: exact };
    practice.flGradeHandler = function (msg) {
      if (msg.jobId !== seq || t.handSeq !== seq) return;
      practice.flGradeHandler = null;
      applyFLGrade(t, msg, exact);
      recordFantasylandGrade(t, t.flGrade, flInput);
      sessionSyncActive();
      render();
    };
    primaryWorker().postMessage({ cmd: "flgrade", jobId: seq, input: flInput });
    render();
  }, function (e) {
    trainerFail(t, seq, e, MSG_FL_FAILED);
  });
}
// The drill's exact-search choice, kept in the page's store for the next hands and sessions.
export function setFlExact(on) {
  practice.flExact = on === true;
  Store.set(FL_EXACT_KEY, practice.flExact ? "1" : "0");
}
export function loadFlExact() {
  practice.flExact = Store.getSync(FL_EXACT_KEY) === "1";
}
// Who plays each opponent seat, kept in the page's store like the exact-search choice, so a
// player who sat Corvane down finds it there on the next visit.
export function setTrainerOpponent(seat, kind) {
  practice.opponents[seat] = opponentKind(kind);
  Store.set(OPPONENTS_KEY, JSON.stringify(practice.opponents));
}
export function loadTrainerOpponents() {
  let kept = null;
  try { kept = JSON.parse(Store.getSync(OPPONENTS_KEY) || "null"); } catch (e) { kept = null; }
  if (!Array.isArray(kept)) return;
  for (let i = 0; i < practice.opponents.length; i++) practice.opponents[i] = opponentKind(kept[i]);
}
// A failed grade keeps the analysis: it is shown as unavailable and the decision stays ungraded.
function applyFLGrade(t, msg, exact) {
  if (msg.failed) { t.flGrade = { status: "done", failed: true, exact: exact }; return; }
  const best = msg.best && typeof msg.best === "object" ? { top: cardList(msg.best.top), mid: cardList(msg.best.mid), bot: cardList(msg.best.bot),
    discard: cardList(msg.best.discard), roy: finiteOr(msg.best.roy, 0), stay: msg.best.stay === true, score: finiteOr(msg.best.score, 0) } : null;
  const mine = msg.mine && typeof msg.mine === "object" ? msg.mine : null;
  t.flGrade = { status: "done", best: best, mine: mine, loss: Math.max(0, finiteOr(msg.loss, 0)), forcedFoul: msg.forcedFoul === true, exact: exact };
  if (mine) {
    t.result.foul = mine.foul === true;
    t.result.roy = finiteOr(mine.roy, 0);
    t.result.stay = mine.stay === true;
    t.result.flQ = mine.stay === true;
  }
}
REPLY_HANDLERS.flgrade = function (msg) { if (practice.flGradeHandler) practice.flGradeHandler(msg); };
WORKER_CMDS.flgrade = function (wk, msg) {
  if (wk.index !== 0) return;
  const input = msg.input || {};
  wk.counters.flgrade = (wk.counters.flgrade % 4294967295) + 1;
  const token = wk.counters.flgrade;
  const tbl = input.table || tableSettings();
  const rows = input.rows ? rowsIn(input.rows) : emptyRows();
  const body = { mode: String(input.mode || table.mode), cards: cardList(input.cards), rows: rows, fl: finiteOr(input.fl, finiteOr(table.fl, 0)),
    players: uint(input.playerCount, table.playerCount || 2) || 2, seed: uint(input.seed, 0), calib: uint(input.calib, FL_GRADE_CALIB) || FL_GRADE_CALIB,
    stacks: Array.isArray(tbl.seatStacks) ? tbl.seatStacks : Array.isArray(input.seatStacks) ? input.seatStacks : [], job: token,
    flMultipliers: finiteMultipliers(input.flMultipliers) };
  if (input.exact === true) body.exact = true;
  invoke("grade_fantasyland", { body: body }).then(function (r) {
    if (wk.counters.flgrade !== token) return;
    wk.onmessage(Object.assign({}, r || {}, { type: "flgrade", jobId: msg.jobId, complete: true }));
  }, function () {
    if (wk.counters.flgrade !== token) return;
    wk.onmessage({ type: "flgrade", jobId: msg.jobId, complete: true, forcedFoul: false, loss: 0, best: null, mine: { score: 0, roy: 0, stay: false, foul: false }, failed: true });
  });
};
// Library hands
function trainerLoadLibrarySolution(sol) {
  const src = trainerLibrarySource(sol);
  if (!MODE_INFO[src.mode]) throw new Error("Unsupported library format: " + src.mode + ".");
  if (src.mode !== table.mode) applyMode(src.mode);
  setPlayerCount(2);
  if (isNum(src.flValue)) { table.fl = src.flValue; table.flAuto = false; }
  if (isNum(src.effectiveStack)) { table.stackDepth = src.effectiveStack; table.seatStacks = [src.effectiveStack, src.effectiveStack, src.effectiveStack]; }
  if (isNum(src.maxRefantasy)) table.maxRefantasy = src.maxRefantasy;
  if (src.policy === "v3" || src.policy === "v5") table.policy = src.policy;
  invalidateResults();
  return trainerNewHand(src.seed, src, null);
}
export function trainerLoadRandomLibrarySolution(scenario, excludeId) {
  const sc = scenario === "after" ? "after" : "blind";
  const url = "/api/trainer/random?scenario=" + sc + "&exclude=" + (uint(excludeId, 0) || 0);
  return invoke("library_api", { request: { url: url, method: "GET" } }).then(trainerLoadLibrarySolution).catch(function (e) {
    practice.hand.loadError = errorOf(e).message;
    render();
    throw e;
  });
}
// ?solution=<id> deals that library hand; ?random=1[&mode=<format>] a random heads-up hand.
export function trainerBootstrapFromUrl() {
  let q;
  try { q = new URLSearchParams(location.search); } catch (e) { return Promise.resolve(); }
  const sol = q.get("solution"), random = q.get("random");
  if (sol === null && random !== "1") return Promise.resolve();
  frame.tab = "trainer";
  practice.hand.loadError = "";
  let p;
  if (sol !== null) {
    p = /^\d+$/.test(sol)
      ? invoke("library_api", { request: { url: "/api/solution/" + sol, method: "GET" } }).then(trainerLoadLibrarySolution)
      : Promise.reject(new Error("Invalid library solution id."));
  } else {
    p = Promise.resolve().then(function () {
      const mode = q.get("mode");
      if (MODE_INFO[mode] && mode !== table.mode) applyMode(mode);
      setPlayerCount(2);
      trainerNewHand();
    });
  }
  render();
  return p.catch(function (e) {
    trainerCloseHand();
    frame.tab = "trainer";
    practice.hand.loadError = errorOf(e).message;
    render();
  });
}

// A format or table change closes the open hand and moves the session history to its list.
function trainerOnTableChange() {
  trainerCloseHand();
  sessionSwitchKey();
}
RESET_HOOKS.mode.push(trainerOnTableChange);
RESET_HOOKS.players.push(trainerOnTableChange);
WORK_RUNNING.push(function () { return !!(practice.hand.flGrade && practice.hand.flGrade.status === "grading"); });
