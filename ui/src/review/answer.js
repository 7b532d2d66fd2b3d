// Answering a card: the stored position, the tray's cards placed into the rows as in the trainer
// (click a card, then a row; or type "top Ah; mid Kd"), checked by the native study record, which
// grades the line against the stored best one (and asks for a re-solve of a line it never
// measured).
import { h } from "../common/h.js";
import { cardText } from "../common/card-text.js";
import { invoke } from "../common/bridge.js";
import { FORMAT_BY_KEY } from "../common/formats.js";
import { fixed } from "../common/numbers.js";
import { readPlacementText } from "../common/placement-text.js";
import { studyApi } from "../common/study.js";
import { currentCard, queue, resetPlacement, screen } from "./state.js";

const ROWS = [["top", "Top", 3], ["mid", "Middle", 5], ["bot", "Bottom", 5]];
const STREETS = ["Initial", "Street 1", "Street 2", "Street 3", "Street 4"];

export function streetLabel(card) {
  if (card.flSize) return "Fantasyland " + card.flSize;
  return STREETS[card.street] || "Street " + card.street;
}

function heroOf(card) {
  const hero = card.position && card.position.hero;
  return hero && typeof hero === "object" ? hero : { top: [], mid: [], bot: [] };
}
function trayOf(card) {
  return card.position && Array.isArray(card.position.tray) ? card.position.tray : [];
}
function room(card, row, size) {
  return size - (heroOf(card)[row] || []).length - queue.rows[row].length;
}
const placed = () => queue.rows.top.concat(queue.rows.mid, queue.rows.bot);

function focusLater(selector) {
  requestAnimationFrame(() => {
    const el = document.querySelector(selector);
    if (el) el.focus();
  });
}

function toggleCard(c) {
  if (queue.result || queue.busy) return;
  if (placed().includes(c)) {
    for (const [row] of ROWS) queue.rows[row] = queue.rows[row].filter((x) => x !== c);
  } else if (queue.selected.includes(c)) {
    queue.selected = queue.selected.filter((x) => x !== c);
  } else {
    queue.selected = queue.selected.concat([c]);
  }
  screen.render();
  focusLater('[data-card="' + c + '"]');
}

function placeOn(row, size) {
  const card = currentCard();
  if (!card || queue.result || queue.busy || !queue.selected.length) return;
  if (queue.selected.length > room(card, row, size)) {
    queue.error = ROWS.find((r) => r[0] === row)[1] + " has no room for that many";
  } else {
    queue.rows[row] = queue.rows[row].concat(queue.selected);
    queue.selected = [];
    queue.error = "";
  }
  screen.render();
  // On to the next card to place, or to the check once every card has a place.
  const done = placed().length >= (card.toPlace || trayOf(card).length);
  focusLater(queue.error ? '[data-row="' + row + '"]' : done ? '[data-action="check-answer"]' : '[data-role="tray"] button');
}

// A typed placement ("top Ah Kh; mid 7c") is the whole answer: read with the trainer's rules and
// messages, then checked.
function placeTyped() {
  const card = currentCard();
  if (!card || queue.result) return;
  const format = FORMAT_BY_KEY.get(card.mode);
  const hero = heroOf(card);
  const room = {};
  for (const [row, , size] of ROWS) room[row] = size - (hero[row] || []).length;
  const read = readPlacementText(queue.typed, { jokers: format ? format.jokers > 0 : false, dealt: trayOf(card), placed: [], room });
  if (!read.ok) {
    queue.typedError = read.message;
    screen.render();
    focusLater('[data-role="typed"]');
    return;
  }
  queue.rows = { top: [], mid: [], bot: [] };
  for (const [row, cards] of read.groups) queue.rows[row] = queue.rows[row].concat(cards);
  queue.selected = [];
  queue.typedError = "";
  check();
}

function lineEv(line) {
  return line && line.n > 0 ? line.sum / line.n : null;
}
// Whether a valuation's line (whole rows) places the answer's cards (this decision's only).
function sameRows(l, answer, hero) {
  const key = (rows, r) => (rows[r] || []).filter((c) => !(hero[r] || []).includes(c)).sort((x, y) => x - y).join(",");
  return ["top", "mid", "bot"].every((r) => key(l, r) === key(answer, r));
}

