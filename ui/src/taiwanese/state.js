// The screen's hand, settings and what it shows, each a small slice of its own; the solve keeps
// its own (run.js).
export const SAMPLE_CHOICES = [1000, 2500, 5000, 10000, 25000, 50000];
export const SCALE_CHOICES = [[0.8, "Compact"], [1, "Standard"], [1.2, "Large"], [1.4, "Extra large"]];
export const POLICY_CHOICES = [
  ["balanced", "Balanced (recommended)"],
  ["homerun", "Home Run pressure"],
  ["bottom", "Bottom defense"],
  ["random", "Random baseline"],
];

export function maxThreads(reported) {
  return Math.max(1, reported || 4);
}
export function defaultThreads(max) {
  return Math.max(1, Math.min(max, Math.max(2, max - 2), 16));
}
export const MAX_THREADS = maxThreads(navigator.hardwareConcurrency);
export const DEFAULT_THREADS = defaultThreads(MAX_THREADS);

export function emptyHand() { return [null, null, null, null, null, null, null]; }

// The seven cards (null: an empty slot) and the slot the picker fills next (null: none).
export const hand = { cards: emptyHand(), picker: 0 };

export function allFilled() { return hand.cards.every((c) => c !== null); }
export function inHand(code) { return hand.cards.indexOf(code) >= 0; }

// The solver settings: a change to the table or the seed makes a finished solve stale.
export const settings = {
  playerCount: 3,
  jokerCount: 2,
  samples: 5000,
  threads: DEFAULT_THREADS,
  policy: "balanced",
  seed: 73021,
  display: { cardScale: 1 },
};

// What the screen shows: the tab, the candidate chosen from the table and the settings drawer.
export const view = {
  tab: "solver",
  selected: null,
  settingsOpen: false,
};

// Counters the page benchmark reads.
export const metrics = { events: 0, accepted: 0, renders: 0, progressRenders: 0, busyMs: 0, replyAt: null, lastRenderMs: 0 };

export function applyDisplay() {
  const root = document.documentElement.style;
  root.setProperty("--card-scale", String(settings.display.cardScale));
  root.setProperty("--font-scale", "1");
}

// The screen's drawing, which main.js provides: a full render, and progress drawn in place.
export const screen = {
  renderNow() {},
  scheduleProgress() {},
};
