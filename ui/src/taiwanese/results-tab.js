// The Candidates tab: every legal arrangement of the last solve, best first, in one table.
import { h } from "../common/h.js";
import { cardText, readingOrder, suitKey } from "../common/cards.js";
import { fixed, grouped, percent, signed } from "../common/numbers.js";
import { running, solve, stopSolve } from "./run.js";
import { screen, settings, view } from "./state.js";

export function signed3(x) { return signed(x, 3); }
export function fixed3(x) { return fixed(x, 3); }
export function pct1(x) { return percent(x, 1); }
export function pct2(x) { return percent(x, 2); }

export function processedText() { return grouped(solve.run.done) + " shared deals processed"; }

export function resultsPage() {
  const run = solve.run;
  const results = run.results;
  if (!results) {
    return h("div", { class: "page" }, h("div", { class: "panel empty", "data-role": "empty" },
      h("p", null, running() ? "The first worker batch is running\u2026" : "No solution yet. Enter seven cards and run the solver."),
      running() ? h("button", { class: "stop-btn", "data-role": "stop", "data-key": "stop", on: { click: stopSolve } }, "Stop") : null,
      run.error ? h("p", { class: "error", "data-role": "error" }, run.error) : null));
  }
  const opponents = settings.playerCount - 1;
  return h("div", { class: "page" },
    h("div", { class: "cand-head" },
      h("h2", null, "All legal arrangements"),
      h("p", { "data-role": "meta" }, "EV is total points per hand against " + opponents + " opponent" + (opponents > 1 ? "s" : "") + " \u00b7 " + run.status),
      h("span", { class: "processed", "data-role": "processed" }, processedText()),
      running() ? h("button", { class: "stop-btn", "data-role": "stop", on: { click: stopSolve } }, "Stop") : null),
    h("div", { class: "table-wrap" }, candidateTable(results)));
}

// The table of a result list is built once and kept: later renders put the same rows back. The
// rows a screen shows first are built at once, the others over the next frames, so the table is
// on screen soon after its reply.
const FIRST_ROWS = 12, ROWS_PER_FRAME = 31;
let tableCache = { results: null, table: null };
const HEADS = [["#", "c-rank"], ["Set", "c-set"], ["Table EV", "c-ev"], ["Per opp", "c-opp"], ["Top win", "c-win"],
  ["Mid win", "c-win"], ["Bot win", "c-win"], ["Home Run", "c-hr"], ["", "c-view"]];

function candidateTable(results) {
  if (tableCache.results === results) return tableCache.table;
  const body = h("tbody");
  const table = h("table", { class: "cands" }, h("thead", null, h("tr", null, HEADS.map(([text, cls]) => h("th", { class: cls }, text)))), body);
  let built = 0;
  const more = (n) => {
    const end = Math.min(results.length, built + n);
    for (; built < end; built++) body.appendChild(candidateRow(results[built], built));
    if (built < results.length && tableCache.table === table) requestAnimationFrame(() => more(ROWS_PER_FRAME));
  };
  // One listener for every View button.
  table.addEventListener("click", (e) => {
    const button = e.target.closest ? e.target.closest("[data-view]") : null;
    if (!button) return;
    view.selected = Number(button.getAttribute("data-view"));
    view.tab = "solver";
    screen.renderNow();
  });
  tableCache = { results, table };
  more(FIRST_ROWS);
  return table;
}

function candidateRow(row, i) {
  const c = row.candidate;
  return h("tr", { class: i === 0 ? "best" : null, "data-rank": String(i + 1) },
    h("td", { class: "c-rank num" }, String(i + 1)),
    h("td", { class: "c-set" }, h("div", { class: "set" }, setRow("T", c.top), setRow("M", c.mid), setRow("B", c.bot))),
    h("td", { class: "c-ev ev" + (row.ev < 0 ? " neg" : "") }, signed3(row.ev), h("span", { class: "ci" }, " \u00b1" + fixed3(row.ci))),
    h("td", { class: "c-opp num" }, signed3(row.evPerOpponent)),
    h("td", { class: "c-win num w-top" }, pct1(row.winPct[0])),
    h("td", { class: "c-win num w-mid" }, pct1(row.winPct[1])),
    h("td", { class: "c-win num w-bot" }, pct1(row.winPct[2])),
    h("td", { class: "c-hr num hr" }, pct2(row.homeRunPct)),
    h("td", { class: "c-view" }, h("button", { class: "view", "data-view": String(i), "data-key": "view-" + i }, "View")));
}

function setRow(label, cards) {
  return h("div", { class: "set-row" }, h("b", null, label),
    readingOrder(cards).map((code) => h("span", { class: "tag " + suitKey(code), title: cardText(code) }, cardText(code))));
}
