// The library screen's Fantasyland tab in the real web view: the form and its card grid, what a
// solve sends, the result, the saved solutions and reopening one. The first test answers the
// service's Fantasyland routes through the test hook; the second runs the library's own solver.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { withLibrary, sleep } = require("./library-window");

const RANKS = "23456789TJQKA";
const code = (t) => (t === "J1" ? 52 : t === "J2" ? 53 : "shcd".indexOf(t[1]) * 13 + RANKS.indexOf(t[0]));
const HAND14 = "As Ks Qs Js 9h 9d 9c 5h 5d 4c 4s 3h 2d 7c".split(" ");

const tab = (t) => t.run(() => {
  const root = document.getElementById("main");
  const f = root.querySelector("form[data-part=fl-form]");
  const q = (css) => root.querySelector(css);
  return {
    wide: document.getElementById("layout").classList.contains("wide"),
    sidebar: getComputedStyle(document.getElementById("sidebar")).display,
    mode: f && f.elements.mode.value,
    count: f && f.elements.count.value,
    counts: f ? [...f.elements.count.options].map((o) => o.textContent) : [],
    stay: f && f.elements.stay.value,
    precision: f && f.elements.precision.value,
    selected: q("[data-part=fl-selected]") && q("[data-part=fl-selected]").textContent,
    complete: !!q("[data-part=fl-selected].complete"),
    picked: q(".fl-picked") && q(".fl-picked").textContent,
    rows: [...root.querySelectorAll(".fl-grid .suit-row .lbl")].map((l) => l.textContent),
    note: q(".fl-grid > .note") && q(".fl-grid > .note").textContent,
    disabledPicks: root.querySelectorAll(".pick:disabled").length,
    solve: q('[data-act="solve"]') && [q('[data-act="solve"]').textContent, q('[data-act="solve"]').disabled],
    status: q("[data-part=fl-status]") && q("[data-part=fl-status]").textContent,
    error: q("[data-part=fl-error]") && q("[data-part=fl-error]").textContent,
    result: q("[data-part=fl-result]") && {
      eyebrow: q("[data-part=fl-result] .eyebrow").textContent,
      heading: q("[data-part=fl-result] h2").textContent,
      badges: [...root.querySelectorAll("[data-part=fl-result] .badge")].map((b) => b.textContent),
      rows: [...root.querySelectorAll("[data-part=fl-result] > .rows .row:not([data-part=fl-discard])")].map((r) => r.querySelectorAll(".card").length),
      discard: q("[data-part=fl-discard] .lbl") && q("[data-part=fl-discard] .lbl").textContent,
      figures: [...root.querySelectorAll("[data-part=fl-result] .figure")].map((x) => x.querySelector(".k").textContent + " " + x.querySelector(".v").textContent),
      reason: q("[data-part=fl-result] .reason") && q("[data-part=fl-result] .reason").textContent,
      note: q("[data-part=fl-result] p.note") && q("[data-part=fl-result] p.note").textContent,
    },
    badge: q("[data-part=fl-count]") && q("[data-part=fl-count]").textContent,
    items: [...root.querySelectorAll("[data-part=fl-items] > *")].map((i) => (i.children.length ? [...i.children].map((c) => c.textContent).join(" | ") : i.textContent)),
    listMode: q("select[name=listMode]") && q("select[name=listMode]").value,
  };
});
const pick = async (t, cards) => { for (const c of cards) await t.click(`.pick[data-card="${code(c)}"]`); };
const solves = (t) => t.requests("/api/fantasyland/solve").then((l) => l.map((q) => q.body));
const lists = (t) => t.requests("/api/fantasyland/solutions").then((l) => l.map((q) => q.url));

