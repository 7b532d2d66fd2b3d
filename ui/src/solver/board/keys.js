// The Board Setup from the keyboard: slot names for screen readers, typed cards into a run of
// slots (the tray, or a row or discards from the picker), and the screen's shortcuts.
import { readCards } from "../../common/card-text.js";
import { h } from "../../common/h.js";
import { cardField, installHelp, slotTyping, trapTab, typing } from "../../common/keyboard.js";
import { ROW_LABELS, invalidateResults, readSlot, runRollout, stopRollout, traySize, usedCards, usedPlaces, validate, writeSlot } from "./board.js";
import { openPositionDialog, positionDialogOpen } from "./position-dialog.js";
import { cardName } from "../core/cards.js";
import { MODE_INFO } from "../core/constants.js";
import { AFTER_RENDER } from "../core/hooks.js";
import { board, frame, rollout, table } from "../core/records.js";
import { render } from "../core/render.js";

const SEATS = { hero: "", opp: "Opponent 1, ", opp2: "Opponent 2, " };
const LISTS = { tray: "Dealt card", discard: "Your discard", oppDiscard: "Opponent 1, discard", opp2Discard: "Opponent 2, discard" };

/** The key that names a slot across renders. */
export function slotKey(zone, row, idx) { return "slot-" + zone + "-" + (row || "") + "-" + idx; }

/** A slot's name: "Top row, slot 2, empty", "Bottom row, slot 1, A♥", "Dealt card 3, K♠". */
export function slotName(zone, row, idx, card) {
  const where = row ? SEATS[zone] + ROW_LABELS[row] + " row, slot " + (idx + 1) : LISTS[zone] + " " + (idx + 1);
  return where + ", " + (card === null ? "empty" : cardName(card));
}

// The slots a typed list fills: from `idx` to the end of its row, or of the tray or discards.
function runOf(zone, row, idx) {
  const out = [];
  const limit = zone === "tray" ? traySize() : 13;
  for (let i = idx; i < limit; i++) {
    if (row && (!board[zone][row] || i >= board[zone][row].length)) break;
    if (!row && zone !== "tray" && document.querySelector('[data-fk="' + slotKey(zone, row, i) + '"]') === null) break;
    out.push(i);
  }
  return out;
}

/** Reads a typed list for the slots from (zone, row, idx) on: the cards already there may be retyped. */
export function readInto(zone, row, idx, text) {
  const slots = runOf(zone, row, idx);
  const own = slots.map((i) => readSlot(zone, row, i)).filter((c) => c !== null);
  const taken = usedPlaces();
  own.forEach((c) => taken.delete(c));
  return readCards(text, { jokers: MODE_INFO[table.mode].jokers, taken, max: slots.length });
}

/** Places read cards from (zone, row, idx) on; the rest of that run is left empty. */
export function placeInto(zone, row, idx, cards) {
  runOf(zone, row, idx).forEach((i, k) => writeSlot(zone, row, i, k < cards.length ? cards[k] : null));
  invalidateResults();
  render();
}

const typed = { tray: { text: "", error: "" }, picker: { text: "", error: "" } };

/** The tray's typed-cards field. */
export function trayField() {
  return cardField({
    kept: typed.tray, label: "Type the dealt cards", placeholder: "Type cards: Ah Kd 7c",
    read: (text) => readInto("tray", null, 0, text),
    place: (cards) => placeInto("tray", null, 0, cards),
    attrs: { "data-fk": "type-tray", "data-role": "tray-type" },
  });
}

/** The picker's typed-cards field: fills the chosen slot and the ones after it in its row. */
export function pickerField() {
  const p = board.picker;
  return cardField({
    kept: typed.picker, label: "Type cards for this slot and the ones after it", placeholder: "Type cards, then Enter",
    read: (text) => readInto(p.zone, p.row, p.idx, text),
    place: (cards) => { closePicker(); placeInto(p.zone, p.row, p.idx, cards); },
    attrs: { "data-fk": "type-picker", "data-role": "picker-type" },
  });
}

let focusAfter = null;
/** Opens the picker on a slot; its typed field takes the focus. */
export function openPickerAt(zone, row, idx) {
  board.picker = { zone, row, idx };
  typed.picker.text = "";
  typed.picker.error = "";
  slotTyped.message = "";
  focusAfter = "type-picker";
  render();
}
/** Closes the picker; the focus goes back to its slot. */
export function closePicker() {
  const p = board.picker;
  if (!p) return;
  board.picker = null;
  focusAfter = slotKey(p.zone, p.row, p.idx);
  render();
}
AFTER_RENDER.push(function () {
  if (!focusAfter) return;
  const el = document.querySelector('[data-fk="' + focusAfter + '"]');
  focusAfter = null;
  if (!el) return;
  el.focus();
  if (el.tagName === "INPUT") { try { el.setSelectionRange(el.value.length, el.value.length); } catch (e) { /* not a text field */ } }
});

