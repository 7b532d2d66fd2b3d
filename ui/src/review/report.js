// The report half of the review screen: the leak report's tables, the ten costliest mistakes
// (each opening its position on the solver screen), the weekly progress chart with its interval
// and the review success rate, and the schedule of every card.
import { h } from "../common/h.js";
import { cardText } from "../common/card-text.js";
import { FORMAT_BY_KEY } from "../common/formats.js";
import { fixed, isNum } from "../common/numbers.js";
import { streetLabel } from "./answer.js";
import { report } from "./state.js";

const SVG = "http://www.w3.org/2000/svg";

function svg(tag, attrs, children) {
  const e = document.createElementNS(SVG, tag);
  for (const k of Object.keys(attrs)) e.setAttribute(k, String(attrs[k]));
  for (const c of children || []) e.appendChild(typeof c === "string" ? document.createTextNode(c) : c);
  return e;
}

// One decimal, a bound just under zero read as 0.0 rather than -0.0.
function bound(v) {
  const text = fixed(v, 1);
  return text === "-0.0" ? "0.0" : text;
}

function interval(row, lo, hi) {
  return isNum(row[lo]) && isNum(row[hi]) ? bound(row[lo]) + " to " + bound(row[hi]) : "—";
}

function groupTable(title, role, rows) {
  return h("div", { class: "group", "data-role": role },
    h("h3", null, title),
    rows.length ? h("table", { class: "grid" },
      h("thead", null, h("tr", null, h("th", null, ""), h("th", null, "Decisions"), h("th", null, "Mistakes"),
        h("th", null, "EV lost / 100"), h("th", null, "95% interval"))),
      h("tbody", null, rows.map((r) => h("tr", { "data-key": r.key },
        h("th", { scope: "row" }, r.label), h("td", null, String(r.count)), h("td", null, String(r.mistakes)),
        h("td", { "data-role": "per100" }, fixed(r.per100, 1)), h("td", null, interval(r, "per100Lo", "per100Hi")))))) :
      h("p", { class: "muted" }, "No decisions yet."));
}

function lineText(line) {
  if (!line) return "";
  return ["top", "mid", "bot"].map((k) => (line[k] && line[k].length ? k + " " + line[k].map(cardText).join(" ") : "")).filter(Boolean).join(" · ");
}

function costliest(list) {
  return h("div", { class: "group", "data-role": "costliest" },
    h("h3", null, "The ten costliest mistakes"),
    list.length ? h("ol", { class: "costly" }, list.map((d) => {
      const format = FORMAT_BY_KEY.get(d.mode);
      return h("li", { "data-decision": d.id },
        h("span", { class: "loss" }, "−" + fixed(d.loss, 2)),
        h("span", null, (format ? format.short || format.label : d.mode) + " · " + streetLabel(d) + " · " + d.day),
        h("span", { class: "muted" }, "you: " + lineText(d.userLine) + " — best: " + lineText(d.bestLine)),
        h("a", { href: "trainer.html?study=" + d.id, "data-action": "open-solver" }, "Open on the solver screen"));
    })) : h("p", { class: "muted" }, "No mistakes in this period."));
}

// Loss per decision each week as points with their interval, and the review success rate.
function progressChart(weeks) {
  const play = weeks.filter((w) => isNum(w.lossPerDecision));
  if (!play.length) return h("p", { class: "muted" }, "No weeks with decisions yet.");
  const W = 560, H = 180, pad = 34;
  const top = Math.max(0.1, ...play.map((w) => (isNum(w.lossHi) ? w.lossHi : w.lossPerDecision)));
  const x = (i) => pad + (play.length === 1 ? (W - 2 * pad) / 2 : (i * (W - 2 * pad)) / (play.length - 1));
  const y = (v) => H - pad - (Math.max(0, v) / top) * (H - 2 * pad);
  const parts = [svg("line", { x1: pad, y1: H - pad, x2: W - pad, y2: H - pad, stroke: "#3a3c4a" }),
    svg("text", { x: 4, y: pad, fill: "#9294a4", "font-size": 11 }, [fixed(top, 2)]),
    svg("text", { x: 4, y: H - pad, fill: "#9294a4", "font-size": 11 }, ["0"])];
  play.forEach((w, i) => {
    if (isNum(w.lossLo) && isNum(w.lossHi)) {
      parts.push(svg("line", { x1: x(i), x2: x(i), y1: y(w.lossLo), y2: y(w.lossHi), stroke: "#a66bff", "stroke-width": 2 }));
    }
    if (i > 0) parts.push(svg("line", { x1: x(i - 1), y1: y(play[i - 1].lossPerDecision), x2: x(i), y2: y(w.lossPerDecision), stroke: "#64dce0" }));
    parts.push(svg("circle", { cx: x(i), cy: y(w.lossPerDecision), r: 4, fill: "#64dce0", "data-week": w.week }, [svg("title", {}, [w.week + ": " + fixed(w.lossPerDecision, 3)])]));
    parts.push(svg("text", { x: x(i), y: H - 12, fill: "#9294a4", "font-size": 10, "text-anchor": "middle" }, [w.week.slice(5)]));
  });
  return svg("svg", { viewBox: "0 0 " + W + " " + H, width: W, height: H, role: "img", "aria-label": "EV lost per decision by week", "data-role": "progress-chart" }, parts);
}

