// The screens from the keyboard alone: typed cards, the position line, the picker and drawer
// closing on Escape with the focus back where it was, the shortcuts overlay, and solves started
// with Ctrl+Enter. Every step after the setup is a key action; nothing is clicked.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { Key } = require("selenium-webdriver");
const { oneWindow, openWith, runIn, waitFor, sleep } = require("./harness");

let session;
oneWindow(before, after, (w) => ({ session } = w));
const run = (fn, ...args) => runIn(session, fn, ...args);

// One key action; a key aimed at a node the screen just replaced is sent again.
async function keys(...sequence) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await session.actions().sendKeys(...sequence).perform();
    } catch (e) {
      if (attempt >= 10 || e.name !== "StaleElementReferenceError") throw e;
      await sleep(30);
    }
  }
}
async function chord(...held) {
  const last = held.pop();
  let a = session.actions();
  for (const k of held) a = a.keyDown(k);
  a = a.sendKeys(last);
  for (const k of held.reverse()) a = a.keyUp(k);
  await a.perform();
}
async function frames() { await run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))); }
const focused = () => run(() => {
  const el = document.activeElement;
  return el ? el.getAttribute("data-fk") || el.getAttribute("data-role") || el.getAttribute("data-key") || el.tagName : null;
});

async function solverScreen() {
  await openWith(session, "trainer.html", { cores: 4 });
  await waitFor(session, () => document.querySelector("[data-role=tray]"), { what: "the Board Setup" });
  await run(() => { window.OFC.state.samples = 500; window.OFC.setThreadCount(2); });
  await frames();
}
const trayCards = () => run(() => [...document.querySelectorAll('[data-role="tray"] .slot')].map((s) => s.getAttribute("aria-label")));

test("solver: a position line typed into the paste dialog, an opening typed into the tray, solved with Ctrl+Enter", async () => {
  await solverScreen();
  await chord(Key.CONTROL, Key.SHIFT, "v");
  await waitFor(session, () => document.activeElement && document.activeElement.getAttribute("data-role") === "position-field", { what: "the position field" });
  await keys("pineapple; players 2; street 0", Key.ENTER);
  await waitFor(session, () => !document.querySelector('[data-role="position-dialog"]'), { what: "the dialog closes" });
  await frames();
  assert.deepEqual(await trayCards(), [1, 2, 3, 4, 5].map((i) => `Dealt card ${i}, empty`));
  assert.equal(await run(() => document.querySelector('[data-zone="hero"][data-row="top"][data-idx="1"]').getAttribute("aria-label")), "Top row, slot 2, empty");

  await keys("t");
  assert.equal(await focused(), "type-tray");
  // A list that does not read places nothing and says why, next to the field.
  for (const [typed, message] of [
    ["Ah Zx", "Zx is not a card"],
    ["Ah ah", "Ah is typed twice"],
    ["Ah Kd 7c 7s 2h 3h", "Only 5 cards fit here"],
    ["Ah J1", "Jokers are not in this deck"],
  ]) {
    await chord(Key.CONTROL, "a");
    await keys(typed, Key.ENTER);
    await frames();
    const shown = await run(() => document.querySelector('[data-role="tray"]').parentNode.querySelector('[data-role="card-type-error"]').textContent);
    assert.equal(shown, message, typed);
    assert.deepEqual(await trayCards(), [1, 2, 3, 4, 5].map((i) => `Dealt card ${i}, empty`), typed);
  }
  await chord(Key.CONTROL, "a");
  await keys("AhKd7c 7s,2h", Key.ENTER);
  await frames();
  assert.deepEqual(await trayCards(), ["Dealt card 1, A♥", "Dealt card 2, K♦", "Dealt card 3, 7♣", "Dealt card 4, 7♠", "Dealt card 5, 2♥"]);

  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status === "complete", { what: "the rollout completes", ms: 120000, every: 200 });
  const best = await run(() => document.querySelectorAll(".move-label").length);
  assert.ok(best > 0, "the candidates are listed");
});

