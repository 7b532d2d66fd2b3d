// The position as one line of text: the dialog that shows the Board Setup's position to copy,
// and reads a pasted one back onto the board with the board's own checks.
import { h } from "../../common/h.js";
import { trapTab } from "../../common/keyboard.js";
import { positionText, readPosition } from "../../common/position-text.js";
import { ROWS, clearBoardCards, discardSlots, filled, invalidateResults, opponents, traySize } from "./board.js";
import { MODE_INFO } from "../core/constants.js";
import { board, emptyBoard, emptySlots, table } from "../core/records.js";
import { render } from "../core/render.js";
import { applyMode, setPlayerCount } from "../frame/table-changes.js";

const FORMAT_FACTS = Object.fromEntries(Object.keys(MODE_INFO).map((k) => [k, { jokers: Boolean(MODE_INFO[k].jokers) }]));

/** The Board Setup's position as the record position-text.js writes. */
export function currentPosition() {
  const boards = [board.hero, board.opp, board.opp2].map((b) => ({ top: filled(b.top), mid: filled(b.mid), bot: filled(b.bot), discards: [], fantasyland: 0 }));
  boards[0].discards = filled(board.heroDiscards.slice(0, discardSlots()));
  opponents().forEach((o) => {
    boards[o.index + 1].discards = filled(board[o.discards].slice(0, o.hiddenDiscards));
    boards[o.index + 1].fantasyland = o.fl;
  });
  return { mode: table.mode, players: table.playerCount, street: board.street, boards, tray: filled(board.tray.slice(0, traySize())) };
}

/** Reads a position line onto the board. Answers "" or the message of what failed (the board is then unchanged). */
export function applyPositionText(text) {
  const read = readPosition(text, FORMAT_FACTS);
  if (!read.ok) return read.message;
  const p = read.position;
  if (p.street > 4) return "street " + p.street + ": street is 0 to 4";
  const info = MODE_INFO[p.mode];
  for (let i = 1; i < p.players; i++) {
    const fl = p.boards[i].fantasyland;
    if (fl && info.flCounts.indexOf(fl) < 0) return PLAYER_NAMES[i] + " fantasyland " + fl + ": " + info.name + " deals " + info.flCounts.join(" or ") + " cards";
    if (fl && (ROWS.some((r) => p.boards[i][r].length) || p.boards[i].discards.length)) return PLAYER_NAMES[i] + ": a Fantasyland opponent has no cards on the board";
  }
  if (p.mode !== table.mode) applyMode(p.mode);
  setPlayerCount(p.players);
  clearBoardCards();
  board.street = p.street;
  const seat = (b, rows) => {
    const out = emptyBoard();
    ROWS.forEach((r) => rows[r].forEach((c, i) => { out[r][i] = c; }));
    return out;
  };
  const list = (cards, n) => { const out = emptySlots(n); cards.forEach((c, i) => { out[i] = c; }); return out; };
  board.hero = seat(board.hero, p.boards[0]);
  board.opp = seat(board.opp, p.boards[1]);
  board.opp2 = seat(board.opp2, p.boards[2]);
  board.heroDiscards = list(p.boards[0].discards, 4);
  board.oppDiscards = list(p.boards[1].discards, 4);
  board.opp2Discards = list(p.boards[2].discards, 4);
  board.tray = list(p.tray, 5);
  board.opponentFLCounts = [p.boards[1].fantasyland, p.players === 3 ? p.boards[2].fantasyland : 0];
  invalidateResults();
  render();
  return "";
}
const PLAYER_NAMES = ["hero", "opp1", "opp2"];

// The dialog: its field holds the current position, selected, so Ctrl+C copies it; a pasted line
// and Enter (or "Read position") put it on the board.
let dialog = null;
export function positionDialogOpen() { return dialog !== null; }
export function closePositionDialog() {
  if (!dialog) return;
  const back = dialog.before;
  dialog.el.remove();
  dialog = null;
  if (back && back.isConnected) back.focus();
}
export function openPositionDialog(paste) {
  if (dialog) return;
  const before = document.activeElement;
  const text = positionText(currentPosition());
  const error = h("p", { class: "position-error", role: "alert", "data-role": "position-error" });
  const field = h("input", { type: "text", class: "position-field", "data-role": "position-field", "aria-label": "Position", value: paste ? "" : text, spellcheck: "false", autocomplete: "off",
    onkeydown: (e) => { if (e.key === "Enter") { e.preventDefault(); readBack(); } } });
  const readBack = () => {
    const message = applyPositionText(field.value);
    if (message) { error.textContent = message; field.setAttribute("aria-invalid", "true"); field.focus(); return; }
    closePositionDialog();
  };
  const copy = () => {
    field.value = text;
    field.select();
    let done = false;
    try { done = document.execCommand("copy"); } catch (e) { done = false; }
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).catch(() => {});
    error.textContent = done ? "Copied." : "Selected: press Ctrl+C to copy.";
    field.focus();
  };
  const el = h("div", { class: "picker-back position-back", "data-role": "position-dialog", onclick: (e) => { if (e.target === e.currentTarget) closePositionDialog(); } },
    h("div", { class: "picker position-box", role: "dialog", "aria-modal": "true", "aria-labelledby": "position-title" },
      h("h2", { id: "position-title" }, "Position as text"),
      h("p", { class: "help" }, "Copy this line to keep the position, or paste one and press Enter."),
      field, error,
      h("div", { class: "picker-foot" },
        h("button", { "data-action": "position-copy", onclick: copy }, "Copy"),
        h("button", { class: "primary", "data-action": "position-read", onclick: readBack }, "Read position"),
        h("button", { "data-action": "position-close", onclick: closePositionDialog }, "Close"))));
  dialog = { el, before };
  document.body.append(el);
  field.focus();
  field.select();
}

document.addEventListener("keydown", (e) => {
  if (!dialog) return;
  if (e.key === "Escape") { e.preventDefault(); e.stopImmediatePropagation(); closePositionDialog(); return; }
  trapTab(e, dialog.el);
}, true);
