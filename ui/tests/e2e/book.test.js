// The opening book in the real window: over a small fixture book, the solver screen's library
// request for an opening answers the stored solution in the asker's suits, with the book's plan.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { withLibrary } = require("./library-window");

const code = (t) => "23456789TJQKA".indexOf(t[0]) + 13 * "shcd".indexOf(t[1]);
const codes = (text) => text.split(" ").filter(Boolean).map(code);

// A pineapple book of two openings; the first is the book's first hand, "2c 2d 3d 4d 5d".
const record = { flValue: 15.0, hands: 2, maxRefantasy: 0, mode: "pineapple", policy: "v5", samples: 5000,
  screenSamples: 80, shard: 0, shards: 1, stackDepth: 100.0, stageSamples: 300 };
const book = {
  metadata: { mode: "pineapple", format: "Pineapple OFC · heads-up", book: JSON.stringify(record) },
  solutions: [
    { id: 1, hero: "2c 2d 3d 4d 5d", archetype: "pair · four-flush · low-card heavy · connected", samples: 5000,
      screen_samples: 80, seed: 20365532, best_ev: 4.6, best_ci95: 0.25,
      candidates: [
        { top: "", mid: "2c", bot: "2d 3d 4d 5d", ev: 4.6, ci95: 0.25, ev_loss: 0, loss_ci95: 0, samples: 5000, foul_pct: 4 },
        { top: "2c", mid: "", bot: "2d 3d 4d 5d", ev: 3.18, ci95: 0.3, ev_loss: 1.42, loss_ci95: 0.2, samples: 5000, foul_pct: 2 },
      ] },
    { id: 2, hero: "2c 2d 3d 4d 6d", archetype: "pair · four-flush · low-card heavy · connected", samples: 5000,
      screen_samples: 80, seed: 20470261, best_ev: 4.26, best_ci95: 0.25,
      candidates: [{ top: "", mid: "2c", bot: "2d 3d 4d 6d", ev: 4.26, ci95: 0.25, samples: 5000 }] },
  ],
};

test("an opening the book holds answers in the asker's suits, with the book's plan", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: book }], page: "trainer.html" }, async (t) => {
    const ask = (mode, cards) => t.run(async (m, c) => {
      const reply = await window.corvaneHost.invoke("library_api",
        { request: { url: "/api/book/answer?mode=" + m + "&cards=" + c.join(","), method: "GET", body: null } });
      return reply;
    }, mode, cards);

    // Clubs as spades, diamonds as hearts, in another order.
    const answer = await ask("pineapple", codes("5h 2s 4h 3h 2h"));
    assert.equal(answer.found, true);
    assert.deepEqual(answer.book, record);
    const s = answer.solution;
    assert.equal(s.heroKey, "2c 2d 3d 4d 5d");
    assert.deepEqual([...s.heroCards].sort((a, b) => a - b), codes("2s 2h 3h 4h 5h"));
    assert.deepEqual(s.candidates.map((c) => c.rows), [
      { top: [], mid: codes("2s"), bot: codes("2h 3h 4h 5h") },
      { top: codes("2s"), mid: [], bot: codes("2h 3h 4h 5h") },
    ]);
    assert.deepEqual(s.candidates.map((c) => [c.rank, c.ev, c.ci95, c.evLoss, c.samples]),
      [[1, 4.6, 0.25, 0, 5000], [2, 3.18, 0.3, 1.42, 5000]]);

    // Not in the book, or another format: nothing.
    assert.deepEqual(await ask("pineapple", codes("2c 2d 3d 4d 7d")), { found: false });
    assert.deepEqual(await ask("ultimate", codes("2c 2d 3d 4d 5d")), { found: false });
  }));

test("Board Setup: a held opening is answered from the book at once, in the user's suits, and can be solved anyway", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: book }], page: "trainer.html" }, async (t) => {
    const setUp = (cards) => t.run((c) => {
      const O = window.OFC;
      O.applyMode("pineapple");
      O.setPlayerCount(2);
      O.clearBoard();
      O.clearBoard();
      O.setStreet(0);
      c.forEach((code, i) => O.writeSlot("tray", "", i, code));
      O.renderNow();
      return O.validate();
    }, cards);
    // Clubs as spades and diamonds as hearts.
    assert.deepEqual(await setUp(codes("5h 2s 4h 3h 2h")), []);
    await t.click('[data-action="run"]');
    await t.until(() => document.querySelector('[data-role="book"]'), "the book's answer");
    const shown = await t.run(() => ({
      badge: document.querySelector('[data-role="book"] [data-role="badge"]').textContent,
      plan: document.querySelector('[data-role="book"] [data-role="summary"]').textContent,
      moves: [...document.querySelectorAll('[data-role="book-line"] .move-label')].map((e) => e.textContent),
      evs: [...document.querySelectorAll('[data-role="book-line"] .ev')].map((e) => e.textContent),
      anyway: document.querySelector('[data-action="solve-anyway"]').textContent,
      tab: window.OFC.state.tab,
    }));
    assert.deepEqual(shown, {
      badge: "From the book",
      plan: "policy v5 · 80 / 300 / 5000 samples (screen / stage / final) · 2 openings in the book",
      moves: ["Top: — · Mid: 2♠ · Bot: 2♥ 3♥ 4♥ 5♥", "Top: 2♠ · Mid: — · Bot: 2♥ 3♥ 4♥ 5♥"],
      evs: ["+4.60 ±0.25", "+3.18 ±0.30"],
      anyway: "Solve anyway",
      tab: "candidates",
    });
    // No rollout was asked for; "Solve anyway" asks for one.
    assert.equal((await t.run(() => window.corvaneTest.calls("solve_trainer_lines").length)), 0);
    await t.click('[data-action="solve-anyway"]');
    await t.until(() => !document.querySelector('[data-role="book"]') && window.corvaneTest.calls("solve_trainer_lines").length > 0, "the rollout");
    await t.run(() => window.OFC.stopRollout());

    // An opening the book lacks goes straight to the rollout.
    assert.deepEqual(await setUp(codes("2c 2d 3d 4d 7d")), []);
    const before = await t.run(() => window.corvaneTest.calls("solve_trainer_lines").length);
    await t.click('[data-action="run"]');
    await t.until((n) => window.corvaneTest.calls("solve_trainer_lines").length > n, "the rollout", 20000, before);
    assert.equal(await t.run(() => !!document.querySelector('[data-role="book"]')), false);
  }));
