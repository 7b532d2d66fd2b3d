// The library screen's practice drill: the hero's five cards of a stored solution are placed into
// the three rows, confirmed, graded against the stored candidate sets and recorded in the
// library's practice log. Loaded last by library.html; while the page's practice flag is set it
// draws the main area in place of the solution detail.
import { h, fill } from "../common/h.js";
import { cardField, typing } from "../common/keyboard.js";
import { grouped, isNum } from "../common/numbers.js";
import { readPlacementText } from "../common/placement-text.js";
import { recordDecision } from "../common/study.js";
import { api } from "./api.js";
import { cardTile, figure, rowsView } from "./tiles.js";
import { enc, errorText, fix, plain } from "./text.js";

// The page's state and its drawing come from the library screen's own script.
const L = window.LibraryScreen || null;
const S = L ? L.S : null;

const ROWS = [["top", "Top", 3], ["mid", "Middle", 5], ["bot", "Bottom", 5]];
const ROOM = { top: 3, mid: 5, bot: 5 };

// The drill of the solution on show; a fresh one for another solution or a restarted hand.
let drill = null;
let nextSeq = 0;

function fresh(detail) {
  return {
    solutionId: detail.id,
    rows: { top: [], mid: [], bot: [] },
    selected: [],
    sort: "dealt",
    drag: null,
    submitted: false,
    revealedOnly: false,
    match: null,
    result: null,
    recorded: false,
    recording: false,
    recordError: "",
    nextError: "",
  };
}

// ----- pure parts -----
function heroOf(detail) {
  const cards = Array.isArray(detail && detail.heroCards) ? detail.heroCards : [];
  return cards.filter((c, i) => Number.isInteger(c) && c >= 0 && c <= 53 && cards.indexOf(c) === i);
}
function candidatesOf(detail) {
  return (Array.isArray(detail && detail.candidates) ? detail.candidates : []).filter((c) => c && typeof c === "object");
}
// Jokers rank after the aces (the first joker, then the second) and sit after the four suits.
const rankIndex = (c) => (c >= 52 ? 13 + (c - 52) : c % 13);
const suitIndex = (c) => (c >= 52 ? 4 : Math.floor(c / 13));
function trayOrder(cards, sort) {
  const out = cards.slice();
  if (sort === "rank") out.sort((a, b) => rankIndex(a) - rankIndex(b) || a - b);
  else if (sort === "suit") out.sort((a, b) => suitIndex(a) - suitIndex(b) || rankIndex(a) - rankIndex(b) || a - b);
  return out;
}
function sameCards(a, b) {
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  const x = a.slice().sort((p, q) => p - q), y = b.slice().sort((p, q) => p - q);
  return x.every((c, i) => c === y[i]);
}
// The first candidate (in the detail's order, rank 1 first) whose rows hold exactly the placed
// cards, row by row, in any order within a row.
function matchOf(candidates, rows) {
  for (const c of candidates) {
    const r = c.rows && typeof c.rows === "object" ? c.rows : {};
    if (sameCards(r.top, rows.top) && sameCards(r.mid, rows.mid) && sameCards(r.bot, rows.bot)) return c;
  }
  return null;
}
const closeLoss = (m) => isNum(m.evLoss) && m.evLoss <= 1;
function gradeOf(match, revealed) {
  if (revealed || !match) return "missed";
  if (match.rank === 1) return "correct";
  return closeLoss(match) ? "close" : "missed";
}
function verdictOf(d) {
  if (d.revealedOnly) return ["Answer revealed", "The attempt was recorded as missed."];
  const m = d.match;
  if (!m) return ["Outside finalists", "This arrangement was not among the stored high-precision finalists, so an exact EV is unavailable."];
  if (m.rank === 1) return ["Best set", "Your rows match the highest-EV stored solution."];
  return [closeLoss(m) ? "Inaccuracy" : "Mistake", fix(m.evLoss, 3) + " points per hand behind the best set."];
}

// ----- the drill's state changes -----
const placedAll = (d) => d.rows.top.concat(d.rows.mid, d.rows.bot);
const isPlaced = (d, c) => placedAll(d).includes(c);
const free = (d, row) => ROOM[row] - d.rows[row].length;
const waiting = (d) => d.selected.filter((c) => !isPlaced(d, c));
const fitsIn = (d, row) => waiting(d).length > 0 && waiting(d).length <= free(d, row);

