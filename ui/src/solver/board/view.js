// The Board Setup view: slots, the card picker, drag-and-drop, the seats and the tray.
import { h } from "../../common/h.js";
import { ROWS, ROW_LABELS, boardEmpty, clearBoard, discardSlots, filled, handComplete, invalidateResults, opponents, readSlot, runRollout, setOpponentFantasyland, setStreet, swapBoards, traySize, usedCards, validate, writeSlot } from "./board.js";
import { closePicker, messagePlace, openPickerAt, pendingView, pickerField, slotKey, slotKeys, slotMessageAt, slotName, slotTyped, trayField } from "./keys.js";
import { openPositionDialog } from "./position-dialog.js";
import { cardEl, cardTxt } from "../core/cards.js";
import { MODE_INFO } from "../core/constants.js";
import { selectEl } from "../core/fields.js";
import { AFTER_RENDER, FRAME_HOOKS, TAB_VIEWS } from "../core/hooks.js";
import { board, rollout, table } from "../core/records.js";
import { render } from "../core/render.js";
import { studyOpen } from "../saved/study-note.js";

let dragSource = null;
function openPicker(zone, row, idx) { openPickerAt(zone, row, idx); }
function slotEl(zone, row, idx, small) {
  const card = readSlot(zone, row, idx);
  const p = board.picker;
  const editing = p && p.zone === zone && p.row === row && p.idx === idx;
  const typing = card === null ? pendingView(zone, row, idx) : null;
  const el = h("div", {
    class: "slot" + (small ? " small" : "") + (card !== null ? " filled" : "") + (editing ? " editing" : ""),
    "data-zone": zone, "data-row": row || "", "data-idx": String(idx), draggable: card !== null ? "true" : null,
    tabindex: "0", role: "button", "aria-label": typing ? typing.name : slotName(zone, row, idx, card), "data-fk": slotKey(zone, row, idx),
    onclick: function () { openPicker(zone, row, idx); }, onkeydown: slotKeys(zone, row, idx),
    ondragstart: function (e) {
      dragSource = { zone: zone, row: row, idx: idx };
      try { e.dataTransfer.setData("text/plain", cardTxt(card)); e.dataTransfer.effectAllowed = "move"; } catch (x) { /* no transfer */ }
    },
    ondragend: function () { dragSource = null; },
    ondragover: function (e) { if (dragSource) { e.preventDefault(); el.classList.add("drop-hover"); } },
    ondragleave: function () { el.classList.remove("drop-hover"); },
    ondrop: function (e) {
      e.preventDefault();
      el.classList.remove("drop-hover");
      const from = dragSource;
      dragSource = null;
      if (!from) return;
      moveSlot(from, { zone: zone, row: row, idx: idx });
    },
  }, card !== null ? cardEl(card, { small: small }) : typing.mark);
  return el;
}
// Swaps two slots (onto an empty slot: moves the card).
function moveSlot(from, to) {
  if (from.zone === to.zone && from.row === to.row && from.idx === to.idx) return;
  const a = readSlot(from.zone, from.row, from.idx);
  if (a === null) return;
  const b = readSlot(to.zone, to.row, to.idx);
  writeSlot(to.zone, to.row, to.idx, a);
  writeSlot(from.zone, from.row, from.idx, b);
  invalidateResults();
  render();
}
function renderPicker() {
  const p = board.picker;
  const own = readSlot(p.zone, p.row, p.idx);
  const used = usedCards();
  const choose = function (c) {
    writeSlot(p.zone, p.row, p.idx, c);
    invalidateResults();
    closePicker();
  };
  const cardBtn = function (c) {
    return h("button", { class: "picker-card", "data-card": String(c), disabled: used.indexOf(c) >= 0 && c !== own, onclick: function () { choose(c); } }, cardEl(c, { small: true }));
  };
  const rows = [0, 1, 2, 3].map(function (s) {
    const cards = [];
    for (let r = 12; r >= 0; r--) cards.push(cardBtn(s * 13 + r));
    return h("div", { class: "picker-row" }, cards);
  });
  if (MODE_INFO[table.mode].jokers) rows.push(h("div", { class: "picker-row jokers" }, h("span", { class: "help" }, "JK"), cardBtn(52), cardBtn(53)));
  return h("div", { class: "picker-back", onclick: function (e) { if (e.target === e.currentTarget) closePicker(); } },
    h("div", { class: "picker", role: "dialog", "aria-modal": "true", "aria-label": "Choose a card" }, h("div", { class: "picker-type-row" }, pickerField()), rows,
      h("div", { class: "picker-foot" },
        own !== null ? h("button", { "data-action": "clear-slot", onclick: function () { choose(null); } }, "Clear slot") : h("span"),
        h("button", { onclick: closePicker }, "Close"))));
}