// A line the stored grade never measured: solved again at the stored settings, the loss taken
// against the best line of that solve.
function resolveAndCheck(card, need) {
  if (card.flSize) return regradeFantasyland(card, need);
  const body = Object.assign({}, need.settings, { job: (Date.now() % 2147483647) + 1 });
  delete body.worker;
  return invoke("solve_trainer_lines", { body }, "The line could not be solved again.").then((r) => {
    const lines = r && Array.isArray(r.lines) ? r.lines : [];
    let best = null;
    let mine = null;
    for (const l of lines) {
      if (best === null || lineEv(l) > lineEv(best)) best = l;
      if (sameRows(l, need.line, heroOf(card))) mine = l;
    }
    if (!best || !mine) throw { message: "The solve did not measure this line." };
    const loss = Math.max(0, lineEv(best) - lineEv(mine));
    const se = (l) => (l.n > 1 ? Math.max(0, (l.sum2 - (l.sum * l.sum) / l.n) / (l.n - 1)) / l.n : 0);
    const half = 1.96 * Math.sqrt(se(best) + se(mine));
    const measured = { loss, lossLo: loss - half, lossHi: loss + half, samples: mine.n, ev: lineEv(mine) };
    return studyApi("/api/study/cards/" + card.id + "/answer", "POST", { now: Date.now(), line: queue.rows, measured });
  });
}

// A Fantasyland arrangement the grade never measured: graded again at the stored settings.
function regradeFantasyland(card, need) {
  const s = need.settings || {};
  const body = { mode: need.mode, cards: trayOf(card), rows: queue.rows, fl: typeof s.fl === "number" ? s.fl : 0, seed: need.seed >>> 0,
    calib: Number.isInteger(s.calib) && s.calib > 0 ? s.calib : 4000, players: Number.isInteger(s.players) ? s.players : card.players,
    stacks: Array.isArray(s.stacks) ? s.stacks : [], job: (Date.now() % 2147483647) + 1 };
  if (s.flMultipliers && typeof s.flMultipliers === "object") body.flMultipliers = s.flMultipliers;
  if (s.exact === true) body.exact = true;
  return invoke("grade_fantasyland", { body }, "The arrangement could not be graded again.").then((r) => {
    if (!r || typeof r.loss !== "number") throw { message: "The arrangement could not be graded again." };
    const measured = { loss: Math.max(0, r.loss), samples: body.calib };
    return studyApi("/api/study/cards/" + card.id + "/answer", "POST", { now: Date.now(), line: queue.rows, measured });
  });
}

export function check() {
  const card = currentCard();
  if (!card || queue.busy || queue.result) return Promise.resolve();
  queue.busy = true;
  queue.error = "";
  screen.render();
  return studyApi("/api/study/cards/" + card.id + "/answer", "POST", { now: Date.now(), line: queue.rows })
    .then((r) => (r && r.needsSolve ? resolveAndCheck(card, r) : r))
    .then((r) => {
      queue.result = r;
      queue.busy = false;
      screen.render();
      screen.answered();
      focusLater('[data-action="next-card"]');
    }, (e) => {
      queue.busy = false;
      queue.error = e && e.message ? e.message : "The answer was not recorded.";
      screen.render();
      focusLater('[data-role="answer-error"]');
    });
}

export function nextCard() {
  queue.index += 1;
  resetPlacement();
  screen.render();
  focusLater(queue.index < queue.cards.length ? '[data-role="tray"] button' : '[data-role="queue-empty"]');
}

function tile(c, extra) {
  return h("span", { class: "card s-" + (c >= 52 ? "j" : "shcd"[Math.floor(c / 13)]) + (extra || "") }, cardText(c));
}

function rowView(card, key, label, size) {
  const fixedCards = heroOf(card)[key] || [];
  const mine = queue.rows[key];
  const live = !queue.result && !queue.busy;
  return h("div", { class: "row" },
    h("button", { type: "button", class: "row-btn", "data-row": key, disabled: !live, "aria-disabled": queue.selected.length ? "false" : "true",
      "aria-label": "Place on " + label, onclick: () => placeOn(key, size) }, label),
    h("div", { class: "tiles" },
      fixedCards.map((c) => tile(c, " fixed")),
      mine.map((c) => h("button", { type: "button", class: "card-btn placed", "data-card": c, disabled: !live,
        "aria-label": "Take back " + cardText(c), onclick: () => toggleCard(c) }, tile(c)))),
    h("span", { class: "room" }, (fixedCards.length + mine.length) + "/" + size));
}

