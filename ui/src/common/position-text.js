// A solver position as one line of text, to keep in a note or share:
//
//   upj27; players 3; street 3; hero Jd 8s / 9s 7c 4d / Ah Kh Qh 9h; hero discards 6c Jc;
//   opp1 9c 9d / 8d 5c 3c / Td Tc 6s 7d; opp2 fantasyland 14; tray 2d 5d Qs
//
// Parts are separated by ";". The format key comes first; then, in any order: "players N"
// (2 or 3), "street N" (0 for the opening), a board "hero|opp1|opp2 top / middle / bottom",
// "<player> discards cards", "<opp> fantasyland N" (an opponent playing Fantasyland with N
// cards) and "tray cards". Cards are typed cards (card-text.js); a board's rows are listed left
// to right, empty slots left out. Parts that are left out are empty.
//
// A street has room for so many cards: the tray holds the five cards of the opening or the three
// of a later street (none once the hero's 13 cards are placed), the hero's discards one a street
// before this one (four once the hand is complete), an opponent's hidden discards one for each two
// cards placed after its first five (at most four). A line with more is refused, naming the part
// and how many fit, rather than losing the cards that have no slot.

import { readCards, cardText } from "./card-text.js";

export const PLAYERS = ["hero", "opp1", "opp2"];
const ROW_SIZES = { top: 3, mid: 5, bot: 5 };
const ROWS = ["top", "mid", "bot"];
const MAX_DISCARDS = 4;
const MAX_TRAY = 5;

const placedCards = (board) => ROWS.reduce((n, r) => n + board[r].length, 0);

/** The tray's slots on a street, with so many cards on the hero's rows. */
export function traySlots(street, heroPlaced) {
  if (heroPlaced >= 13) return 0;
  return street === 0 ? 5 : 3;
}

/** The hero's discard slots on a street, with so many cards on the hero's rows. */
export function heroDiscardSlots(street, heroPlaced) {
  if (heroPlaced >= 13) return MAX_DISCARDS;
  return street === 0 ? 0 : street - 1;
}

/** An opponent's hidden discards, with so many cards on its rows. */
export function hiddenDiscardSlots(placed) {
  return placed >= 5 ? Math.min(MAX_DISCARDS, Math.floor((placed - 5) / 2)) : 0;
}

const fit = (n) => (n === 0 ? "No cards fit" : n === 1 ? "Only 1 card fits" : `Only ${n} cards fit`);

// The first part that holds more cards than its slots, as the message that names it; "" when all fit.
function overfull(position) {
  const hero = position.boards[0];
  const heroPlaced = placedCards(hero);
  const complete = heroPlaced >= 13;
  const when = complete ? "once the hero's 13 cards are placed" : `on street ${position.street}`;
  const tray = traySlots(position.street, heroPlaced);
  if (position.tray.length > tray) return `tray: ${fit(tray)} ${when}`;
  const discards = heroDiscardSlots(position.street, heroPlaced);
  if (hero.discards.length > discards) return `hero discards: ${fit(discards)} ${when}`;
  for (let i = 1; i < position.players; i += 1) {
    const board = position.boards[i];
    if (board.fantasyland > 0) continue;  // a Fantasyland opponent's board is the solver's to refuse
    const placed = placedCards(board);
    const hidden = hiddenDiscardSlots(placed);
    if (board.discards.length > hidden) return `${PLAYERS[i]} discards: ${fit(hidden)} beside ${placed} placed cards`;
  }
  return "";
}

function emptyBoard() {
  return { top: [], mid: [], bot: [], discards: [], fantasyland: 0 };
}

/** An empty position of a format: every board empty, the opening street. */
export function emptyPosition(mode, players = 3) {
  return { mode, players, street: 0, boards: PLAYERS.map(emptyBoard), tray: [] };
}

const list = (cards) => cards.map(cardText).join(" ");