// Board Setup view
function stackText(s) { return s === 0 ? "unlimited" : Number(s).toFixed(2) + " pts"; }
// The typed-card message (one element, a live region): under the row or list of the slot it
// is about, else empty in the middle column.
function slotMessage(text) { return h("div", { class: "slot-type-msg card-type-error", role: "alert", "data-role": "slot-type-msg" }, text); }
function messageUnder(where) {
  const text = slotMessageAt(where);
  return text ? slotMessage(text) : null;
}
function rowsView(zone) {
  return ROWS.map(function (r) {
    const row = board[zone][r];
    const where = messagePlace(zone, r);
    return [h("div", { class: "board-row", "data-board-row": zone + "-" + r, "data-msg-anchor": where },
      h("div", { class: "lbl" }, ROW_LABELS[r] + " · " + filled(row).length + "/" + row.length),
      h("div", { class: "slots" }, row.map(function (c, i) { return slotEl(zone, r, i); }))), messageUnder(where)];
  });
}
function discardRow(zone, count, label) {
  if (!count) return null;
  const slots = [];
  for (let i = 0; i < count; i++) slots.push(slotEl(zone, null, i, true));
  const where = messagePlace(zone, null);
  return [h("div", { class: "board-row discards", "data-discards": zone, "data-msg-anchor": where }, h("div", { class: "lbl" }, label), h("div", { class: "slots" }, slots)),
    messageUnder(where)];
}
function renderBoard() {
  const info = MODE_INFO[table.mode];
  const problems = validate();
  const ds = discardSlots();
  const known = filled(board.heroDiscards.slice(0, ds)).length;
  const opps = opponents();
  const flOpp = opps.some(function (o) { return o.fl > 0; });
  const empty = boardEmpty();
  const hero = h("div", { class: "panel seat hero", "data-seat": "hero" },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "YOU"),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name" }, "Hero"), h("div", { class: "seat-stack mono" }, stackText(table.seatStacks[0]))),
      h("span", { class: "chip" }, "Discards: " + ds)),
    rowsView("hero"),
    discardRow("discard", ds, "Your prior discards · blank = forgotten (treated as hidden dead)"));
  const oppPanels = opps.map(function (o) {
    const options = [[0, "Normal play"]].concat(info.flCounts.map(function (n) { return [n, n + "-card Fantasyland"]; }));
    let body;
    if (o.fl > 0) {
      body = h("div", { class: "fl-state" }, h("div", { class: "t" }, o.fl + "-card Fantasyland"),
        h("div", { class: "help" }, "The " + o.fl + " hidden cards are dealt from the shared unseen deck. At showdown this opponent uses a stack-aware Fantasyland setting policy; " + (o.fl - 13) + " card(s) will be discarded."));
    } else {
      body = [rowsView(o.zone), discardRow(o.dzone, o.hiddenDiscards, "Their discards · blank = unknown, fill in any you saw"),
        o.placed === 0 ? h("div", { class: "help" }, "Empty board = rollouts deal and play this opponent’s initial 5.") : null];
    }
    return h("div", { class: "panel seat", "data-seat": o.zone },
      h("div", { class: "seat-head" }, h("div", { class: "avatar" }, o.avatar),
        h("div", { style: "flex:1" }, h("div", { class: "seat-name" }, o.label), h("div", { class: "seat-stack mono" }, stackText(table.seatStacks[o.index + 1]))),
        h("label", { class: "help" }, "Current state ", selectEl("oppfl-" + o.index, options, o.fl, function (v) { setOpponentFantasyland(o.index, v); }))),
      body);
  });
  const three = table.playerCount === 3;
  const flLine = table.mode === "pineapple" ? "QQ+ top → 14 cards" : table.mode === "pineapple27" ? "KK+ top / 75432 mid" : "QQ+ top (progressive)";
  const center = h("div", { class: "center-col" },
    h("div", { class: "street-pills" }, ["Init", "1", "2", "3", "4"].map(function (t, s) {
      return h("button", { class: board.street === s ? "on" : "", "data-street": String(s), onclick: function () { setStreet(s); } }, t);
    })),
    h("div", { class: "street-circle" }, h("div", { class: "c" }, "STREET"), h("div", { class: "v" }, board.street === 0 ? "INIT" : board.street + "/4")),
    h("div", { class: "rules" }, h("div", null, "Order: " + info.orderNote), h("div", null, "Middle: " + info.midLabel), h("div", null, "FL: " + flLine)),
    h("button", { "data-action": "seats", disabled: empty || flOpp,
      title: flOpp ? "Seat rotation is unavailable while an opponent is marked in Fantasyland" : three ? "Rotate hero → opponent 2 → opponent 1" : "Exchange both seats",
      onclick: swapBoards }, three ? "↻ Rotate seats" : "⇄ Swap seats"),
    h("button", { "data-action": "position-text", title: "The position as one line of text, to copy or paste (Ctrl+Shift+C, Ctrl+Shift+V)", onclick: function () { openPositionDialog(false); } }, "Position as text"),
    h("div", { class: "chip status " + (problems.length ? "bad" : "ok"), "data-role": "status" }, problems.length ? problems[0] : "Ready — " + known + "/" + ds + " discards known"),
    slotMessageAt(slotTyped.where) ? null : slotMessage(""),
    studyOpen.note ? h("div", { class: "help", role: "status", "data-role": "study-note" }, studyOpen.note) : null);
  const ts = traySize();
  const traySlots = [];
  for (let i = 0; i < ts; i++) traySlots.push(slotEl("tray", null, i));
  const streaming = rollout.run.status === "streaming";
  const tray = h("div", { class: "tray-bar" },
    h("div", { class: "msg" }, handComplete() ? "Hand complete — all 13 cards placed." : board.street === 0 ? "Initial deal — drag onto your board, or click a slot:" : "Dealt this street — drag 2 onto your board, leave 1 as the discard:"),
    h("div", { class: "slots", "data-role": "tray", "data-msg-anchor": "tray" }, traySlots),
    messageUnder("tray"),
    ts ? trayField() : null,
    h("div", { class: "spacer" }),
    h("button", { class: board.confirmClear ? "danger" : "", "data-role": "clear", disabled: empty, onclick: clearBoard }, board.confirmClear ? "Confirm clear" : "Clear board"),
    h("button", { class: "primary", "data-action": "run", disabled: streaming || problems.length > 0, title: problems.length ? problems[0] : null, onclick: runRollout },
      streaming ? "Running…" : "Run Rollout →"));
  return h("div", { class: "board-view" },
    three ? h("div", { class: "note3" }, "Experimental three-player model: all cards come from one shared deck and all three pairwise scores settle simultaneously. A seat cannot lose more than its balance; two winning creditors split a short payment proportionally. Turn-order timing and collusion are not modeled.") : null,
    h("div", { class: "board-grid" }, hero, center, h("div", { class: "opp-col" }, oppPanels)),
    tray);
}
TAB_VIEWS.board = renderBoard;
// The card picker lies over the screen while a slot is being filled.
FRAME_HOOKS.overlays.push(function () { return board.picker ? renderPicker() : null; });

// The tray bar stays at the bottom of the view over the seats: the view keeps room for it below
// whatever is scrolled into sight, so no slot ends up under the bar.
AFTER_RENDER.push(function () {
  const wrap = document.querySelector(".body-wrap"), tray = wrap && wrap.querySelector(".tray-bar");
  if (tray) wrap.style.scrollPaddingBottom = tray.offsetHeight + 14 + "px";
});
