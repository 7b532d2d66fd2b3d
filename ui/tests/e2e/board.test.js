// Board Setup editing in the real web view: picker, drag and drop, seats, Fantasyland opponents,
// storage that does not work, and typing while a rollout streams.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { Key, Origin } = require("selenium-webdriver");
const { screenWindow, waitFor, sleep } = require("./harness");
const { keyboard } = require("./keys");

const screen = screenWindow(before, after);
const { run, fresh, click } = screen;
const slot = (zone, row, idx) => `.slot[data-zone="${zone}"][data-row="${row || ""}"][data-idx="${idx}"]`;
const code = (t) => "23456789TJQKA".indexOf(t[0]) + 13 * "shcd".indexOf(t[1]);
const status = () => run(() => document.querySelector('[data-role="status"]').textContent);
const settle = () => run(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

test("the picker: used cards are disabled except the slot's own; jokers only where the deck has them", async () => {
  await fresh();
  await click(slot("hero", "top", 2));
  await waitFor(screen.session, () => document.querySelector(".picker"), { what: "the picker opens" });
  const open = await run(() => {
    const btn = (c) => document.querySelector(`.picker-card[data-card="${c}"]`);
    return { jd: btn(48).disabled, twoD: btn(39).disabled, as: btn(12).disabled, jokers: document.querySelectorAll(".picker-row.jokers .picker-card").length,
      clear: !!document.querySelector('[data-action="clear-slot"]') };
  });
  assert.deepEqual(open, { jd: true, twoD: true, as: false, jokers: 2, clear: false });
  await click('.picker-card[data-card="12"]');
  await waitFor(screen.session, () => !document.querySelector(".picker"), { what: "the picker closes" });
  assert.equal(await run(() => window.OFC.state.hero.top[2]), 12);
  // Its own card stays choosable in its own slot.
  await click(slot("hero", "top", 2));
  await waitFor(screen.session, () => document.querySelector(".picker"), { what: "the picker opens" });
  assert.equal(await run(() => document.querySelector('.picker-card[data-card="12"]').disabled), false);
  await click(".picker-back");
  await waitFor(screen.session, () => !document.querySelector(".picker"), { what: "the backdrop closes it" });
  await run(() => window.OFC.applyMode("pineapple"));
  await settle();
  await click(slot("hero", "top", 0));
  await waitFor(screen.session, () => document.querySelector(".picker"), { what: "the picker opens" });
  assert.equal(await run(() => document.querySelectorAll(".picker-row.jokers").length), 0);
});

test("an opponent with 6 cards blocks the run with its message", async () => {
  await fresh();
  for (let i = 0; i < 3; i++) {
    await click(slot("opp", "mid", i));
    await waitFor(screen.session, () => document.querySelector('[data-action="clear-slot"]'), { what: "the picker" });
    await click('[data-action="clear-slot"]');
    await waitFor(screen.session, () => !document.querySelector(".picker"), { what: "the picker closes" });
  }
  await settle();
  assert.equal(await status(), "Opponent 1 board has 6 cards — must be 0, 5, 7, 9, 11 or 13");
  const btn = await run(() => [document.querySelector('[data-action="run"]').disabled, document.querySelector('[data-action="run"]').title]);
  assert.deepEqual(btn, [true, "Opponent 1 board has 6 cards — must be 0, 5, 7, 9, 11 or 13"]);
});

test("drag and drop moves onto an empty slot, swaps with a filled one, and ignores drops from elsewhere", async () => {
  await fresh();
  const drag = (from, to, start = true) => run((f, t, s) => {
    const a = document.querySelector(f), b = document.querySelector(t);
    const dt = new DataTransfer();
    if (s) a.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: dt }));
    else dt.setData("text/plain", "A♠");
    b.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: dt }));
    b.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: dt }));
    if (s) a.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: dt }));
  }, from, to, start);
  await drag(slot("hero", "top", 0), slot("opp2", "mid", 0));
  await settle();
  assert.deepEqual(await run(() => [window.OFC.state.hero.top[0], window.OFC.state.opp2.mid[0]]), [null, code("Jd")]);
  await drag(slot("hero", "top", 1), slot("opp", "top", 0));
  await settle();
  assert.deepEqual(await run(() => [window.OFC.state.hero.top[1], window.OFC.state.opp.top[0]]), [code("9c"), code("8s")]);
  // Text dragged in from outside the slots changes nothing.
  await drag(".street-circle", slot("hero", "top", 2), false);
  await settle();
  assert.equal(await run(() => window.OFC.state.hero.top[2]), null);
});

