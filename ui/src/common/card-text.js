// Typed cards: the one reader of what a player types where cards are entered.
//
// A card is a rank then a suit, in either letter case: ranks A K Q J T 9 8 7 6 5 4 3 2 (also
// 10), suits s h c d (also ♠ ♥ ♣ ♦ and their outline forms). Jokers are J1 and J2; X and * take
// the first joker not yet used. Cards are separated by spaces or commas, or run together
// ("AhKd7c"). Codes are the engine's: suit × 13 + rank, 52 and 53 the jokers.
//
// Nothing is placed until the whole list reads: the reader answers either every card or the
// first token that failed, with a message that names it.

const RANKS = "23456789TJQKA";
const SUIT_LETTERS = "shcd";
const SUIT_SIGNS = { "♠": 0, "♤": 0, "♥": 1, "♡": 1, "♣": 2, "♧": 2, "♦": 3, "♢": 3 };
export const JOKER_1 = 52;
export const JOKER_2 = 53;

// Commas and every white-space character (the no-break and ideographic spaces included).
const SEPARATORS = /[,\s]+/u;

/** The text of one card: "Ah", "Td", "J1". */
export function cardText(code) {
  if (code >= 52) return "J" + (code - 51);
  return RANKS[code % 13] + SUIT_LETTERS[Math.floor(code / 13)];
}

function suitAt(chars, i) {
  const c = chars[i];
  if (c === undefined) return -1;
  const letter = SUIT_LETTERS.indexOf(c.toLowerCase());
  if (letter >= 0) return letter;
  return c in SUIT_SIGNS ? SUIT_SIGNS[c] : -1;
}

// One card at chars[i]: { kind: "card", code, length } or { kind: "joker", which, length }
// (which 0 for "the next free joker"), or null.
function cardAt(chars, i) {
  const c = chars[i].toUpperCase();
  if (c === "X" || c === "*") return { kind: "joker", which: 0, length: 1 };
  if (c === "J" && (chars[i + 1] === "1" || chars[i + 1] === "2")) {
    return { kind: "joker", which: Number(chars[i + 1]), length: 2 };
  }
  let rank;
  let length;
  if (c === "1" && chars[i + 1] === "0") {
    rank = RANKS.indexOf("T");
    length = 2;
  } else {
    rank = RANKS.indexOf(c);
    length = 1;
  }
  if (rank < 0) return null;
  const suit = suitAt(chars, i + length);
  if (suit < 0) return null;
  return { kind: "card", code: suit * 13 + rank, length: length + 1 };
}

/**
 * Reads a list of typed cards.
 *   options.jokers  whether the deck holds the two jokers (default false)
 *   options.taken   codes already on the board (a Set, an array or a Map to where they are: a
 *                   place text that starts "in " or "on ", "in the tray", names it in the
 *                   message; else it says "on the board")
 *   options.max     how many cards the field takes (no limit when absent)
 * Answers { ok: true, cards } or { ok: false, token, message }.
 */
export function readCards(text, options = {}) {
  const jokers = Boolean(options.jokers);
  const taken = toSet(options.taken);
  const cards = [];
  const seen = new Set();
  const fail = (token, message) => ({ ok: false, token, message });
  for (const chunk of String(text ?? "").split(SEPARATORS)) {
    if (chunk === "") continue;
    const chars = [...chunk];
    let i = 0;
    while (i < chars.length) {
      const found = cardAt(chars, i);
      if (!found) {
        // Name the card-sized piece that failed, or the whole word when it is not a run.
        const rest = chars.slice(i).join("");
        const token = chars.length <= 3 || rest.length <= 2 ? rest : chars.slice(i, i + 2).join("");
        return fail(token, `${token} is not a card`);
      }
      const token = chars.slice(i, i + found.length).join("");
      let code;
      if (found.kind === "joker") {
        if (!jokers) return fail(token, "Jokers are not in this deck");
        if (found.which === 0) {
          code = [JOKER_1, JOKER_2].find((j) => !seen.has(j) && !taken.has(j));
          if (code === undefined) return fail(token, "Both jokers are already used");
        } else {
          code = found.which === 1 ? JOKER_1 : JOKER_2;
        }
      } else {
        code = found.code;
      }
      const label = cardText(code);
      if (taken.has(code)) return fail(token, `${label} is already ${placeOf(options.taken, code)}`);
      if (seen.has(code)) return fail(token, `${label} is typed twice`);
      seen.add(code);
      cards.push(code);
      if (options.max !== undefined && cards.length > options.max) {
        return fail(token, `Only ${options.max} ${options.max === 1 ? "card fits" : "cards fit"} here`);
      }
      i += found.length;
    }
  }
  return { ok: true, cards };
}

function placeOf(taken, code) {
  const place = taken instanceof Map ? taken.get(code) : undefined;
  return typeof place === "string" && /^(in|on) ./u.test(place) ? place : "on the board";
}

function toSet(taken) {
  if (!taken) return new Set();
  if (taken instanceof Set) return taken;
  if (taken instanceof Map) return new Set(taken.keys());
  return new Set(taken);
}
