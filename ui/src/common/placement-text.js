// A placement typed as rows and cards: groups separated by ";", each a row word (top, mid, bot,
// or t, m, b, middle, bottom) then cards, as "top Ah Kh; mid 7c 7s; bot 2d".
import { cardText, readCards } from "./card-text.js";

const ROW_WORDS = { t: "top", top: "top", m: "mid", mid: "mid", middle: "mid", b: "bot", bot: "bot", bottom: "bot" };
const ROW_NAMES = { top: "Top", mid: "Middle", bot: "Bottom" };

/**
 * Reads a typed placement of the cards `dealt`:
 *   options.jokers  whether the deck holds the jokers
 *   options.placed  codes already placed (a Set or an array)
 *   options.room    the free places of each row: { top, mid, bot }
 * Answers { ok: true, groups: [[row, codes]...] } or { ok: false, token, message }, the first
 * failure; nothing is placed until the whole line reads and fits.
 */
export function readPlacementText(text, { jokers = false, dealt = [], placed = [], room = { top: 3, mid: 5, bot: 5 } } = {}) {
  const parts = [];
  for (const part of String(text ?? "").split(";")) {
    const words = part.trim();
    if (!words) continue;
    const [head, ...rest] = words.split(/\s+/u);
    const row = ROW_WORDS[head.toLowerCase()];
    if (!row) return { ok: false, token: head, message: head + " is not a row (top, mid or bot)" };
    parts.push([head, row, rest.join(" ")]);
  }
  // All groups' cards are read as one list, so a card typed twice and X for a joker count across
  // the groups; each group then takes its own cards in order.
  const all = readCards(parts.map((p) => p[2]).join(" "), { jokers });
  if (!all.ok) return all;
  const isPlaced = new Set(placed);
  const left = { ...room };
  const groups = [];
  let count = 0;
  for (const [head, row, cardsText] of parts) {
    const cards = all.cards.slice(count, count + readCards(cardsText, { jokers }).cards.length);
    for (const c of cards) {
      if (!dealt.includes(c)) return { ok: false, token: cardText(c), message: cardText(c) + " is not dealt" };
      if (isPlaced.has(c)) return { ok: false, token: cardText(c), message: cardText(c) + " is already placed" };
    }
    left[row] -= cards.length;
    if (left[row] < 0) return { ok: false, token: head, message: ROW_NAMES[row] + " has no room for that many" };
    count += cards.length;
    groups.push([row, cards]);
  }
  return { ok: true, groups };
}