function resultView(r) {
  if (!r) return null;
  const good = r.correct;
  return h("div", { class: "result " + (good ? "right" : "wrong"), "data-role": "answer-result", role: "status" },
    h("div", { class: "verdict" }, good ? (r.verdict === "best" ? "✓ Right: the best line" : "≈ Close: " + fixed(r.loss, 2) + " lost") : "✗ Wrong: " + fixed(r.loss, 2) + " lost"),
    h("div", { class: "muted" }, "Best line: " + ["top", "mid", "bot"].map((k) => k + " " + (r.bestLine[k] || []).map(cardText).join(" ")).join(" · ")),
    h("div", { "data-role": "next-due" }, "Quality " + r.quality + " · next review in " + r.intervalDays + (r.intervalDays === 1 ? " day" : " days") +
      " (" + r.dueDay + ") · E-Factor " + fixed(r.eFactor, 2)),
    h("button", { type: "button", class: "primary", "data-action": "next-card", onclick: nextCard }, "Next card"));
}

export function answerPanel() {
  if (!queue.loaded) return h("section", { class: "panel" }, "Loading the review queue…");
  const card = currentCard();
  if (!card) {
    return h("section", { class: "panel", "data-part": "queue" },
      h("h2", null, "Due today"),
      h("p", { "data-role": "queue-empty", tabindex: "-1" }, queue.due ? "You have answered every card on show." : "No cards are due today."));
  }
  const format = FORMAT_BY_KEY.get(card.mode);
  const tray = trayOf(card);
  const live = !queue.result && !queue.busy;
  return h("section", { class: "panel", "data-part": "queue" },
    h("h2", null, "Due today: ", h("span", { "data-role": "due-left" }, String(queue.cards.length - queue.index)), " of " + queue.due),
    h("div", { class: "meta", "data-role": "card-meta" },
      (format ? format.label : card.mode) + " · " + card.players + " players · " + streetLabel(card) + " · first missed " + fixed(card.loss, 2) +
      " · repetition " + (card.repetitions + 1)),
    card.position && card.position.text ? h("div", { class: "mono muted" }, card.position.text) : null,
    h("div", { class: "board" }, ROWS.map(([key, label, size]) => rowView(card, key, label, size))),
    h("div", { class: "tray", "data-role": "tray", role: "group", "aria-label": "Your cards" },
      tray.filter((c) => !placed().includes(c)).map((c) =>
        h("button", { type: "button", class: "card-btn" + (queue.selected.includes(c) ? " sel" : ""), "data-card": c, disabled: !live,
          "aria-pressed": queue.selected.includes(c) ? "true" : "false", "aria-label": cardText(c), onclick: () => toggleCard(c) }, tile(c)))),
    h("div", { class: "typed" },
      h("label", { for: "typedPlacement" }, "Type a placement: a row, then cards"),
      h("input", { id: "typedPlacement", type: "text", "data-role": "typed", placeholder: "top Ah Kh; mid 7c; bot 2d", value: queue.typed, disabled: !live,
        oninput: (e) => { queue.typed = e.target.value; },
        onkeydown: (e) => { if (e.key === "Enter") { e.preventDefault(); placeTyped(); } } }),
      queue.typedError ? h("div", { class: "err", "data-role": "typed-error" }, queue.typedError) : null),
    h("div", { class: "actions" },
      h("button", { type: "button", class: "primary", "data-action": "check-answer", disabled: !live, onclick: check }, queue.busy ? "Checking…" : "Check answer"),
      h("button", { type: "button", "data-action": "clear-answer", disabled: !live, onclick: () => { resetPlacement(); screen.render(); focusLater('[data-role="tray"] button'); } }, "Clear")),
    queue.error ? h("div", { class: "err", "data-role": "answer-error", tabindex: "-1", role: "alert" }, queue.error) : null,
    resultView(queue.result));
}
