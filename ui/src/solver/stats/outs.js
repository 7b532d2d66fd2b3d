// The Stats tab's outs card.
import { h } from "../../common/h.js";
import { clamp } from "../../common/numbers.js";
import { handComplete, usedCards } from "../board/board.js";
import { MODE_INFO } from "../core/constants.js";
import { numField, selectEl } from "../core/fields.js";
import { board, table } from "../core/records.js";
import { drafts, render } from "../core/render.js";
import * as StatsMath from "./math.js";

export const outsInput = { outs: 8, unseen: null, need: 1 };
const OUTS_ROWS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 20];
// What the hero cannot see: the format's deck without the cards on the Board Setup.
function defaultUnseen() { return MODE_INFO[table.mode].deck - usedCards().length; }
function streetsLeft() { return handComplete() ? 0 : board.street === 0 ? 4 : 4 - board.street; }
export function renderOutsCard() {
  const o = outsInput, info = MODE_INFO[table.mode];
  const manual = o.unseen !== null;
  const unseen = manual ? o.unseen : defaultUnseen();
  const left = streetsLeft();
  return h("div", { class: "panel stats-card", "data-card": "outs" },
    h("div", { class: "card-t" }, "Hitting your outs"),
    h("div", { class: "card-s" }, "You see 3 cards per street and place 2, so any out that arrives is effectively always playable. Probabilities below are over cards seen: 3 per remaining street, drawn from the cards you cannot see (including everything the opponent holds or will draw)."),
    h("div", { class: "controls" },
      h("label", { class: "inline" }, "Outs ", numField("outs-outs", o.outs, { min: "1", max: "40", step: "1", style: "width:70px" }, function (text) {
        if (!/^\s*\d+\s*$/.test(text)) return;
        o.outs = clamp(parseInt(text, 10), 1, 40);
        render();
      })),
      h("label", { class: "inline" }, "Unseen cards ", numField("outs-unseen", unseen, { min: "1", max: String(info.deck), step: "1", style: "width:70px" }, function (text) {
        if (!/^\s*\d+\s*$/.test(text)) return;
        o.unseen = clamp(parseInt(text, 10), 1, info.deck);
        render();
      })),
      manual ? h("button", { "data-action": "outs-board", onclick: function () { o.unseen = null; delete drafts["outs-unseen"]; render(); } }, "use board") : null,
      h("label", { class: "inline" }, "Need ", selectEl("outs-need", [[1, "any 1"], [2, "2 of them"], [3, "3 of them"]], o.need, function (v) { o.need = v; render(); }))),
    h("table", { class: "grid outs", "data-role": "outs-table" },
      h("thead", null, h("tr", null, h("th", null, "Outs"), [1, 2, 3, 4].map(function (s) {
        return h("th", { class: s === left ? "hl" : "" }, h("div", null, s + " street" + (s === 1 ? "" : "s")), h("div", { class: "sub" }, 3 * s + " cards"));
      }))),
      h("tbody", null, OUTS_ROWS.map(function (k) {
        return h("tr", { class: k === o.outs ? "hl" : "", "data-outs": String(k) }, h("th", null, String(k)), [1, 2, 3, 4].map(function (s) {
          const p = StatsMath.pAtLeast(k, unseen, 3 * s, o.need);
          return h("td", { class: "mono" + (s === left ? " col" : ""), "data-streets": String(s), style: "background:rgba(98,217,220," + (0.45 * p).toFixed(3) + ")" }, (100 * p).toFixed(1));
        }));
      }))),
    h("div", { class: "help", "data-role": "outs-note" },
      left > 0 ? "Highlighted column is your current spot: " + left + " street" + (left === 1 ? "" : "s") + " left, " + unseen + " cards unseen" + (manual ? " (manual)." : " (from the board).")
        : "Set a street on the board tab to highlight your current spot.",
      " ",
      info.midHigh ? "With a high middle the binding constraint is the ordering chain, so count outs that improve a row without overtaking the row above it."
        : "Counting outs for the middle: a card qualifies only if it is 10 or lower, does not pair the row, and does not complete a straight or flush."));
}