test("solver: the position line copied from the board reads back to the same board", async () => {
  await solverScreen();
  await chord(Key.CONTROL, Key.SHIFT, "c");
  await waitFor(session, () => document.activeElement && document.activeElement.getAttribute("data-role") === "position-field", { what: "the position field" });
  const line = await run(() => document.activeElement.value);
  assert.equal(line, "upj27; players 3; street 3; hero Jd 8s / 9s 7c 4d / Ah Kh Qh 9h; hero discards 6c Jc; opp1 9c 9d / 8d 5c 3c / Td Tc 6s 7d; tray 2d 5d Qs");
  // A line the board refuses changes nothing.
  await chord(Key.CONTROL, "a");
  await keys("pineapple; players 2; street 1; hero Ah Ah / - / -", Key.ENTER);
  const error = await run(() => document.querySelector('[data-role="position-error"]').textContent);
  assert.equal(error, "hero top: Ah is typed twice");
  // Cards the street has no slot for are refused by name, not dropped; the focus stays in the field.
  for (const [typed, message] of [
    ["pineapple; street 2; tray Ah Kd Qs Jc Tc", "tray: Only 3 cards fit on street 2"],
    ["pineapple; street 1; hero discards Ah Kd Qs Jc", "hero discards: No cards fit on street 1"],
  ]) {
    await chord(Key.CONTROL, "a");
    await keys(typed, Key.ENTER);
    assert.equal(await run(() => document.querySelector('[data-role="position-error"]').textContent), message);
    assert.equal(await run(() => document.activeElement.getAttribute("data-role")), "position-field");
  }
  assert.deepEqual(await trayCards(), ["Dealt card 1, 2♦", "Dealt card 2, 5♦", "Dealt card 3, Q♠"], "the board is as it was");
  await chord(Key.CONTROL, "a");
  await keys(line.replace("tray 2d 5d Qs", "tray 2d 5d 2c"), Key.ENTER);
  await waitFor(session, () => !document.querySelector('[data-role="position-dialog"]'), { what: "the dialog closes" });
  await frames();
  assert.deepEqual(await trayCards(), ["Dealt card 1, 2♦", "Dealt card 2, 5♦", "Dealt card 3, 2♣"]);
});

test("solver: a focused slot opens the picker with Enter, takes typed cards, and Escape gives the focus back", async () => {
  await solverScreen();
  await chord(Key.CONTROL, Key.SHIFT, "v");
  await keys("pineapple; players 2; street 0", Key.ENTER);
  await frames();
  await run(() => document.querySelector('[data-zone="hero"][data-row="bot"][data-idx="0"]').focus());
  await keys(Key.ENTER);
  await waitFor(session, () => document.activeElement && document.activeElement.getAttribute("data-fk") === "type-picker", { what: "the picker's field" });
  // Tab stays inside the picker.
  for (let i = 0; i < 3; i++) await keys(Key.TAB);
  assert.ok(await run(() => document.querySelector(".picker").contains(document.activeElement)));
  await keys(Key.ESCAPE);
  await waitFor(session, () => !document.querySelector(".picker-back"), { what: "the picker closes" });
  await frames();
  assert.equal(await focused(), "slot-hero-bot-0");
  // A card typed on the empty slot goes straight on, and the focus walks on along the row; a
  // space after a card only separates it from the next.
  await keys("a", "s");
  await frames();
  assert.equal(await focused(), "slot-hero-bot-1");
  await keys("K", "s", " ", "q", "s");
  await frames();
  assert.equal(await focused(), "slot-hero-bot-3");
  // A card that cannot go on leaves the slot empty and the focus on it, and says why next to the board.
  for (const [typed, message] of [["as", "As is already on your bottom row"], ["Zx", "Zx is not a card"], ["x", "Jokers are not in this deck"]]) {
    await keys(...typed);
    await frames();
    assert.equal(await run(() => document.querySelector('[data-role="slot-type-msg"]').textContent), message, typed);
    assert.equal(await focused(), "slot-hero-bot-3", typed);
    assert.equal(await run(() => document.activeElement.getAttribute("aria-label")), "Bottom row, slot 4, empty", typed);
  }
  // The keys of a card still being typed show on the slot, through a redraw; Escape drops them.
  await keys("q");
  await run(() => window.OFC.renderNow());
  assert.equal(await run(() => document.activeElement.getAttribute("aria-label")), "Bottom row, slot 4, empty, typing q");
  assert.equal(await run(() => document.activeElement.textContent), "q");
  await keys(Key.ESCAPE);
  assert.equal(await run(() => document.activeElement.getAttribute("aria-label")), "Bottom row, slot 4, empty");
  // Enter still opens the picker, whose list fills the row from that slot on.
  await keys(Key.ENTER);
  await waitFor(session, () => document.activeElement && document.activeElement.getAttribute("data-fk") === "type-picker", { what: "the picker's field" });
  await keys("2c 3c", Key.ENTER);
  await waitFor(session, () => !document.querySelector(".picker-back"), { what: "the picker closes" });
  await frames();
  const row = await run(() => [...document.querySelectorAll('[data-zone="hero"][data-row="bot"]')].map((s) => s.getAttribute("aria-label")));
  assert.deepEqual(row, ["Bottom row, slot 1, A♠", "Bottom row, slot 2, K♠", "Bottom row, slot 3, Q♠", "Bottom row, slot 4, 2♣", "Bottom row, slot 5, 3♣"]);
  assert.equal(await focused(), "slot-hero-bot-3");
  assert.equal(await run(() => document.querySelector('[data-role="slot-type-msg"]').textContent), "");
});

