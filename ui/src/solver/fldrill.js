// The Fantasyland drill: fourteen to seventeen cards set at once, scored by the board analysis and graded against the
// best arrangement found at the table's stacks.
import { invoke } from "../common/bridge.js";
import { h } from "../common/h.js";
import { ROWS } from "./board.js";
import { cardTxt } from "./cards.js";
import { MODE_INFO } from "./constants.js";
import { MainE } from "./engine.js";
import { render } from "./frame.js";
import { REPLY_HANDLERS, WORKER_CMDS } from "./hooks.js";
import { renderSession, session, sessionCommitHand, sessionDrillNext, sessionSyncActive } from "./session.js";
import { table } from "./state.js";
import { tableSettings } from "./table.js";
import { FL_GRADE_CALIB, FL_GRADE_SEED, MSG_FL_FAILED, copyRows, emptyRows, pendingCount, pendingIn, practice, trainerDeck } from "./trainer-rules.js";
import { dealtStrip, discardColumn, plainRows, trainerActionBar, trainerRowView } from "./trainer-view.js";
import { trainerBegin, trainerFail, trainerNewHand, trainerReplayCurrent } from "./trainer.js";
import { finiteOr } from "./util.js";
import { cardList, finiteMultipliers, primaryWorker, rowsIn, uint } from "./workers.js";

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
    t.flGrade = { status: "grading" };
    practice.flGradeHandler = function (msg) {
      if (msg.jobId !== seq || t.handSeq !== seq) return;
      practice.flGradeHandler = null;
      applyFLGrade(t, msg);
      sessionSyncActive();
      render();
    };
    const tbl = tableSettings();
    primaryWorker().postMessage({ cmd: "flgrade", jobId: seq, input: { cards: t.dealt.slice(), rows: copyRows(rows), fl: table.fl, calib: FL_GRADE_CALIB, seed: FL_GRADE_SEED,
      mode: table.mode, playerCount: t.playerCount, seatStacks: tbl.seatStacks, table: tbl, flMultipliers: table.flMultipliers,
      exact: practice.flExact === true } });
    render();
  }, function (e) {
    trainerFail(t, seq, e, MSG_FL_FAILED);
  });
}
// A failed grade keeps the analysis: it is shown as unavailable and the decision stays ungraded.
function applyFLGrade(t, msg) {
  if (msg.failed) { t.flGrade = { status: "done", failed: true }; return; }
  const best = msg.best && typeof msg.best === "object" ? { top: cardList(msg.best.top), mid: cardList(msg.best.mid), bot: cardList(msg.best.bot),
    discard: cardList(msg.best.discard), roy: finiteOr(msg.best.roy, 0), stay: msg.best.stay === true, score: finiteOr(msg.best.score, 0) } : null;
  const mine = msg.mine && typeof msg.mine === "object" ? msg.mine : null;
  t.flGrade = { status: "done", best: best, mine: mine, loss: Math.max(0, finiteOr(msg.loss, 0)), forcedFoul: msg.forcedFoul === true };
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
function cardsText(list) { return list.length ? list.map(cardTxt).join(" ") : "none"; }
function flGradeCard(t) {
  const g = t.flGrade, r = t.result;
  const cell = function (k, v, sub, role) { return h("div", { "data-role": role }, h("div", { class: "k" }, k), h("div", { class: "mono v" }, v), sub ? h("div", { class: "help" }, sub) : null); };
  let head;
  if (!g || g.status === "grading") head = h("div", { class: "help", "data-role": "fl-grading" }, "Solving and reranking the strongest arrangements for the current table stacks…");
  else if (g.failed) head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:var(--warn)" }, "Grade unavailable"), h("div", { class: "help" }, "The stack-aware grade could not be computed; the analysis of your board stands."));
  else if (g.loss < 0.005) head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:var(--good)" }, "OPTIMAL"), h("div", { class: "k" }, "Your arrangement"), h("div", { class: "help" }, "matches the best stack-aware line found"));
  else head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:" + (g.loss < 1 ? "var(--warn)" : "var(--bad)") }, "−" + g.loss.toFixed(2)), h("div", { class: "k" }, "EV lost"), h("div", { class: "help" }, "vs the best stack-aware line found"));
  const done = g && g.status === "done" && !g.failed;
  const best = done ? g.best : null;
  return h("div", { class: "panel fl-grade", "data-role": "fl-grade" }, h("div", { class: "t-sub" }, "Arrangement grade"), head,
    h("div", { class: "t-figs" },
      r.foul ? cell("Your royalties", "FOULED", "middle failed to qualify", "fl-roy") : cell("Your royalties", String(r.roy), r.flQ ? "FL requalified" : null, "fl-roy"),
      r.stay ? cell("Stay in FL?", "YES", "trips top or quads+ bottom", "fl-stay") : cell("Stay in FL?", "no", "needs trips top / quads+ bottom", "fl-stay"),
      best ? cell("Best-found royalties", String(best.roy), best.stay ? "and stays in FL" : "no stay available", "fl-best") : null),
    done && g.forcedFoul ? h("div", { class: "note3", "data-role": "forced-foul" }, "No legal arrangement exists for these cards — every line fouls, so this hand was unavoidable.") : null,
    best ? h("div", { class: "fl-boards" },
      h("div", null, h("div", { class: "k" }, "Yours"), plainRows(t.hero, true)),
      h("div", null, h("div", { class: "k" }, "Recommended"), plainRows(best, true))) : null,
    best ? h("div", { class: "help mono", "data-role": "fl-discards" }, "Recommended discard: " + cardsText(best.discard) + "  ·  yours: " + cardsText(t.heroDiscards)) : null,
    h("div", { class: "btn-group" },
      h("button", { class: "primary", "data-action": "next-fl", onclick: function () { if (session.queue.length) sessionDrillNext(); else trainerNewFLHand(undefined, { flCount: t.flCount }); } },
        session.queue.length ? "Next drill hand (" + session.queue.length + " left)" : "Next Fantasyland hand"),
      h("button", { "data-action": "replay-this", onclick: trainerReplayCurrent }, "Replay this hand"),
      h("button", { "data-action": "full-instead", onclick: function () { trainerNewHand(); } }, "Play a full hand instead")));
}
export function renderTrainerFL() {
  const t = practice.hand;
  const n = t.flCount;
  const title = n === 15 ? "Double Fantasyland" : "Fantasyland";
  const placed = t.done ? 13 : pendingCount(t);
  const editable = !t.done && !t.busy;
  const hero = h("div", { class: "panel seat hero", "data-tseat": "hero" },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "FL"),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name", "data-role": "fl-title" }, title),
        h("div", { class: "seat-stack", "data-role": "hero-status" }, n + " cards · place 13 · discard " + (n - 13))),
      h("span", { class: "chip", "data-role": "fl-placed" }, placed + "/13 placed")),
    ROWS.map(function (r) { return trainerRowView(t, r, editable); }));
  const low = table.mode === "pineapple27";
  const info = h("div", { class: "panel fl-info" },
    h("div", { class: "t-sub" }, n === 15 ? "Double FL drill" : "Fantasyland drill"),
    h("div", { class: "help" }, "All cards are known, so there is an exact best arrangement — no Monte Carlo. You are scored on royalties plus the value of staying in Fantasyland, per normal-playing opponent; multiplying both matchup terms in three-way play does not change the best arrangement."),
    low ? [h("div", { class: "help" }, "Middle must qualify: 10-low, no pair / straight / flush"), h("div", { class: "help" }, "Bottom must beat top")] : h("div", { class: "help" }, "Ordering: Bottom ≥ Middle ≥ Top"),
    h("div", { class: "help" }, "Stay in FL: trips on top, or quads+ on bottom"),
    h("div", { class: "help" }, "FL value in use: " + table.fl + " pts (Stats tab to re-measure)"),
    h("label", { class: "help", "data-role": "fl-exact" },
      h("input", { type: "checkbox", checked: practice.flExact === true, onchange: function (e) { practice.flExact = e.target.checked; } }),
      " Exact search: grade against the 48 best arrangements, found exactly"));
  return h("div", { class: "t-hand fl" }, trainerActionBar(t),
    h("div", { class: "t-grid" }, hero, info, discardColumn(t)),
    !t.done ? dealtStrip(t) : null,
    t.busy ? h("div", { class: "help" }, "Scoring your arrangement…") : null,
    t.done ? flGradeCard(t) : null,
    t.done ? renderSession() : null);
}