const ANSWER = {
  mode: "pineapple", format: "Pineapple OFC", cardCount: 14, cards: HAND14.map(code),
  rows: { top: [code("9h"), code("9d"), code("9c")], mid: [code("5h"), code("5d"), code("4c"), code("4s"), code("3h")], bot: [code("As"), code("Ks"), code("Qs"), code("Js"), code("2d")] },
  discard: [code("7c")], forcedFoul: false, exact: false, elapsedMs: 1234, score: 41.25, royalties: 27, expectedRowPoints: 14.25,
  stay: true, stayReason: "Trips on top", continuationValue: 15, search: "Best-found beam search (100 bottom × 35 middle finalists)",
  calibrationHands: 8000, cached: false, saved: true, stackDepth: 100, maxRefantasy: 0, precision: "high",
};

test("the Fantasyland form: formats, counts, the grid, the defaults, what a solve sends and its result", () =>
  withLibrary({
    fixture: [{ name: "Library.sqlite", library: { metadata: { mode: "\"pineapple27\"", generator_options: JSON.stringify({ mode: "pineapple27", flValue: 12, stackDepth: 150, maxRefantasy: 2 }) } } }],
  }, async (t) => {
    await t.run(() => {
      window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solutions?mode=pineapple27&count=&q=&limit=100" } }, value: [] });
    });
    await t.click('#tabs [data-tab="fantasyland"]');
    await t.until(() => document.querySelector("form[data-part=fl-form]"), "the Fantasyland tab");
    let s = await tab(t);
    assert.deepEqual([s.wide, s.sidebar, s.mode, s.stay, s.precision, s.counts], [true, "none", "pineapple27", "12", "high", ["14 cards · discard 1", "15 cards · discard 2"]]);
    assert.deepEqual([s.selected, s.complete, s.picked, s.rows], ["0 / 14 selected", false, "No cards selected yet.", ["Spades", "Hearts", "Clubs", "Diamonds"]]);
    assert.equal(s.note, "Click a selected card again to remove it. This format uses a 52-card deck without jokers.");
    assert.deepEqual(s.solve, ["Solve Fantasyland", true]);
    assert.equal(s.badge, "0 saved solutions in Library.sqlite");
    assert.deepEqual(s.items, ["No saved Fantasyland solutions match these filters."]);
    assert.deepEqual(await t.run(() => [...document.querySelector(".fl-grid .suit-row").querySelectorAll(".pick")].map((b) => b.querySelector(".card").title)),
      ["A♠", "K♠", "Q♠", "J♠", "T♠", "9♠", "8♠", "7♠", "6♠", "5♠", "4♠", "3♠", "2♠"]);

    // Another format: its counts, its stay value (the last generation's only for its own format).
    await t.choose("form[data-part=fl-form] select[name=mode]", "upj27");
    s = await tab(t);
    assert.deepEqual([s.mode, s.stay, s.counts.length, s.counts[3], s.rows[4], s.listMode], ["upj27", "22", 4, "17 cards · discard 4", "Jokers", "upj27"]);
    assert.equal(s.note, "Click a selected card again to remove it. J1 and J2 are available below.");
    assert.equal((await lists(t)).pop(), "/api/fantasyland/solutions?mode=upj27&count=&q=&limit=100");

    // Sixteen cards with J1, then a format without jokers: J1 leaves, the count stays.
    await t.choose("form[data-part=fl-form] select[name=count]", "16");
    await pick(t, ["J1", ...HAND14, "8h"]);
    s = await tab(t);
    assert.deepEqual([s.selected, s.complete, s.disabledPicks, s.solve[1]], ["16 / 16 selected", true, 54 - 16, false]);
    assert.equal(s.picked, "J1 As Ks Qs Js 9h 9d 9c 5h 5d 4c 4s 3h 2d 7c 8h");
    await t.choose("form[data-part=fl-form] select[name=mode]", "progressive");
    s = await tab(t);
    assert.deepEqual([s.count, s.selected, s.picked, s.stay], ["16", "15 / 16 selected", HAND14.concat(["8h"]).join(" "), "15"]);
    // A lower count keeps the first cards picked; a picked card clicked again leaves.
    await t.choose("form[data-part=fl-form] select[name=count]", "14");
    assert.equal((await tab(t)).picked, HAND14.join(" "));
    await t.click(`.pick[data-card="${code("7c")}"]`);
    assert.deepEqual([(await tab(t)).selected, (await tab(t)).solve[1]], ["13 / 14 selected", true]);
    await t.click('[data-act="clear"]');
    assert.equal((await tab(t)).picked, "No cards selected yet.");
    await t.click('[data-act="deal"]');
    s = await tab(t);
    assert.equal(s.selected, "14 / 14 selected");
    assert.equal(new Set(s.picked.split(" ")).size, 14);

    // The stay value must keep its step: 17.3 is stopped by the field, 17.5 is sent as typed.
    await t.choose("form[data-part=fl-form] select[name=mode]", "pineapple");
    await t.click('[data-act="clear"]');
    await pick(t, HAND14);
    await t.setField("form[data-part=fl-form] input[name=stay]", "17.3");
    await t.click('[data-act="solve"]');
    await sleep(200);
    assert.deepEqual(await solves(t), []);
    assert.equal(await t.run(() => document.querySelector("form[data-part=fl-form] input[name=stay]").validity.stepMismatch), true);
    await t.setField("form[data-part=fl-form] input[name=stay]", "17.5");
    await t.choose("form[data-part=fl-form] select[name=precision]", "standard");
    await t.run((a) => {
      window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solve" } }, value: a, hold: true, times: 1 });
      window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solutions?mode=pineapple&count=&q=&limit=100" } }, value: [] });
    }, ANSWER);
    await t.click('[data-act="solve"]');
    s = await tab(t);
    assert.deepEqual([s.solve, s.status], [["Solving…", true], "Searching high-value bottom and middle combinations."]);
    assert.deepEqual(await solves(t), [{ mode: "pineapple", cards: HAND14.join(" "), stayValue: "17.5", precision: "standard", stackDepth: 100, maxRefantasy: 0, refresh: false }]);
    await t.run((a) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: a }), ANSWER);
    await t.until(() => document.querySelector("[data-part=fl-result]"), "the result");
    s = await tab(t);
    assert.deepEqual([s.solve, s.status, s.error], [["Solve Fantasyland", false], "Solve complete and saved to the Fantasyland library.", ""]);
    assert.deepEqual(s.result, {
      eyebrow: "Pineapple OFC · 14 cards",
      heading: "Recommended Fantasyland arrangement",
      badges: ["Best found", "1.23s"],
      rows: [3, 5, 5],
      discard: "Discard 1",
      figures: ["Objective value 41.25", "Royalties 27", "Expected row points 14.25", "Stay in Fantasyland YES"],
      reason: "Trips on top · continuation value 15.0",
      note: "Best-found beam search (100 bottom × 35 middle finalists). The objective combines royalties, expected row and scoop points against 8,000 " +
        "calibrated normal-play boards, and the entered continuation value when the board requalifies. High-middle formats use a bounded beam search; " +
        "“best found” is intentionally not presented as a proof of global optimality.",
    });
    assert.equal((await lists(t)).pop(), "/api/fantasyland/solutions?mode=pineapple&count=&q=&limit=100", "the list is read again");

    // The 2-7 format's defaults come from the last generation; a failure is shown and clears the status.
    await t.choose("form[data-part=fl-form] select[name=mode]", "pineapple27");
    s = await tab(t);
    assert.deepEqual([s.stay, s.selected, s.result.eyebrow], ["12", "14 / 14 selected", "Pineapple OFC · 14 cards"], "the picks and the result stay");
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solve" } }, error: { code: "storage", message: "database is locked" }, delay: 150, times: 1 }));
    await t.click('[data-act="solve"]');
    assert.equal((await tab(t)).status, "Enumerating every legal arrangement.");
    await t.until(() => document.querySelector("[data-part=fl-error]").textContent, "the failure");
    s = await tab(t);
    assert.deepEqual([s.error, s.status, s.solve], ["database is locked", "", ["Solve Fantasyland", false]]);
    assert.deepEqual((await solves(t)).pop(), { mode: "pineapple27", cards: HAND14.join(" "), stayValue: "12", precision: "standard", stackDepth: 150, maxRefantasy: 2, refresh: false });

    // The list's filters: the card search waits for a pause, every filter asks again.
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { method: "GET" } }, value: [], delay: 0 }));
    await t.choose("select[name=listCount]", "15");
    await t.setField("input[name=listSearch]", "  As Ks ");
    await sleep(400);
    await t.choose("select[name=listMode]", "");
    assert.deepEqual((await lists(t)).slice(-3), [
      "/api/fantasyland/solutions?mode=pineapple27&count=15&q=&limit=100",
      "/api/fantasyland/solutions?mode=pineapple27&count=15&q=As%20Ks&limit=100",
      "/api/fantasyland/solutions?mode=&count=15&q=As%20Ks&limit=100",
    ]);

    // A solve that ends while another tab is shown: the other tab is left alone, the answer is
    // there on return.
    await t.choose("form[data-part=fl-form] select[name=mode]", "pineapple");
    await t.run((a) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solve" } }, value: a, hold: true, times: 1 }), ANSWER);
    await t.click('[data-act="solve"]');
    await t.click('#tabs [data-tab="blind"]');
    const listed = (await lists(t)).length;
    await t.run((a) => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { value: a }), ANSWER);
    await sleep(200);
    assert.equal(await t.text("#main .empty .t"), "Select a solution from this section.");
    assert.equal((await lists(t)).length, listed + 1, "the saved solutions are read again after the solve");
    await t.click('#tabs [data-tab="fantasyland"]');
    s = await tab(t);
    assert.deepEqual([s.status, s.result.heading, s.solve], ["Solve complete and saved to the Fantasyland library.", "Recommended Fantasyland arrangement", ["Solve Fantasyland", false]]);
  }));

