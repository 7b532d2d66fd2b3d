// The Taiwanese screen in the real web view: start, card entry, solves on the native command,
// stopping, what invalidates a solve, the narrow layouts and the rules page. The test hook fixes
// the processor count and the clock, logs every bridge call and plays chosen native answers.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { By } = require("selenium-webdriver");
const { oneWindow, inPage, openWith, waitFor, waitForUrl, sleep, root } = require("./harness");

let session;
oneWindow(before, after, (w) => ({ session } = w));

const CLOCK = 1700000000000;
// How long the page may take to draw a frame on a loaded machine.
const FRAME_MS = 20000;
// Ah Kd Qs Jc 7h 7d 2c
const HERO = [25, 50, 10, 35, 18, 44, 26];

async function run(fn, ...args) {
  const r = await inPage(session, fn, ...args);
  if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
  return r.value;
}
// Opens the screen with the hook's settings, once the window has left its start page. Four
// processors by default: the page then asks for two workers, which keeps the solves light beside
// the test files that run at the same time.
async function fresh(settings = { cores: 4, clock: CLOCK }) {
  for (let attempt = 0; ; attempt++) {
    try {
      await openWith(session, "taiwanese.html", settings);
      break;
    } catch (e) {
      if (attempt >= 20 || e.name !== "NoSuchFrameError") throw e;
      await sleep(100);
    }
  }
  await run((ms) => new Promise((resolve, reject) => {
    const limit = setTimeout(() => reject(new Error(`the fonts and a frame were not ready within ${ms} ms`)), ms);
    document.fonts.ready.then(() => requestAnimationFrame(() => { clearTimeout(limit); resolve(); }));
  }), FRAME_MS);
}
const until = (fn, what, ms = 60000, ...args) => waitFor(session, fn, { ms, what }, ...args);

// A real click. The screen rebuilds itself on the frame after a change, so an element found just
// before a rebuild may be gone when the click lands: the click is then tried on the new one.
async function click(css) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await (await session.findElement(By.css(css))).click();
    } catch (e) {
      const retry = ["StaleElementReferenceError", "ElementNotInteractableError", "NoSuchElementError", "ElementClickInterceptedError"];
      if (attempt >= 40 || !retry.includes(e.name)) throw e;
      await sleep(50);
    }
  }
}

// Chooses a value in a settings field as the user does: the panel opens, the value changes.
async function choose(setting, value) {
  await run(() => {
    if (!window.Sendrika.state.settingsOpen) document.querySelector(".gear").click();
  });
  await until(() => !!document.querySelector("[data-setting]"), "the settings panel");
  await run((name, v) => {
    const el = document.querySelector(`[data-setting="${name}"]`);
    el.value = v;
    el.dispatchEvent(new Event("change", { bubbles: true }));
  }, setting, String(value));
  await frame();
}

// Resolves after the page has drawn its next frame. A page that draws none fails here at once,
// rather than holding the file until the driver's script limit.
const frame = () => run((ms) => new Promise((resolve, reject) => {
  const limit = setTimeout(() => reject(new Error(`the page drew no frame within ${ms} ms`)), ms);
  requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(limit); resolve(); }));
}), FRAME_MS);

// What the page shows, read from the screen itself.
function view() {
  const q = (css) => document.querySelector(css);
  const t = (css) => (q(css) ? q(css).textContent : null);
  const runBtn = q('[data-role="run"]');
  return {
    tab: t(".tab.on"),
    pill: t('[data-role="pill"]'),
    subtitle: t(".logo-sub"),
    slots: [...document.querySelectorAll("[data-slot]")].map((s) => (s.querySelector(".card") ? s.querySelector(".card").title : s.textContent)),
    on: [...document.querySelectorAll("[data-slot].on")].map((s) => Number(s.dataset.slot)),
    prompt: t('[data-role="prompt"]'),
    status: t('[data-role="status"]'),
    run: runBtn ? { text: runBtn.textContent, disabled: runBtn.disabled } : null,
    stop: !!q('[data-role="stop"]'),
    bar: q('[data-role="bar"]') ? q('[data-role="bar"]').style.width : null,
    empty: t('[data-role="empty"] p'),
    error: t('[data-role="error"]'),
    rows: document.querySelectorAll("table.cands tbody tr").length,
    jokers: !!q('[data-row="jokers"]'),
    barOn: [...document.querySelectorAll("#ofcAppBar a.on")].map((a) => a.textContent),
  };
}
const show = () => run(view);

// The table as text, one array of cell texts per row, once all 105 rows are in (the rows below
// the first screen are added over the frames after the reply).
async function tableText() {
  await until(() => document.querySelectorAll("table.cands tbody tr").length === 105, "all 105 rows", 10000);
  return run(() => [...document.querySelectorAll("table.cands tbody tr")].map((tr) => [...tr.children].map((td) => td.textContent)));
}

async function enterHand(cards) {
  await click('[data-role="clear"]');
  for (const c of cards) await click(`[data-pick="${c}"]`);
  await frame();
}