test("solver: Escape closes the settings drawer and the shortcuts overlay, each giving the focus back", async () => {
  await solverScreen();
  await run(() => document.querySelector('[data-fk="gear"]').focus());
  await keys(Key.ENTER);
  await waitFor(session, () => document.querySelector(".drawer"), { what: "the drawer" });
  await keys(Key.ESCAPE);
  await waitFor(session, () => !document.querySelector(".drawer"), { what: "the drawer closes" });
  await frames();
  assert.equal(await focused(), "gear");
  await keys("?");
  await waitFor(session, () => document.querySelector('[data-role="help"]'), { what: "the shortcuts" });
  const listed = await run(() => document.querySelector('[data-role="help"]').textContent);
  assert.match(listed, /Run the rollout/);
  await keys(Key.ESCAPE);
  await waitFor(session, () => !document.querySelector('[data-role="help"]'), { what: "the shortcuts close" });
  assert.equal(await focused(), "gear");
});

test("taiwanese: seven typed cards solved with Ctrl+Enter", async () => {
  await openWith(session, "taiwanese.html", { cores: 4 });
  await waitFor(session, () => window.Sendrika, { what: "the Taiwanese screen" });
  await run(() => { window.Sendrika.setSetting("deck", 0); window.Sendrika.setSetting("samples", 1000); window.Sendrika.setSetting("threads", 2); });
  await frames();
  await keys("t");
  assert.equal(await focused(), "hand-type");
  await keys("Ah Kd 7c 7s 2h 2d J1", Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector('[data-role="card-type-error"]').textContent), "Jokers are not in this deck");
  await chord(Key.CONTROL, "a");
  await keys("Ah Kd 7c 7s 2h 2d 9c", Key.ENTER);
  await frames();
  const slots = await run(() => [...document.querySelectorAll("[data-slot]")].map((s) => s.getAttribute("aria-label")));
  assert.deepEqual(slots, ["A♥", "K♦", "7♣", "7♠", "2♥", "2♦", "9♣"].map((c, i) => `Card ${i + 1} of 7, ${c}`));
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.Sendrika.state.run.status !== "running" && window.Sendrika.state.run.results, { what: "the solve completes", ms: 120000, every: 200 });
});

// The Taiwanese screen's main job from the keyboard alone: the hand typed, solved, the table
// read, a candidate viewed. Where a control goes away with the tab it was on, the focus goes to
// the tab on show and Tab goes on from there.
test("taiwanese: typed, solved, the candidates read and one viewed, all from the keyboard", async () => {
  await openWith(session, "taiwanese.html", { cores: 4 });
  await waitFor(session, () => window.Sendrika, { what: "the Taiwanese screen" });
  await run(() => { window.Sendrika.setSetting("deck", 0); window.Sendrika.setSetting("samples", 1000); window.Sendrika.setSetting("threads", 2); });
  await frames();
  await keys("t", "Ah Kd 7c 7s 2h 2d 9c", Key.ENTER);
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.Sendrika.state.run.status === "complete", { what: "the solve", ms: 120000, every: 200 });
  await frames();
  assert.equal(await run(() => document.querySelector(".tab.on").textContent), "Candidates");
  assert.equal(await focused(), "tab-results", "the focus on the tab the solve opened");
  for (let i = 0; i < 20 && (await focused()) !== "view-1"; i++) await keys(Key.TAB);
  assert.equal(await focused(), "view-1", "Tab reaches the table's View buttons");
  const second = await run(() => [...document.querySelectorAll('table.cands tbody tr[data-rank="2"] .set-row')].map((r) => r.textContent));
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector(".tab.on").textContent), "Set Solver");
  assert.equal(await focused(), "tab-solver");
  assert.equal(await run(() => window.Sendrika.state.selected), 1);
  assert.equal(second.length, 3);
});

test("taiwanese: cards typed on the focused empty slots go straight on, and Enter still opens the picker", async () => {
  await openWith(session, "taiwanese.html", { cores: 4 });
  await waitFor(session, () => window.Sendrika, { what: "the Taiwanese screen" });
  await run(() => { window.Sendrika.setSetting("deck", 0); document.querySelector('[data-role="clear"]').click(); document.querySelector('[data-key="slot-0"]').focus(); });
  await frames();
  await keys("A", "h", " ", "t", "d");
  assert.equal(await focused(), "slot-2");
  const names = () => run(() => [...document.querySelectorAll("[data-slot]")].slice(0, 3).map((s) => s.getAttribute("aria-label")));
  assert.deepEqual(await names(), ["Card 1 of 7, A♥", "Card 2 of 7, T♦", "Card 3 of 7, empty"]);
  for (const [typed, message] of [["ah", "Ah is already on the board"], ["Zx", "Zx is not a card"], ["x", "Jokers are not in this deck"]]) {
    await keys(...typed);
    assert.equal(await run(() => document.querySelector('[data-role="card-type-error"]').textContent), message, typed);
    assert.equal(await focused(), "slot-2", typed);
  }
  await keys("q");
  assert.deepEqual(await names(), ["Card 1 of 7, A♥", "Card 2 of 7, T♦", "Card 3 of 7, empty, typing q"]);
  await keys(Key.ESCAPE, Key.ENTER);
  assert.equal(await run(() => document.querySelector('[data-role="prompt"]').textContent), "Choose card 3 of 7");
  assert.deepEqual(await names(), ["Card 1 of 7, A♥", "Card 2 of 7, T♦", "Card 3 of 7, empty"]);
});

