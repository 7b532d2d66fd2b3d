// Cards as the library screen draws them: tiles, rows of tiles and figures.
import { h } from "../common/h.js";
import { RANKS, SUIT_LETTERS, SUIT_SYMBOLS, cardHeading as heading, cardTextOf, readingOrder, validCard } from "../common/cards.js";

export function cardList(v) { return Array.isArray(v) ? v : []; }
// Card text as the service reads it ("As", "J1"), and heading text ("A♠", "JK1"); "?" for
// anything that is not a card.
export const cardText = cardTextOf;
export function cardHeading(c) { return validCard(c) ? heading(c) : "?"; }
export function cardTile(c, small) {
  let suit = "x", rank = "?", mark = "";
  if (validCard(c)) {
    if (c >= 52) { suit = "j"; rank = "JK"; mark = String(c - 51); }
    else { suit = SUIT_LETTERS[Math.floor(c / 13)]; rank = RANKS[c % 13]; mark = SUIT_SYMBOLS[Math.floor(c / 13)]; }
  }
  return h("div", { class: "card" + (small ? " small" : ""), "data-suit": suit, "data-rank": rank, "data-mark": mark,
    "data-card": validCard(c) ? c : null, title: cardHeading(c), role: "img", "aria-label": cardHeading(c) });
}
export function tiles(cards, small) { return h("div", { class: "tiles" }, cardList(cards).map((c) => cardTile(c, small))); }
// A finished hand or row, in the order a player reads it.
export function handTiles(cards, small) { return tiles(readingOrder(cardList(cards)), small); }
// Three labelled rows of tiles, each as a player reads it.
export function rowsView(rows, small) {
  const r = rows && typeof rows === "object" ? rows : {};
  return h("div", { class: "rows" },
    [["Top", r.top], ["Middle", r.mid], ["Bottom", r.bot]].map(([label, cards]) =>
      h("div", { class: "row" }, h("span", { class: "lbl" }, label), handTiles(cards, small))));
}
export function figure(value, key) { return h("div", { class: "figure" }, h("div", { class: "v" }, value), h("div", { class: "k" }, key)); }
