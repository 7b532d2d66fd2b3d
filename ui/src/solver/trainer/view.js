// The Trainer tab's views: the landing, the hand in play, the opponents, discards, the dealt
// cards, the grades and the result.
import { h } from "../../common/h.js";
import { signed } from "../../common/numbers.js";
import { ROWS } from "../board/board.js";
import { cardTxt } from "../core/cards.js";
import { MODE_INFO } from "../core/constants.js";
import { FRAME_HOOKS, TAB_VIEWS } from "../core/hooks.js";
import { frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { renderTrainerFL } from "./fl-view.js";
import { oppKey, setTrainerOpponent, trainerLoadRandomLibrarySolution, trainerNewFLHand, trainerNewHand, trainerRecheck } from "./hands.js";
import { dealtStrip, discardColumn, openLibraryPage, plainRows, trainerActionBar, trainerRowView } from "./parts.js";
import { sessionDrillNext, trainerReplayCurrent, trainerSkipCurrent } from "./replay.js";
import { CORVANE_MODES, DECISION_NAMES, OPPONENT_KINDS, fmtLoss, opponentKind, pairedLossText, practice, rowsCount, trainerToPlace, trainerTotalLoss } from "./rules.js";
import { lossColour, renderSession } from "./session-view.js";
import { session } from "./session.js";

function servedByApp() { return location.protocol !== "file:"; }
function trainerLanding() {
  const t = practice.hand;
  const sizes = MODE_INFO[table.mode].flCounts;
  const lib = servedByApp();
  return h("div", { class: "t-landing" },
    h("div", { class: "panel" },
      h("div", { class: "t-head" }, "Practice hands, graded as you play"),
      h("div", { class: "help" }, "Every decision you confirm gets a fast rough grade in the background (800 samples); anything flagged can be re-checked at 10,000 samples before you trust it."),
      opponentChoice(),
      h("div", { class: "t-choices" },
        h("button", { class: "t-choice", "data-action": "new-hand", onclick: function () { trainerNewHand(); } }, h("div", { class: "t" }, "Play a random hand"), h("div", { class: "help" }, "five decisions, graded each street")),
        lib ? h("button", { class: "t-choice", "data-action": "library-hand", onclick: function () { trainerLoadRandomLibrarySolution("blind", 0).catch(function () {}); } },
          h("div", { class: "t" }, "Random library hand"), h("div", { class: "help" }, "fixed opening from the active solution database")) : null,
        h("div", { class: "t-choice" }, h("div", { class: "t" }, "Fantasyland drill"), h("div", { class: "help" }, "arrange all cards at once"),
          h("div", { class: "btn-group" }, sizes.map(function (n) {
            return h("button", { "data-fl-size": String(n), onclick: function () { trainerNewFLHand(undefined, { flCount: n }); } }, String(n));
          }))),
        lib ? h("button", { class: "t-choice", "data-action": "browse-library", onclick: openLibraryPage }, h("div", { class: "t" }, "Browse solution library")) : null),
      t.loadError ? h("div", { class: "err", "data-role": "load-error" }, t.loadError) : null),
    renderSession());
}
function opponentName(t, i) {
  const mode = CORVANE_MODES[(t.opponents || [])[i]];
  return mode ? "Corvane · " + mode.name : "solver policy";
}
// Who sits in each opponent seat of the next hands: the playout policy or Corvane at a mode.
function opponentChoice() {
  const seats = [];
  for (let i = 0; i < table.playerCount - 1; i++) {
    const k = i;
    seats.push(h("label", { class: "t-opp-kind" }, "Opponent " + (i + 1) + " ",
      h("select", { "data-role": "opponent-kind", "data-seat": String(i), "aria-label": "Opponent " + (i + 1) + " played by",
        onchange: function (e) { setTrainerOpponent(k, e.target.value); render(); } },
        OPPONENT_KINDS.map(function (o) { return h("option", { value: o[0], selected: opponentKind(practice.opponents[k]) === o[0] }, o[1]); }))));
  }
  return h("div", { class: "btn-group", "data-role": "opponent-choice" }, seats);
}
function oppPanel(t, i) {
  const rows = t[oppKey(i)], fl = t.opponentFLCounts[i] || 0;
  let status, chip;
  if (fl > 0) { status = fl + "-card Fantasyland · " + (t.done ? "revealed" : "setting hidden"); chip = t.done ? rowsCount(rows) + "/13 placed" : "FL hidden"; }
  else { status = t.done ? "final" : i === 0 && t.oppFromLibrary ? "known library opening" : opponentName(t, i); chip = rowsCount(rows) + "/13 placed"; }
  const body = fl > 0 && !t.done
    ? h("div", { class: "fl-state" }, h("div", { class: "help" }, fl + " hidden cards were dealt from the shared deck. The completed stack-aware set is revealed at showdown."))
    : plainRows(rows, true);
  return h("div", { class: "panel seat", "data-tseat": String(i) },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "O" + (i + 1)),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name" }, "Opponent " + (i + 1)), h("div", { class: "seat-stack", "data-role": "opp-status" }, status)),
      h("span", { class: "chip", "data-role": "opp-chip" }, chip)),
    body);
}
function verdictMark(v) { return { best: "✓ Best", inaccuracy: "≈ Inaccuracy", mistake: "✗ Mistake" }[v] || "?"; }
function chosenText(entry) {
  if (entry.street === 0) return "your initial arrangement";
  const names = { top: "Top", mid: "Mid", bot: "Bottom" };
  return entry.dealt.filter(function (c) { return entry.chosen.assign[c]; }).map(function (c) { return cardTxt(c) + " → " + names[entry.chosen.assign[c]]; }).join(", ") +
    (entry.chosen.discard !== -1 ? ", discard " + cardTxt(entry.chosen.discard) : "");
}
function gradeChip(entry, k) {
  const g = entry.grade || { status: "grading" };
  const name = DECISION_NAMES[entry.street];
  let text;
  if (g.status !== "done") text = name + " · grading…";
  else if (!g.verdict) text = name + " · ?";
  else text = verdictMark(g.verdict).split(" ")[0] + " " + name + " " + fmtLoss(g.loss);
  return h("button", { class: "t-chip " + (g.verdict || "pending"), "data-chip": String(k), onclick: function () { practice.expanded = practice.expanded === k ? null : k; render(); } },
    text, g.deep && g.status === "done" ? h("span", { class: "tag pruned" }, "DEEP") : null);
}
// What the grade ran: a line behind stops early, so the two lines' counts can differ.
function samplesRun(g) {
  if (g.chosenIsBest || !Number.isInteger(g.nBest) || g.nBest === g.n) return g.n + " samples";
  return g.n + " samples on your line, " + g.nBest + " on the best";
}
function gradeDetail(entry) {
  const g = entry.grade;
  if (!g || g.status !== "done" || !g.verdict) return h("div", { class: "t-detail help" }, g && g.status === "done" ? "Your line was not among the graded candidates." : "Grading in the background…");
  const pm = function (ev, ci) { return signed(ev, 2) + " ± " + ci.toFixed(2); };
  return h("div", { class: "t-detail", "data-role": "grade-detail" },
    h("div", { class: "t" }, verdictMark(g.verdict)),
    h("div", { class: "mono", "data-role": "grade-samples" }, "EV lost " + fmtLoss(g.loss) + " · " + samplesRun(g) + (g.deep ? " (deep)" : "")),
    g.paired ? h("div", { class: "mono", "data-role": "grade-paired" }, pairedLossText(g.paired))
      : g.pairing ? h("div", { class: "help", "data-role": "grade-paired" }, "Pairing the two lines on their common deals…") : null,
    h("div", null, "You: " + chosenText(entry) + " " + pm(g.evChosen, g.ciChosen)),
    h("div", null, g.chosenIsBest ? "You found the best line." : "Best: " + g.bestLabel + " " + pm(g.evBest, g.ciBest)),
    !g.deep ? h("button", { "data-action": "recheck", onclick: function () { trainerRecheck(entry); render(); } }, "Re-check at 10,000 samples") : null);
}
function resultAgainst(t, k) {
  const names = (t.opponents || []).slice(0, k).map(function (o) { return CORVANE_MODES[o] ? "Corvane · " + CORVANE_MODES[o].name : null; });
  if (!names.some(Boolean)) return k === 2 ? "sum vs 2 policy opponents" : "sum vs 1 policy opponent";
  return "sum vs " + names.map(function (n) { return n || "the policy"; }).join(" and ");
}
function resultCard(t) {
  const r = t.result;
  const k = t.playerCount - 1;
  const fouled = r.oppFouls.filter(Boolean).length;
  const total = trainerTotalLoss(t);
  const q = session.queue.length;
  return h("div", { class: "panel t-result", "data-role": "result" },
    h("div", { class: "t-figs" },
      h("div", null, h("div", { class: "k" }, "Net points"), h("div", { class: "mono v", style: "color:" + (r.net >= 0 ? "var(--good)" : "var(--bad)") }, signed(r.net, 2)),
        h("div", { class: "help" }, resultAgainst(t, k))),
      h("div", null, h("div", { class: "k" }, "Your board"), h("div", { class: "v" }, r.heroFoul ? "FOULED" : r.heroFL ? "FL ★" : "clean"), h("div", { class: "help" }, "royalties " + r.heroRoy)),
      h("div", null, h("div", { class: "k" }, "Opponents fouled"), h("div", { class: "mono v" }, fouled + "/" + r.opponentCount), h("div", { class: "help" }, "royalties " + r.oppRoys.join(" / "))),
      h("div", null, h("div", { class: "k" }, "Total EV lost"), h("div", { class: "mono v", style: "color:" + lossColour(total, 0.5, 2) }, fmtLoss(total)))),
    opponentChoice(),
    h("div", { class: "btn-group" },
      h("button", { class: "primary", "data-action": "next-hand", onclick: function () { if (q) sessionDrillNext(); else trainerNewHand(); } }, q ? "Next drill hand (" + q + " left)" : "Deal next hand"),
      h("button", { "data-action": "replay-this", onclick: trainerReplayCurrent }, "Replay this hand"),
      h("button", { "data-action": "fl-instead", onclick: function () { trainerNewFLHand(); } }, "Fantasyland drill instead")));
}
function renderTrainerHand() {
  const t = practice.hand;
  const toPlace = trainerToPlace(t);
  const editable = !t.done && !t.busy;
  const hero = h("div", { class: "panel seat hero", "data-tseat": "hero" },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "YOU"),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name" }, "Hero"),
        h("div", { class: "seat-stack", "data-role": "hero-status" }, t.done ? "hand complete" : DECISION_NAMES[t.street] + " · place " + toPlace + (t.street > 0 ? " · discard 1" : ""))),
      h("span", { class: "chip" }, rowsCount(t.hero) + "/13 placed")),
    ROWS.map(function (r) { return trainerRowView(t, r, editable); }));
  const opps = [];
  for (let i = 0; i < t.playerCount - 1; i++) opps.push(oppPanel(t, i));
  const decisions = t.history.length ? h("div", { class: "panel t-decisions" }, h("div", { class: "t-sub" }, "Decisions"),
    h("div", { class: "btn-group" }, t.history.map(gradeChip)),
    practice.expanded !== null && t.history[practice.expanded] ? gradeDetail(t.history[practice.expanded]) : null) : null;
  return h("div", { class: "t-hand" }, trainerActionBar(t),
    h("div", { class: "t-grid" }, hero, h("div", { class: "opp-col" }, opps), discardColumn(t)),
    !t.done && t.dealt.length ? dealtStrip(t) : null,
    t.busy ? h("div", { class: "help" }, "Opponents are acting…") : null,
    decisions,
    t.done && t.result ? resultCard(t) : null,
    t.done ? renderSession() : null);
}
function renderTrainer() {
  const t = practice.hand;
  if (!t.active) return trainerLanding();
  return t.mode === "fl" ? renderTrainerFL() : renderTrainerHand();
}
TAB_VIEWS.trainer = renderTrainer;
FRAME_HOOKS.streetLabel.push(function () {
  const t = practice.hand;
  if (frame.tab !== "trainer" || !t.active) return null;
  if (t.mode === "fl") return "Fantasyland drill";
  return t.done ? "Hand complete" : DECISION_NAMES[t.street];
});
FRAME_HOOKS.drawerSections.push(function () {
  const t = practice.hand;
  if (frame.tab !== "trainer" || !t.active || t.done) return null;
  return [h("div", { class: "section-title" }, "Trainer"),
    h("div", { class: "drawer-row" }, h("button", { "data-action": "skip-current", onclick: trainerSkipCurrent }, "Skip current hand"))];
});
