// The pieces the Trainer tab's hand views share: the hero's rows (with their drop targets and
// keys), plain rows, the action bar, the discards and the dealt cards.
import { readingOrder } from "../../common/cards.js";
import { h } from "../../common/h.js";
import { ROWS, ROW_LABELS } from "../board/board.js";
import { cardEl, cardTxt } from "../core/cards.js";
import { render } from "../core/render.js";
import { flReady, oppKey, trainerConfirm, trainerNewHand } from "./hands.js";
import { dealtKeys, placementField, rowSlotKeys } from "./keys.js";
import { trainerReplayCurrent, trainerSkipCurrent } from "./replay.js";
import { ROW_SIZE, pendingCount, practice, rowsCount, sortedDealt, trainerAssign, trainerClearSelection, trainerDiscardOf, trainerSelectAll, trainerToPlace, trainerToggleSelect, trainerUnassign } from "./rules.js";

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
  // A row no longer played reads as a player reads it; one being played keeps its slots' order.
  const placed = editable ? t.hero[row] : readingOrder(t.hero[row]);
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
    const slots = readingOrder(rows[r]).map(function (c) { return cardEl(c, { small: small }); });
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
      h("div", { class: "help mono", "data-role": "deal" }, t.mode === "fl" ? t.flCount + "-card Fantasyland drill · seed " + t.seed : "Random deal · seed " + t.seed),
      t.loadError ? h("div", { class: "err", "data-role": "load-error" }, t.loadError) : null),
    h("button", { "data-action": "replay", onclick: trainerReplayCurrent }, "Replay hand"),
    !t.done ? h("button", { "data-action": "skip", onclick: trainerSkipCurrent }, "Skip hand") : null,
    t.mode !== "fl" ? h("button", { "data-action": "random", onclick: function () { trainerNewHand(); } }, "Random hand") : null,
    h("button", { "data-action": "library", onclick: openLibraryPage }, "Solution library"));
}
export function openLibraryPage() { location.href = "library.html"; }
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