function takeBack(c) {
  for (const [row] of ROWS) drill.rows[row] = drill.rows[row].filter((x) => x !== c);
  drill.selected = drill.selected.filter((x) => x !== c);
}
function clickTray(c) {
  if (drill.submitted) return;
  if (isPlaced(drill, c)) takeBack(c);
  else if (drill.selected.includes(c)) drill.selected = drill.selected.filter((x) => x !== c);
  else drill.selected = drill.selected.concat([c]);
  draw();
}
function clickPlaced(c) {
  if (drill.submitted) return;
  takeBack(c);
  draw();
}
function placeSelected(row) {
  if (drill.submitted || !fitsIn(drill, row)) return;
  const cards = waiting(drill);
  drill.rows[row] = drill.rows[row].concat(cards);
  drill.selected = drill.selected.filter((c) => !cards.includes(c));
  draw();
}
function dropOn(row, c) {
  if (drill.submitted || !Number.isInteger(c) || !heroOf(S.selected).includes(c) || isPlaced(drill, c) || free(drill, row) < 1) return;
  drill.rows[row] = drill.rows[row].concat([c]);
  drill.selected = drill.selected.filter((x) => x !== c);
  drill.drag = null;
  draw();
}

// A typed placement ("top Ah; mid Kd Qh; bot 7c 2s") puts its cards on their rows at once.
function placeTyped(groups) {
  if (drill.submitted) return;
  for (const [row, cards] of groups) {
    drill.rows[row] = drill.rows[row].concat(cards);
    drill.selected = drill.selected.filter((c) => !cards.includes(c));
  }
  draw();
}

function finishPractice(reveal) {
  const detail = S.selected;
  const d = drill;
  if (!detail || !d || d.submitted) return;
  if (!reveal && placedAll(d).length < heroOf(detail).length) return;
  d.submitted = true;
  d.revealedOnly = !!reveal;
  d.match = reveal ? null : matchOf(candidatesOf(detail), d.rows);
  d.result = gradeOf(d.match, reveal);
  d.recording = true;
  S.revealed = true;
  draw();
  // The focus goes into the grade it opened, and on to its next hand once that can be asked.
  focusIn('[data-part="result"]');
  const id = detail.id;
  if (d.match) recordStudy(detail, d);
  return api("/api/practice/" + enc(id), "POST", { result: d.result }).then(
    () => { d.recorded = true; },
    (e) => { d.recordError = errorText(e); }
  ).then(() => {
    d.recording = false;
    if (!(S.practice && drill === d && S.selected && S.selected.id === id)) return;
    const main = document.getElementById("main");
    const waited = document.activeElement === document.body || (main && main.contains(document.activeElement) && document.activeElement.matches('[data-part="result"]'));
    draw();
    if (waited) focusIn('[data-part="result"] [data-act="next"]');
  });
}

// The graded answer into the study record (a mistake comes back as a review card). Only an
// answer among the stored candidates is measured; the candidates are the lines it can grade.
const pct = (v) => (isNum(v) ? v / 100 : null);
function studyLine(c) {
  const r = c.rows || {};
  return { top: r.top || [], mid: r.mid || [], bot: r.bot || [], discard: -1, ev: c.ev, foul: pct(c.foulPct), flq: pct(c.fantasylandPct), roy: c.avgRoyalties };
}
function recordStudy(detail, d) {
  const candidates = candidatesOf(detail).filter((c) => isNum(c.ev) && c.rows);
  const best = candidates.find((c) => c.rank === 1);
  if (!best || !isNum(d.match.evLoss)) return;
  const opp = detail.opponentRows && typeof detail.opponentRows === "object" ? detail.opponentRows : null;
  const loss = d.match.evLoss;
  const half = isNum(d.match.lossCi95) ? d.match.lossCi95 : 0;
  recordDecision({
    mode: detail.mode, players: 2, street: 0, source: "practice", kind: "opening",
    position: { hero: { top: [], mid: [], bot: [] }, opponents: opp ? [{ top: opp.top || [], mid: opp.mid || [], bot: opp.bot || [] }] : [],
      tray: heroOf(detail), dead: [], text: "Library " + (detail.scenarioType || "blind") + " hand " + (detail.heroKey || "") },
    userLine: studyLine(d.match), bestLine: studyLine(best), lines: candidates.map(studyLine),
    loss, lossLo: loss - half, lossHi: loss + half, samples: isNum(d.match.samples) ? d.match.samples : 0,
    seed: Number.isInteger(detail.seed) && detail.seed >= 0 ? detail.seed : 0,
    settings: { mode: detail.mode, library: detail.databaseName || "", solution: detail.id, policy: detail.policy || "", samples: detail.samples || 0 },
  });
}

