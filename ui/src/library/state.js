// The library screen's page state: the section on show, the list, the solution on show, the
// library's summary and the display settings. The Fantasyland tab, the dialogs and the
// generation box keep their own (fantasyland.js, dialogs.js, generation.js).
import { formatOf, isText } from "./text.js";

export const HAND_TYPES = ["joker", "pair", "unpaired", "four-flush", "three-flush", "connected", "high-card heavy", "low-card heavy"];
export const DISPLAY_KEY = "ofc:display-settings:library:v1";
export const DISPLAY_DEFAULTS = { cardScale: 1, fontScale: 1, uiScale: 1, cardStyle: "solver" };
export const SEARCH_PAUSE_MS = 180;

export const S = {
  scenario: "blind",
  solutions: [],
  selected: null,
  practice: false,
  revealed: true,
  summary: null,
  display: Object.assign({}, DISPLAY_DEFAULTS),
};
// Request counters: a reply is used only when no newer request of its kind was made since.
export const seq = { list: 0, detail: 0, flList: 0, positions: 0 };

export const $ = (id) => document.getElementById(id);

// The screen as the practice drill's script sees it (window.LibraryScreen); main.js fills it in.
// The drill puts itself in `practice`: {start(), open(detail), render(main)}.
export const screen = { practice: null };

// ----- the library's summary -----
export function metadata() { const m = S.summary && S.summary.metadata; return m && typeof m === "object" ? m : {}; }
export function generatorOptions() { const g = metadata().generator_options; return g && typeof g === "object" && !Array.isArray(g) ? g : {}; }
export function libraryName() { return S.summary && isText(S.summary.databaseName) ? S.summary.databaseName : "this database"; }
// The format key of the active library, or null.
export function summaryMode() { const m = metadata().mode; return formatOf(m) ? m : null; }