const signed3 = (x) => (x >= 0 ? "+" : "") + x.toFixed(3);
const cardText = (c) => (c >= 52 ? (c === 52 ? "J1" : "J2") : "23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)]);
// A row of card texts as a player reads it: pairs and sets first, then by rank, the jokers last.
function assertReadingOrder(row) {
  const rank = (t) => (/^J[12]$/.test(t) ? -1 : "23456789TJQKA".indexOf(t[0]));
  const count = (t) => row.filter((u) => rank(u) === rank(t)).length;
  const keys = row.map((t) => (rank(t) < 0 ? -1 : count(t) * 100 + rank(t)));
  assert.deepEqual(keys, keys.slice().sort((a, b) => b - a), row.join(" "));
}
// A set cell's text ("TAhMKdQsB7h7dJc2c") as its three rows of card texts.
const setRows = (text) => text.slice(1).split(/[MB]/u).map((r) => r.match(/J[12]|[2-9TJQKA][shcd]/gu) || []);

// The page's generator, written out again: the deal at start must follow it.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The last logged call of a command, once the native side (or the hook) has answered it.
async function answered(command, index = -1) {
  return until((c, i) => {
    const calls = window.corvaneTest.calls(c);
    const e = calls[i < 0 ? calls.length + i : i];
    return e && e.reply ? { args: e.args, reply: e.reply, faked: e.faked } : null;
  }, `the reply to ${command}`, 60000, command, index);
}
const callCount = (command) => run((c) => window.corvaneTest.calls(c).length, command);

async function solveAndWait() {
  const before = await callCount("solve_taiwanese");
  await click('[data-role="run"]');
  const call = await answered("solve_taiwanese", before);
  await until(() => window.Sendrika.state.run.status !== "running", "the end of the solve");
  await frame();
  return call;
}

test("start: seven cards dealt from the clock and the seed, ready to solve, the bar marks Taiwanese", async () => {
  await fresh();
  const v = await show();
  const deck = [...Array(54).keys()];
  const next = mulberry32(((CLOCK | 0) ^ 73021) >>> 0);
  for (let i = deck.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [deck[i], deck[j]] = [deck[j], deck[i]];
  }
  assert.deepEqual(v.slots, deck.slice(0, 7).map(cardText));
  assert.equal(v.status, "Ready to solve");
  assert.deepEqual(v.run, { text: "Solve all 105 sets", disabled: false });
  assert.equal(v.pill, "3-WAY \u00b7 2 JK \u00b7 5,000 SAMPLES");
  assert.equal(v.subtitle, "Custom two-joker variant \u00b7 two-board 1 / 2 / 4 solver");
  assert.equal(v.prompt, "Choose a card slot to edit.");
  assert.equal(v.tab, "Set Solver");
  assert.deepEqual(v.barOn, ["Taiwanese"]);
  const page = await run(() => ({
    title: document.title,
    lang: document.documentElement.lang,
    style: document.documentElement.dataset.cardStyle,
    viewport: !!document.querySelector('meta[name="viewport"]'),
    headerTop: getComputedStyle(document.querySelector(".hdr")).top,
    headerHeight: getComputedStyle(document.querySelector(".hdr")).height,
    scale: getComputedStyle(document.documentElement).getPropertyValue("--card-scale").trim(),
  }));
  assert.deepEqual(page, { title: "Sendrika", lang: "en", style: "four-colour", viewport: true, headerTop: "40px", headerHeight: "72px", scale: "1" });
});

test("from the solver screen's bar to the Taiwanese screen, which solves on the native command", async () => {
  await openWith(session, "trainer.html", { cores: 4, clock: CLOCK });
  await click('#ofcAppBar a[href="taiwanese.html"]');
  await waitForUrl(session, "/taiwanese.html");
  await until(() => !!(window.Sendrika && document.querySelector('[data-role="run"]')), "the Taiwanese screen");
  const v = await show();
  assert.equal(await run(() => document.title), "Sendrika");
  assert.deepEqual(v.barOn, ["Taiwanese"]);
  assert.equal(v.status, "Ready to solve");
  await choose("samples", 1000);
  await run(() => (window.Sendrika.state.settingsOpen = false));
  const call = await solveAndWait();
  assert.equal(call.faked, false, "the native side answered");
  assert.equal(call.reply.ok, true);
  assert.equal(call.reply.value.length, 105);
  await click('[data-tab="results"]');
  await frame();
  assert.equal((await tableText()).length, 105);
  assert.equal(await run(() => document.querySelector('[data-role="processed"]').textContent), "1,000 shared deals processed");
});

test("page tables: default and largest thread counts by processor count", async () => {
  const cases = [[1, 1, 1], [2, 2, 2], [4, 4, 2], [8, 8, 6], [32, 32, 16], ["none", 4, 2]];
  for (const [cores, max, dflt] of cases) {
    await fresh({ cores, clock: CLOCK });
    await choose("samples", 5000);
    const r = await run(() => ({
      max: window.Sendrika.MAX_THREADS,
      dflt: window.Sendrika.DEFAULT_THREADS,
      threads: window.Sendrika.state.threads,
      shown: document.querySelector('[data-field="threads"] .field-value').textContent,
      options: [...document.querySelectorAll('[data-setting="threads"] option')].map((o) => o.textContent),
    }));
    assert.deepEqual([r.max, r.dflt, r.threads], [max, dflt, dflt], `cores ${cores}`);
    assert.equal(r.shown, `${dflt} / ${max}`);
    assert.equal(r.options.length, max);
    assert.ok(r.options[dflt - 1].includes(" \u00b7 recommended"), r.options[dflt - 1]);
    assert.ok(r.options[max - 1].endsWith(" \u00b7 maximum"), r.options[max - 1]);
    assert.equal(r.options.filter((o) => o.includes("\u00b7")).length, dflt === max ? 1 : 2);
  }
  const pure = await run(() => [1, 2, 4, 8, 32].map((n) => window.Sendrika.defaultThreads(n)).concat([window.Sendrika.maxThreads(undefined), window.Sendrika.maxThreads(0)]));
  assert.deepEqual(pure, [1, 2, 2, 6, 16, 4, 4]);
});

test("page tables: number formats and the page generator against the shared golden vectors", async () => {
  await fresh();
  const formats = await run(() => {
    const f = window.Sendrika.format;
    return [f.signed3(0), f.signed3(-0), f.signed3(-13.9), f.signed3(3.15), f.signed3(-0.0004), f.fixed3(4.688662495851029),
      f.pct1(52.5), f.pct1(0), f.pct2(2.5), f.pct2(100), f.signed3(null), f.grouped(50000), f.grouped(1000)];
  });
  assert.deepEqual(formats, ["+0.000", "+0.000", "-13.900", "+3.150", "-0.000", "4.689", "52.5%", "0.0%", "2.50%", "100.00%", "\u2014", "50,000", "1,000"]);
  const golden = JSON.parse(fs.readFileSync(path.join(root, "testdata/jscompat_golden.json"), "utf8"));
  const got = await run((g) => {
    const T = window.Sendrika;
    return {
      generator: g.generator.map((c) => {
        const next = T.mulberry32(c.seed);
        return c.values.map(() => next());
      }),
      shuffle: g.shuffle.map((c) => T.shuffleInPlace([...Array(c.length).keys()], T.mulberry32(c.seed))),
    };
  }, golden);
  assert.deepEqual(got.generator, golden.generator.map((c) => c.values));
  assert.deepEqual(got.shuffle, golden.shuffle.map((c) => c.order));
});

test("card entry: clear, pick, refill a slot, and the 52-card deck takes the jokers out", async () => {
  await fresh();
  await click('[data-role="clear"]');
  await frame();
  let v = await show();
  assert.deepEqual(v.slots, ["+", "+", "+", "+", "+", "+", "+"]);
  assert.deepEqual(v.on, [0]);
  assert.equal(v.prompt, "Choose card 1 of 7");
  assert.equal(v.status, "Enter all seven cards");
  assert.equal(v.run.disabled, true);

  await click('[data-pick="12"]'); // A♠
  await frame();
  v = await show();
  assert.equal(v.slots[0], "As");
  assert.equal(v.prompt, "Choose card 2 of 7");
  assert.deepEqual(v.on, [1]);
  const pick = await run(() => {
    const b = document.querySelector('[data-pick="12"]');
    return { label: b.textContent, disabled: b.disabled, suitRows: [...document.querySelectorAll(".suit-name")].map((s) => s.textContent) };
  });
  assert.deepEqual(pick, { label: "A\u2660", disabled: true, suitRows: ["Spades", "Hearts", "Clubs", "Diamonds", "Jokers"] });

  // Slots 2 to 7: K♥ Q♣ JK 1 J♦ JK 2 2♠; the picker stays on the last slot.
  for (const c of [24, 36, 52, 48, 53, 0]) await click(`[data-pick="${c}"]`);
  await frame();
  v = await show();
  assert.deepEqual(v.slots, ["As", "Kh", "Qc", "J1", "Jd", "J2", "2s"]);
  assert.equal(v.prompt, "Choose card 7 of 7");
  assert.equal(v.status, "Ready to solve");
  assert.equal(v.run.disabled, false);

  // A filled slot empties when clicked and becomes the picker's slot.
  await click('[data-slot="2"]');
  await frame();
  v = await show();
  assert.deepEqual([v.slots[2], v.prompt, v.status, v.run.disabled], ["+", "Choose card 3 of 7", "Enter all seven cards", true]);
  assert.equal(await run(() => document.querySelector('[data-pick="36"]').disabled), false);
  await click('[data-pick="36"]');
  // The picker moved to slot 4, which holds a joker: a card picked now replaces it.
  await click('[data-pick="1"]'); // 3♠
  await frame();
  v = await show();
  assert.deepEqual(v.slots, ["As", "Kh", "Qc", "3s", "Jd", "J2", "2s"]);
  assert.equal(await run(() => document.querySelector('[data-pick="52"]').disabled), false);

  await choose("deck", 0);
  v = await show();
  assert.deepEqual(v.slots, ["As", "Kh", "Qc", "3s", "Jd", "+", "2s"]);
  assert.equal(v.prompt, "Choose card 6 of 7");
  assert.equal(v.jokers, false);
  assert.equal(v.pill, "3-WAY \u00b7 5,000 SAMPLES");
  assert.equal(v.subtitle, "Standard rules \u00b7 two-board 1 / 2 / 4 solver");
  assert.equal(await run(() => document.querySelector('[data-field="deck"] .field-value').textContent), "52 cards");

  // A random deal from 52 cards holds no joker and clears the picker.
  await click('[data-role="deal"]');
  await frame();
  v = await show();
  const hero = await run(() => window.Sendrika.state.hero);
  assert.equal(new Set(hero).size, 7);
  assert.ok(hero.every((c) => c >= 0 && c < 52), JSON.stringify(hero));
  assert.deepEqual([v.prompt, v.on, v.status], ["Choose a card slot to edit.", [], "Ready to solve"]);
  // With every slot filled, the 52-card deck leaves no slot to point at.
  await choose("deck", 2);
  await choose("deck", 0);
  assert.equal((await show()).prompt, "Choose a card slot to edit.");
  await choose("deck", 2);
  v = await show();
  assert.equal(v.jokers, true);
  assert.equal(v.pill, "3-WAY \u00b7 2 JK \u00b7 5,000 SAMPLES");
});

test("solve the worked example: live progress, 105 ranked rows, View, and the same table again", async () => {
  await fresh();
  await enterHand(HERO);
  const t = await run(() => {
    window.corvaneTest.watch("solver-progress");
    window.corvaneTest.answer({ command: "solve_taiwanese", hold: true, times: 1 });
    return window.Sendrika.token();
  });
  await click('[data-role="run"]');
  await frame();
  let v = await show();
  assert.equal(v.tab, "Candidates");
  assert.equal(v.empty, "The first worker batch is running\u2026");
  assert.equal(v.rows, 0);
  assert.ok(v.stop);

  // Events of the running solve move the count; one arriving late never moves it back.
  await click('[data-tab="solver"]');
  await run((job) => {
    const emit = (done) => window.corvaneTest.emit("solver-progress", { panel: "taiwanese", job, worker: 0, done, total: 5000 });
    emit(1);
    emit(48);
    emit(24);
    window.corvaneTest.emit("solver-progress", { panel: "trainer", job, worker: 0, done: 4000, total: 5000 });
    window.corvaneTest.emit("solver-progress", { panel: "taiwanese", job: job + 7, worker: 0, done: 4500, total: 5000 });
  }, t + 1);
  await frame();
  v = await show();
  assert.equal(v.status, "48 / 5,000 shared deals");
  assert.deepEqual(v.run, { text: "Solving\u2026", disabled: true });
  assert.equal(v.bar, "0.96%");

  // On to the native side; every status drawn on the way is kept.
  await run(() => {
    window.seen = [];
    const status = () => document.querySelector('[data-role="status"]');
    new MutationObserver(() => status() && window.seen.push(status().textContent)).observe(document.getElementById("app"), { subtree: true, childList: true, characterData: true });
    const held = window.corvaneTest.pending().find((p) => p.command === "solve_taiwanese");
    window.corvaneTest.release(held.id, { pass: true });
  });
  const call = await answered("solve_taiwanese");
  await until(() => window.Sendrika.state.run.status === "complete", "the end of the solve");
  await frame();
  assert.deepEqual(call.args.body, { heroCards: HERO, playerCount: 3, jokerCount: 2, samples: 5000, policy: "balanced", seed: 73021, threads: 2, job: t + 1 });
  assert.equal(call.reply.ok, true);
  const rows = call.reply.value;
  assert.equal(rows.length, 105);
  const seen = await run(() => window.seen);
  const counts = seen.filter((s) => / shared deals$/.test(s)).map((s) => Number(s.split(" / ")[0].replace(/,/g, "")));
  for (let i = 1; i < counts.length; i++) assert.ok(counts[i] >= counts[i - 1], JSON.stringify(seen));
  assert.ok(counts.every((n) => n >= 48 && n <= 5000), JSON.stringify(seen));
  assert.equal(seen[seen.length - 1], "Ready to solve");
  const events = await run(() => window.corvaneTest.events["solver-progress"].filter((p) => p.panel === "taiwanese" && p.total === 5000 && p.worker === 0));
  assert.ok(events.some((p) => p.done === 5000), "the native side reports the last sample");

  await click('[data-tab="results"]');
  await frame();
  const meta = await run(() => ({
    title: document.querySelector(".cand-head h2").textContent,
    meta: document.querySelector('[data-role="meta"]').textContent,
    processed: document.querySelector('[data-role="processed"]').textContent,
    heads: [...document.querySelectorAll("table.cands th")].map((th) => th.textContent),
    best: [...document.querySelectorAll("table.cands tbody tr")].map((tr) => tr.classList.contains("best")).indexOf(true),
  }));
  assert.deepEqual(meta, {
    title: "All legal arrangements",
    meta: "EV is total points per hand against 2 opponents \u00b7 complete",
    processed: "5,000 shared deals processed",
    heads: ["#", "Set", "Table EV", "Per opp", "Top win", "Mid win", "Bot win", "Home Run", ""],
    best: 0,
  });
  const table = await tableText();
  assert.equal(table.length, 105);
  table.forEach((cells, i) => {
    const r = rows[i];
    // The set's rows hold the reply's cards, each row in reading order.
    const shown = setRows(cells[1]);
    assert.deepEqual(shown.map((row) => row.slice().sort()), [r.top, r.mid, r.bot].map((row) => row.map(cardText).sort()), `row ${i + 1}`);
    shown.forEach(assertReadingOrder);
    assert.deepEqual(cells, [String(i + 1), cells[1], `${signed3(r.ev)} \u00b1${r.ci.toFixed(3)}`, signed3(r.evPerOpponent),
      ...r.winPct.map((p) => p.toFixed(1) + "%"), r.homeRunPct.toFixed(2) + "%", "View"], `row ${i + 1}`);
    if (i > 0) assert.ok(r.ev <= rows[i - 1].ev, `EV rises at row ${i + 1}`);
  });

  await click('[data-view="2"]');
  await frame();
  const chosen = await run(() => ({
    tab: document.querySelector(".tab.on").textContent,
    note: document.querySelector('[data-panel="selected"] .arr-note').textContent,
    rows: ["top", "mid", "bot"].map((k) => [...document.querySelectorAll(`[data-panel="selected"] [data-row="${k}"] .card`)].map((c) => [c.title, c.classList.contains("small")])),
    labels: [...document.querySelectorAll('[data-panel="selected"] .arr-label')].map((l) => l.textContent),
  }));
  assert.equal(chosen.tab, "Set Solver");
  assert.equal(chosen.note, "Candidate selected from the EV table.");
  assert.deepEqual(chosen.rows, [rows[2].top.map((c) => [cardText(c), true]), rows[2].mid.map((c) => [cardText(c), true]), rows[2].bot.map((c) => [cardText(c), false])]);
  assert.deepEqual(chosen.labels, ["Top1-card Hold\u2019em", "Middle2-card Hold\u2019em", "Bottom4-card Omaha"]);

  // The same inputs solve to the same table.
  await solveAndWait();
  await click('[data-tab="results"]');
  await frame();
  assert.deepEqual(await tableText(), table);
  await click('[data-tab="solver"]');
  await frame();
  assert.equal(await run(() => document.querySelector('[data-panel="selected"] .arr-note').textContent), "The leading completed candidate appears here.");
});

// The two jokers are one card to a player: a set that only swaps them is the set already listed.
// Of a hand's 105 partitions with both jokers, 35 keep them in one row (each its own set) and
// the other 70 come in swapped pairs: 70 distinct sets.
test("two jokers: each distinct set is listed once, in its best place, and only once", async () => {
  await fresh();
  await enterHand([52, 25, 50, 53, 10, 35, 18]);
  await choose("samples", 1000);
  await run(() => (window.Sendrika.state.settingsOpen = false));
  const call = await solveAndWait();
  assert.equal(call.reply.value.length, 105, "the native side lists every partition");
  await click('[data-tab="results"]');
  await until(() => document.querySelectorAll("table.cands tbody tr").length === 70, "70 rows", 10000);
  await frame();
  const sets = await run(() => [...document.querySelectorAll("table.cands tbody tr .set")].map((s) =>
    [...s.querySelectorAll(".set-row")].map((r) => [...r.querySelectorAll(".tag")].map((t) => (/^J[12]$/.test(t.title) ? "J" : t.title)).sort().join(" ")).join(" | ")));
  assert.equal(sets.length, 70);
  assert.equal(new Set(sets).size, 70, "no set twice");
  // Each kept row is the first of its pair in the reply's order.
  const same = (r) => ["top", "mid", "bot"].map((k) => r[k].map((c) => (c >= 52 ? "J" : cardText(c))).sort().join(" ")).join(" | ");
  const firsts = [...new Set(call.reply.value.map(same))];
  assert.deepEqual(sets, firsts);
  const rows = await run(() => [...document.querySelectorAll("table.cands tbody tr .set-row")].map((r) => [...r.querySelectorAll(".tag")].map((t) => t.title)));
  rows.forEach(assertReadingOrder);
});

test("Table EV is green from zero and red below, as the solver screen colours EVs", async () => {
  await fresh();
  await enterHand(HERO);
  const evs = [2.25, 0, -0, -0.0004, -8.558];
  const rows = evs.map((ev) => ({ ev, ci: 0.1, evPerOpponent: ev / 2, winPct: [50, 50, 50], homeRunPct: 1, top: [25], mid: [50, 10], bot: [35, 18, 44, 26] }));
  await run((value) => window.corvaneTest.answer({ command: "solve_taiwanese", value, times: 1 }), rows);
  await solveAndWait();
  await until(() => document.querySelectorAll("table.cands tbody tr").length === 5, "the five rows", 10000);
  const cells = await run(() => [...document.querySelectorAll("table.cands tbody td.c-ev")].map((td) => [td.firstChild.textContent, getComputedStyle(td).color]));
  const green = "rgb(74, 222, 128)", red = "rgb(251, 113, 133)";
  assert.deepEqual(cells, [["+2.250", green], ["+0.000", green], ["+0.000", green], ["-0.000", red], ["-8.558", red]]);
});

test("stop a 50,000-sample solve within a second: back at once, and nothing late changes it", async () => {
  await fresh();
  await enterHand(HERO);
  // Six players on one thread: long enough on any machine to be stopped while it runs.
  await choose("samples", 50000);
  await choose("players", 6);
  await choose("threads", 1);
  const cancels = await callCount("cancel_solve");
  await click('[data-role="run"]');
  // Stopped at its first progress, early in the run (the figures below show it stopped midway).
  await until(() => window.Sendrika.state.run.done > 0, "the first progress", 20000);
  await click('[data-role="stop"]');
  const v = await show();
  assert.equal(v.empty, "No solution yet. Enter seven cards and run the solver.");
  assert.equal(v.stop, false);
  const after = await run(() => JSON.parse(JSON.stringify(window.Sendrika.state.run)));
  assert.equal(after.status, "stopped");
  assert.ok(after.done > 0 && after.done < 50000, JSON.stringify(after));
  assert.equal(after.total, 50000);
  assert.equal(after.error, null);
  const cancel = await run((n) => window.corvaneTest.calls("cancel_solve").slice(n).map((e) => e.args), cancels);
  assert.deepEqual(cancel, [{ panel: "taiwanese" }]);

  // The native solve ends with its cancel, which the page ignores, as it does late events.
  const call = await answered("solve_taiwanese");
  assert.deepEqual(call.reply, { ok: false, error: { code: "cancelled", message: "The solve was cancelled." } });
  await run((job) => window.corvaneTest.emit("solver-progress", { panel: "taiwanese", job, worker: 0, done: 49000, total: 50000 }), call.args.body.job);
  await sleep(200);
  await frame();
  assert.deepEqual(await run(() => JSON.parse(JSON.stringify(window.Sendrika.state.run))), after);
  await click('[data-tab="solver"]');
  await frame();
  const s = await show();
  assert.deepEqual(s.run, { text: "Solve all 105 sets", disabled: false });
  assert.equal(s.status, "Ready to solve");
  assert.ok(Math.abs(parseFloat(s.bar) - (100 * after.done) / 50000) < 1e-3, s.bar);
});

test("what invalidates: samples keep the table, the policy clears it and stops only a running solve", async () => {
  await fresh();
  await enterHand(HERO);
  await choose("samples", 1000);
  await solveAndWait();
  await click('[data-tab="results"]');
  const cancels = await callCount("cancel_solve");
  await choose("samples", 10000);
  let v = await show();
  assert.equal((await tableText()).length, 105);
  assert.equal(v.pill, "3-WAY \u00b7 2 JK \u00b7 10,000 SAMPLES");
  assert.equal(await run(() => document.querySelector('[data-role="processed"]').textContent), "1,000 shared deals processed");

  await choose("policy", "homerun");
  v = await show();
  assert.equal(v.rows, 0);
  assert.equal(v.empty, "No solution yet. Enter seven cards and run the solver.");
  assert.equal(await callCount("cancel_solve"), cancels, "nothing was running");

  // While a solve runs, a new policy stops it.
  await choose("samples", 50000);
  await run(() => (window.Sendrika.state.settingsOpen = false));
  await click('[data-tab="solver"]');
  await click('[data-role="run"]');
  await until(() => window.Sendrika.state.run.done > 0, "the first progress", 20000);
  await choose("policy", "bottom");
  v = await show();
  assert.equal(v.empty, "No solution yet. Enter seven cards and run the solver.");
  assert.deepEqual(await run((n) => window.corvaneTest.calls("cancel_solve").slice(n).map((e) => e.args), cancels), [{ panel: "taiwanese" }]);
  assert.equal(await run(() => window.Sendrika.state.run.status), "idle");
  const stopped = await answered("solve_taiwanese");
  assert.equal(stopped.args.body.policy, "homerun");
  assert.equal(stopped.reply.error.code, "cancelled");

  // Changing the samples of a running solve keeps its total: the count after the reply is right.
  await choose("samples", 1000);
  await run(() => window.corvaneTest.answer({ command: "solve_taiwanese", hold: true, times: 1 }));
  await click('[data-tab="solver"]');
  await click('[data-role="run"]');
  await click('[data-tab="solver"]');
  await choose("samples", 25000);
  assert.equal((await show()).status, "0 / 1,000 shared deals");
  await run(() => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { pass: true }));
  await answered("solve_taiwanese");
  await until(() => window.Sendrika.state.run.status === "complete", "the end of the solve");
  await click('[data-tab="results"]');
  await frame();
  assert.equal(await run(() => document.querySelector('[data-role="processed"]').textContent), "1,000 shared deals processed");
});