test("rotating seats gives the hero opponent 1's board, with its street, an empty tray and rotated stacks", async () => {
  await fresh();
  await run(() => { window.OFC.state.seatStacks = [100, 150, 250]; window.OFC.render(); });
  await settle();
  const button = await run(() => [document.querySelector('[data-action="seats"]').textContent, document.querySelector('[data-action="seats"]').title]);
  assert.deepEqual(button, ["↻ Rotate seats", "Rotate hero → opponent 2 → opponent 1"]);
  await click('[data-action="seats"]');
  await waitFor(screen.session, () => document.querySelector(".street-label").textContent === "Street 3 of 4" && window.OFC.state.tray.every((c) => c === null), { what: "the rotation" });
  const r = await run(() => ({ hero: window.OFC.state.hero.bot, stacks: window.OFC.state.seatStacks, opp2: window.OFC.state.opp2.top, street: window.OFC.state.street }));
  assert.deepEqual(r.hero, ["Td", "Tc", "6s", "7d"].map(code).concat([null]));
  assert.deepEqual(r.stacks, [150, 250, 100]);
  assert.deepEqual(r.opp2, [code("Jd"), code("8s"), null]);
  assert.equal(r.street, 3);
  await run(() => window.OFC.setPlayerCount(2));
  await settle();
  assert.equal(await run(() => document.querySelector('[data-action="seats"]').textContent), "⇄ Swap seats");
});

