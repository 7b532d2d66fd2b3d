// The trainer: seeded practice hands against policy opponents; every decision is graded in the
// background through the solve queue. The Fantasyland drill and the session history share the
// hand record, which lives here with its pure rules: seeds, decks, placement and grading.
import { isNum } from "../../common/numbers.js";
import { bestLineIdx, moveLabel } from "../board/board.js";
import { table } from "../core/records.js";
import { finiteOr } from "../core/util.js";
import { MainE } from "../work/accumulators.js";

export const GRADE_ROUGH = 800, GRADE_DEEP = 10000, LOSS_OK = 0.15, LOSS_MISTAKE = 0.75;
export const ROW_SIZE = { top: 3, mid: 5, bot: 5 };
const ROW_LETTER = { top: "T", mid: "M", bot: "B" };
export const DECISION_NAMES = ["Initial", "Street 1", "Street 2", "Street 3", "Street 4"];
export const MSG_STREET_FAILED = "The native solver could not finish this street.";
export const MSG_FL_FAILED = "The native solver could not score this Fantasyland hand.";
const OPP_INITIAL_SALT = [0x9e3779b1, 0x85ebca6b];
const OPP_STREET_SALT = [0x27d4eb2f, 0xc2b2ae35];
const OPP_FL_SALT = 0xa511e9b3;
export const FL_GRADE_SEED = 0x9e3779b9;
export const FL_GRADE_CALIB = 4000;
// Who plays an opponent seat: the table's playout policy through the engines' placement, or
// Corvane itself, the solver's best line at one of the screen's modes (at the grade's samples).
export const OPPONENT_KINDS = [["policy", "Playout policy"], ["fast", "Corvane · Fast"], ["accurate", "Corvane · Accurate"], ["precise", "Corvane · Precise"]];
export const CORVANE_MODES = { fast: { policy: "v4", pruning: true, name: "Fast" }, accurate: { policy: "v5", pruning: true, name: "Accurate" }, precise: { policy: "v3", pruning: false, name: "Precise" } };
export const CORVANE_SAMPLES = GRADE_ROUGH;
export function opponentKind(v) { return CORVANE_MODES[v] ? v : "policy"; }

export function emptyRows() { return { top: [], mid: [], bot: [] }; }
export function copyRows(r) { return { top: r.top.slice(), mid: r.mid.slice(), bot: r.bot.slice() }; }
export function rowsCount(r) { return r.top.length + r.mid.length + r.bot.length; }
export function rowsCards(r) { return r.top.concat(r.mid, r.bot); }
export function deepCopy(v) { return v === undefined || v === null ? null : JSON.parse(JSON.stringify(v)); }

function newTrainer() {
  return {
    mode: "street", flCount: 14, flGrade: null, sort: "dealt", recordId: null, replayOf: null, library: null, loadError: "",
    handSeq: 0, active: false, done: false, busy: false, seed: 0, deck: null, ptr: 0, street: 0,
    hero: emptyRows(), opp: emptyRows(), opp2: emptyRows(), opponentFLCounts: [0, 0], playerCount: 3, oppFromLibrary: false,
    heroDiscards: [], oppDiscards: [], opp2Discards: [], oppDiscardsHidden: [], opp2DiscardsHidden: [],
    dealt: [], pending: {}, selected: [], drag: null, history: [], result: null, opponents: ["policy", "policy"],
  };
}
// The hand being played, the decision whose grade is open, the hand's pending grade requests
// the Fantasyland drill's grade reply handler and whether its grade asks for the exact search.
export const practice = { hand: newTrainer(), expanded: null, grades: [], flGradeHandler: null, flExact: false, opponents: ["policy", "policy"] };
// The line Corvane plays from a finished valuation: the table's best line, its rows and discard.
export function corvaneLineOf(job) {
  const cands = job.candidates || [];
  const i = bestLineIdx(cands, job.stats || [], job.prunedSet);
  const c = i === null ? null : cands[i];
  if (!c || !c.rows) return null;
  return { rows: copyRows(c.rows), discard: c.discard };
}