// A legal placement of the dealt cards for the hand as it stands: the bottom first, then the
// middle, then the top; on a later street the last dealt card is left as the discard.
function placementOf(t) {
  const room = { bot: 5 - t.hero.bot.length, mid: 5 - t.hero.mid.length, top: 3 - t.hero.top.length };
  const toPlace = t.street === 0 ? 5 : 2;
  const groups = { bot: [], mid: [], top: [] };
  t.dealtText.slice(0, toPlace).forEach((c) => {
    const row = ["bot", "mid", "top"].find((r) => room[r] > 0);
    room[row] -= 1;
    groups[row].push(c);
  });
  return Object.entries(groups).filter(([, cards]) => cards.length).map(([row, cards]) => row + " " + cards.join(" ")).join("; ");
}

test("trainer: a hand played to its end from the keyboard, placements typed and confirmed with Ctrl+Enter", async () => {
  await solverScreen();
  await run(() => window.OFC.setTab("trainer"));
  await frames();
  await keys("n");
  for (let street = 0; street < 5; street++) {
    await waitFor(session, (s) => {
      const t = window.OFC.state.trainer;
      return t.active && !t.busy && t.street === s && document.querySelector('[data-role="placement-type"]');
    }, { what: `street ${street}`, ms: 60000 }, street).catch(async (e) => {
      throw new Error(e.message + " " + JSON.stringify(await run(() => { const t = window.OFC.state.trainer; return [t.active, t.busy, t.street, t.done]; })));
    });
    const t = await run(() => {
      const t = window.OFC.state.trainer;
      return { street: t.street, hero: t.hero, dealtText: t.dealt.map((c) => (c >= 52 ? "J" + (c - 51) : "23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)])) };
    });
    // The field keeps the focus from one street to the next; P brings it back from elsewhere.
    if (await focused() !== "type-placement") await keys("p");
    assert.equal(await focused(), "type-placement");
    if (street === 0) {
      await keys("top " + t.dealtText[0] + " " + t.dealtText[0], Key.ENTER);
      assert.equal(await run(() => document.querySelector('[data-role="dealt"] [data-role="card-type-error"]').textContent), `${t.dealtText[0]} is typed twice`);
      await chord(Key.CONTROL, "a");
    }
    const line = placementOf(t);
    await keys(line, Key.ENTER);
    await waitFor(session, (n) => Object.keys(window.OFC.state.trainer.pending).length === n, { what: "the cards placed" }, t.street === 0 ? 5 : 2).catch(async (e) => {
      throw new Error(`${e.message}: "${line}" → ${await run(() => document.querySelector('[data-role="dealt"] [data-role="card-type-error"]').textContent)}`);
    });
    await chord(Key.CONTROL, Key.ENTER);
  }
  await waitFor(session, () => window.OFC.state.trainer.done, { what: "the hand ends", ms: 60000 });
});

test("trainer: a dealt card selected with Enter goes onto the focused row with Enter, and comes back the same way", async () => {
  await solverScreen();
  await run(() => window.OFC.setTab("trainer"));
  await frames();
  await keys("n");
  await waitFor(session, () => document.querySelectorAll("[data-dealt]").length === 5, { what: "the deal" });
  const dealt = await run(() => [...document.querySelectorAll("[data-dealt]")].map((d) => [d.getAttribute("data-fk"), d.getAttribute("aria-label")]));
  // A joker is named by what its card shows and its number (the format may deal jokers).
  const text = await run(() => window.OFC.state.trainer.dealt.map((c) => (c > 51 ? `JK★${c - 51}, joker ${c - 51}` : window.OFC.cardTxt(c))));
  assert.deepEqual(dealt.map(([, name]) => name).sort(), text.slice().sort());
  await run((fk) => document.querySelector(`[data-fk="${fk}"]`).focus(), dealt[0][0]);
  await keys(Key.ENTER);
  await keys(Key.TAB, " ");
  await frames();
  assert.deepEqual(await run(() => [...document.querySelectorAll("[data-dealt]")].slice(0, 2).map((d) => d.getAttribute("aria-pressed"))), ["true", "true"]);
  await run(() => document.querySelector('[data-fk="trow-bot-0"]').focus());
  assert.equal(await run(() => document.activeElement.getAttribute("aria-label")), "Bottom row, slot 1, empty");
  await keys(Key.ENTER);
  await frames();
  const bottom = () => run(() => [...document.querySelectorAll('[data-trow="bot"] [data-fk^="trow-bot-"]')].map((s) => s.getAttribute("aria-label")));
  assert.deepEqual(await bottom(), [`Bottom row, slot 1, ${dealt[0][1]}`, `Bottom row, slot 2, ${dealt[1][1]}`, "Bottom row, slot 3, empty", "Bottom row, slot 4, empty", "Bottom row, slot 5, empty"]);
  assert.equal(await focused(), "trow-bot-0");
  assert.equal(await run(() => document.querySelector(`[data-fk="dealt-${window.OFC.state.trainer.dealt[0]}"]`).getAttribute("aria-label").endsWith(", placed")), true);
  await keys(" ");
  await frames();
  assert.equal(await run(() => Object.keys(window.OFC.state.trainer.pending).length), 1);
});

test("fantasyland drill: thirteen cards typed into the rows, submitted with Ctrl+Enter and graded", async () => {
  await solverScreen();
  await run(() => { window.OFC.applyMode("pineapple"); window.OFC.setTab("trainer"); window.OFC.trainerNewFLHand(); });
  await waitFor(session, () => document.querySelectorAll("[data-dealt]").length === 14, { what: "the Fantasyland deal" });
  const dealt = await run(() => window.OFC.state.trainer.dealt.map((c) => "23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)]));
  await keys("p");
  assert.equal(await focused(), "type-placement");
  // A placement that leaves a row short is read, but the drill is not ready until all 13 are in.
  await keys(`top ${dealt.slice(0, 3).join(" ")}; mid ${dealt.slice(3, 8).join(" ")}`, Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector('[data-role="fl-placed"]').textContent), "8/13 placed");
  assert.equal(await run(() => document.querySelector('[data-action="confirm"]').disabled), true);
  await keys(`bot ${dealt.slice(8, 13).join(" ")} ${dealt[13]}`, Key.ENTER);
  assert.equal(await run(() => document.querySelector('[data-role="dealt"] [data-role="card-type-error"]').textContent), "Bottom has no room for that many");
  await chord(Key.CONTROL, "a");
  await keys(`b ${dealt.slice(8, 13).join("")}`, Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector('[data-role="fl-placed"]').textContent), "13/13 placed");
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => document.querySelector('[data-role="fl-verdict"]'), { what: "the grade", ms: 120000, every: 200 });
  assert.deepEqual(await run(() => window.OFC.state.trainer.heroDiscards.length), 1);
});

test("fantasyland drill: the exact search ticked from the keyboard grades against the exact optimum, and stays ticked", async () => {
  await solverScreen();
  await run(() => { window.OFC.applyMode("pineapple"); window.OFC.setTab("trainer"); window.OFC.trainerNewFLHand(77); });
  await waitFor(session, () => document.querySelectorAll("[data-dealt]").length === 14, { what: "the Fantasyland deal" });
  assert.equal(await run(() => document.querySelector('[data-role="deal"]').textContent), "14-card Fantasyland drill · seed 77");
  assert.equal(await run(() => document.querySelector('[data-role="fl-exact"] input').checked), false);
  await keys("p");
  await tabTo('[data-role="fl-exact"] input', true);
  await keys(Key.SPACE);
  assert.equal(await run(() => document.querySelector('[data-role="fl-exact"] input').checked), true);
  const dealt = await run(() => window.OFC.state.trainer.dealt.map((c) => "23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)]));
  await keys("p", `t ${dealt.slice(0, 3).join(" ")}; m ${dealt.slice(3, 8).join(" ")}; b ${dealt.slice(8, 13).join(" ")}`, Key.ENTER);
  await frames();
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => { const c = document.querySelector('[data-role="fl-grade"]'); return c && /royalties/.test(c.textContent) && document.querySelector('[data-role="fl-verdict"]'); },
    { what: "the exact grade", ms: 120000, every: 200 });
  const card = await run(() => document.querySelector('[data-role="fl-grade"]').textContent);
  assert.match(card, /(matches|vs) the exact optimum/);
  assert.doesNotMatch(card, /stack-aware/);
  assert.match(card, /Exact-optimum royalties/);
  assert.equal(await run(() => window.corvaneTest.calls("grade_fantasyland").pop().args.body.exact), true);
  // N deals the next drill hand; the choice is kept for it, and for the next time the screen opens.
  await keys("n");
  await waitFor(session, () => !window.OFC.state.trainer.done && document.querySelectorAll("[data-dealt]").length === 14, { what: "the next drill hand" });
  assert.equal(await run(() => document.querySelector('[data-role="fl-exact"] input').checked), true);
  await openWith(session, "trainer.html", { cores: 4, fresh: false });
  await waitFor(session, () => window.OFC && document.querySelector("[data-role=tray]"), { what: "the screen again" });
  assert.equal(await run(() => window.OFC.state.flExact), true);
  await run(() => { window.OFC.state.flExact = false; });
});

test("solver: a slot's message names where the card is, shows under the slot's row, and the next good read clears it", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 0; tray 2h 3h 4h 5h 6h");
  await run(() => document.querySelector('[data-zone="hero"][data-row="top"][data-idx="0"]').focus());
  const message = () => run(() => {
    const el = document.querySelector('[data-role="slot-type-msg"]');
    const before = el && el.previousElementSibling;
    return el ? [el.textContent, before ? before.getAttribute("data-msg-anchor") : null] : null;
  });
  await keys("2", "h");
  await frames();
  assert.deepEqual(await message(), ["2h is already in the tray", "hero-top"]);
  // Through a redraw it stays where it is; a card that goes on clears it.
  await run(() => window.OFC.renderNow());
  assert.deepEqual(await message(), ["2h is already in the tray", "hero-top"]);
  await keys("k", "d");
  await frames();
  assert.equal(await run(() => document.querySelector('[data-role="slot-type-msg"]').textContent), "");
  await run(() => document.querySelector('[data-zone="hero"][data-row="bot"][data-idx="0"]').focus());
  await keys("k", "d");
  await frames();
  assert.deepEqual(await message(), ["Kd is already on your top row", "hero-bot"]);
  // The next good read of a position clears it.
  await typePosition("pineapple; players 2; street 0; tray 2h 3h 4h 5h 7h");
  assert.equal(await run(() => document.querySelector('[data-role="slot-type-msg"]').textContent), "");
});

test("solver, start to end from the keyboard: set, run, save, read a line's detail, apply it", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 0");
  await keys("t");
  await keys("AhKd7c 7s 2h", Key.ENTER);
  await frames();
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status === "complete" && document.querySelector('[data-role="save-label"]'), { what: "the rollout completes", ms: 120000, every: 200 });
  // Save: the label, then the button.
  await tabTo('[data-role="save-label"]');
  await keys("keyboard opening");
  await tabTo('[data-action="save-position"]');
  await keys(Key.ENTER);
  const note = await waitFor(session, () => { const n = document.querySelector('[data-role="save-note"]'); return n && n.textContent; }, { what: "the save" });
  assert.match(note, /^Saved as position \d+ in the library\.$/);
  // Read: the best line's row, its detail opened with Enter.
  await tabTo(".cands-body .cand");
  const first = await run(() => document.activeElement.getAttribute("data-idx"));
  assert.equal(first, await run(() => document.querySelector(".cands-body .cand").getAttribute("data-idx")), "the first row in the Tab order is the best line");
  await keys(Key.ENTER);
  await waitFor(session, () => document.querySelector(".cands-body .detail"), { what: "the detail" });
  assert.match(await run(() => document.querySelector(".cands-body .detail").textContent), /EV 95% CI±\d/);
  // Apply: the row's "Apply →", then the board is at street 1 with the line's five cards placed.
  await tabTo(`.cand[data-idx="${first}"] [data-action="apply"]`);
  await keys(Key.ENTER);
  await waitFor(session, () => window.OFC.state.street === 1, { what: "the line applied" });
  const placed = await run(() => ["top", "mid", "bot"].reduce((n, r) => n + window.OFC.state.hero[r].filter((c) => c !== null).length, 0));
  assert.equal(placed, 5);
});

