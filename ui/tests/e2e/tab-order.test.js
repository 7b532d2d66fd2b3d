// Tab follows reading order on each screen's main states: every visible, enabled control is
// reached once, in document order, and shows a focus ring.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { oneWindow, openWith, waitFor } = require("./harness");
const { walkTabs } = require("./tab-order");

let session;
oneWindow(before, after, (w) => ({ session } = w));

const STATES = [
  ["trainer.html", "the Board Setup", () => true, () => document.querySelector("[data-role=tray]")],
  ["trainer.html", "a trainer hand", () => { window.OFC.setTab("trainer"); window.OFC.trainerNewHand(); },
    () => document.querySelectorAll("[data-dealt]").length === 5 && !window.OFC.state.trainer.busy],
  ["trainer.html", "a Fantasyland drill hand", () => { window.OFC.setTab("trainer"); window.OFC.trainerNewFLHand(); },
    () => document.querySelectorAll("[data-dealt]").length >= 14],
  ["taiwanese.html", "the Taiwanese table", () => true, () => window.Sendrika && document.querySelector("[data-slot]")],
];
for (const [page, what, start, ready] of STATES) {
  test(`${page}: ${what}`, async () => {
    await openWith(session, page, { cores: 4 });
    await waitFor(session, () => document.readyState === "complete" && (window.OFC || window.Sendrika), { what: page });
    await session.executeScript(`(${start})()`);
    await waitFor(session, ready, { what });
    await session.executeScript("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
    const { order, visited } = await walkTabs(session);
    assert.ok(order.length > 5, `${what}: ${order.length} controls`);
    assert.deepEqual(visited, order);
  });
}