test("solving with the library's solver: fresh, cached under another card order, exact 2-7, reopening saved results", (ctx) =>
  withLibrary({
    fixture: [{
      name: "Library.sqlite",
      library: {
        metadata: { mode: "\"pineapple\"" },
        fantasyland: [{
          mode: "pineapple", cards: "2s 3h 4d 5c 7s 8h 9d Tc Js Qh Kd Ac 6s 6h", forced_foul: 1, precision: "standard",
          discard: "2s 3h 4d 5c 7s 8h 9d Tc Js Qh Kd Ac 6s 6h", search: "x", updated_at: "2000-01-01 00:00:00",
        }],
      },
    }],
  }, async (t) => {
    await t.click('#tabs [data-tab="fantasyland"]');
    await t.until(() => document.querySelector("[data-part=fl-count]") && document.querySelector("[data-part=fl-count]").textContent, "the Fantasyland tab");
    let s = await tab(t);
    assert.notEqual(s.badge, "That library action is not available.", "the library's Fantasyland routes answer");
    assert.deepEqual([s.mode, s.stay, s.counts], ["pineapple", "15", ["14 cards · discard 1"]]);
    assert.deepEqual([s.badge, s.items], ["1 saved solution in Library.sqlite", ["Pineapple OFC · 14 cards | 2s 3h 4d 5c 7s 8h 9d Tc Js Qh Kd Ac 6s 6h | best found · standard · forced foul"]]);

    await pick(t, HAND14);
    await t.click('[data-act="solve"]');
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent.startsWith("Solve complete"), "the fresh solve", 120000);
    s = await tab(t);
    assert.deepEqual([s.result.eyebrow, s.result.heading, s.result.badges[0], s.result.rows, s.result.discard],
      ["Pineapple OFC · 14 cards", "Recommended Fantasyland arrangement", "Best found", [3, 5, 5], "Discard 1"]);
    assert.match(s.result.badges[1], /^\d+\.\d\ds$/);
    await t.until(() => document.querySelector("[data-part=fl-count]").textContent === "2 saved solutions in Library.sqlite", "the list with the new solve");

    // The same cards in another order: answered from the library.
    await t.click('[data-act="clear"]');
    await pick(t, HAND14.slice().reverse());
    await t.click('[data-act="solve"]');
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent === "Loaded instantly from the Fantasyland library.", "the cached answer", 60000);
    assert.equal((await tab(t)).result.badges[1], "0.00s");

    // 2-7: every arrangement enumerated.
    await t.choose("form[data-part=fl-form] select[name=mode]", "pineapple27");
    await t.choose("form[data-part=fl-form] select[name=precision]", "standard");
    await t.click('[data-act="solve"]');
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent.startsWith("Solve complete"), "the 2-7 solve", 120000);
    s = await tab(t);
    assert.deepEqual([s.result.eyebrow, s.result.badges[0]], ["2-7 Pineapple OFC · 14 cards", "Exact optimum"]);
    assert.ok(s.result.note.startsWith("Exact exhaustive search. "), s.result.note);
    assert.ok(s.result.note.endsWith(" The 2-7 middle arrangement space was exhaustively enumerated."), s.result.note);

    // Reopening the first saved solve refills the form.
    await t.choose("select[name=listMode]", "pineapple");
    await t.until(() => document.querySelectorAll(".fl-item").length === 2, "the pineapple list");
    await t.click(".fl-item:first-child");
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent === "Loaded from the Fantasyland library.", "the reopened solve");
    s = await tab(t);
    assert.deepEqual([s.mode, s.count, s.stay, s.precision, s.picked], ["pineapple", "14", "15", "high", HAND14.join(" ")]);
    assert.equal(s.result.heading, "Recommended Fantasyland arrangement");
    assert.equal(s.listMode, "pineapple");
    // The forced foul of the fixture.
    await t.click(".fl-item:last-child");
    await t.until(() => document.querySelector("[data-part=fl-result] h2") && document.querySelector("[data-part=fl-result] h2").textContent === "No legal board", "the forced foul");
    s = await tab(t);
    assert.deepEqual([s.result.eyebrow, s.result.badges, s.result.note, s.precision],
      ["Pineapple OFC", ["forced foul"], "Every possible 3 / 5 / 5 arrangement fouls for these cards under the selected format.", "standard"]);

    // A new library while the tab is shown: the tab starts afresh.
    await t.click("#btnNew");
    await t.until(() => document.querySelector("#modal input[name=name]"), "the new-database dialog");
    await t.type("#modal input[name=name]", "Fresh");
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("[data-part=fl-count]") && document.querySelector("[data-part=fl-count]").textContent === "0 saved solutions in Fresh.sqlite", "the fresh library");
    s = await tab(t);
    assert.deepEqual([s.mode, s.picked, s.result, s.status], ["upj27", "No cards selected yet.", null, ""]);
    await t.click('#tabs [data-tab="blind"]');
    assert.deepEqual([(await tab(t)).wide, (await tab(t)).sidebar], [false, "flex"]);
  }));