// The format menu, once open from its button, has the focus on the format in use.
let menuWasOpen = false;
AFTER_RENDER.push(function () {
  const opened = frame.modeMenuOpen && !menuWasOpen;
  menuWasOpen = frame.modeMenuOpen;
  if (!opened || !document.activeElement || document.activeElement.getAttribute("data-fk") !== "mode-button") return;
  const on = document.querySelector('[data-role="mode-menu"] .mode-item.on');
  if (on) on.focus();
});

// A card typed straight onto a focused empty slot: its pending keys, and the message of the last
// card that did not go on, shown next to the board.
const slotTyper = slotTyping();
// A typed card's message is shown beside the row (or list) of its slot, `where`, and only while
// the board is as it was when the message came (`stamp`): the next change clears it.
export const slotTyped = { at: null, message: "", where: null, stamp: "" };
/** The row or list a slot's message is shown under: "hero-top", "tray", "discard". */
export function messagePlace(zone, row) { return row ? zone + "-" + row : zone; }
const boardStamp = () => usedCards().join(",");
/** The message to show under `where` now, or "". */
export function slotMessageAt(where) {
  return slotTyped.message && slotTyped.where === where && slotTyped.stamp === boardStamp() ? slotTyped.message : "";
}

// The next empty slot after idx in the same row or list, or null.
function nextEmpty(zone, row, idx) {
  const run = runOf(zone, row, idx + 1);
  const i = run.find((k) => readSlot(zone, row, k) === null);
  return i === undefined ? null : i;
}

function showSlotMessage(text, zone, row) {
  slotTyped.message = text;
  slotTyped.where = text ? messagePlace(zone, row) : null;
  slotTyped.stamp = boardStamp();
  const el = document.querySelector('[data-role="slot-type-msg"]');
  if (!el) return;
  el.textContent = text;
  // In place at once, under the slot's row, where the next drawing puts it too.
  const anchor = text ? document.querySelector('[data-msg-anchor="' + slotTyped.where + '"]') : null;
  if (anchor && anchor.nextElementSibling !== el) anchor.after(el);
}

/** The keys typed so far on an empty slot ("A", "10"), or "". */
function pendingOn(zone, row, idx) { return slotTyped.at === slotKey(zone, row, idx) ? slotTyper.text : ""; }
/** An empty slot's name and content while a card is being typed on it. */
export function pendingView(zone, row, idx) {
  const text = pendingOn(zone, row, idx);
  return { name: slotName(zone, row, idx, null) + (text ? ", typing " + text : ""), mark: text ? h("span", { class: "slot-typing", "aria-hidden": "true" }, text) : null };
}
// Shows the pending keys on the slot itself, in place: the slot keeps the focus.
function showPending(el, zone, row, idx) {
  const old = el.querySelector(".slot-typing");
  if (old) old.remove();
  const view = pendingView(zone, row, idx);
  el.setAttribute("aria-label", view.name);
  if (view.mark) el.append(view.mark);
}

// A key on a focused empty slot: answers whether it was part of a typed card.
function typeOnSlot(e, zone, row, idx) {
  const key = slotKey(zone, row, idx);
  if (slotTyped.at !== key) slotTyper.clear();
  // A separator typed right after a card, as in "Ah Kd": the next slot already has the focus.
  if (slotTyper.separator(e)) { e.preventDefault(); return true; }
  const step = slotTyper.key(e);
  if (!step) {
    if (slotTyped.at === key) { slotTyped.at = null; showPending(e.currentTarget, zone, row, idx); }
    return false;
  }
  e.preventDefault();
  if (!step.done) {
    slotTyped.at = step.text ? key : null;
    showSlotMessage("", zone, row);
    showPending(e.currentTarget, zone, row, idx);
    return true;
  }
  slotTyped.at = null;
  showPending(e.currentTarget, zone, row, idx);
  const read = readCards(step.text, { jokers: MODE_INFO[table.mode].jokers, taken: usedPlaces(), max: 1 });
  if (!read.ok) { showSlotMessage(read.message, zone, row); return true; }
  showSlotMessage("", zone, row);
  writeSlot(zone, row, idx, read.cards[0]);
  invalidateResults();
  const next = nextEmpty(zone, row, idx);
  const el = next === null ? null : document.querySelector('[data-fk="' + slotKey(zone, row, next) + '"]');
  if (el) { el.focus(); slotTyper.placed(); }
  render();
  return true;
}