test("solver: a Precise opening fills its table as the first samples come; Ctrl+Enter again stops it and keeps what was computed", async () => {
  await solverScreen();
  await run(() => { window.OFC.state.policy = "v3"; window.OFC.state.pruning = false; window.OFC.state.samples = 20000; window.OFC.renderNow(); });
  await typePosition("pineapple; players 2; street 0");
  await keys("t");
  await keys("AhKd7c 7s 2h", Key.ENTER);
  await frames();
  await chord(Key.CONTROL, Key.ENTER);
  // Lines while it streams, before the run ends.
  await waitFor(session, () => window.OFC.state.run.status === "streaming" && document.querySelectorAll(".cands-body .cand").length > 10,
    { what: "the lines while streaming", ms: 120000, every: 100 });
  const streamed = await run(() => window.OFC.state.run.stats.filter((s) => s && s.n > 0).length);
  assert.ok(streamed > 10, `lines with samples while streaming (${streamed})`);
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status === "complete", { what: "the stop", ms: 60000 });
  const kept = await run(() => ({ rows: document.querySelectorAll(".cands-body .cand").length, badge: document.querySelector('[data-role="badge"]').textContent,
    summary: document.querySelector('[data-role="summary"]').textContent, done: window.OFC.state.run.done, total: window.OFC.state.run.total }));
  assert.ok(kept.rows > 10, "the table is kept");
  assert.equal(kept.badge, "Stopped");
  assert.ok(kept.done > 0 && kept.done < kept.total, `stopped part way (${kept.done} of ${kept.total})`);
  assert.match(kept.summary, /^[\d,]+ samples · /);
  await run(() => { window.OFC.state.policy = "v4"; window.OFC.state.pruning = true; });
});

