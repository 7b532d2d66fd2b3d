// Card codes and their texts. 0..51 are suit * 13 + rank (rank 0..12 = "23456789TJQKA", suit
// 0..3 = spades, hearts, clubs, diamonds); 52 and 53 are the jokers.
export const RANKS = "23456789TJQKA";
export const SUIT_LETTERS = "shcd";
export const SUIT_SYMBOLS = "\u2660\u2665\u2663\u2666";
export const SUIT_NAMES = ["Spades", "Hearts", "Clubs", "Diamonds"];

export function isJoker(code) { return code >= 52; }
export function validCard(code) { return Number.isInteger(code) && code >= 0 && code <= 53; }
// The suit letter a card is styled by; "j" for a joker.
export function suitKey(code) { return isJoker(code) ? "j" : SUIT_LETTERS[Math.floor(code / 13)]; }
export function rankOf(code) { return RANKS[code % 13]; }
export function suitSymbol(code) { return SUIT_SYMBOLS[Math.floor(code / 13)]; }

// The text the engines read and write: rank and suit letters ("As"), jokers "J1" and "J2".
export function cardText(code) {
  return isJoker(code) ? "J" + (code - 51) : rankOf(code) + SUIT_LETTERS[Math.floor(code / 13)];
}
// The same for any value: "?" for anything that is not a card code.
export function cardTextOf(value) { return validCard(value) ? cardText(value) : "?"; }
// Rank letter and suit symbol ("A♠"); jokers "JK1" and "JK2".
export function cardHeading(code) {
  return isJoker(code) ? "JK" + (code - 51) : rankOf(code) + suitSymbol(code);
}
// The label of a card picker's button: as the heading, with jokers "JK 1" and "JK 2".
export function pickLabel(code) {
  return isJoker(code) ? "JK " + (code - 51) : rankOf(code) + suitSymbol(code);
}
