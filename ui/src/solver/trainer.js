// The trainer's hands: dealing, confirming a decision, the opponents' moves, the showdown, the
// grades, library hands, replay and skip.
import { errorOf, invoke } from "../common/bridge.js";
import { isNum } from "../common/numbers.js";
import { invalidateResults } from "./board.js";
import { MODE_INFO } from "./constants.js";
import { MainE } from "./engine.js";
import { trainerConfirmFL, trainerNewFLHand } from "./fldrill.js";
import { render } from "./frame.js";
import { cancelSolve, submitSolve } from "./queue.js";
import { session, sessionCommitHand, sessionDrillNext, sessionSave, sessionSyncActive } from "./session.js";
import { board, frame, table } from "./state.js";
import { applyMode, setPlayerCount, tableSettings } from "./table.js";
import { GRADE_DEEP, GRADE_ROUGH, MSG_STREET_FAILED, copyRows, deepCopy, emptyRows, findChosenIdx, gradeFromJob, gradeSeed, oppFantasylandSeed, oppInitialSeed, oppStreetSeed, pendingCount, practice, rowsCards, trainerDealPlan, trainerDeck, trainerDiscardOf, trainerHandSeed, trainerToPlace } from "./trainer-rules.js";
import { finiteOr } from "./util.js";
import { cardList, finiteMultipliers, rowsIn, uint } from "./workers.js";

function cancelTrainerGrades() {
  practice.grades.forEach(function (req) { cancelSolve(req); });
  practice.grades = [];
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
      sessionSyncActive();
      render();
    },
  });
  entry.gradeRequest = req;
  practice.grades.push(req);
  return req;
}
export function trainerRecheck(entry) {
  if (!entry || !entry.grade || entry.grade.status !== "done") return null;
  return dispatchGrade(entry, GRADE_DEEP, true);
}

// Library hands
export function trainerLibrarySource(sol) {
  sol = sol || {};
  const hero = Array.isArray(sol.heroCards) ? sol.heroCards.map(Number) : [];
  const distinct = function (l) { return l.every(function (c, i) { return l.indexOf(c) === i; }); };
  if (hero.length !== 5 || !distinct(hero)) throw new Error("The selected library solution does not contain five unique hero cards.");
  let rows = null, opp = [];
  if (sol.opponentRows && typeof sol.opponentRows === "object") {
    rows = { top: (sol.opponentRows.top || []).map(Number), mid: (sol.opponentRows.mid || []).map(Number), bot: (sol.opponentRows.bot || []).map(Number) };
    opp = rows.top.concat(rows.mid, rows.bot);
    if (opp.length !== 5) throw new Error("The selected after-opponent solution does not contain a complete opponent opening.");
  } else if (Array.isArray(sol.opponentCards)) {
    opp = sol.opponentCards.map(Number);
  }
  if (!distinct(hero.concat(opp))) throw new Error("The imported library opening contains duplicate cards.");
  const text = function (v, d) { return typeof v === "string" && v !== "" ? v : d; };
  return {
    solutionId: finiteOr(sol.id, 0), databaseName: text(sol.databaseName, "solution library"), scenarioType: sol.scenarioType === "after" ? "after" : "blind",
    archetype: text(sol.archetype, "library opening"), mode: text(sol.mode, table.mode), heroCards: hero, opponentCards: rows ? null : opp,
    opponentRows: rows, policy: text(sol.policy, table.policy), flValue: Number(sol.flValue), effectiveStack: Number(sol.effectiveStack),
    maxRefantasy: Number(sol.maxRefantasy), seed: finiteOr(sol.seed, 0) >>> 0,
  };
}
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

// Replay and skip
export function trainerReplayCurrent() {
  const t = practice.hand;
  if (!t.active) return;
  const root = t.replayOf || t.recordId || (t.library ? "library-" + t.library.solutionId : null);
  if (t.mode === "fl") trainerNewFLHand(t.seed, { flCount: t.flCount, replayOf: root });
  else trainerNewHand(t.seed, t.library, root);
}
export function trainerSkipCurrent() {
  const t = practice.hand;
  if (!t.active || t.done) return;
  frame.settingsOpen = false;
  cancelTrainerGrades();
  practice.flGradeHandler = null;
  // The skipped hand is not stored.
  if (t.recordId) {
    session.hands = session.hands.filter(function (r) { return r.id !== t.recordId; });
    t.recordId = null;
    sessionSave();
  }
  if (session.queue.length) { sessionDrillNext(); return; }
  if (t.library) {
    const lib = t.library;
    trainerCloseHand();
    trainerLoadRandomLibrarySolution(lib.scenarioType, lib.solutionId).catch(function () {});
    render();
    return;
  }
  if (t.mode === "fl") trainerNewFLHand(undefined, { flCount: t.flCount });
  else trainerNewHand();
}