/** The one-line text of a position. */
export function positionText(position) {
  const parts = [position.mode, `players ${position.players}`, `street ${position.street}`];
  position.boards.slice(0, position.players).forEach((board, i) => {
    const who = PLAYERS[i];
    if (board.fantasyland > 0) parts.push(`${who} fantasyland ${board.fantasyland}`);
    if (ROWS.some((r) => board[r].length)) parts.push(`${who} ${ROWS.map((r) => list(board[r]) || "-").join(" / ")}`);
    if (board.discards.length) parts.push(`${who} discards ${list(board.discards)}`);
  });
  if (position.tray.length) parts.push(`tray ${list(position.tray)}`);
  return parts.join("; ");
}

/**
 * Reads a position line. `formats` maps each format key to its facts ({ jokers }).
 * Answers { ok: true, position } or { ok: false, message } naming the part that failed.
 */
export function readPosition(text, formats) {
  const parts = String(text ?? "").split(";").map((p) => p.trim()).filter((p) => p !== "");
  if (parts.length === 0) return { ok: false, message: "The position is empty" };
  const mode = parts[0].toLowerCase();
  if (!Object.prototype.hasOwnProperty.call(formats, mode)) {
    return { ok: false, message: `${parts[0]} is not a format` };
  }
  const position = emptyPosition(mode);
  // Every card read so far, with where it is, so a card typed twice is named with its place.
  const taken = new Map();
  const jokers = Boolean(formats[mode].jokers);
  const fail = (message) => ({ ok: false, message });
  // Reads the cards of one field; every card of the position counts against the next fields.
  const cards = (textOfCards, where, max, place) => {
    const read = readCards(textOfCards, { jokers, taken, max });
    if (!read.ok) return { error: `${where}: ${read.message}` };
    read.cards.forEach((c) => taken.set(c, place));
    return { cards: read.cards };
  };
  const whose = (key) => (key === "hero" ? "the hero's" : key + "'s");
  for (const part of parts.slice(1)) {
    const [head, ...rest] = part.split(/\s+/u);
    const key = head.toLowerCase();
    const body = rest.join(" ");
    if (key === "players" || key === "street") {
      const n = Number(body);
      const ok = key === "players" ? n === 2 || n === 3 : Number.isInteger(n) && n >= 0 && n <= 4;
      if (!/^\d+$/.test(body) || !ok) return fail(`${part}: ${key === "players" ? "players is 2 or 3" : "street is 0 to 4"}`);
      position[key] = n;
    } else if (key === "tray") {
      const got = cards(body, "tray", MAX_TRAY, "in the tray");
      if (got.error) return fail(got.error);
      position.tray = got.cards;
    } else if (PLAYERS.includes(key)) {
      const board = position.boards[PLAYERS.indexOf(key)];
      const word = (rest[0] || "").toLowerCase();
      if (word === "discards") {
        const got = cards(rest.slice(1).join(" "), `${key} discards`, MAX_DISCARDS, `in ${whose(key)} discards`);
        if (got.error) return fail(got.error);
        board.discards = got.cards;
      } else if (word === "fantasyland") {
        const n = Number(rest[1]);
        if (key === "hero" || rest.length !== 2 || !Number.isInteger(n) || n < 14 || n > 17) {
          return fail(`${part}: only an opponent plays Fantasyland, with 14 to 17 cards`);
        }
        board.fantasyland = n;
      } else {
        const rows = body.split("/");
        if (rows.length !== 3) return fail(`${key}: a board is three rows, top / middle / bottom`);
        for (let r = 0; r < 3; r += 1) {
          const row = ROWS[r];
          const textOfRow = rows[r].trim() === "-" ? "" : rows[r];
          const rowName = row === "mid" ? "middle" : row === "bot" ? "bottom" : "top";
          const got = cards(textOfRow, `${key} ${rowName}`, ROW_SIZES[row], `on ${whose(key)} ${rowName} row`);
          if (got.error) return fail(got.error);
          board[row] = got.cards;
        }
      }
    } else {
      return fail(`${head} is not a part of a position`);
    }
  }
  const unseated = position.boards.slice(position.players).some((b) => b.fantasyland || b.discards.length || ROWS.some((r) => b[r].length));
  if (unseated) return fail(`opp2 is not at a table of ${position.players}`);
  const tooMany = overfull(position);
  if (tooMany) return fail(tooMany);
  return { ok: true, position };
}
