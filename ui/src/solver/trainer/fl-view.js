// The Fantasyland drill's view: the hand being set, what the drill scores, and the grade against
// the best arrangement found at the table's stacks.
import { h } from "../../common/h.js";
import { ROWS } from "../board/board.js";
import { cardTxt } from "../core/cards.js";
import { table } from "../core/records.js";
import { setFlExact, trainerNewFLHand, trainerNewHand } from "./hands.js";
import { dealtStrip, discardColumn, plainRows, trainerActionBar, trainerRowView } from "./parts.js";
import { sessionDrillNext, trainerReplayCurrent } from "./replay.js";
import { pendingCount, practice } from "./rules.js";
import { renderSession } from "./session-view.js";
import { session } from "./session.js";

function cardsText(list) { return list.length ? list.map(cardTxt).join(" ") : "none"; }
function flGradeCard(t) {
  const g = t.flGrade, r = t.result;
  const cell = function (k, v, sub, role) { return h("div", { "data-role": role }, h("div", { class: "k" }, k), h("div", { class: "mono v" }, v), sub ? h("div", { class: "help" }, sub) : null); };
  // A grade from the exact search names the exact optimum; the beam search's keeps its own words.
  const exact = !!(g && g.exact);
  const against = exact ? "the exact optimum" : "the best stack-aware line found";
  let head;
  if (!g || g.status === "grading") head = h("div", { class: "help", "data-role": "fl-grading" }, "Solving and reranking the strongest arrangements for the current table stacks…");
  else if (g.failed) head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:var(--warn)" }, "Grade unavailable"), h("div", { class: "help" }, "The stack-aware grade could not be computed; the analysis of your board stands."));
  else if (g.loss < 0.005) head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:var(--good)" }, "OPTIMAL"), h("div", { class: "k" }, "Your arrangement"), h("div", { class: "help" }, "matches " + against));
  else head = h("div", { class: "fl-verdict", "data-role": "fl-verdict" }, h("div", { class: "v", style: "color:" + (g.loss < 1 ? "var(--warn)" : "var(--bad)") }, "−" + g.loss.toFixed(2)), h("div", { class: "k" }, "EV lost"), h("div", { class: "help" }, "vs " + against));
  const done = g && g.status === "done" && !g.failed;
  const best = done ? g.best : null;
  return h("div", { class: "panel fl-grade", "data-role": "fl-grade" }, h("div", { class: "t-sub" }, "Arrangement grade"), head,
    h("div", { class: "t-figs" },
      r.foul ? cell("Your royalties", "FOULED", "middle failed to qualify", "fl-roy") : cell("Your royalties", String(r.roy), r.flQ ? "FL requalified" : null, "fl-roy"),
      r.stay ? cell("Stay in FL?", "YES", "trips top or quads+ bottom", "fl-stay") : cell("Stay in FL?", "no", "needs trips top / quads+ bottom", "fl-stay"),
      best ? cell(exact ? "Exact-optimum royalties" : "Best-found royalties", String(best.roy), best.stay ? "and stays in FL" : "no stay available", "fl-best") : null),
    done && g.forcedFoul ? h("div", { class: "note3", "data-role": "forced-foul" }, "No legal arrangement exists for these cards — every line fouls, so this hand was unavoidable.") : null,
    best ? h("div", { class: "fl-boards" },
      h("div", null, h("div", { class: "k" }, "Yours"), plainRows(t.hero, true)),
      h("div", null, h("div", { class: "k" }, "Recommended"), plainRows(best, true))) : null,
    best ? h("div", { class: "help mono", "data-role": "fl-discards" }, "Recommended discard: " + cardsText(best.discard) + "  ·  yours: " + cardsText(t.heroDiscards)) : null,
    h("div", { class: "btn-group" },
      h("button", { class: "primary", "data-action": "next-fl", onclick: function () { if (session.queue.length) sessionDrillNext(); else trainerNewFLHand(undefined, { flCount: t.flCount }); } },
        session.queue.length ? "Next drill hand (" + session.queue.length + " left)" : "Next Fantasyland hand"),
      h("button", { "data-action": "replay-this", onclick: trainerReplayCurrent }, "Replay this hand"),
      h("button", { "data-action": "full-instead", onclick: function () { trainerNewHand(); } }, "Play a full hand instead")));
}
export function renderTrainerFL() {
  const t = practice.hand;
  const n = t.flCount;
  const title = n === 15 ? "Double Fantasyland" : "Fantasyland";
  const placed = t.done ? 13 : pendingCount(t);
  const editable = !t.done && !t.busy;
  const hero = h("div", { class: "panel seat hero", "data-tseat": "hero" },
    h("div", { class: "seat-head" }, h("div", { class: "avatar" }, "FL"),
      h("div", { style: "flex:1" }, h("div", { class: "seat-name", "data-role": "fl-title" }, title),
        h("div", { class: "seat-stack", "data-role": "hero-status" }, n + " cards · place 13 · discard " + (n - 13))),
      h("span", { class: "chip", "data-role": "fl-placed" }, placed + "/13 placed")),
    ROWS.map(function (r) { return trainerRowView(t, r, editable); }));
  const low = table.mode === "pineapple27";
  const info = h("div", { class: "panel fl-info" },
    h("div", { class: "t-sub" }, n === 15 ? "Double FL drill" : "Fantasyland drill"),
    h("div", { class: "help" }, "All cards are known, so there is an exact best arrangement — no Monte Carlo. You are scored on royalties plus the value of staying in Fantasyland, per normal-playing opponent; multiplying both matchup terms in three-way play does not change the best arrangement."),
    low ? [h("div", { class: "help" }, "Middle must qualify: 10-low, no pair / straight / flush"), h("div", { class: "help" }, "Bottom must beat top")] : h("div", { class: "help" }, "Ordering: Bottom ≥ Middle ≥ Top"),
    h("div", { class: "help" }, "Stay in FL: trips on top, or quads+ on bottom"),
    h("div", { class: "help" }, "FL value in use: " + table.fl + " pts (Stats tab to re-measure)"),
    h("label", { class: "help", "data-role": "fl-exact" },
      h("input", { type: "checkbox", checked: practice.flExact === true, onchange: function (e) { setFlExact(e.target.checked); } }),
      " Exact search: grade against the 48 best arrangements, found exactly"));
  return h("div", { class: "t-hand fl" }, trainerActionBar(t),
    h("div", { class: "t-grid" }, hero, info, discardColumn(t)),
    !t.done ? dealtStrip(t) : null,
    t.busy ? h("div", { class: "help" }, "Scoring your arrangement…") : null,
    t.done ? flGradeCard(t) : null,
    t.done ? renderSession() : null);
}