test("a seed of -1 is sent as 4294967295", async () => {
  await fresh();
  await enterHand(HERO);
  await choose("samples", 1000);
  await choose("seed", -1);
  const field = await run(() => ({ input: document.querySelector('[data-setting="seed"]').value, shown: document.querySelector('[data-field="seed"] .field-value').textContent }));
  assert.deepEqual(field, { input: "4294967295", shown: "4294967295" });
  // Text that is not a number leaves the seed as it was.
  await choose("seed", "");
  assert.equal(await run(() => window.Sendrika.state.seed), 4294967295);
  const call = await solveAndWait();
  assert.equal(call.args.body.seed, 4294967295);
  assert.equal(call.reply.ok, true);
});

test("a rejected solve shows its message as text; a cancel stays silent; old replies are dropped", async () => {
  await fresh();
  // A hand the picker cannot make, put straight into the page's state: the engine's own text.
  await run(() => {
    window.Sendrika.state.hero = [25, 25, 10, 35, 18, 44, 26];
    window.Sendrika.renderNow();
  });
  const call = await solveAndWait();
  assert.deepEqual(call.reply, { ok: false, error: { code: "invalid_input", message: "Hero cards must be seven unique cards from the 54-card deck" } });
  let v = await show();
  assert.equal(v.error, "Hero cards must be seven unique cards from the 54-card deck");
  await click('[data-tab="solver"]');
  await frame();
  v = await show();
  assert.equal(v.status, "Hero cards must be seven unique cards from the 54-card deck");
  assert.deepEqual(v.run, { text: "Solve all 105 sets", disabled: false });

  // A good hand whose request is changed on its way through the bridge: the native side answers
  // the changed request, and the page shows the engine's text for it.
  await enterHand(HERO);
  await run(() => window.corvaneTest.answer({ command: "solve_taiwanese", hold: true, times: 1 }));
  await click('[data-role="run"]');
  await until(() => window.corvaneTest.pending().length === 1, "the held solve");
  const injected = await run(() => {
    const held = window.corvaneTest.pending()[0];
    const args = { body: { ...held.args.body, heroCards: [25, 50, 10, 35, 18, 44, 60] } };
    return window.corvaneHost.invoke("solve_taiwanese", args).then(
      (value) => ({ value }),
      (error) => {
        window.corvaneTest.release(held.id, { error });
        return { error, job: args.body.job, token: window.Sendrika.token() };
      });
  });
  assert.deepEqual(injected.error, { code: "invalid_input", message: "Hero cards must be seven unique cards from the 54-card deck" });
  assert.equal(injected.job, injected.token);
  await until(() => window.Sendrika.state.run.status === "stopped", "the rejected solve");
  await click('[data-tab="solver"]');
  await frame();
  assert.equal((await show()).status, "Hero cards must be seven unique cards from the 54-card deck");

  // Text from outside never becomes markup; a plain-text rejection shows too.
  await enterHand(HERO);
  const markup = '<img src="x" onerror="window.injected=1"><b>bold</b>';
  await run((m) => {
    window.corvaneTest.answer({ command: "solve_taiwanese", error: { code: "internal", message: m }, times: 1 });
    window.corvaneTest.answer({ command: "solve_taiwanese", error: "Command solve_taiwanese: the argument body cannot be read.", times: 1 });
    window.corvaneTest.answer({ command: "solve_taiwanese", error: { code: "cancelled", message: "The solve was cancelled." }, times: 1 });
  }, markup);
  await solveAndWait();
  await click('[data-tab="solver"]');
  await frame();
  const shown = await run(() => ({
    status: document.querySelector('[data-role="status"]').textContent,
    elements: document.querySelector('[data-role="status"]').children.length,
    imgs: document.querySelectorAll("img").length,
    injected: window.injected === undefined ? null : window.injected,
  }));
  assert.deepEqual(shown, { status: markup, elements: 0, imgs: 0, injected: null });
  await solveAndWait();
  await click('[data-tab="solver"]');
  await frame();
  assert.equal((await show()).status, "Command solve_taiwanese: the argument body cannot be read.");
  await solveAndWait();
  await click('[data-tab="solver"]');
  await frame();
  v = await show();
  assert.equal(v.status, "Ready to solve");
  assert.equal(await run(() => window.Sendrika.state.run.status), "stopped");

  // Two quick solves: only the second one's progress and reply count.
  await run(() => window.corvaneTest.answer({ command: "solve_taiwanese", hold: true, times: 2 }));
  await click('[data-role="run"]');
  await click('[data-role="stop"]');
  await click('[data-tab="solver"]');
  await click('[data-role="run"]');
  await click('[data-tab="solver"]');
  await frame();
  const held = await run(() => window.corvaneTest.pending().map((p) => ({ id: p.id, job: p.args.body.job })));
  assert.equal(held.length, 2);
  assert.equal(held[1].job, held[0].job + 2, "the stop between them used a token too");
  const fakeRows = (ev) => Array.from({ length: 105 }, (_, i) => ({ top: [25], mid: [50, 10], bot: [35, 18, 44, 26], ev: ev - i, ci: 0.5, evPerOpponent: (ev - i) / 2, winPct: [50, 50, 50], tiePct: [0, 0, 0], homeRunPct: 1, homeRunAgainstPct: 0 }));
  await run((h, oldRows) => {
    window.corvaneTest.emit("solver-progress", { panel: "taiwanese", job: h[0].job, worker: 0, done: 900, total: 5000 });
    window.corvaneTest.emit("solver-progress", { panel: "taiwanese", job: h[1].job, worker: 0, done: 24, total: 5000 });
    window.corvaneTest.release(h[0].id, { value: oldRows });
  }, held, fakeRows(99));
  await sleep(100);
  await frame();
  v = await show();
  assert.equal(v.status, "24 / 5,000 shared deals");
  await run((h, newRows) => window.corvaneTest.release(h[1].id, { value: newRows }), held, fakeRows(0));
  await until(() => window.Sendrika.state.run.status === "complete", "the second reply");
  await click('[data-tab="results"]');
  await frame();
  const table = await tableText();
  assert.equal(table.length, 105);
  assert.deepEqual(table[0].slice(2, 4), ["+0.000 \u00b10.500", "+0.000"]);
  assert.deepEqual(table[13].slice(2, 8), ["-13.000 \u00b10.500", "-6.500", "50.0%", "50.0%", "50.0%", "1.00%"]);
});

