// The Trainer tab's views: the landing, the hand in play, the opponents, discards, the dealt
// cards, the grades and the result.
import { h } from "../common/h.js";
import { signed } from "../common/numbers.js";
import { ROWS, ROW_LABELS } from "./board.js";
import { cardEl, cardTxt } from "./cards.js";
import { MODE_INFO } from "./constants.js";
import { flReady, renderTrainerFL, trainerNewFLHand } from "./fldrill.js";
import { render } from "./frame.js";
import { FRAME_HOOKS, RESET_HOOKS, TAB_VIEWS, WORK_RUNNING } from "./hooks.js";
import { renderSession, session, sessionDrillNext, sessionSwitchKey } from "./session.js";
import { frame, table } from "./state.js";
import { DECISION_NAMES, ROW_SIZE, fmtLoss, pendingCount, practice, rowsCount, sortedDealt, trainerAssign, trainerClearSelection, trainerDiscardOf, trainerSelectAll, trainerToPlace, trainerToggleSelect, trainerTotalLoss, trainerUnassign } from "./trainer-rules.js";
import { dealtKeys, placementField, rowSlotKeys } from "./trainer-keys.js";
import { oppKey, trainerCloseHand, trainerConfirm, trainerLoadRandomLibrarySolution, trainerNewHand, trainerRecheck, trainerReplayCurrent, trainerSkipCurrent } from "./trainer.js";