function show(detail) {
  drill = fresh(detail);
  S.revealed = false;
  L.showSolution(detail, true);
  focusIn('[data-fk="practice-placement"]');
}
// The next hand: the least practised one of the section, never the one on show when another
// exists. A failure keeps the hand on show.
function next() {
  const mine = ++nextSeq;
  const current = S.selected && Number.isInteger(S.selected.id) ? S.selected.id : 0;
  const d = drill;
  return api("/api/practice/next?scenario=" + enc(S.scenario) + "&exclude=" + enc(current)).then(
    (detail) => { if (mine === nextSeq) show(detail); },
    (e) => {
      if (mine !== nextSeq || !d || drill !== d) return;
      d.nextError = errorText(e);
      draw();
    }
  );
}
function start() {
  const mine = ++nextSeq;
  return api("/api/practice/next?scenario=" + enc(S.scenario)).then(
    (detail) => { if (mine === nextSeq) show(detail); },
    (e) => {
      if (mine !== nextSeq) return;
      fill(document.getElementById("main"), h("div", { class: "empty" }, h("div", { class: "err" }, errorText(e))));
    }
  );
}
function open(detail) { show(detail); }
function exit() {
  S.practice = false;
  S.revealed = true;
  L.drawMain();
}
function restart() {
  drill = fresh(S.selected);
  S.revealed = false;
  draw();
  focusIn('[data-fk="practice-placement"]');
}