// Reads a position line onto the Board Setup through the paste dialog, from the keyboard.
async function typePosition(line) {
  await chord(Key.CONTROL, Key.SHIFT, "v");
  await waitFor(session, () => document.activeElement && document.activeElement.getAttribute("data-role") === "position-field", { what: "the position field" });
  await keys(line, Key.ENTER);
  await waitFor(session, () => !document.querySelector('[data-role="position-dialog"]'), { what: "the dialog closes" });
  await frames();
}
// Tab (or Shift+Tab) until the focused element matches `css`.
async function tabTo(css, back = false, most = 200) {
  for (let i = 0; i < most; i++) {
    if (await run((c) => !!document.activeElement && document.activeElement.matches(c), css)) return;
    if (back) await chord(Key.SHIFT, Key.TAB);
    else await keys(Key.TAB);
  }
  assert.fail(`Tab did not reach ${css}`);
}
const activeIs = (css) => run((c) => !!document.activeElement && document.activeElement.matches(c), css);

test("solver: Enter and Space leave the focus on the control used; a two-step clear works; a tab opens at its top", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 1; hero Ah Kd / 7c 7s / 2h 3h 4h 5h 6h; tray 9c 9d Td");
  await run(() => document.querySelector('[data-street="0"]').focus());
  // The street buttons.
  await keys(Key.SPACE);
  await frames();
  assert.equal(await run(() => window.OFC.state.street), 0);
  assert.ok(await activeIs('[data-street="0"]'), "on the street used");
  await keys(Key.TAB, Key.ENTER);
  await frames();
  assert.equal(await run(() => window.OFC.state.street), 1);
  assert.ok(await activeIs('[data-street="1"]'));
  // Clear board asks first; the focus stays on it, and Enter again clears.
  await tabTo('[data-role="clear"]');
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector('[data-role="clear"]').textContent), "Confirm clear");
  assert.ok(await activeIs('[data-role="clear"]'), "on Confirm clear");
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector('[data-zone="hero"][data-row="top"][data-idx="0"]').getAttribute("aria-label")), "Top row, slot 1, empty");
  // The tabs: the focus stays on the tab; the tab already shown keeps it too; a tab opened anew starts at its top.
  await run(() => { const w = document.querySelector(".body-wrap"); w.style.minHeight = "0"; w.append(Object.assign(document.createElement("div"), { style: "height:3000px" })); w.scrollTop = 900; });
  await run(() => document.querySelector('[data-tab="board"]').focus());
  await keys(Key.ENTER);
  await frames();
  assert.ok(await activeIs('[data-tab="board"]'), "the tab already shown");
  await keys(Key.TAB, Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelector(".tab.on").dataset.tab), "candidates");
  assert.ok(await activeIs('[data-tab="candidates"]'));
  assert.equal(await run(() => document.querySelector(".body-wrap").scrollTop), 0, "the new tab at its top");
});