test("the precision Exact: offered, sent, answered by the exact search and saved beside the beam search's row", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: { metadata: { mode: "\"pineapple\"" } } }] }, async (t) => {
    await t.click('#tabs [data-tab="fantasyland"]');
    await t.until(() => document.querySelector("[data-part=fl-count]") && document.querySelector("[data-part=fl-count]").textContent, "the Fantasyland tab");
    // The library's Fantasyland routes answer: the tab is not told the action is unavailable.
    assert.notEqual((await tab(t)).badge, "That library action is not available.");
    assert.deepEqual(await t.run(() => [...document.querySelector("form[data-part=fl-form] select[name=precision]").options].map((o) => [o.value, o.textContent])),
      [["standard", "Standard"], ["high", "High"], ["maximum", "Maximum"], ["exact", "Exact"]]);
    await pick(t, HAND14);
    await t.choose("form[data-part=fl-form] select[name=precision]", "exact");
    await t.click('[data-act="solve"]');
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent.startsWith("Solve complete"), "the exact solve", 120000);
    let s = await tab(t);
    assert.equal((await solves(t)).pop().precision, "exact");
    assert.deepEqual([s.result.badges[0], s.result.rows], ["Exact optimum", [3, 5, 5]]);
    assert.ok(s.result.note.startsWith("Exact exhaustive search. "), s.result.note);
    assert.ok(s.result.note.endsWith(" Every arrangement was searched, with bounds that never set aside a better one."), s.result.note);
    const exactScore = s.result.figures[0];
    // The beam search's row is another saved solution; the exact one never scores below it.
    await t.choose("form[data-part=fl-form] select[name=precision]", "maximum");
    await t.click('[data-act="solve"]');
    await t.until(() => document.querySelector("[data-part=fl-status]").textContent.startsWith("Solve complete"), "the beam solve", 120000);
    s = await tab(t);
    assert.equal(s.result.badges[0], "Best found");
    const value = (f) => Number(f.split(" ").pop());
    assert.ok(value(exactScore) >= value(s.result.figures[0]), exactScore + " / " + s.result.figures[0]);
    await t.until(() => document.querySelector("[data-part=fl-count]").textContent === "2 saved solutions in Library.sqlite", "both rows saved");
    s = await tab(t);
    assert.ok(s.items.some((i) => i.includes("exact · exact")), s.items.join(" / "));
    assert.ok(s.items.some((i) => i.includes("best found · maximum")), s.items.join(" / "));
  }));