test("narrow windows: 1000 px hides Per opp and Home Run, 700 px keeps the rank, the set and the EV", async () => {
  await fresh();
  await enterHand(HERO);
  await choose("samples", 1000);
  await run(() => (window.Sendrika.state.settingsOpen = false));
  await solveAndWait();
  const columns = () => run(() => ({
    heads: [...document.querySelectorAll("table.cands th")].filter((th) => getComputedStyle(th).display !== "none").map((th) => th.textContent),
    cells: [...document.querySelectorAll("table.cands tbody tr:first-child td")].filter((td) => getComputedStyle(td).display !== "none").length,
    fits: document.querySelector("table.cands").getBoundingClientRect().width <= document.querySelector(".table-wrap").clientWidth + 0.5,
  }));
  // The driver answers a resize once the window has taken it; one that never answers fails here.
  const resize = async (width) => {
    let timer;
    const limit = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`the window was not resized to ${width} px within 20 s`)), 20000);
    });
    try {
      await Promise.race([session.manage().window().setRect({ width, height: 840 }), limit]);
    } finally {
      clearTimeout(timer);
    }
  };
  const solverColumns = () => run(() => getComputedStyle(document.querySelector(".cols")).gridTemplateColumns.split(" ").length);
  try {
    const cases = [
      [1280, ["#", "Set", "Table EV", "Per opp", "Top win", "Mid win", "Bot win", "Home Run", ""], 2],
      [1000, ["#", "Set", "Table EV", "Top win", "Mid win", "Bot win", ""], 1],
      [700, ["#", "Set", "Table EV"], 1],
    ];
    for (const [width, heads, solverCols] of cases) {
      await resize(width);
      await until((w) => window.innerWidth === w, `a window ${width} px wide`, 5000, width);
      await click('[data-tab="results"]');
      await frame();
      const c = await columns();
      assert.deepEqual(c.heads, heads, `${width} px`);
      assert.equal(c.cells, heads.length, `${width} px`);
      assert.ok(c.fits, `the table is wider than the page at ${width} px`);
      await click('[data-tab="solver"]');
      await frame();
      assert.equal(await solverColumns(), solverCols, `${width} px`);
    }
  } finally {
    await resize(1280);
  }
});