test("solver: Ctrl+Enter runs and stops from a focused slot and from the Candidates tab; Esc leaves a slot", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 0; tray Ah Kd 7c 7s 2h");
  await run(() => document.querySelector('[data-zone="hero"][data-row="top"][data-idx="0"]').focus());
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status !== "idle", { what: "the rollout starts" });
  assert.equal(await run(() => !!document.querySelector(".picker-back")), false, "no picker opens");
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status !== "streaming", { what: "the rollout stops", ms: 30000 });
  // From the Candidates tab.
  await tabTo('[data-tab="candidates"]');
  await keys(Key.ENTER);
  await frames();
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status === "complete" && !window.OFC.state.run.stoppedEarly, { what: "the rollout from the Candidates tab", ms: 120000, every: 200 });
  // Esc leaves a focused slot; T then goes to the tray's field.
  await tabTo('[data-tab="board"]', true, 20);
  await keys(Key.ENTER);
  await frames();
  await tabTo('[data-zone="hero"][data-row="top"][data-idx="0"]');
  await keys("t");
  assert.ok(await activeIs('[data-zone="hero"][data-row="top"][data-idx="0"]'), "T on a slot starts a ten");
  await keys(Key.ESCAPE, Key.ESCAPE);
  assert.equal(await run(() => document.activeElement === document.body), true, "Esc left the slot");
  await keys("t");
  assert.equal(await focused(), "type-tray");
});