test("a Fantasyland opponent: its note, no seat rotation, and the run sends its size", async () => {
  await fresh();
  await run(() => {
    const sel = document.querySelector('[data-fk="oppfl-0"]');
    const i = [...sel.options].findIndex((o) => o.textContent === "16-card Fantasyland");
    sel.value = String(i);
    sel.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await waitFor(screen.session, () => document.querySelector(".fl-state"), { what: "the Fantasyland note" });
  const r = await run(() => ({
    note: document.querySelector(".fl-state").textContent,
    seats: [document.querySelector('[data-action="seats"]').disabled, document.querySelector('[data-action="seats"]').title],
    oppCards: window.OFC.state.opp.top.concat(window.OFC.state.opp.mid, window.OFC.state.opp.bot).filter((c) => c !== null).length,
    status: document.querySelector('[data-role="status"]').textContent,
  }));
  assert.equal(r.note, "16-card FantasylandThe 16 hidden cards are dealt from the shared unseen deck. At showdown this opponent uses a stack-aware Fantasyland setting policy; 3 card(s) will be discarded.");
  assert.deepEqual(r.seats, [true, "Seat rotation is unavailable while an opponent is marked in Fantasyland"]);
  assert.equal(r.oppCards, 0);
  assert.equal(r.status, "Ready — 2/2 discards known");
  await run(() => window.corvaneTest.answer({ command: "solve_trainer_lines", value: { samples: 0, lines: [], pruned: [] } }));
  await click('[data-action="run"]');
  await waitFor(screen.session, () => window.OFC.state.run.status === "complete", { what: "the run" });
  const body = await run(() => window.corvaneTest.calls("solve_trainer_lines")[0].args.body);
  assert.deepEqual([body.opponentFlCounts, body.opponents[0]], [[16, 0], { top: [], mid: [], bot: [] }]);
  // A size the format does not grant counts as normal play.
  await run(() => { window.OFC.applyMode("pineapple"); window.OFC.setOpponentFantasyland(0, 15); });
  assert.deepEqual(await run(() => window.OFC.state.opponentFLCounts), [0, 0]);
});

test("clearing takes two clicks; a click elsewhere disarms it", async () => {
  await fresh();
  await click('[data-role="clear"]');
  await waitFor(screen.session, () => document.querySelector('[data-role="clear"]').textContent === "Confirm clear", { what: "armed" });
  await click(".logo-title");
  await waitFor(screen.session, () => document.querySelector('[data-role="clear"]').textContent === "Clear board", { what: "disarmed" });
  await click('[data-role="clear"]');
  await waitFor(screen.session, () => document.querySelector('[data-role="clear"]').textContent === "Confirm clear", { what: "armed" });
  await click('[data-role="clear"]');
  await waitFor(screen.session, () => document.querySelector('[data-role="clear"]').disabled, { what: "cleared" });
  assert.equal(await run(() => document.querySelectorAll(".board-view .card").length), 0);
});

test("without working local storage the screen still works from memory", async () => {
  for (const storage of ["unavailable", "full"]) {
    await fresh({ cores: 4, storage });
    const r = await run(async () => {
      const O = window.OFC;
      O.setDisplay("uiScale", 1.25);
      O.setDisplay("fontScale", 1.3);
      O.setThreadCount(2);
      await new Promise((res) => setTimeout(res, 30));
      return { kind: O.Store.kind, persistent: O.Store.persistent, threads: O.state.threads, stored: await O.Store.get("ofc:multiway:threads:v1"),
        zoom: getComputedStyle(document.documentElement).getPropertyValue("--ui-zoom").trim(), header: document.querySelector(".table-kind").textContent };
    });
    assert.deepEqual(r, { kind: "memory", persistent: false, threads: 2, stored: "2", zoom: "1.5", header: "3-WAY · UPJ" }, storage);
  }
});

test("saved display settings: kept when valid, defaults when not", async () => {
  await fresh();
  await run(() => window.OFC.setDisplay("cardStyle", "light-pip"));
  await fresh();
  assert.equal(await run(() => document.documentElement.getAttribute("data-card-style")), "light-pip");
  await run(() => localStorage.setItem("ofc:display-settings:multiway:v1", JSON.stringify({ cardStyle: "neon", uiScale: "x", cardScale: 1.2 })));
  await fresh();
  await settle();
  const r = await run(() => [window.OFC.state.display, document.documentElement.getAttribute("data-card-style")]);
  assert.deepEqual(r, [{ cardScale: 1.2, fontScale: 1, uiScale: 1, cardStyle: "four-face" }, "four-face"]);
});

test("typing into the seat balances keeps focus and caret while a rollout streams", async () => {
  await fresh();
  await run(() => window.corvaneTest.answer({ command: "solve_trainer_lines", hold: true }));
  await click('[data-action="run"]');
  await click(".gear");
  await waitFor(screen.session, () => document.querySelector('[data-fk="seat-1"]'), { what: "the drawer" });
  // Progress events keep the screen rendering while the user types (the first key invalidates
  // the run, so renders are asked for as well).
  await run(() => {
    const O = window.OFC;
    let done = 0;
    window.__rendersAtStart = O.metrics.renders;
    window.__streaming = setInterval(() => {
      done += 24;
      window.corvaneTest.emit("solver-progress", { panel: "trainer", job: O.state.run.jobId, worker: 0, done, total: 5000 });
      O.render();
    }, 25);
    window.__frames = 0;
    const tick = () => { window.__frames++; if (window.__streaming) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  await click('[data-fk="seat-1"]');
  // Keys go to whatever has the focus, as a user's typing does.
  const { press } = keyboard(screen);
  await press((a) => a.keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL));
  for (const k of "1375") {
    await press((a) => a.sendKeys(k));
    // A streaming render between two keys, whatever the frame rate of a busy machine.
    await run(() => window.OFC.renderNow());
    await sleep(30);
  }
  const r = await run(() => {
    clearInterval(window.__streaming);
    window.__streaming = null;
    const a = document.activeElement;
    return { fk: a.getAttribute("data-fk"), value: a.value, stack: window.OFC.state.seatStacks[1], renders: window.OFC.metrics.renders - window.__rendersAtStart, frames: window.__frames };
  });
  assert.deepEqual([r.fk, r.value, r.stack], ["seat-1", "1375", 1375], JSON.stringify(r));
  assert.ok(r.renders >= 4, `the screen was rendering meanwhile (${r.renders} renders, ${r.frames} frames)`);
});

test("a press held while the screen redraws is still a click: tabs, a card slot, the picker's backdrop", async () => {
  await fresh();
  // Redraws as often as a streaming solve does.
  await run(() => { window.__redraw = setInterval(() => window.OFC.render(), 10); });
  // By its place on the screen: any element the driver found would be replaced before it acts.
  const held = async (css) => {
    const [x, y] = await run((c) => {
      const r = document.querySelector(c).getBoundingClientRect();
      return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
    }, css);
    await screen.session.actions().move({ x, y, origin: Origin.VIEWPORT }).press().pause(400).release().perform();
  };
  try {
    await held('[data-tab="candidates"]');
    await waitFor(screen.session, () => window.OFC.state.tab === "candidates", { what: "the held tab click", ms: 5000 });
    await held('[data-tab="board"]');
    await waitFor(screen.session, () => window.OFC.state.tab === "board", { what: "the board tab again", ms: 5000 });
    // Pressing a card slot opens the picker.
    await held(slot("hero", "top", 2));
    await waitFor(screen.session, () => document.querySelector(".picker"), { what: "the held slot click opens the picker", ms: 5000 });
    await held(".picker-back");
    await waitFor(screen.session, () => !document.querySelector(".picker"), { what: "the held backdrop click", ms: 5000 });
  } finally {
    await run(() => clearInterval(window.__redraw));
  }
});

test("an opening: five tray cards, lines listed by row, Apply places five and moves to street 1", async () => {
  await fresh();
  await run(() => {
    const O = window.OFC;
    O.setPlayerCount(2);
    O.clearBoard();
    O.clearBoard();
    O.setStreet(0);
    ["Ah", "Kd", "9c", "7s", "2h"].forEach((t, i) => O.writeSlot("tray", null, i, O.mk(t)));
    const [a, k, n, s, d] = ["Ah", "Kd", "9c", "7s", "2h"].map(O.mk);
    const line = (top, mid, bot, ev) => ({ discard: -1, top, mid, bot, ev, n: 100, sum: ev * 100, sum2: 100, foul: 0, oppFoul: 0, flq: 0, roy: 0, rowPts: 0, royNet: 0, flNet: 0, winT: 0, winM: 0, winB: 0, dead: false });
    window.corvaneTest.answer({ command: "solve_trainer_lines", value: { samples: 100, pruned: [], lines: [line([a], [k, n], [s, d], 0.5), line([], [a, k, n, s, d], [], 1.5)] } });
    O.render();
  });
  await waitFor(screen.session, () => document.querySelector('[data-role="status"]').textContent === "Ready — 0/0 discards known", { what: "the opening is ready" });
  await click('[data-action="run"]');
  await waitFor(screen.session, () => document.querySelectorAll(".cand").length === 2, { what: "the table" });
  const labels = await run(() => [...document.querySelectorAll(".move-label")].map((e) => e.textContent));
  assert.deepEqual(labels, ["Top: — · Mid: A♥ K♦ 9♣ 7♠ 2♥ · Bot: —", "Top: A♥ · Mid: K♦ 9♣ · Bot: 7♠ 2♥"]);
  const body = await run(() => window.corvaneTest.calls("solve_trainer_lines")[0].args.body);
  assert.deepEqual([body.street, body.tray.length, body.opponents, body.discards, body.unknownDiscards], [0, 5, [{ top: [], mid: [], bot: [] }], [], 0]);
  await click('.cand[data-idx="0"] [data-action="apply"]');
  await waitFor(screen.session, () => window.OFC.state.street === 1, { what: "street 1" });
  const r = await run(() => ({ hero: window.OFC.state.hero, discards: window.OFC.state.heroDiscards, tray: window.OFC.state.tray }));
  assert.deepEqual(r.hero.top.filter((c) => c !== null).length + r.hero.mid.filter((c) => c !== null).length + r.hero.bot.filter((c) => c !== null).length, 5);
  assert.deepEqual(r.discards, [null, null, null, null]);
  assert.deepEqual(r.tray, [null, null, null, null, null]);
});
