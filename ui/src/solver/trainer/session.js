// The session history: hands played, per format and table size, in local storage with their
// seeds; grades join their record as they arrive.
import { isNum } from "../../common/numbers.js";
import { SESSION_KEY_BASE } from "../core/constants.js";
import { Store, table } from "../core/records.js";
import { render } from "../core/render.js";
import { finiteOr } from "../core/util.js";
import { CORVANE_MODES, classifyLoss, deepCopy, practice, trainerLibrarySource } from "./rules.js";

const SESSION_CAP = 250;
const SESSION_SAVE_MS = 250;
const VERDICTS = ["best", "inaccuracy", "mistake"];
export const session = { hands: [], filter: "mistakes", loaded: false, queue: [], expanded: null, key: null };
let sessionTimer = null;

export function sessionKey(mode, players) { return SESSION_KEY_BASE + ":" + (mode || table.mode) + ":" + (players || table.playerCount); }
function newRecordId(now, random) { return "h" + now.toString(36) + Math.floor(random * 10000).toString(36); }
// A stored record as this page can use it, or null: stored text is outside input.
function cleanRecord(r) {
  if (!r || typeof r !== "object" || typeof r.id !== "string" || !isNum(r.ts) || (r.mode !== "street" && r.mode !== "fl") || !isNum(r.seed) || !Array.isArray(r.decisions)) return null;
  const decisions = [];
  for (let i = 0; i < r.decisions.length; i++) {
    const d = r.decisions[i];
    if (!d || typeof d !== "object" || !isNum(d.street)) return null;
    const out = { street: d.street, deep: d.deep === true, n: isNum(d.n) ? d.n : 0 };
    if (d.verdict !== undefined) { if (VERDICTS.indexOf(d.verdict) < 0) return null; out.verdict = d.verdict; }
    if (d.loss !== undefined) { if (!isNum(d.loss)) return null; out.loss = d.loss; }
    if (d.forcedFoul !== undefined) out.forcedFoul = d.forcedFoul === true;
    decisions.push(out);
  }
  let res = null;
  if (r.result && typeof r.result === "object") {
    const x = r.result;
    res = r.mode === "fl"
      ? { foul: x.foul === true, roy: finiteOr(x.roy, 0), stay: x.stay === true }
      : { net: finiteOr(x.net, 0), heroFoul: x.heroFoul === true, oppFoul: x.oppFoul === true, oppFouls: Array.isArray(x.oppFouls) ? x.oppFouls.map(function (b) { return b === true; }) : [x.oppFoul === true],
        opponentCount: isNum(x.opponentCount) ? x.opponentCount : 1, heroRoy: finiteOr(x.heroRoy, 0), heroFL: x.heroFL === true };
  }
  let lib = null;
  if (r.library && typeof r.library === "object") { try { lib = trainerLibrarySource(Object.assign({}, r.library, { id: r.library.solutionId })); } catch (e) { return null; } }
  const out = {
    id: r.id, ts: r.ts, mode: r.mode, seed: r.seed >>> 0, flCount: isNum(r.flCount) ? r.flCount : 14,
    opponentFLCounts: Array.isArray(r.opponentFLCounts) ? r.opponentFLCounts.map(function (n) { return finiteOr(n, 0); }) : [],
    replayOf: typeof r.replayOf === "string" ? r.replayOf : null, library: lib, decisions: decisions, result: res,
    totalLoss: decisions.reduce(function (a, d) { return a + (d.loss || 0); }, 0),
  };
  const opponents = corvaneOpponents(r.opponents);
  if (opponents) out.opponents = opponents;
  return out;
}
// A hand's opponent seats when Corvane played one of them ("policy" for a policy's seat); none
// when the policies played every seat, as hands stored before Corvane could sit there.
export function corvaneOpponents(list) {
  if (!Array.isArray(list)) return null;
  const kinds = list.map(function (k) { return CORVANE_MODES[k] ? k : "policy"; });
  return kinds.some(function (k) { return k !== "policy"; }) ? kinds : null;
}
export function sessionParse(text, mode) {
  let data;
  try { data = JSON.parse(text); } catch (e) { return null; }
  if (!data || typeof data !== "object" || data.v !== 2 || !Array.isArray(data.hands)) return null;
  if (mode !== undefined && data.mode !== mode) return null;
  return data.hands.map(cleanRecord).filter(Boolean).slice(0, SESSION_CAP);
}
function sessionStored() { return JSON.stringify({ v: 2, mode: session.mode || table.mode, hands: session.hands }); }
// Only a list that changed is written: one still loading must not overwrite the stored one.
let sessionDirty = false;
function sessionFlush() {
  if (sessionTimer !== null) { clearTimeout(sessionTimer); sessionTimer = null; }
  const s = session;
  if (!s.key || !sessionDirty) return false;
  sessionDirty = false;
  // Synchronous: the page may be going away.
  return Store.setSync(s.key, sessionStored());
}
export function sessionSave() {
  sessionDirty = true;
  if (sessionTimer !== null) clearTimeout(sessionTimer);
  sessionTimer = setTimeout(function () { sessionTimer = null; sessionFlush(); }, SESSION_SAVE_MS);
}
export function sessionLoad() {
  const s = session;
  const key = sessionKey(), mode = table.mode;
  s.key = key;
  s.mode = mode;
  return Store.get(key).then(function (text) {
    if (s.key !== key) return;
    const hands = typeof text === "string" ? sessionParse(text, mode) : null;
    if (hands) s.hands = hands;
    s.loaded = true;
    render();
  });
}
// The list belongs to one format and table size: the old one is written out before the key moves.
export function sessionSwitchKey() {
  sessionFlush();
  const s = session;
  s.hands = []; s.queue = []; s.expanded = null; s.loaded = false;
  return sessionLoad();
}
export function sessionClear() {
  const s = session;
  if (sessionTimer !== null) { clearTimeout(sessionTimer); sessionTimer = null; }
  s.hands = []; s.queue = []; s.expanded = null;
  sessionDirty = false;
  practice.hand.recordId = null;
  if (s.key) Store.del(s.key);
  render();
}
function recordDecisions(t) {
  if (t.mode === "fl") return [{ street: -1, deep: false, n: 0 }];
  return t.history.map(function (e) {
    const g = e.grade || {}, d = { street: e.street, deep: !!g.deep, n: isNum(g.n) ? g.n : 0 };
    if (g.status === "done" && g.verdict) { d.loss = g.loss; d.verdict = g.verdict; }
    return d;
  });
}
function recordResult(t) {
  const r = t.result;
  if (!r) return null;
  if (t.mode === "fl") return { foul: !!r.foul, roy: finiteOr(r.roy, 0), stay: !!r.stay };
  return { net: r.net, heroFoul: r.heroFoul, oppFoul: r.oppFoul, oppFouls: r.oppFouls || [r.oppFoul], opponentCount: r.opponentCount || 1, heroRoy: r.heroRoy, heroFL: r.heroFL };
}
export function sessionCommitHand() {
  const t = practice.hand, s = session;
  const rec = {
    id: newRecordId(Date.now(), Math.random()), ts: Date.now(), mode: t.mode, seed: t.seed, flCount: t.flCount,
    opponentFLCounts: t.opponentFLCounts.slice(0, t.playerCount - 1), replayOf: t.replayOf, library: deepCopy(t.library),
    decisions: recordDecisions(t), result: recordResult(t), totalLoss: 0,
  };
  const opponents = t.mode === "street" ? corvaneOpponents((t.opponents || []).slice(0, t.playerCount - 1)) : null;
  if (opponents) rec.opponents = opponents;
  s.hands.unshift(rec);
  if (s.hands.length > SESSION_CAP) s.hands.length = SESSION_CAP;
  t.recordId = rec.id;
  sessionSyncActive();
  return rec;
}
export function sessionRecordFor(id) {
  const l = session.hands;
  for (let i = 0; i < l.length; i++) if (l[i].id === id) return l[i];
  return null;
}
export function drillDecision(grade) {
  return { street: -1, loss: grade.loss, verdict: grade.forcedFoul ? "best" : classifyLoss(grade.loss), deep: true, n: 0, forcedFoul: !!grade.forcedFoul };
}
export function sessionSyncActive() {
  const t = practice.hand;
  const rec = t.recordId ? sessionRecordFor(t.recordId) : null;
  if (!rec) return;
  if (t.mode === "fl") {
    const g = t.flGrade;
    if (g && g.status === "done" && !g.failed) {
      rec.result = { foul: !!t.result.foul, roy: finiteOr(t.result.roy, 0), stay: !!t.result.stay };
      rec.decisions = [drillDecision(g)];
    }
  } else {
    rec.decisions = recordDecisions(t);
  }
  rec.totalLoss = rec.decisions.reduce(function (a, d) { return a + (d.loss || 0); }, 0);
  sessionSave();
}
export function worstVerdict(rec) {
  const v = rec.decisions.map(function (d) { return d.verdict; });
  if (v.indexOf("mistake") >= 0) return "mistake";
  if (v.indexOf("inaccuracy") >= 0) return "inaccuracy";
  if (v.some(function (x) { return !x; })) return "pending";
  return "best";
}
export function hasVerdict(rec, what) { return rec.decisions.some(function (d) { return what.indexOf(d.verdict) >= 0; }); }
export function sessionFiltered(hands, filter) {
  if (filter === "all") return hands.slice();
  const want = filter === "flaws" ? ["mistake", "inaccuracy"] : ["mistake"];
  return hands.filter(function (r) { return hasVerdict(r, want); });
}
export function sessionStats(hands) {
  let decided = 0, mistakes = 0, inacc = 0, lossSum = 0, lossN = 0, netSum = 0, netN = 0, withMistake = 0;
  const vsCorvane = {};
  hands.forEach(function (r) {
    let all = r.decisions.length > 0;
    r.decisions.forEach(function (d) {
      if (!d.verdict) { all = false; return; }
      decided++;
      if (d.verdict === "mistake") mistakes++;
      if (d.verdict === "inaccuracy") inacc++;
    });
    if (hasVerdict(r, ["mistake"])) withMistake++;
    if (all) { lossSum += r.totalLoss; lossN++; }
    if (r.mode === "street" && r.result) { netSum += r.result.net; netN++; }
    // Points per hand against Corvane, by the mode it played (a hand with two Corvane seats of
    // one mode counts once for it).
    if (r.mode === "street" && r.result && r.opponents) {
      r.opponents.filter(function (k, i, all) { return k !== "policy" && all.indexOf(k) === i; }).forEach(function (k) {
        const c = vsCorvane[k] || (vsCorvane[k] = { hands: 0, net: 0 });
        c.hands++;
        c.net += r.result.net;
      });
    }
  });
  Object.keys(vsCorvane).forEach(function (k) { vsCorvane[k].perHand = vsCorvane[k].net / vsCorvane[k].hands; });
  return { hands: hands.length, withMistake: withMistake, decisions: decided, mistakes: mistakes, inaccuracies: inacc,
    mistakeRate: decided ? 100 * mistakes / decided : 0, avgLoss: lossN ? lossSum / lossN : 0, avgNet: netN ? netSum / netN : 0, vsCorvane: vsCorvane };
}
// The page may be going away: what is waiting to be saved is written at once.
window.addEventListener("pagehide", sessionFlush);
document.addEventListener("visibilitychange", function () { if (document.visibilityState === "hidden") sessionFlush(); });

