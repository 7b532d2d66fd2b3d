// The screen as it was left, kept across navigation and restarts: the hand, the settings, the
// open tab and the last finished results. A kept record the screen cannot use is ignored, and the
// screen deals a new hand as it does without one.
import { keptState } from "../common/kept.js";
import { pageStore } from "../common/store.js";
import { solve } from "./run.js";
import { MAX_THREADS, POLICY_CHOICES, SAMPLE_CHOICES, hand, settings, view } from "./state.js";

export const KEPT_KEY = "corvane:kept:taiwanese";
const kept = keptState(pageStore(), KEPT_KEY, 1);
const TABS = ["solver", "results", "method"];
// A set's rows as the screen makes them: one card on top, two in the middle, four at the bottom.
const ROW_SIZES = { top: 1, mid: 2, bot: 4 };
// Seven cards split 1 / 2 / 4 in 7 × 15 ways: no run lists more rows.
const MAX_RESULTS = 105;

const isCard = (c, jokers) => Number.isInteger(c) && c >= 0 && c < 52 + jokers;
const isNumber = (v) => typeof v === "number" && Number.isFinite(v);

function handOf(cards, jokers) {
  if (!Array.isArray(cards) || cards.length !== 7) return null;
  const seen = new Set();
  for (const c of cards) {
    if (c === null) continue;
    if (!isCard(c, jokers) || seen.has(c)) return null;
    seen.add(c);
  }
  return cards.slice();
}

function settingsOf(s) {
  if (!s || typeof s !== "object") return null;
  const out = {
    playerCount: Number.isInteger(s.playerCount) && s.playerCount >= 2 && s.playerCount <= 6 ? s.playerCount : null,
    jokerCount: s.jokerCount === 0 || s.jokerCount === 2 ? s.jokerCount : null,
    samples: SAMPLE_CHOICES.indexOf(s.samples) >= 0 ? s.samples : null,
    threads: Number.isInteger(s.threads) && s.threads >= 1 ? Math.min(s.threads, MAX_THREADS) : null,
    policy: POLICY_CHOICES.some(([key]) => key === s.policy) ? s.policy : null,
    seed: Number.isInteger(s.seed) && s.seed >= 0 && s.seed <= 4294967295 ? s.seed : null,
  };
  return Object.values(out).every((v) => v !== null) ? out : null;
}

function rowOf(r) {
  const cards = (l, size) => Array.isArray(l) && l.length === size && l.every((c) => Number.isInteger(c) && c >= 0 && c <= 53);
  if (!r || typeof r !== "object" || !r.candidate || !Object.keys(ROW_SIZES).every((k) => cards(r.candidate[k], ROW_SIZES[k]))) return null;
  const num = (v) => (isNumber(v) ? v : null);
  return {
    ev: num(r.ev), ci: num(r.ci), evPerOpponent: num(r.evPerOpponent),
    winPct: Array.isArray(r.winPct) ? r.winPct.slice(0, 3).map(num) : [null, null, null],
    homeRunPct: num(r.homeRunPct),
    candidate: { top: r.candidate.top.slice(), mid: r.candidate.mid.slice(), bot: r.candidate.bot.slice() },
  };
}

function accept(d) {
  if (!d || typeof d !== "object") return null;
  const s = settingsOf(d.settings);
  const cards = s && handOf(d.hand, s.jokerCount);
  if (!cards) return null;
  let run = null;
  // More rows than a run makes is no run of this screen's: the record's results are dropped unread.
  if (d.run && Array.isArray(d.run.results) && d.run.results.length <= MAX_RESULTS && isNumber(d.run.total) && d.run.total >= 0) {
    const rows = d.run.results.map(rowOf);
    if (rows.every(Boolean)) run = { results: rows, total: d.run.total };
  }
  const selected = run && Number.isInteger(d.selected) && d.selected >= 0 && d.selected < run.results.length ? d.selected : null;
  return { settings: s, hand: cards, run, tab: TABS.indexOf(d.tab) >= 0 ? d.tab : "solver", selected };
}

// Writes the screen's record; answers whether it reached storage.
export function keepScreen() {
  const run = solve.run;
  return kept.write({
    hand: hand.cards,
    settings: {
      playerCount: settings.playerCount, jokerCount: settings.jokerCount, samples: settings.samples,
      threads: settings.threads, policy: settings.policy, seed: settings.seed,
    },
    tab: view.tab,
    selected: view.selected,
    run: run.status === "complete" && run.results ? { results: run.results, total: run.total } : null,
  });
}

// Puts back the kept screen; false (nothing changed) when there is none the screen can use.
export function restoreScreen() {
  const d = kept.read(accept);
  if (!d) return false;
  Object.assign(settings, d.settings);
  hand.cards = d.hand;
  const first = hand.cards.indexOf(null);
  hand.picker = first >= 0 ? first : null;
  view.tab = d.tab;
  view.selected = d.selected;
  if (d.run) solve.run = { status: "complete", done: d.run.total, total: d.run.total, results: d.run.results, error: null };
  return true;
}