function progress(data) {
  const weeks = data.progress || [];
  return h("div", { class: "group", "data-role": "progress" },
    h("h3", null, "Progress"),
    progressChart(weeks),
    h("table", { class: "grid" },
      h("thead", null, h("tr", null, h("th", null, "Week of"), h("th", null, "Decisions"), h("th", null, "EV lost / decision"),
        h("th", null, "95% interval"), h("th", null, "Reviews"), h("th", null, "Right"))),
      h("tbody", null, weeks.map((w) => h("tr", { "data-week": w.week },
        h("th", { scope: "row" }, w.week), h("td", null, String(w.decisions)), h("td", { "data-role": "loss" }, fixed(w.lossPerDecision, 3)),
        h("td", null, isNum(w.lossLo) ? fixed(w.lossLo, 3) + " to " + fixed(w.lossHi, 3) : "—"), h("td", null, String(w.reviews)),
        h("td", null, isNum(w.successRate) ? Math.round(100 * w.successRate) + "%" : "—"))))),
    h("p", { "data-role": "success-rate" }, "Review success rate: " +
      (isNum(data.reviews.successRate) ? Math.round(100 * data.reviews.successRate) + "% of " + data.reviews.answered + " answers" : "no answers yet")));
}

function schedule(cards) {
  return h("div", { class: "group", "data-role": "schedule" },
    h("h3", null, "Schedule (SM-2)"),
    cards.length ? h("table", { class: "grid" },
      h("thead", null, h("tr", null, h("th", null, "Card"), h("th", null, "Position"), h("th", null, "Due"), h("th", null, "Interval"),
        h("th", null, "Repetitions"), h("th", null, "E-Factor"))),
      h("tbody", null, cards.map((c) => h("tr", { "data-card-id": c.id },
        h("th", { scope: "row" }, String(c.id)), h("td", null, c.mode + " · " + streetLabel(c)), h("td", { "data-role": "due-day" }, c.dueDay + (c.due ? " (due)" : "")),
        h("td", { "data-role": "interval" }, c.intervalDays + " d"), h("td", null, String(c.repetitions)), h("td", null, fixed(c.eFactor, 2)))))) :
      h("p", { class: "muted" }, "No cards yet: every mistake the trainer grades becomes one."));
}

export function reportPanel() {
  if (report.error) return h("section", { class: "panel" }, h("div", { class: "err", role: "alert" }, report.error));
  const data = report.data;
  if (!data) return h("section", { class: "panel" }, "Loading the report…");
  return h("section", { class: "panel", "data-part": "report" },
    h("h2", null, "Leak report"),
    h("p", { "data-role": "overall" }, data.decisions + " decisions · " + data.mistakes + " mistakes · EV lost per 100 decisions " +
      fixed(data.per100, 1) + (isNum(data.per100Lo) ? " (95%: " + fixed(data.per100Lo, 1) + " to " + fixed(data.per100Hi, 1) + ")" : "")),
    h("div", { class: "groups" },
      groupTable("By street", "by-street", data.byStreet),
      groupTable("By format", "by-format", data.byFormat),
      groupTable("By kind of decision", "by-kind", data.byKind),
      groupTable("By what the mistake did", "by-effect", data.byEffect)),
    costliest(data.costliest),
    progress(data),
    schedule(report.cards));
}
