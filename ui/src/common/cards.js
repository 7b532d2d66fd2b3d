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

// A row or hand as a player reads it: cards of one rank together, the larger groups first (a set,
// then pairs), each group and the single cards from the highest rank down, a wheel with its ace
// last (5 4 3 2 A); the jokers after the naturals. Equal ranks keep the suit order. Anything that
// is not a card code stays at the end, in its place.
export function readingOrder(cards) {
  const list = Array.isArray(cards) ? cards : [];
  const naturals = list.filter((c) => validCard(c) && !isJoker(c));
  const count = new Map();
  for (const c of naturals) count.set(c % 13, (count.get(c % 13) || 0) + 1);
  const wheel = count.size === 5 && [12, 0, 1, 2, 3].every((r) => count.has(r));
  const rank = (c) => (wheel && c % 13 === 12 ? -1 : c % 13);
  naturals.sort((a, b) => count.get(b % 13) - count.get(a % 13) || rank(b) - rank(a) || a - b);
  const jokers = list.filter((c) => validCard(c) && isJoker(c)).sort((a, b) => a - b);
  return naturals.concat(jokers, list.filter((c) => !validCard(c)));
}

// The two jokers are one card to a player: rows that differ only in which joker sits where are
// one set. `setIdentity` names a set of rows (arrays of codes) with the jokers made alike;
// `distinctSets` keeps the first of the items with jokers that name the same set (sets without
// a joker are all kept).
export function setIdentity(rows) {
  return rows.map((row) => (Array.isArray(row) ? row : []).map((c) => (validCard(c) && isJoker(c) ? 52 : c)).sort((a, b) => a - b).join(",")).join("|");
}
export function distinctSets(items, rowsOf) {
  const seen = new Set();
  return items.filter((item) => {
    const rows = rowsOf(item);
    if (!rows.some((row) => Array.isArray(row) && row.some((c) => validCard(c) && isJoker(c)))) return true;
    const id = setIdentity(rows);
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