test("solver: the candidate rows by keyboard: in the Tab order, ↑/↓ walk them, Enter opens and closes the detail", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 0; tray Ah Kd 7c 7s 2h");
  await chord(Key.CONTROL, Key.ENTER);
  await waitFor(session, () => window.OFC.state.run.status === "complete", { what: "the rollout", ms: 120000, every: 200 });
  await frames();
  await tabTo(".cand");
  const first = await run(() => document.activeElement.dataset.idx);
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => document.querySelectorAll(".detail").length), 1);
  assert.ok(await run(() => document.querySelector(".detail").textContent.includes("EV 95% CI")));
  assert.equal(await run(() => document.activeElement.dataset.idx), first, "the row keeps the focus");
  await keys(Key.ARROW_DOWN);
  const second = await run(() => document.activeElement.dataset.idx);
  assert.notEqual(second, first);
  await keys(Key.ARROW_UP, Key.SPACE);
  await frames();
  assert.equal(await run(() => document.querySelectorAll(".detail").length), 0, "closed again");
  // Enter on a row's "Apply →" applies its line.
  await keys(Key.TAB);
  assert.equal(await run(() => document.activeElement.getAttribute("data-action")), "apply");
});

test("solver: the format menu by arrows, Enter and Esc; each format keeps its own last position", async () => {
  await solverScreen();
  await typePosition("pineapple; players 2; street 1; hero Ah Kd / 7c 7s / 2h 3h 4h 5h 6h; tray 9c 9d Td");
  await run(() => document.querySelector('[data-fk="mode-button"]').focus());
  await keys(Key.ENTER);
  await frames();
  assert.ok(await activeIs('.mode-item[data-mode="pineapple"]'), "the format in use");
  await keys(Key.ESCAPE);
  await frames();
  assert.equal(await run(() => !!document.querySelector('[data-role="mode-menu"]')), false);
  assert.equal(await focused(), "mode-button");
  await keys(Key.ENTER);
  await frames();
  const order = await run(() => [...document.querySelectorAll(".mode-item")].map((b) => b.dataset.mode));
  const at = order.indexOf("pineapple");
  await keys(Key.ARROW_DOWN);
  assert.ok(await activeIs(`.mode-item[data-mode="${order[(at + 1) % order.length]}"]`));
  await keys(Key.END);
  assert.ok(await activeIs(`.mode-item[data-mode="${order[order.length - 1]}"]`));
  await keys(Key.HOME);
  assert.ok(await activeIs(`.mode-item[data-mode="${order[0]}"]`));
  // Choose upj27: the board is that format's own last one, not pineapple's; the focus back on the button.
  for (let i = 0; i < order.length && !(await activeIs('.mode-item[data-mode="upj27"]')); i++) await keys(Key.ARROW_DOWN);
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => window.OFC.state.mode), "upj27");
  assert.equal(await focused(), "mode-button");
  const heroTop = () => run(() => [...document.querySelectorAll('[data-zone="hero"][data-row="top"]')].map((s) => s.getAttribute("aria-label")).join(" | "));
  assert.notEqual(await heroTop(), "Top row, slot 1, A♥ | Top row, slot 2, K♦ | Top row, slot 3, empty");
  await typePosition("upj27; players 2; street 0; tray J1 As 2c 3d 4h");
  // Back to pineapple: its position comes back; then upj27's again.
  await keys(Key.ENTER);
  await frames();
  for (let i = 0; i < order.length && !(await activeIs('.mode-item[data-mode="pineapple"]')); i++) await keys(Key.ARROW_UP);
  await keys(Key.ENTER);
  await frames();
  assert.equal(await run(() => window.OFC.state.mode), "pineapple");
  assert.equal(await heroTop(), "Top row, slot 1, A♥ | Top row, slot 2, K♦ | Top row, slot 3, empty");
  assert.equal(await run(() => window.OFC.state.street), 1);
  await keys(Key.ENTER);
  await frames();
  for (let i = 0; i < order.length && !(await activeIs('.mode-item[data-mode="upj27"]')); i++) await keys(Key.ARROW_DOWN);
  await keys(Key.ENTER);
  await frames();
  assert.deepEqual(await trayCards(), ["Dealt card 1, JK★1, joker 1", "Dealt card 2, A♠", "Dealt card 3, 2♣", "Dealt card 4, 3♦", "Dealt card 5, 4♥"]);
});