test("Rules & Method: four score tiles, both panels, no link; Large cards scale and keep the results", async () => {
  await fresh();
  await enterHand(HERO);
  await choose("samples", 1000);
  await run(() => (window.Sendrika.state.settingsOpen = false));
  await solveAndWait();
  await click('[data-tab="method"]');
  await frame();
  const page = await run(() => ({
    tiles: [...document.querySelectorAll('[data-role="tile"]')].map((t) => [t.querySelector("b").textContent, t.querySelector("span").textContent]),
    panels: [...document.querySelectorAll(".method .panel")].map((p) => [p.querySelector(".eyebrow").textContent, p.querySelector("h2").textContent]),
    rules: document.querySelectorAll('[data-panel="rules"] li').length,
    source: document.querySelector('[data-panel="rules"] .source').textContent,
    paragraphs: document.querySelectorAll('[data-panel="method"] p:not(.eyebrow)').length,
    limitation: document.querySelector('[data-panel="method"] .notice').textContent.startsWith("Limitation: "),
    links: document.querySelectorAll("#app a").length,
    tileSize: getComputedStyle(document.querySelector('[data-role="tile"] b')).fontSize,
  }));
  assert.deepEqual(page, {
    tiles: [["1", "Top / board"], ["2", "Middle / board"], ["3", "Bottom / board"], ["+8", "Six-row Home Run"]],
    panels: [["Standard rules + custom joker option", "Rules encoded by the engine"], ["Calculation methodology", "What the EV means"]],
    rules: 7,
    source: "Rules as commonly published for Taiwanese poker.",
    paragraphs: 5,
    limitation: true,
    links: 0,
    tileSize: "34px",
  });

  await choose("scale", 1.2);
  const large = await run(() => ({
    shown: document.querySelector('[data-field="scale"] .field-value').textContent,
    scale: getComputedStyle(document.documentElement).getPropertyValue("--card-scale").trim(),
    tileSize: Math.round(parseFloat(getComputedStyle(document.querySelector('[data-role="tile"] b')).fontSize) * 10) / 10,
    rows: window.Sendrika.state.run.results.length,
  }));
  assert.deepEqual(large, { shown: "120%", scale: "1.2", tileSize: 40.8, rows: 105 });
  await run(() => (window.Sendrika.state.settingsOpen = false));
  await click('[data-tab="solver"]');
  await frame();
  const card = await run(() => {
    const r = document.querySelector("[data-slot] .card").getBoundingClientRect();
    const small = document.querySelector('[data-panel="selected"] [data-row="top"] .card').getBoundingClientRect();
    return [r.width, r.height, small.width, small.height].map((x) => Math.round(x * 10) / 10);
  });
  assert.deepEqual(card, [69.6, 93.6, 55.2, 74.4]);
  await click('[data-tab="results"]');
  await frame();
  assert.equal((await tableText()).length, 105);
});
