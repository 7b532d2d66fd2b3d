// The Set Solver tab: the seven slots, the card picker, the run controls and the selected
// arrangement.
import { h } from "../common/h.js";
import { RANKS, SUIT_NAMES, cardHeading, cardText, isJoker, pickLabel, suitKey, suitSymbol } from "../common/cards.js";
import { readCards } from "../common/card-text.js";
import { cardField, slotTyping } from "../common/keyboard.js";
import { grouped } from "../common/numbers.js";
import { clearHand, clickSlot, pickCard, placeHand, randomDeal } from "./entry.js";
import { running, runSolve, solve, stopSolve } from "./run.js";
import { allFilled, hand, inHand, screen, settings, view } from "./state.js";

export function cardEl(code, small) {
  const joker = isJoker(code);
  return h("span", { class: "card " + suitKey(code) + (small ? " small" : ""), title: cardText(code), "data-card": code },
    h("span", { class: "rank" }, joker ? "JK" : RANKS[code % 13]),
    h("span", { class: "suit" }, joker ? (code === 52 ? "1" : "2") : suitSymbol(code)));
}

const typedHand = { text: "", error: "" };

// A card typed on a focused empty slot goes straight on ("Ah", "10d", "J1"); the focus then moves
// to the next empty slot. What does not read shows under the slots, as the typed field's does.
const slotTyper = slotTyping();
const slotTyped = { at: null };
function slotKeys(i) {
  return (e) => {
    if (hand.cards[i] !== null) return;
    if (slotTyped.at !== i) slotTyper.clear();
    if (slotTyper.separator(e)) {
      // A separator typed right after a card, as in "Ah Kd": the next slot already has the focus.
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    const step = slotTyper.key(e);
    if (!step) {
      if (slotTyped.at === i) { slotTyped.at = null; screen.renderNow(); }
      return;
    }
    // The key is the slot's: "T" here is a ten, not the shortcut to the card field.
    e.preventDefault();
    e.stopPropagation();
    slotTyped.at = step.done || !step.text ? null : i;
    if (!step.done) { typedHand.error = ""; screen.renderNow(); return; }
    const read = readCards(step.text, { jokers: settings.jokerCount !== 0, taken: hand.cards.filter((c) => c !== null), max: 1 });
    typedHand.error = read.ok ? "" : read.message;
    if (!read.ok) { screen.renderNow(); return; }
    hand.picker = i;
    pickCard(read.cards[0]);
    for (let k = i + 1; k < 7; k++) {
      if (hand.cards[k] !== null) continue;
      const next = document.querySelector('[data-key="slot-' + k + '"]');
      if (next) { next.focus(); slotTyper.placed(); }
      break;
    }
  };
}

export function statusText() {
  const run = solve.run;
  if (run.status === "running") return grouped(run.done) + " / " + grouped(run.total) + " shared deals";
  if (run.error) return run.error;
  return allFilled() ? "Ready to solve" : "Enter all seven cards";
}
export function barWidth() {
  return Math.min(100, (100 * solve.run.done) / Math.max(1, solve.run.total)) + "%";
}

export function solverPage() {
  const filled = allFilled();
  const slots = hand.cards.map((code, i) => {
    const on = hand.picker === i;
    const pending = code === null && slotTyped.at === i ? slotTyper.text : "";
    const label = "Card " + (i + 1) + " of 7" + (code === null ? ", empty" : ", " + cardHeading(code)) + (pending ? ", typing " + pending : "");
    return h("button", { class: "slot" + (code === null ? " empty" : "") + (on ? " on" : ""), "data-slot": i, "data-key": "slot-" + i,
      "aria-label": label, on: { click: () => clickSlot(i), keydown: slotKeys(i) } }, code === null ? pending || "+" : cardEl(code));
  });
  const rows = [];
  for (let s = 0; s < 4; s++) {
    const buttons = [];
    for (let r = 12; r >= 0; r--) buttons.push(pickButton(s * 13 + r));
    rows.push(h("div", { class: "suit-row" }, h("span", { class: "suit-name" }, SUIT_NAMES[s]), buttons));
  }
  if (settings.jokerCount !== 0) {
    rows.push(h("div", { class: "suit-row", "data-row": "jokers" }, h("span", { class: "suit-name" }, "Jokers"), pickButton(52), pickButton(53)));
  }
  const prompt = hand.picker === null ? "Choose a card slot to edit." : "Choose card " + (hand.picker + 1) + " of 7";
  const isRunning = running();
  const run = h("div", { class: "run" },
    h("button", { class: "run-btn", "data-role": "run", "data-key": "run", disabled: !filled || isRunning, on: { click: runSolve } },
      isRunning ? "Solving\u2026" : "Solve all 105 sets"),
    isRunning ? h("button", { class: "stop-btn", "data-role": "stop", "data-key": "stop", on: { click: stopSolve } }, "Stop") : null,
    h("div", { class: "progress", role: "progressbar", "aria-label": "Solve progress" },
      h("div", { class: "progress-fill", "data-role": "bar", style: { width: barWidth() } })),
    h("p", { class: "run-status" + (solve.run.error && !isRunning ? " error" : ""), "data-role": "status", "aria-live": "polite" }, statusText()));

  const panel = h("section", { class: "panel", "data-panel": "hand" },
    h("div", { class: "panel-head" },
      h("div", null, h("h2", null, "Your seven cards"), h("p", null, "Click a slot, then choose a card below.")),
      h("div", { class: "actions" },
        h("button", { class: "btn", "data-role": "deal", "data-key": "deal", on: { click: () => { randomDeal(); screen.renderNow(); } } }, "Random deal"),
        h("button", { class: "btn", "data-role": "clear", "data-key": "clear", on: { click: clearHand } }, "Clear"))),
    h("div", { class: "slots" }, slots),
    h("div", { class: "type-row" }, cardField({
      kept: typedHand, label: "Type your seven cards", placeholder: "Type cards: Ah Kd 7c 7s 2h 2d 9c",
      read: (text) => readCards(text, { jokers: settings.jokerCount !== 0, max: 7 }),
      place: placeHand,
      attrs: { "data-key": "type-hand", "data-role": "hand-type" },
    })),
    h("div", { class: "picker" }, h("p", { class: "prompt", "data-role": "prompt" }, prompt), rows),
    run,
    h("div", { class: "rule-boxes" },
      ruleBox("top", "Top \u00b7 1 point", "One-card Hold\u2019em. The board may play."),
      ruleBox("mid", "Middle \u00b7 2 points", "Two-card Hold\u2019em. Use zero, one, or two."),
      ruleBox("bot", "Bottom \u00b7 3 points", "Omaha: exactly two hole and three board.")));

  return h("div", { class: "page" },
    h("p", { class: "eyebrow" }, "Simultaneous hidden setting"),
    h("h1", null, "Arrange seven cards across three independent games"),
    h("p", { class: "lead" }, "Choose one Top card, two Middle cards, and four Bottom cards before either community board is known. The solver compares every legal arrangement against board-blind opponent policies on two shared runouts."),
    h("div", { class: "cols" }, panel, selectedPanel()));
}

function pickButton(code) {
  return h("button", { class: "pick " + suitKey(code), "data-pick": code, "data-key": "pick-" + code, title: cardText(code),
    disabled: inHand(code), on: { click: () => pickCard(code) } }, pickLabel(code));
}

function ruleBox(kind, title, text) {
  return h("div", { class: "rule-box " + kind }, h("strong", null, title), h("span", null, text));
}

function selectedPanel() {
  const results = solve.run.results;
  const chosen = view.selected !== null && results && results[view.selected] ? results[view.selected] : null;
  const shown = chosen || (results && results.length ? results[0] : null);
  let body;
  if (!shown) {
    body = h("p", { class: "arr-empty" }, "Run the solver to see the strongest 1 / 2 / 4-card arrangements.");
  } else {
    const c = shown.candidate;
    body = [
      arrRow("top", "Top", "1-card Hold\u2019em", c.top, true),
      arrRow("mid", "Middle", "2-card Hold\u2019em", c.mid, true),
      arrRow("bot", "Bottom", "4-card Omaha", c.bot, false),
    ];
  }
  return h("section", { class: "panel", "data-panel": "selected" },
    h("h2", null, "Selected arrangement"),
    h("p", { class: "arr-note" }, chosen ? "Candidate selected from the EV table." : "The leading completed candidate appears here."),
    body,
    h("p", { class: "notice" }, h("strong", null, "Home Run +8: "), "only when all three rows win outright on both boards. A single tied row prevents the bonus."));
}

function arrRow(kind, name, game, cards, small) {
  return h("div", { class: "arr-row", "data-row": kind },
    h("div", { class: "arr-label" }, h("strong", null, name), h("span", null, game)),
    h("div", { class: "arr-cards" }, cards.map((code) => cardEl(code, small))));
}