// Seeds and decks (pure)
export function trainerHandSeed(given, now, random) {
  if (given !== undefined && given !== null) return Number(given) >>> 0;
  return (now ^ Math.floor(random * 0xffffffff)) >>> 0;
}
export function gradeSeed(handSeed, street) { return (handSeed ^ Math.imul(street, 2654435761)) >>> 0; }
export function oppInitialSeed(handSeed, p, index) { return (handSeed ^ Math.imul(p + index + 1, OPP_INITIAL_SALT[index])) >>> 0; }
export function oppStreetSeed(handSeed, p, street, index) { return (handSeed ^ Math.imul(p + street + 1, OPP_STREET_SALT[index])) >>> 0; }
export function oppFantasylandSeed(handSeed) { return (handSeed ^ OPP_FL_SALT) >>> 0; }
// The hand's whole deck in deal order: the fixed cards (a library opening) first, then the rest
// of the deck in ascending order shuffled with the seed.
export function trainerDeck(seed, deckSize, fixed) {
  const rest = [];
  fixed = fixed || [];
  const seen = {};
  fixed.forEach(function (c) {
    if (!Number.isInteger(c) || c < 0 || c >= deckSize || seen[c]) throw new Error("The imported library cards are invalid for this format.");
    seen[c] = true;
  });
  for (let c = 0; c < deckSize; c++) if (!seen[c]) rest.push(c);
  return fixed.concat(MainE.shuffleInPlace(rest, MainE.mulberry32(seed)));
}
// Who takes which deck positions, decision by decision: the hero's cards of each decision, then
// opponent 1, then opponent 2. An opponent in Fantasyland takes its cards at the opening and
// nothing later; an opponent whose opening the library supplied takes nothing at the opening.
export function trainerDealPlan(players, oppFL, fixedCount, libraryRows) {
  const plan = [];
  let pos = Math.max(5, fixedCount || 0);
  const opps = players === 2 ? [0] : [0, 1];
  plan.push({ street: 0, seat: "hero", kind: "deal", from: 0, count: 5 });
  opps.forEach(function (i) {
    if (i === 0 && libraryRows) return;
    const s = oppFL[i] || 0;
    plan.push({ street: 0, seat: i, kind: s > 0 ? "fantasyland" : "initial", from: pos, count: s > 0 ? s : 5 });
    pos += s > 0 ? s : 5;
  });
  for (let st = 1; st <= 4; st++) {
    plan.push({ street: st, seat: "hero", kind: "deal", from: pos, count: 3 });
    pos += 3;
    opps.forEach(function (i) {
      if ((oppFL[i] || 0) > 0) return;
      plan.push({ street: st, seat: i, kind: "street", from: pos, count: 3 });
      pos += 3;
    });
  }
  return plan;
}

// Placement (pure on a trainer record)
export function trainerToPlace(t) { return t.mode === "fl" ? 13 : t.street === 0 ? 5 : 2; }
export function pendingIn(t, row) { let n = 0; for (const c in t.pending) if (t.pending[c] === row) n++; return n; }
export function pendingCount(t) { return Object.keys(t.pending).length; }
export function trainerRoomIn(t, row) { return ROW_SIZE[row] - t.hero[row].length - pendingIn(t, row); }
export function trainerAssign(t, cards, row) {
  if (!ROW_SIZE[row]) return false;
  const group = (cards || []).filter(function (c) { return t.dealt.indexOf(c) >= 0 && !(c in t.pending); });
  if (!group.length) return false;
  if (trainerRoomIn(t, row) < group.length || pendingCount(t) + group.length > trainerToPlace(t)) return false;
  group.forEach(function (c) { t.pending[c] = row; });
  t.selected = t.selected.filter(function (c) { return group.indexOf(c) < 0; });
  return true;
}
export function trainerUnassign(t, card) {
  if (!(card in t.pending)) return false;
  delete t.pending[card];
  return true;
}
export function trainerToggleSelect(t, card) {
  if (card in t.pending) return trainerUnassign(t, card);
  const i = t.selected.indexOf(card);
  if (i >= 0) { t.selected.splice(i, 1); return true; }
  if (t.dealt.indexOf(card) < 0 || t.selected.length >= trainerToPlace(t) - pendingCount(t)) return false;
  t.selected.push(card);
  return true;
}
export function trainerSelectAll(t) {
  const left = trainerToPlace(t) - pendingCount(t);
  t.selected = t.dealt.filter(function (c) { return !(c in t.pending); }).slice(0, Math.max(0, left));
}
export function trainerClearSelection(t) { t.selected = []; }
function rankOf(c) { return c >= 52 ? 13 : c % 13; }
function suitOf(c) { return c >= 52 ? 4 : Math.floor(c / 13); }
export function sortedDealt(dealt, sort) {
  const out = dealt.slice();
  if (sort === "rank") out.sort(function (a, b) { return rankOf(b) - rankOf(a) || suitOf(a) - suitOf(b) || a - b; });
  else if (sort === "suit") out.sort(function (a, b) { return suitOf(a) - suitOf(b) || rankOf(b) - rankOf(a) || a - b; });
  return out;
}
// The dealt card left unplaced, in deal order (the street's discard).
export function trainerDiscardOf(t) {
  if (t.mode === "fl" || t.street === 0) return -1;
  const left = t.dealt.filter(function (c) { return !(c in t.pending); });
  return left.length === 1 ? left[0] : -1;
}