function trainerDragStart(cards) { practice.hand.drag = { cards: cards.slice() }; }
function rowDrop(row) {
  return {
    ondragover: function (e) { if (practice.hand.drag) { e.preventDefault(); e.currentTarget.classList.add("drop-hover"); } },
    ondragleave: function (e) { e.currentTarget.classList.remove("drop-hover"); },
    ondrop: function (e) {
      e.preventDefault();
      const t = practice.hand, d = t.drag;
      t.drag = null;
      if (d && trainerAssign(t, d.cards, row)) render();
      else e.currentTarget.classList.remove("drop-hover");
    },
  };
}
export function trainerRowView(t, row, editable) {
  const placed = t.hero[row];
  const pend = t.dealt.filter(function (c) { return t.pending[c] === row; });
  const slots = [];
  placed.forEach(function (c) { slots.push(cardEl(c)); });
  pend.forEach(function (c) {
    slots.push(h("div", { class: "pending-card", "data-pending": String(c), title: "Take back", onclick: function (e) { e.stopPropagation(); trainerUnassign(t, c); render(); } }, cardEl(c)));
  });
  for (let i = placed.length + pend.length; i < ROW_SIZE[row]; i++) slots.push(h("div", { class: "slot" }));
  if (editable) {
    const cards = placed.concat(pend);
    slots.forEach(function (el, i) { rowSlotKeys(el, t, row, i, i < cards.length ? cards[i] : null, i >= placed.length && i < cards.length); });
  }
  const attrs = Object.assign({ class: "board-row trow" + (editable ? " target" : ""), "data-trow": row, onclick: function () {
    if (editable && t.selected.length && trainerAssign(t, t.selected, row)) render();
  } }, editable ? rowDrop(row) : {});
  return h("div", attrs, h("div", { class: "lbl" }, ROW_LABELS[row]), h("div", { class: "slots" }, slots));
}
export function plainRows(rows, small) {
  return ROWS.map(function (r) {
    const slots = rows[r].map(function (c) { return cardEl(c, { small: small }); });
    for (let i = rows[r].length; i < ROW_SIZE[r]; i++) slots.push(h("div", { class: "slot" + (small ? " small" : "") }));
    return h("div", { class: "board-row" }, h("div", { class: "lbl" }, ROW_LABELS[r]), h("div", { class: "slots" }, slots));
  });
}
export function trainerActionBar(t) {
  const lib = t.library;
  return h("div", { class: "panel t-bar", "data-role": "trainer-bar" },
    h("div", { style: "flex:1;min-width:0" },
      h("div", { class: "t-title" }, lib ? "Library hand" : "Trainer hand"),
      lib ? h("div", { class: "help", "data-role": "source" }, "Library #" + lib.solutionId + " · " + lib.archetype + " · " + lib.databaseName) : null,
      h("div", { class: "help mono", "data-role": "deal" }, t.mode === "fl" ? t.flCount + "-card Fantasyland drill" : "Random deal · seed " + t.seed),
      t.loadError ? h("div", { class: "err", "data-role": "load-error" }, t.loadError) : null),
    h("button", { "data-action": "replay", onclick: trainerReplayCurrent }, "Replay hand"),
    !t.done ? h("button", { "data-action": "skip", onclick: trainerSkipCurrent }, "Skip hand") : null,
    t.mode !== "fl" ? h("button", { "data-action": "random", onclick: function () { trainerNewHand(); } }, "Random hand") : null,
    h("button", { "data-action": "library", onclick: openLibraryPage }, "Solution library"));
}
function openLibraryPage() { location.href = "library.html"; }
function servedByApp() { return location.protocol !== "file:"; }
function trainerLanding() {
  const t = practice.hand;
  const sizes = MODE_INFO[table.mode].flCounts;
  const lib = servedByApp();
  return h("div", { class: "t-landing" },
    h("div", { class: "panel" },
      h("div", { class: "t-head" }, "Practice hands, graded as you play"),
      h("div", { class: "help" }, "Every decision you confirm gets a fast rough grade in the background (800 samples); anything flagged can be re-checked at 10,000 samples before you trust it."),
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
function oppPanel(t, i) {
  const rows = t[oppKey(i)], fl = t.opponentFLCounts[i] || 0;
  let status, chip;
  if (fl > 0) { status = fl + "-card Fantasyland · " + (t.done ? "revealed" : "setting hidden"); chip = t.done ? rowsCount(rows) + "/13 placed" : "FL hidden"; }
  else { status = t.done ? "final" : i === 0 && t.oppFromLibrary ? "known library opening" : "solver policy"; chip = rowsCount(rows) + "/13 placed"; }
  const body = fl > 0 && !t.done
    ? h("div", { class: "fl-state" }, h("div", { class: "help" }, fl + " hidden cards were dealt from the shared deck. The completed stack-aware set is revealed at showdown."))
    : plainRows(rows, true);
  return h("div", { class: "panel seat", "data-tseat": String(i) },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "O" + (i + 1)),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name" }, "Opponent " + (i + 1)), h("div", { class: "seat-stack", "data-role": "opp-status" }, status)),
      h("span", { class: "chip", "data-role": "opp-chip" }, chip)),
    body);
}
export function discardColumn(t) {
  const col = function (label, known, expected, key) {
    const items = known.map(function (c, k) { return h("div", { class: "t-disc" }, h("span", { class: "help" }, "S" + (k + 1)), cardEl(c, { small: true })); });
    for (let k = known.length; k < expected; k++) items.push(h("div", { class: "t-disc hidden" }, h("span", { class: "help" }, "S" + (k + 1)), h("div", { class: "slot small" }, "?")));
    return h("div", { class: "t-disc-col", "data-discards": key }, h("div", { class: "lbl" }, label), items.length ? items : h("div", { class: "help" }, "none yet"));
  };
  const expectedOf = function (i) {
    const fl = t.opponentFLCounts[i] || 0;
    return fl > 0 ? fl - 13 : Math.floor(Math.max(0, rowsCount(t[oppKey(i)]) - 5) / 2);
  };
  const cols = [col("Yours", t.heroDiscards, 0, "hero")];
  if (t.mode !== "fl") {
    for (let i = 0; i < t.playerCount - 1; i++) cols.push(col("Opponent " + (i + 1), i === 0 ? t.oppDiscards : t.opp2Discards, expectedOf(i), "opp" + i));
  }
  return h("div", { class: "panel t-discards" }, h("div", { class: "t-sub" }, "Discards"), cols,
    t.done && t.mode !== "fl" ? h("div", { class: "help" }, "Hand complete — opponent discards revealed.") : null);
}
export function dealtStrip(t) {
  const toPlace = trainerToPlace(t), placed = pendingCount(t);
  const left = toPlace - placed;
  const order = sortedDealt(t.dealt, t.sort);
  const cards = order.map(function (c) {
    const pend = c in t.pending, sel = t.selected.indexOf(c) >= 0;
    return h("div", Object.assign({ class: "t-dealt" + (pend ? " placed" : "") + (sel ? " selected" : ""), "data-dealt": String(c), draggable: pend ? null : "true",
      onclick: function () { if (trainerToggleSelect(t, c)) render(); },
      ondragstart: function (e) {
        trainerDragStart(sel && t.selected.length > 1 ? t.selected : [c]);
        try { e.dataTransfer.setData("text/plain", cardTxt(c)); e.dataTransfer.effectAllowed = "move"; } catch (x) { /* no transfer */ }
      },
      ondragend: function () { practice.hand.drag = null; } }, dealtKeys(t, c, pend, sel)), cardEl(c));
  });
  const discard = trainerDiscardOf(t);
  const confirmLabel = t.mode === "fl" ? (placed === 13 ? "Submit arrangement" : "Place " + (13 - placed) + " more") : "Confirm " + placed + "/" + toPlace;
  const ready = t.mode === "fl" ? flReady(t) : placed === toPlace;
  return h("div", { class: "panel t-dealt-bar", "data-role": "dealt" },
    h("div", { class: "t-selbar" },
      h("span", { class: "help" }, "Sort"),
      h("div", { class: "btn-group" }, [["dealt", "Dealt"], ["rank", "Rank"], ["suit", "Suit"]].map(function (o) {
        return h("button", { class: t.sort === o[0] ? "on" : "", "data-sort": o[0], onclick: function () { t.sort = o[0]; render(); } }, o[1]);
      })),
      h("span", { class: "help", "data-role": "sel-hint" }, t.selected.length ? t.selected.length + " selected — click a row, or drag them over" : "Click cards to select (or drag one straight to a row). " + left + " left to place."),
      t.selected.length ? h("button", { "data-action": "clear-sel", onclick: function () { trainerClearSelection(t); render(); } }, "Clear")
        : h("button", { "data-action": "select-all", disabled: left <= 0, onclick: function () { trainerSelectAll(t); render(); } }, "Select all")),
    h("div", { class: "slots t-dealt-cards" }, cards),
    left > 0 && !t.done ? h("div", { class: "t-type-row" }, placementField(t)) : null,
    h("div", { class: "t-confirm-row" },
      discard !== -1 ? h("span", { class: "help", "data-role": "discarding" }, "discarding " + cardTxt(discard)) : null,
      h("div", { class: "spacer" }),
      h("button", { class: "primary", "data-action": "confirm", disabled: !ready || t.busy, onclick: trainerConfirm }, confirmLabel)));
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
function gradeDetail(entry) {
  const g = entry.grade;
  if (!g || g.status !== "done" || !g.verdict) return h("div", { class: "t-detail help" }, g && g.status === "done" ? "Your line was not among the graded candidates." : "Grading in the background…");
  const pm = function (ev, ci) { return signed(ev, 2) + " ± " + ci.toFixed(2); };
  return h("div", { class: "t-detail", "data-role": "grade-detail" },
    h("div", { class: "t" }, verdictMark(g.verdict)),
    h("div", { class: "mono" }, "EV lost " + fmtLoss(g.loss) + " · " + g.n + " samples" + (g.deep ? " (deep)" : "")),
    h("div", null, "You: " + chosenText(entry) + " " + pm(g.evChosen, g.ciChosen)),
    h("div", null, g.chosenIsBest ? "You found the best line." : "Best: " + g.bestLabel + " " + pm(g.evBest, g.ciBest)),
    !g.deep ? h("button", { "data-action": "recheck", onclick: function () { trainerRecheck(entry); render(); } }, "Re-check at 10,000 samples") : null);
}
export function lossColour(v, ok, bad) { return v < ok ? "var(--good)" : v < bad ? "var(--warn)" : "var(--bad)"; }
function resultCard(t) {
  const r = t.result;
  const k = t.playerCount - 1;
  const fouled = r.oppFouls.filter(Boolean).length;
  const total = trainerTotalLoss(t);
  const q = session.queue.length;
  return h("div", { class: "panel t-result", "data-role": "result" },
    h("div", { class: "t-figs" },
      h("div", null, h("div", { class: "k" }, "Net points"), h("div", { class: "mono v", style: "color:" + (r.net >= 0 ? "var(--good)" : "var(--bad)") }, signed(r.net, 2)),
        h("div", { class: "help" }, k === 2 ? "sum vs 2 policy opponents" : "sum vs 1 policy opponent")),
      h("div", null, h("div", { class: "k" }, "Your board"), h("div", { class: "v" }, r.heroFoul ? "FOULED" : r.heroFL ? "FL ★" : "clean"), h("div", { class: "help" }, "royalties " + r.heroRoy)),
      h("div", null, h("div", { class: "k" }, "Opponents fouled"), h("div", { class: "mono v" }, fouled + "/" + r.opponentCount), h("div", { class: "help" }, "royalties " + r.oppRoys.join(" / "))),
      h("div", null, h("div", { class: "k" }, "Total EV lost"), h("div", { class: "mono v", style: "color:" + lossColour(total, 0.5, 2) }, fmtLoss(total)))),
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
function trainerOnTableChange() {
  trainerCloseHand();
  sessionSwitchKey();
}
RESET_HOOKS.mode.push(trainerOnTableChange);
RESET_HOOKS.players.push(trainerOnTableChange);
WORK_RUNNING.push(function () { return !!(practice.hand.flGrade && practice.hand.flGrade.status === "grading"); });
