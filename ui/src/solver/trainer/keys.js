// The trainer and the Fantasyland drill from the keyboard: a placement typed as rows and cards
// ("top Ah Kh; mid 7c 7s; bot 2d"), Ctrl+Enter to confirm and N for the next hand.
import { cardField, typing } from "../../common/keyboard.js";
import { readPlacementText } from "../../common/placement-text.js";
import { ROW_LABELS } from "../board/board.js";
import { cardName } from "../core/cards.js";
import { MODE_INFO } from "../core/constants.js";
import { frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { trainerConfirm, trainerNewHand } from "./hands.js";
import { pendingCount, practice, trainerAssign, trainerRoomIn, trainerToPlace, trainerToggleSelect, trainerUnassign } from "./rules.js";

/**
 * Reads a typed placement for the hand `t`: groups separated by ";", each a row word (top, mid,
 * bot, or t, m, b) then cards of the deal (the shared reader, common/placement-text.js), and
 * no more cards than this street places. Answers { ok, cards: [[row, codes]...] } or the first
 * failure; nothing is placed until the whole line reads and fits.
 */
export function readPlacement(t, text) {
  const read = readPlacementText(text, {
    jokers: MODE_INFO[table.mode].jokers > 0, dealt: t.dealt, placed: Object.keys(t.pending).map(Number),
    room: { top: trainerRoomIn(t, "top"), mid: trainerRoomIn(t, "mid"), bot: trainerRoomIn(t, "bot") },
  });
  if (!read.ok) return read;
  const count = read.groups.reduce((n, [, cards]) => n + cards.length, 0);
  const left = trainerToPlace(t) - pendingCount(t);
  if (count > left) return { ok: false, token: "", message: "Only " + left + (left === 1 ? " more card is" : " more cards are") + " placed this street" };
  return { ok: true, cards: read.groups };
}

const kept = { text: "", error: "" };
/** The placement field of the dealt strip. */
export function placementField(t) {
  return cardField({
    kept, label: "Type a placement: a row, then cards", placeholder: "top Ah Kh; mid 7c; bot 2d",
    read: (text) => readPlacement(t, text),
    place: (groups) => { groups.forEach(([row, cards]) => trainerAssign(t, cards, row)); render(); },
    attrs: { "data-fk": "type-placement", "data-role": "placement-type" },
  });
}

// Enter or Space (without a modifier: Ctrl+Enter confirms) runs `act`.
const activate = (act) => (e) => {
  if ((e.key !== "Enter" && e.key !== " ") || e.ctrlKey || e.metaKey || e.altKey) return;
  e.preventDefault();
  act();
};

/** A dealt card as a control: named by its card; Enter or Space selects it, or takes it back once placed. */
export function dealtKeys(t, c, placed, selected) {
  return {
    tabindex: "0", role: "button", "aria-label": cardName(c) + (placed ? ", placed" : ""), "aria-pressed": selected ? "true" : "false", "data-fk": "dealt-" + c,
    onkeydown: activate(() => { if (trainerToggleSelect(t, c)) render(); }),
  };
}

/**
 * A slot of a trainer row as a control, named as the Board Setup's are ("Top row, slot 2,
 * empty"): Enter or Space places the selected cards in its row, or takes back the card placed
 * there this street. `el` is the slot's element; it is answered.
 */
export function rowSlotKeys(el, t, row, i, card, pending) {
  el.setAttribute("tabindex", "0");
  el.setAttribute("role", "button");
  el.setAttribute("aria-label", ROW_LABELS[row] + " row, slot " + (i + 1) + ", " + (card === null ? "empty" : cardName(card)));
  el.setAttribute("data-fk", "trow-" + row + "-" + i);
  el.addEventListener("keydown", activate(() => {
    if (pending) { if (trainerUnassign(t, card)) render(); return; }
    if (t.selected.length && trainerAssign(t, t.selected, row)) render();
  }));
  return el;
}

document.addEventListener("keydown", function (e) {
  if (frame.tab !== "trainer" || document.querySelector('[data-role="help"], [data-role="position-dialog"]')) return;
  const t = practice.hand;
  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    if (t.active && !t.done) trainerConfirm();
    return;
  }
  if (typing(e) || e.ctrlKey || e.altKey || e.metaKey) return;
  if ((e.key === "n" || e.key === "N") && (!t.active || t.done)) {
    e.preventDefault();
    // The drill's next hand is its grade's first button (the next hand of a drill set, or a new one).
    const next = t.mode === "fl" ? document.querySelector('[data-action="next-fl"]') : null;
    if (next) next.click();
    else if (t.mode !== "fl") trainerNewHand();
    return;
  }
  if (e.key === "p" || e.key === "P") {
    const field = document.querySelector('[data-role="placement-type"]');
    if (field) { e.preventDefault(); field.focus(); }
  }
});