/**
 * The keys of a focused slot: Enter or Space opens the picker; on an empty slot a typed card
 * ("Ah", "10d", "J1") goes straight on; on a filled one a typed rank opens the picker with it.
 */
export function slotKeys(zone, row, idx) {
  return function (e) {
    // The screen's chords (Ctrl+Enter runs or stops the rollout) are the screen's, on a slot too.
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (readSlot(zone, row, idx) === null && typeOnSlot(e, zone, row, idx)) { e.stopPropagation(); return; }
    // Esc (with no card half typed) leaves the slot, so the screen's own keys (T) work again.
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      e.currentTarget.blur();
      return;
    }
    if (e.key === "Enter" || e.key === " ") { e.preventDefault(); openPickerAt(zone, row, idx); return; }
    if ((e.key === "Delete" || e.key === "Backspace") && readSlot(zone, row, idx) !== null) {
      e.preventDefault();
      writeSlot(zone, row, idx, null);
      invalidateResults();
      render();
      return;
    }
    if (e.key.length === 1 && /[2-9tjqkaTJQKA1xX*]/.test(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      openPickerAt(zone, row, idx);
      typed.picker.text = e.key;
    }
  };
}

// Ctrl+Enter, from anywhere on the screen but the trainer (where it confirms the decision):
// stops a streaming rollout, else runs the Board Setup's.
function runOrStop() {
  if (rollout.run.status === "streaming") { stopRollout(); return; }
  if (frame.tab === "trainer" || validate().length) return;
  runRollout();
}

export const SHORTCUTS = [
  [["Ctrl", "Enter"], "Run the rollout (Board Setup), or stop it while it runs; confirm the decision (Trainer)"],
  [["P"], "Trainer: type a placement (\"top Ah Kh; mid 7c; bot 2d\")"],
  [["N"], "Trainer: the next hand, once a hand is over"],
  [["Enter"], "Trainer: on a dealt card, select it; on a slot of a row, place the selected cards in that row"],
  [["Enter"], "On a card slot: open the card picker; in a card field: place the typed cards"],
  [["A", "…", "2"], "On an empty card slot: type a card (\"Ah\") to put it there, the focus going on to the next; on a filled one: open the picker with it"],
  [["Delete"], "On a card slot: clear it"],
  [["T"], "Type the dealt cards into the tray"],
  [["Ctrl", "Shift", "C"], "Show the position as one line of text, selected to copy"],
  [["Ctrl", "Shift", "V"], "Paste a position line and read it onto the board"],
  [["Esc"], "Close the card picker, the format menu or the settings drawer"],
  [["?"], "Show these shortcuts"],
];
const help = installHelp("Keyboard shortcuts", SHORTCUTS);

document.addEventListener("keydown", function (e) {
  if (help.isOpen() || positionDialogOpen()) return;
  if (board.picker) {
    if (e.key === "Escape") { e.preventDefault(); closePicker(); return; }
    trapTab(e, document.querySelector(".picker"));
    return;
  }
  if (frame.modeMenuOpen && (e.key === "ArrowDown" || e.key === "ArrowUp" || e.key === "Home" || e.key === "End")) {
    // The format menu as the platform's menus: the arrows walk its choices, Enter takes one.
    const items = [...document.querySelectorAll('[data-role="mode-menu"] .mode-item')];
    if (!items.length) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement);
    const next = e.key === "Home" ? 0 : e.key === "End" ? items.length - 1
      : at < 0 ? Math.max(0, items.findIndex((b) => b.classList.contains("on")))
      : (at + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length;
    items[next].focus();
    return;
  }
  if (e.key === "Escape") {
    if (frame.modeMenuOpen) { frame.modeMenuOpen = false; focusAfter = "mode-button"; render(); return; }
    if (frame.settingsOpen) { frame.settingsOpen = false; focusAfter = "gear"; render(); return; }
    return;
  }
  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) { e.preventDefault(); runOrStop(); return; }
  if (e.ctrlKey && e.shiftKey && (e.key === "C" || e.key === "c" || e.key === "V" || e.key === "v")) {
    if (typing(e) && e.target.value && e.target.selectionStart !== e.target.selectionEnd) return;
    e.preventDefault();
    openPositionDialog(e.key.toLowerCase() === "v");
    return;
  }
  if (typing(e) || e.ctrlKey || e.altKey || e.metaKey) return;
  if ((e.key === "t" || e.key === "T") && frame.tab === "board") {
    const field = document.querySelector('[data-role="tray-type"]');
    if (field) { e.preventDefault(); field.focus(); }
  }
});
