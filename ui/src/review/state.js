// The review screen's state: the filters, today's cards and the one being answered, the report.
export const PERIODS = [["7", "Last 7 days"], ["30", "Last 30 days"], ["90", "Last 90 days"], ["all", "All time"]];

export const view = {
  mode: "",        // "" for every format
  period: "all",
  note: "",
  error: "",
};

// Today's cards, the card on show and its placement.
export const queue = {
  loaded: false,
  today: "",
  due: 0,
  cards: [],
  index: 0,
  rows: { top: [], mid: [], bot: [] },
  selected: [],
  typed: "",
  typedError: "",
  busy: false,
  result: null,   // the answer's reply
  error: "",
};

export const report = { data: null, cards: [], error: "" };

// The screen's redraw, set by main.js.
export const screen = { render: () => {} };

export function resetPlacement() {
  queue.rows = { top: [], mid: [], bot: [] };
  queue.selected = [];
  queue.typed = "";
  queue.typedError = "";
  queue.result = null;
  queue.error = "";
}

export function currentCard() {
  return queue.cards[queue.index] || null;
}

// The period filter as a query: since = now minus the period.
export function filterQuery() {
  const parts = [];
  if (view.mode) parts.push("mode=" + encodeURIComponent(view.mode));
  if (view.period !== "all") parts.push("since=" + (Date.now() - Number(view.period) * 86400000));
  return parts.join("&");
}