// ----- drawing -----
// The drill is drawn anew after every change: a control that had the focus has it again in the
// new drawing (the same card, row, field or action), so the keyboard stays where it was.
function focusKeyOf(el, main) {
  if (!el || !main.contains(el) || !el.getAttribute) return null;
  for (const name of ["data-fk", "data-act", "data-sort", "data-row", "data-part"]) {
    const v = el.getAttribute(name);
    if (v !== null) return "[" + name + '="' + v + '"]';
  }
  const card = el.getAttribute("data-card");
  return card !== null ? '.tcard[data-card="' + card + '"]' : null;
}
function draw() {
  if (!S.practice) return;
  const main = document.getElementById("main");
  const key = focusKeyOf(document.activeElement, main);
  render(main);
  if (key) focusIn(key);
}
function focusIn(selector) {
  const main = document.getElementById("main");
  const el = main && main.querySelector(selector);
  if (el && !el.disabled) el.focus({ preventScroll: false });
}
const placementKept = { text: "", error: "" };
function placementField(detail, d) {
  const hero = heroOf(detail);
  return cardField({
    kept: placementKept, label: "Type a placement: a row, then cards", placeholder: "top Ah; mid Kd Qh; bot 7c 2s",
    read: (text) => {
      const r = readPlacementText(text, { jokers: true, dealt: hero, placed: placedAll(d), room: { top: free(d, "top"), mid: free(d, "mid"), bot: free(d, "bot") } });
      return r.ok ? { ok: true, cards: r.groups } : r;
    },
    place: placeTyped,
    attrs: { "data-fk": "practice-placement" },
  });
}
function heroRow(d, key, label, room) {
  const live = !d.submitted;
  const cards = d.rows[key];
  const mark = fitsIn(d, key) ? "↓" : "+";
  const slots = [];
  for (let i = cards.length; i < room; i++) slots.push(h("div", { class: "slot" + (live && mark === "↓" ? " fits" : "") }, live ? mark : ""));
  const el = h("div", { class: "drow" + (live ? " live" : ""), "data-row": key, tabindex: live ? "0" : null, role: live ? "button" : null, "aria-label": live ? "Place on " + label : null },
    h("span", { class: "lbl" }, label),
    h("span", { class: "cnt" }, cards.length + "/" + room),
    h("div", { class: "tiles" },
      cards.map((c) => {
        const t = cardTile(c);
        if (live) {
          t.setAttribute("data-placed", String(c));
          t.addEventListener("click", (e) => { e.stopPropagation(); clickPlaced(c); });
        }
        return t;
      }),
      slots));
  if (live) {
    el.addEventListener("click", () => placeSelected(key));
    el.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); placeSelected(key); }
    });
    el.addEventListener("dragover", (e) => {
      if (d.drag !== null && free(d, key) > 0) { e.preventDefault(); el.classList.add("drop"); }
    });
    el.addEventListener("dragleave", () => el.classList.remove("drop"));
    el.addEventListener("drop", (e) => {
      e.preventDefault();
      el.classList.remove("drop");
      let c = d.drag;
      const text = e.dataTransfer ? e.dataTransfer.getData("text/plain") : "";
      if (/^\d+$/.test(text)) c = Number(text);
      dropOn(key, c);
    });
  }
  return el;
}
function heroPanel(detail, d) {
  const n = heroOf(detail).length;
  return h("section", { class: "panel", "data-part": "hero" },
    h("div", { class: "seat-head" },
      h("div", { class: "avatar" }, "YOU"),
      h("div", null, h("div", { class: "seat-name" }, "Hero"), h("div", { class: "seat-sub" }, d.submitted ? "decision complete" : "Initial · place all " + n + " cards")),
      h("div", { class: "seat-count" }, placedAll(d).length + "/" + n + " placed")),
    ROWS.map(([key, label, room]) => heroRow(d, key, label, room)));
}
function opponentPanel(detail) {
  const removal = detail.removal && typeof detail.removal === "object" ? detail.removal : {};
  return h("section", { class: "panel", "data-part": "opponent" },
    h("div", { class: "seat-head" },
      h("div", { class: "avatar" }, "OPP"),
      h("div", null, h("div", { class: "seat-name" }, "Known opponent set"), h("div", { class: "seat-sub" }, "set before you act")),
      h("div", { class: "seat-count" }, "5/5 placed")),
    rowsView(detail.opponentRows),
    h("div", { class: "reason" }, String(removal.reason === undefined || removal.reason === null ? "" : removal.reason)));
}
function trayPanel(detail, d) {
  const hero = heroOf(detail);
  const left = hero.filter((c) => !isPlaced(d, c));
  const selected = waiting(d);
  const placed = placedAll(d).length;
  const sortButton = (key, label) => h("button", { type: "button", class: d.sort === key ? "on" : "", "data-sort": key, onclick: () => { d.sort = key; draw(); } }, label);
  return h("section", { class: "panel tray", "data-part": "tray" },
    h("div", { class: "tray-head" },
      h("span", { class: "sort" }, "Sort ", sortButton("dealt", "Dealt"), " ", sortButton("rank", "Rank"), " ", sortButton("suit", "Suit")),
      h("span", { class: "hint" }, selected.length
        ? selected.length + " selected — click a row, or drag a card straight to it."
        : "Click cards to select. " + left.length + " left to place."),
      selected.length === 0 && left.length > 1 ? h("button", { type: "button", "data-act": "select-all", onclick: () => { d.selected = left.slice(); draw(); } }, "Select all") : null,
      selected.length ? h("button", { type: "button", "data-act": "clear", onclick: () => { d.selected = []; draw(); } }, "Clear") : null),
    h("div", { class: "type-row" }, placementField(detail, d)),
    h("div", { class: "tiles" }, trayOrder(hero, d.sort).map((c) => {
      const on = isPlaced(d, c);
      const b = h("button", { type: "button", class: "tcard" + (on ? " placed" : "") + (d.selected.includes(c) && !on ? " sel" : ""), "data-card": c, draggable: on ? "false" : "true", onclick: () => clickTray(c) }, cardTile(c));
      b.addEventListener("dragstart", (e) => {
        if (isPlaced(d, c)) { e.preventDefault(); return; }
        d.drag = c;
        if (e.dataTransfer) {
          e.dataTransfer.setData("text/plain", String(c));
          e.dataTransfer.effectAllowed = "move";
        }
      });
      b.addEventListener("dragend", () => { d.drag = null; });
      return b;
    })),
    h("div", { class: "actions" },
      h("button", { type: "button", "data-act": "reveal", onclick: () => finishPractice(true) }, "Reveal answer"),
      h("button", { type: "button", class: "primary", "data-act": "confirm", disabled: placed < hero.length, onclick: () => finishPractice(false) }, "Confirm " + placed + "/" + hero.length)),
    h("div", { class: "error-line", "data-part": "next-error" }, d.nextError));
}
function resultPanel(detail, d) {
  const candidates = candidatesOf(detail);
  const best = candidates.find((c) => c.rank === 1) || candidates[0] || null;
  const m = d.match;
  const [label, text] = verdictOf(d);
  return h("section", { class: "panel", "data-part": "result", tabindex: "-1" },
    h("div", { class: "panel-title" }, "Initial decision grade"),
    h("div", { class: "verdict " + d.result }, label),
    h("div", { class: "note" }, text),
    h("div", { class: "badges" }, h("span", { class: "badge" + (m ? " hi" : "") }, m ? "stored rank #" + plain(m.rank) : "answer shown")),
    h("div", { class: "drill-grid" },
      placedAll(d).length ? h("div", { "data-part": "yours" }, h("div", { class: "panel-title" }, "Your initial set"), rowsView(d.rows)) : null,
      h("div", { "data-part": "best" }, h("div", { class: "panel-title" }, "Recommended initial set"), rowsView(best && best.rows))),
    h("div", { class: "figures" },
      figure(m ? fix(m.ev, 3) : "—", "Your EV / hand"),
      figure(m ? "−" + fix(m.evLoss, 3) : "—", "EV lost"),
      figure(m ? "±" + fix(m.lossCi95, 3) : "—", "Loss 95% interval"),
      figure(best ? fix(best.ev, 3) : "—", "Best EV / hand")),
    !m && !d.revealedOnly ? h("p", { class: "note" }, "Only the database finalists have high-precision EV estimates. The recommended set remains authoritative for this drill.") : null,
    h("div", { class: "actions" },
      h("button", { type: "button", class: "primary", "data-act": "next", disabled: d.recording, onclick: next }, d.recording ? "Saving grade…" : "Next practice hand"),
      h("button", { type: "button", "data-act": "again", onclick: restart }, "Try this hand again"),
      h("button", { type: "button", "data-act": "play", onclick: () => { location.href = L.trainerLink(detail.id); } }, "Play through full hand"),
      h("button", { type: "button", "data-act": "browse", onclick: exit }, "Browse full solution")),
    d.recordError ? h("div", { class: "error-line", "data-part": "record-error" }, "The arrangement was graded, but the practice history could not be saved: " + d.recordError) : null);
}

