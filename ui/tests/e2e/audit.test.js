// The accessibility audit of each screen in its main states: no serious or critical finding; and
// Tab in reading order over them.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { oneWindow, openWith, waitFor } = require("./harness");
const { audit, describe } = require("./audit");
const { walkTabs } = require("./tab-order");

let session;
oneWindow(before, after, (w) => ({ session } = w));

// Tab follows reading order: every visible, enabled control is reached once, in document order,
// and shows a focus ring.
async function tabsInOrder(what) {
  await session.executeScript("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
  const { order, visited } = await walkTabs(session);
  assert.ok(order.length > 5, `${what}: ${order.length} controls`);
  assert.deepEqual(visited, order, what);
}

async function clean(what) {
  const findings = await audit(session);
  assert.equal(findings.length, 0, `${what}:\n${describe(findings)}`);
}

for (const [page, ready] of [
  ["trainer.html", () => document.querySelector("[data-role=tray]")],
  ["taiwanese.html", () => document.querySelector("button")],
  ["library.html", () => document.getElementById("dbName") && document.getElementById("dbName").textContent !== "Loading database…"],
  ["review.html", () => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.report.data],
]) {
  test(`${page}: the empty screen`, async () => {
    await openWith(session, page, { cores: 8 });
    await waitFor(session, ready, { what: page });
    await clean(page);
  });
}

// The dialogs the keyboard opens on the solver screen: the card picker, the position line and
// the shortcuts, each audited while it is open.
for (const [what, open, ready] of [
  ["the card picker", () => document.querySelector('[data-zone="hero"][data-row="top"][data-idx="2"]').click(), () => document.querySelector(".picker [data-fk=type-picker]")],
  ["the position dialog", () => document.querySelector('[data-action="position-text"]').click(), () => document.querySelector('[data-role="position-dialog"]')],
  ["the shortcuts", () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "?", bubbles: true })), () => document.querySelector('[data-role="help"]')],
]) {
  test(`trainer.html: ${what}`, async () => {
    await openWith(session, "trainer.html", { cores: 8 });
    await waitFor(session, () => document.querySelector("[data-role=tray]"), { what: "the Board Setup" });
    await session.executeScript(`(${open})()`);
    await waitFor(session, ready, { what });
    await clean(what);
  });
}

// The screens in their working states: a solved Board Setup, a trainer hand being placed, the
// Taiwanese candidates table.
const STATES = [
  ["trainer.html", "the solved Board Setup", () => { window.OFC.state.samples = 500; window.OFC.setThreadCount(2); document.querySelector('[data-action="run"]').click(); },
    () => window.OFC.state.run.status === "complete"],
  ["trainer.html", "a trainer hand", () => { window.OFC.setTab("trainer"); window.OFC.trainerNewHand(); },
    () => document.querySelectorAll("[data-dealt]").length === 5 && !window.OFC.state.trainer.busy],
  // Jokers on the board and in the tray: a joker slot's name holds what the slot shows.
  ["trainer.html", "a Board Setup with jokers", () => {
    document.querySelector('[data-action="position-text"]').click();
    document.querySelector('[data-role="position-field"]').value = "upj27; players 2; street 1; hero J1 Ah / Kd Qd / 2s; tray J2 2c 3c";
    document.querySelector('[data-action="position-read"]').click();
  }, () => !document.querySelector('[data-role="position-dialog"]') && document.querySelector('[data-zone="hero"][data-row="top"][data-idx="0"]').getAttribute("aria-label") === "Top row, slot 1, JK★1, joker 1"
    && document.querySelector('[data-zone="tray"][data-idx="0"]').getAttribute("aria-label") === "Dealt card 1, JK★2, joker 2"],
  ["taiwanese.html", "the candidates table", () => { window.Sendrika.setSetting("samples", 1000); window.Sendrika.setSetting("threads", 2); window.Sendrika.run(); },
    () => window.Sendrika.state.run.status !== "running" && window.Sendrika.state.run.results],
];
for (const [page, what, start, ready] of STATES) {
  test(`${page}: ${what}`, async () => {
    await openWith(session, page, { cores: 8 });
    await waitFor(session, () => document.readyState === "complete" && (window.OFC || window.Sendrika), { what: page });
    await session.executeScript(`(${start})()`);
    await waitFor(session, ready, { what, ms: 120000, every: 200 });
    await clean(`${page}, ${what}`);
    await tabsInOrder(what);
  });
}

// Tab over the start states too: the Board Setup, a Fantasyland drill hand, the Taiwanese table.
const TAB_STATES = [
  ["trainer.html", "the Board Setup", () => true, () => document.querySelector("[data-role=tray]")],
  ["trainer.html", "a Fantasyland drill hand", () => { window.OFC.setTab("trainer"); window.OFC.trainerNewFLHand(); },
    () => document.querySelectorAll("[data-dealt]").length >= 14],
  ["taiwanese.html", "the Taiwanese table", () => true, () => window.Sendrika && document.querySelector("[data-slot]")],
];
for (const [page, what, start, ready] of TAB_STATES) {
  test(`${page}: Tab over ${what}`, async () => {
    await openWith(session, page, { cores: 4 });
    await waitFor(session, () => document.readyState === "complete" && (window.OFC || window.Sendrika), { what: page });
    await session.executeScript(`(${start})()`);
    await waitFor(session, ready, { what });
    await tabsInOrder(what);
  });
}