// Grading (pure parts)
export function classifyLoss(loss) { return loss < LOSS_OK ? "best" : loss < LOSS_MISTAKE ? "inaccuracy" : "mistake"; }
export function findChosenIdx(candidates, entry) {
  if (!Array.isArray(candidates)) return null;
  const chosen = entry.chosen;
  for (let i = 0; i < candidates.length; i++) {
    const c = candidates[i];
    if (chosen.discard !== -1 && c.discard !== chosen.discard) continue;
    const ok = c.placed.every(function (card, k) { return chosen.assign[card] !== undefined && ROW_LETTER[chosen.assign[card]] === c.assign[k]; });
    if (ok) return i;
  }
  return null;
}
// The EV lost measured on the deals both lines played: the pair's sums of the per-deal
// difference (best minus yours) and its square, as the paired solve answers them. Its 95 %
// interval is 1.96 standard errors of that difference; null below two deals.
export function pairedLoss(pair) {
  if (!pair || !Number.isInteger(pair.n) || pair.n < 2 || !isNum(pair.sum) || !isNum(pair.sum2)) return null;
  const n = pair.n, mean = pair.sum / n;
  const variance = Math.max(0, (pair.sum2 - pair.sum * mean) / (n - 1));
  return { mean: mean, half: 1.959963985 * Math.sqrt(variance / n), n: n };
}
// "EV lost −0.76 ± 0.12 (paired, 2306 deals)"; a line that did better on the common deals shows
// its gain with a plus.
export function pairedLossText(p) {
  if (!p) return "";
  const m = p.mean, value = m >= 0.005 ? "−" + m.toFixed(2) : m <= -0.005 ? "+" + (-m).toFixed(2) : "0.00";
  return "EV lost " + value + " ± " + p.half.toFixed(2) + " (paired, " + p.n + (p.n === 1 ? " deal)" : " deals)");
}
export function fmtLoss(loss) { return loss < 0.005 ? "0.00" : "−" + loss.toFixed(2); }
export function gradeFromJob(job, entry) {
  const stats = job.stats || [];
  const chosenIdx = findChosenIdx(job.candidates, entry);
  const bestIdx = bestLineIdx(job.candidates || stats, stats, job.prunedSet);
  const g = { status: "done", deep: entry.grade.deep };
  if (chosenIdx === null || bestIdx === null || !stats[chosenIdx]) return g;
  const best = stats[bestIdx], mine = stats[chosenIdx];
  const loss = Math.max(0, best.ev - mine.ev);
  return Object.assign(g, { loss: loss, evChosen: mine.ev, evBest: best.ev, ciChosen: mine.ci, ciBest: best.ci, n: mine.n, nBest: best.n,
    verdict: classifyLoss(loss), chosenIdx: chosenIdx, bestIdx: bestIdx, bestLabel: moveLabel(job.candidates[bestIdx]), chosenIsBest: chosenIdx === bestIdx });
}
export function trainerTotalLoss(t) {
  return (t || practice.hand).history.reduce(function (a, e) { return a + (e.grade && e.grade.status === "done" && isNum(e.grade.loss) ? e.grade.loss : 0); }, 0);
}

// A library solution as the trainer deals it; throws on an opening it cannot deal.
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
