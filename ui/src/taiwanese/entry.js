// Hand entry: the seven slots, the card picker, a random deal and the settings that change the
// table. Every change makes the last solve stale.
import { isJoker } from "../common/cards.js";
import { mulberry32, shuffleInPlace } from "../common/random.js";
import { invalidate } from "./run.js";
import { applyDisplay, emptyHand, hand, screen, settings } from "./state.js";

export function randomDeal() {
  const deck = [];
  for (let c = 0; c < 52 + settings.jokerCount; c++) deck.push(c);
  shuffleInPlace(deck, mulberry32(((Date.now() | 0) ^ settings.seed) >>> 0));
  hand.cards = deck.slice(0, 7);
  hand.picker = null;
  invalidate();
}

export function clickSlot(i) {
  if (hand.cards[i] === null) {
    hand.picker = i;
  } else {
    hand.cards[i] = null;
    hand.picker = i;
    invalidate();
  }
  screen.renderNow();
}

export function pickCard(code) {
  if (hand.picker === null) return;
  const at = hand.cards.indexOf(code);
  if (at >= 0 && at !== hand.picker) return;
  hand.cards[hand.picker] = code;
  hand.picker = Math.min(hand.picker + 1, 6);
  invalidate();
  screen.renderNow();
}

/** Places typed cards from the first slot on; the slots after them are left empty. */
export function placeHand(cards) {
  for (let i = 0; i < 7; i++) hand.cards[i] = i < cards.length ? cards[i] : null;
  const first = hand.cards.indexOf(null);
  hand.picker = first >= 0 ? first : null;
  invalidate();
  screen.renderNow();
}

export function clearHand() {
  hand.cards = emptyHand();
  hand.picker = 0;
  invalidate();
  screen.renderNow();
}

function setJokers(n) {
  settings.jokerCount = n === 0 ? 0 : 2;
  if (settings.jokerCount === 0) {
    for (let i = 0; i < 7; i++) if (hand.cards[i] !== null && isJoker(hand.cards[i])) hand.cards[i] = null;
    const first = hand.cards.indexOf(null);
    hand.picker = first >= 0 ? first : null;
  }
  invalidate();
}

const SETTERS = {
  deck(v) { setJokers(Number(v)); },
  players(v) { settings.playerCount = Number(v); invalidate(); },
  samples(v) { settings.samples = Number(v); },
  threads(v) { settings.threads = Number(v); },
  policy(v) { settings.policy = v; invalidate(); },
  seed(v) {
    const text = String(v).trim();
    const n = text === "" ? NaN : Number(text);
    if (!isFinite(n)) return;
    settings.seed = n >>> 0;
    invalidate();
  },
  scale(v) { settings.display.cardScale = Number(v); applyDisplay(); },
};
export function setSetting(name, value) {
  SETTERS[name](value);
  screen.renderNow();
}