function render(main) {
  const detail = S.selected;
  if (!detail) return;
  if (!drill || drill.solutionId !== detail.id) drill = fresh(detail);
  const d = drill;
  const after = detail.scenarioType === "after";
  const parts = L.methodParts(detail);
  fill(main,
    h("section", { "data-part": "drill-heading" },
      h("div", { class: "eyebrow" }, after ? "Database trainer · setting after opponent" : "Database trainer · setting blind"),
      h("h2", null, "Initial set drill"),
      h("div", { class: "badges" },
        h("span", { class: "badge" }, String(detail.archetype === undefined || detail.archetype === null ? "" : detail.archetype)),
        h("span", { class: "badge" }, grouped(detail.samples) + " final samples"),
        after ? h("span", { class: "badge warn" }, "significant removal") : null)),
    h("div", { class: "actions" },
      h("button", { type: "button", "data-act": "restart", onclick: restart }, "Restart hand"),
      d.submitted ? null : h("button", { type: "button", "data-act": "skip", onclick: next }, "Skip hand"),
      h("button", { type: "button", "data-act": "exit", onclick: exit }, "Exit practice")),
    h("div", { class: after ? "drill-grid" : "" }, heroPanel(detail, d), after ? opponentPanel(detail) : null),
    d.submitted ? resultPanel(detail, d) : trayPanel(detail, d),
    h("p", { class: "note", "data-part": "drill-method" },
      parts.F + " database drill at a " + plain(detail.effectiveStack) + "-point effective stack, Fantasyland value " + plain(detail.flValue) + ", and " + parts.R +
      ". Your confirmed rows are matched against the stored high-precision finalists; arrangements outside that set are identified without inventing an EV estimate."));
}

// The drill's keys, while it is on show: Ctrl+Enter confirms the placed rows, N deals the next
// practice hand once the grade is in.
document.addEventListener("keydown", (e) => {
  if (!S || !S.practice || !drill || document.querySelector("[role=dialog]")) return;
  if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
    if (drill.submitted) return;
    e.preventDefault();
    finishPractice(false);
    return;
  }
  if ((e.key === "n" || e.key === "N") && !typing(e) && !e.ctrlKey && !e.altKey && !e.metaKey && drill.submitted && !drill.recording) {
    e.preventDefault();
    next();
  }
});

if (L) L.practice = {
  start, open, render, next, finishPractice,
  trayOrder, matchOf, gradeOf, verdictOf,
  state: () => drill,
};
