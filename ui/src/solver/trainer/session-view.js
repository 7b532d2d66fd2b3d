// The session history's panel: the filters, the drill queue, the figures and the hands, each
// opening to its decisions.
import { h } from "../../common/h.js";
import { signed } from "../../common/numbers.js";
import { Store } from "../core/records.js";
import { render } from "../core/render.js";
import { sessionDrillMistakes, sessionDrillNext, sessionReplay } from "./replay.js";
import { CORVANE_MODES, DECISION_NAMES, LOSS_MISTAKE, LOSS_OK, fmtLoss, practice } from "./rules.js";
import { session, sessionClear, sessionFiltered, sessionStats, worstVerdict } from "./session.js";

export function lossColour(v, ok, bad) { return v < ok ? "var(--good)" : v < bad ? "var(--warn)" : "var(--bad)"; }
const DOT_COLOURS = { mistake: "#f87171", inaccuracy: "#f2b84b", best: "#4ade80", pending: "#4a4a55" };
function dot(v) { return h("span", { class: "dot", "data-verdict": v, style: "background:" + DOT_COLOURS[v] }); }
function hhmm(ts) { const d = new Date(ts); return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0"); }
function recordKind(r) { return r.mode === "fl" ? (r.flCount === 15 ? "FL ×15" : "FL") : r.library ? "Library" : "Full hand"; }
function sessionRow(r) {
  const s = session, open = s.expanded === r.id;
  const active = practice.hand.recordId === r.id;
  const row = h("div", { class: "s-row" + (active ? " active" : ""), "data-record": r.id, onclick: function () { s.expanded = open ? null : r.id; render(); } },
    dot(worstVerdict(r)),
    h("span", { class: "mono help" }, hhmm(r.ts)),
    h("span", { class: "s-kind" }, recordKind(r)),
    h("span", { class: "s-dots" }, r.decisions.map(function (d) { return dot(d.verdict || "pending"); })),
    r.replayOf ? h("span", { class: "tag pruned" }, "replay") : null,
    h("span", { class: "spacer" }),
    r.mode === "street" && r.result ? h("span", { class: "mono", style: "color:" + (r.result.net >= 0 ? "var(--good)" : "var(--bad)") }, signed(r.result.net, 2)) : null,
    h("span", { class: "mono", "data-role": "total-loss", style: "color:" + lossColour(r.totalLoss, LOSS_OK, LOSS_MISTAKE) }, fmtLoss(r.totalLoss)),
    h("button", { "data-action": "session-replay", onclick: function (e) { e.stopPropagation(); sessionReplay(r); } }, "Replay"));
  if (!open) return row;
  return [row, h("div", { class: "s-detail" },
    h("div", { class: "help mono" }, "Seed " + r.seed + " · re-deals card-for-card"),
    r.decisions.map(function (d) {
      return h("div", { class: "s-dec" }, dot(d.verdict || "pending"), h("span", null, d.street === -1 ? "Arrangement" : DECISION_NAMES[d.street] || "?"),
        h("span", { class: "mono" }, d.verdict ? fmtLoss(d.loss || 0) + (d.deep ? " (deep)" : "") : "not graded"),
        d.forcedFoul ? h("span", { class: "help" }, "unavoidable foul") : null);
    }))];
}
function sessionFigure(label, value, sub, colour) {
  return h("div", { class: "s-fig" }, h("div", { class: "k" }, label), h("div", { class: "mono v", style: colour ? "color:" + colour : null }, value), h("div", { class: "help" }, sub));
}
export function renderSession() {
  const s = session;
  const hands = s.hands;
  const st = sessionStats(hands);
  const counts = { all: hands.length, flaws: sessionFiltered(hands, "flaws").length, mistakes: st.withMistake };
  const list = sessionFiltered(hands, s.filter);
  const filterBtn = function (key, label) {
    return h("button", { class: s.filter === key ? "on" : "", "data-filter": key, onclick: function () { s.filter = key; render(); } }, label + " " + counts[key]);
  };
  const rows = list.slice(0, 40).map(sessionRow);
  return h("div", { class: "panel session", "data-role": "session" },
    h("div", { class: "t-sub" }, "Session"),
    h("div", { class: "help" }, Store.persistent ? "Hands are stored locally with their seed, so any hand can be re-dealt exactly as it came."
      : "This host has no local storage available, so the session lasts for this page view only. Hands still re-deal exactly from their seed."),
    h("div", { class: "btn-group s-filters" }, filterBtn("all", "All"), filterBtn("flaws", "Flawed"), filterBtn("mistakes", "Mistakes"),
      st.withMistake ? h("button", { "data-action": "drill-mistakes", onclick: sessionDrillMistakes }, "Drill " + st.withMistake + " mistake hand" + (st.withMistake === 1 ? "" : "s")) : null,
      hands.length ? h("button", { "data-action": "clear-session", onclick: sessionClear }, "Clear session") : null),
    s.queue.length ? h("div", { class: "s-drillbar", "data-role": "drill-bar" }, h("span", null, "Drill queue: " + s.queue.length + " hand" + (s.queue.length === 1 ? "" : "s") + " left"),
      h("button", { "data-action": "drill-next", onclick: sessionDrillNext }, "Next in drill"),
      h("button", { "data-action": "drill-end", onclick: function () { s.queue = []; render(); } }, "End drill")) : null,
    hands.length ? h("div", { class: "s-figs" },
      sessionFigure("Hands stored", String(st.hands), Store.persistent ? "saved (browser)" : "this page view only"),
      sessionFigure("Decision mistake rate", Math.round(st.mistakeRate) + "%", st.mistakes + " mistakes · " + st.inaccuracies + " inaccuracies of " + st.decisions, lossColour(st.mistakeRate, 10, 25)),
      sessionFigure("Avg EV lost / hand", fmtLoss(st.avgLoss), "across fully graded hands", lossColour(st.avgLoss, 0.5, 2)),
      sessionFigure("Avg net points", signed(st.avgNet, 1), "full hands vs the policy", st.avgNet >= 0 ? "var(--good)" : "var(--bad)"),
      Object.keys(CORVANE_MODES).filter(function (k) { return st.vsCorvane[k]; }).map(function (k) {
        const c = st.vsCorvane[k];
        return h("div", { "data-role": "vs-corvane", "data-mode": k }, sessionFigure("Vs Corvane · " + CORVANE_MODES[k].name, signed(c.perHand, 2) + " / hand",
          c.hands + " hand" + (c.hands === 1 ? "" : "s") + " against it", c.perHand >= 0 ? "var(--good)" : "var(--bad)"));
      })) : null,
    h("div", { class: "s-list" }, rows.length ? rows : h("div", { class: "help", "data-role": "session-empty" }, hands.length ? "No hands match this filter." : "No hands stored yet — play one and it will appear here.")));
}