// The dealt cards typed from the keyboard, read as every card field reads them: a wrong card is
// named beside the field and nothing changes; a whole hand is picked in the order typed, and
// the keyboard goes on to the solve.
test("a Fantasyland hand typed from the keyboard: errors beside the field, the hand picked, solved", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: { metadata: { mode: "pineapple" } } }] }, async (t) => {
    const { Key } = require("selenium-webdriver");
    const keys = (text) => t.session.actions().sendKeys(text).perform();
    const retype = async (text) => {
      await t.session.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
      await keys(text);
    };
    await t.run((a) => {
      window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/fantasyland/solve" } }, value: a, times: 1 });
    }, ANSWER);
    await t.click('#tabs [data-tab="fantasyland"]');
    await t.until(() => !!document.querySelector("[data-part=fl-type] input, input[data-part=fl-type]"), "the typed-hand field");
    await t.run(() => document.querySelector("input[data-part=fl-type]").focus());
    const field = () => t.run(() => {
      const input = document.querySelector("input[data-part=fl-type]");
      return { value: input.value, invalid: input.getAttribute("aria-invalid"), error: input.parentNode.querySelector('[data-role="card-type-error"]').textContent,
        focused: document.activeElement === input, picked: document.querySelector(".fl-picked").textContent, selected: document.querySelector("[data-part=fl-selected]").textContent };
    });
    await keys("As Ks Zz" + Key.ENTER);
    assert.deepEqual(await field(), { value: "As Ks Zz", invalid: "true", error: "Zz is not a card", focused: true, picked: "No cards selected yet.", selected: "0 / 14 selected" });
    await retype("As Ks J1" + Key.ENTER);
    assert.equal((await field()).error, "Jokers are not in this deck");
    await retype(HAND14.join(" ") + " 8c" + Key.ENTER);
    assert.equal((await field()).error, "Only 14 cards fit here");
    await retype(HAND14.join(",") + Key.ENTER);
    assert.deepEqual(await field(), { value: "", invalid: "false", error: "", focused: true, picked: HAND14.join(" "), selected: "14 / 14 selected" });
    // Tab goes on through the form to the solve, which Enter presses.
    for (let i = 0; i < 80 && !(await t.run(() => document.activeElement.dataset.act === "solve")); i++) await keys(Key.TAB);
    assert.equal(await t.run(() => document.activeElement.dataset.act), "solve");
    await keys(Key.ENTER);
    await t.until(() => !!document.querySelector("[data-part=fl-result]"), "the result");
    const [body] = await solves(t);
    assert.equal(body.cards, HAND14.join(" "));
  }));
