// The solver screen's card texts and faces: ten reads "10", jokers "Jk1" and "Jk2" in text and
// "JK" with "★1" and "★2" on the face.
import { RANKS, SUIT_LETTERS, SUIT_SYMBOLS, isJoker, suitKey } from "../../common/cards.js";
import { h } from "../../common/h.js";

export const SUIT_COLOURS = { s: "#23232b", h: "#c8392a", c: "#2f8f52", d: "#2f5fc8", j: "linear-gradient(135deg, #7b3fe4, #e0b12e)" };

function rankChar(c) { if (isJoker(c)) return "JK"; const r = RANKS[c % 13]; return r === "T" ? "10" : r; }
function suitChar(c) { return isJoker(c) ? "★" : SUIT_SYMBOLS[Math.floor(c / 13)]; }
export function cardTxt(c) { return isJoker(c) ? "Jk" + (c - 51) : rankChar(c) + suitChar(c); }
// A card's name for screen readers: its text, a joker's as the card shows it ("JK★1, joker 1").
export function cardName(c) { return isJoker(c) ? "JK★" + (c - 51) + ", joker " + (c - 51) : cardTxt(c); }
// The code of a card text "As" (rank letter, suit letter).
export function mk(text) { return SUIT_LETTERS.indexOf(text[1]) * 13 + RANKS.indexOf(text[0]); }
export function cardEl(c, opts) {
  opts = opts || {};
  const s = suitKey(c);
  return h("div", { class: "card" + (opts.small ? " small" : ""), "data-card-suit": s, style: "background:" + SUIT_COLOURS[s], title: cardTxt(c) },
    h("span", { class: "rank" }, isJoker(c) ? "JK" : rankChar(c)),
    h("span", { class: "suit" }, isJoker(c) ? "★" + (c - 51) : suitChar(c)));
}
