// The practice drill in the real web view: placing cards by click, key and drag, grading against
// the stored candidates, recording the grade, the next hand, and failures of both requests.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { By, Key } = require("selenium-webdriver");
const { withLibrary, sleep } = require("./library-window");

// Card codes: suit × 13 + rank, suits s h c d, ranks 2 … A.
const C = { "2s": 0, "7c": 31, Qh: 23, Kd: 50, As: 12, "2h": 13, "2c": 26, J1: 52, Ah: 25 };
const ROWS = {
  best: { top: "2s", mid: "Kd Qh", bot: "As 7c" },
  second: { top: "As", mid: "Kd Qh", bot: "7c 2s" },
  third: { top: "Qh", mid: "As Kd", bot: "7c 2s" },
  fourth: { top: "7c", mid: "As Kd", bot: "Qh 2s" },
  outside: { top: "Kd", mid: "Qh 7c", bot: "As 2s" },
};
const drillLibrary = () => ({
  metadata: { mode: "\"pineapple\"", generator_options: JSON.stringify({ mode: "pineapple", policy: "v5" }) },
  solutions: [
    {
      id: 1, hero: "As Kd Qh 7c 2s", archetype: "unpaired · high-card heavy", samples: 12000, fl_value: 15, max_refantasy: 0,
      candidates: [
        { ...ROWS.best, ev: 1.5, ci95: 0.1 },
        { ...ROWS.second, ev: 0.7, ci95: 0.1, ev_loss: 0.8, loss_ci95: 0.05 },
        { ...ROWS.third, ev: 0.5, ci95: 0.1, ev_loss: 1.0, loss_ci95: 0.06 },
        { ...ROWS.fourth, ev: 0.3, ci95: 0.1, ev_loss: 1.2, loss_ci95: 0.07 },
      ],
    },
    { id: 2, hero: "Kh Ks 7h 7s 2d", archetype: "pair · two pair", candidates: [{ top: "2d", mid: "7h 7s", bot: "Kh Ks", ev: 2 }] },
    {
      id: 20, scenario_type: "after", hero: "J1 As Kd 2c 2h", opponent: "Ac Ad 3h 4h 5h",
      opponent_rows: { top: "Ac", mid: "Ad 3h", bot: "4h 5h" }, archetype: "joker · pair", samples: 3000, opponent_policy: "v5",
      candidates: [{ top: "Kd", mid: "2c 2h", bot: "J1 As", ev: 2.5 }],
      removal: { knowledge_gain: 0.5, gain_ci95: 0.1, significance_score: 5, significance_reason: "The opponent holds the aces." },
    },
  ],
  practice: [
    { solution_id: 2, result: "correct" },
    { solution_id: 2, result: "missed" },
  ],
});

const cards = (text) => text.split(" ").filter(Boolean).map((c) => C[c]);

// Places the rows: the top by clicks, the middle by a selection and Enter on the row, the bottom
// by dragging each card onto the row.
async function place(t, rows) {
  for (const c of cards(rows.top)) await t.click(`.tcard[data-card="${c}"]`);
  await t.click('[data-row="top"]');
  for (const c of cards(rows.mid)) await t.click(`.tcard[data-card="${c}"]`);
  await (await t.session.findElement(By.css('[data-row="mid"]'))).sendKeys(Key.ENTER);
  for (const c of cards(rows.bot)) {
    await t.run((code) => {
      const card = document.querySelector(`.tcard[data-card="${code}"]`);
      const row = document.querySelector('[data-row="bot"]');
      const data = new DataTransfer();
      card.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: data }));
      row.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
      row.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
    }, c);
  }
}
const drill = (t) => t.run(() => {
  const q = (css) => document.querySelector("#main " + css);
  const all = (css) => [...document.querySelectorAll("#main " + css)];
  return {
    eyebrow: q(".eyebrow") && q(".eyebrow").textContent,
    title: q("h2") && q("h2").textContent,
    badges: all("[data-part=drill-heading] .badge").map((b) => b.textContent),
    actions: [...document.querySelectorAll("#main > .actions button")].map((b) => b.textContent),
    seat: q("[data-part=hero] .seat-sub") && q("[data-part=hero] .seat-sub").textContent,
    placed: q("[data-part=hero] .seat-count") && q("[data-part=hero] .seat-count").textContent,
    rows: all("[data-part=hero] .drow").map((r) => r.querySelector(".cnt").textContent + " " + [...r.querySelectorAll(".slot")].map((s) => s.textContent).join("")),
    hint: q("[data-part=tray] .hint") && q("[data-part=tray] .hint").textContent,
    tray: all("[data-part=tray] .tcard").map((b) => Number(b.dataset.card)),
    confirm: q('[data-act="confirm"]') && [q('[data-act="confirm"]').textContent, q('[data-act="confirm"]').disabled],
    nextError: q("[data-part=next-error]") && q("[data-part=next-error]").textContent,
    verdict: q("[data-part=result] .verdict") && q("[data-part=result] .verdict").textContent,
    text: q("[data-part=result] .verdict + .note") && q("[data-part=result] .verdict + .note").textContent,
    rank: q("[data-part=result] .badge") && q("[data-part=result] .badge").textContent,
    boards: all("[data-part=result] .drill-grid .panel-title").map((p) => p.textContent),
    figures: all("[data-part=result] .figure").map((f) => f.querySelector(".k").textContent + " " + f.querySelector(".v").textContent),
    outsideNote: all("[data-part=result] p.note").map((p) => p.textContent),
    next: q('[data-act="next"]') && [q('[data-act="next"]').textContent, q('[data-act="next"]').disabled],
    recordError: q("[data-part=record-error]") && q("[data-part=record-error]").textContent,
    id: window.LibraryScreen.S.selected && window.LibraryScreen.S.selected.id,
  };
});
const posts = (t) => t.requests("/api/practice/").then((list) => list.filter((q) => q.method === "POST").map((q) => [q.url, q.body, q.reply && q.reply.ok]));

test("the drill grades each stored candidate, an arrangement outside them and a revealed answer", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: drillLibrary() }] }, async (t) => {
    await t.click("#btnPractice");
    await t.until(() => document.querySelector("#main [data-part=tray]"), "the drill");
    assert.deepEqual((await t.requests("/api/practice/next")).map((q) => q.url), ["/api/practice/next?scenario=blind"]);
    let d = await drill(t);
    assert.equal(d.id, 1, "the hand practised least");
    assert.equal(d.eyebrow, "Database trainer · setting blind");
    assert.equal(d.title, "Initial set drill");
    assert.deepEqual(d.badges, ["unpaired · high-card heavy", "12,000 final samples"]);
    assert.deepEqual(d.actions, ["Restart hand", "Skip hand", "Exit practice"]);
    assert.equal(d.seat, "Initial · place all 5 cards");
    assert.equal(d.placed, "0/5 placed");
    assert.equal(d.hint, "Click cards to select. 5 left to place.");
    assert.deepEqual(d.tray, cards("As Kd Qh 7c 2s"));
    assert.deepEqual(d.confirm, ["Confirm 0/5", true]);
    assert.deepEqual(d.rows, ["0/3 +++", "0/5 +++++", "0/5 +++++"]);
    assert.match(await t.text("#main [data-part=drill-method]"), /^Pineapple OFC database drill at a 100-point effective stack, Fantasyland value 15, and unlimited re-Fantasylands\. /);

    // Three selected cards do not fit into a top row that already holds one: nothing happens.
    await t.click(`.tcard[data-card="${C.As}"]`);
    await t.click('[data-row="top"]');
    for (const c of cards("Kd Qh 7c")) await t.click(`.tcard[data-card="${c}"]`);
    d = await drill(t);
    assert.equal(d.hint, "3 selected — click a row, or drag a card straight to it.");
    assert.deepEqual(d.rows, ["1/3 ++", "0/5 ↓↓↓↓↓", "0/5 ↓↓↓↓↓"]);
    await t.click('[data-row="top"]');
    assert.deepEqual((await drill(t)).rows, ["1/3 ++", "0/5 ↓↓↓↓↓", "0/5 ↓↓↓↓↓"]);
    // A placed card clicked in its row goes back to the tray; Clear empties the selection.
    await t.click(`[data-row="top"] [data-placed="${C.As}"]`);
    await t.click('[data-act="clear"]');
    d = await drill(t);
    assert.deepEqual(d.rows, ["0/3 +++", "0/5 +++++", "0/5 +++++"]);
    assert.equal(d.hint, "Click cards to select. 5 left to place.");
    await t.click('[data-sort="rank"]');
    assert.deepEqual((await drill(t)).tray, cards("2s 7c Qh Kd As"));
    await t.click('[data-sort="suit"]');
    assert.deepEqual((await drill(t)).tray, cards("2s As Qh 7c Kd"));

    // Best set; the grade is posted once even when Confirm is pressed twice.
    await place(t, ROWS.best);
    d = await drill(t);
    assert.equal(d.placed, "5/5 placed");
    assert.deepEqual(d.confirm, ["Confirm 5/5", false]);
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/practice/1", method: "POST" } }, hold: true, times: 1 }));
    await t.run(() => { const b = document.querySelector('[data-act="confirm"]'); b.click(); b.click(); });
    d = await drill(t);
    assert.deepEqual([d.verdict, d.text, d.rank, d.seat], ["Best set", "Your rows match the highest-EV stored solution.", "stored rank #1", "decision complete"]);
    assert.deepEqual(d.next, ["Saving grade…", true]);
    assert.deepEqual(d.actions, ["Restart hand", "Exit practice"]);
    await t.run(() => window.corvaneTest.release(window.corvaneTest.pending()[0].id, { pass: true }));
    await t.until(() => document.querySelector('[data-act="next"]') && !document.querySelector('[data-act="next"]').disabled, "the saved grade");
    d = await drill(t);
    assert.deepEqual(d.next, ["Next practice hand", false]);
    assert.deepEqual(d.boards, ["Your initial set", "Recommended initial set"]);
    assert.deepEqual(d.figures, ["Your EV / hand 1.500", "EV lost −0.000", "Loss 95% interval ±0.000", "Best EV / hand 1.500"]);
    assert.deepEqual(await posts(t), [["/api/practice/1", { result: "correct" }, true]]);

    // The other candidates, placed with the cards of each row in another order.
    const reverse = (r) => ({ top: r.top.split(" ").reverse().join(" "), mid: r.mid.split(" ").reverse().join(" "), bot: r.bot.split(" ").reverse().join(" ") });
    const cases = [
      [reverse(ROWS.second), "Inaccuracy", "0.800 points per hand behind the best set.", "stored rank #2", "close", "Your EV / hand 0.700"],
      [ROWS.third, "Inaccuracy", "1.000 points per hand behind the best set.", "stored rank #3", "close", "Your EV / hand 0.500"],
      [ROWS.fourth, "Mistake", "1.200 points per hand behind the best set.", "stored rank #4", "missed", "Your EV / hand 0.300"],
      [ROWS.outside, "Outside finalists", "This arrangement was not among the stored high-precision finalists, so an exact EV is unavailable.", "answer shown", "missed", "Your EV / hand —"],
    ];
    for (const [rows, verdict, text, rank, result, ev] of cases) {
      await t.click('[data-act="again"]');
      await place(t, rows);
      await t.click('[data-act="confirm"]');
      await t.until(() => document.querySelector('[data-act="next"]') && !document.querySelector('[data-act="next"]').disabled, "the grade of " + verdict);
      d = await drill(t);
      assert.deepEqual([d.verdict, d.text, d.rank, d.figures[0]], [verdict, text, rank, ev], verdict);
      assert.deepEqual((await posts(t)).pop(), ["/api/practice/1", { result }, true], verdict);
    }
    assert.deepEqual(d.outsideNote.slice(0, 1), ["Only the database finalists have high-precision EV estimates. The recommended set remains authoritative for this drill."]);
    assert.deepEqual(d.figures, ["Your EV / hand —", "EV lost —", "Loss 95% interval —", "Best EV / hand 1.500"]);

    // Revealing without placing anything.
    await t.click('[data-act="again"]');
    await t.click('[data-act="reveal"]');
    await t.until(() => document.querySelector('[data-act="next"]') && !document.querySelector('[data-act="next"]').disabled, "the revealed answer");
    d = await drill(t);
    assert.deepEqual([d.verdict, d.text, d.rank, d.boards], ["Answer revealed", "The attempt was recorded as missed.", "answer shown", ["Recommended initial set"]]);
    assert.deepEqual(d.outsideNote, [], "no note on finalists for a revealed answer");
    assert.deepEqual((await posts(t)).pop(), ["/api/practice/1", { result: "missed" }, true]);
    assert.equal((await posts(t)).length, 6);

    // Back to the solution's detail.
    await t.click('[data-act="browse"]');
    await t.until(() => document.querySelector("#main [data-part=recommended]"), "the browse detail");
    assert.equal(await t.text("#main .eyebrow"), "Setting blind");
  }));

test("skipping and the next hand, an after-opponent drill, a failed pick and a failed record", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: drillLibrary() }] }, async (t) => {
    // "Practice this hand" on a listed solution, then Skip: the other blind hand.
    await t.click('#list .item[data-id="1"]');
    await t.until(() => document.querySelector('#main [data-act="practice"]'), "the detail");
    await t.click('#main [data-act="practice"]');
    await t.until(() => document.querySelector("#main [data-part=tray]"), "the drill");
    await t.click('[data-act="skip"]');
    await t.until(() => window.LibraryScreen.S.selected.id === 2 && document.querySelector("#main [data-part=tray]"), "the next hand");
    assert.deepEqual((await t.requests("/api/practice/next")).map((q) => q.url), ["/api/practice/next?scenario=blind&exclude=1"]);
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#list .item.on")].map((b) => b.dataset.id)), ["2"]);

    // A failed pick keeps the hand, its message under the tray.
    await t.click(`.tcard[data-card="${13 * 3 + 0}"]`);
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/practice/next?scenario=blind&exclude=2" } },
      error: { code: "invalid_input", message: "No library solutions are available in this section." }, times: 1 }));
    await t.click('[data-act="skip"]');
    await t.until(() => document.querySelector("[data-part=next-error]").textContent, "the pick's failure");
    let d = await drill(t);
    assert.equal(d.nextError, "No library solutions are available in this section.");
    assert.equal(d.id, 2);
    assert.equal(d.hint, "1 selected — click a row, or drag a card straight to it.");

    // The solution disappears while it is drilled: the grade stays, the record's failure is told.
    await t.click('#list .item[data-id="1"]');
    await t.until(() => document.querySelector('#main [data-act="practice"]'), "the detail of 1");
    await t.click('#main [data-act="practice"]');
    await t.until(() => document.querySelector("#main [data-part=tray]") && window.LibraryScreen.S.selected.id === 1, "the drill of 1");
    t.fixture([{ name: "Library.sqlite", library: { sql: ["DELETE FROM solutions WHERE id = 1"] } }]);
    await place(t, ROWS.best);
    await t.click('[data-act="confirm"]');
    await t.until(() => document.querySelector("[data-part=record-error]"), "the record's failure");
    d = await drill(t);
    assert.equal(d.verdict, "Best set");
    assert.equal(d.recordError, "The arrangement was graded, but the practice history could not be saved: Solution not found.");
    assert.deepEqual(d.next, ["Next practice hand", false]);
    // The next hand after grading: the only blind hand left.
    await t.click('[data-act="next"]');
    await t.until(() => window.LibraryScreen.S.selected.id === 2 && document.querySelector("#main [data-part=tray]"), "the next hand");

    // An after-opponent drill with a joker: the opponent's set, sorting jokers, a single-hand section.
    await t.click('#tabs [data-tab="after"]');
    await t.until(() => document.querySelector('#list .item[data-id="20"]'), "the after list");
    await t.click("#btnPractice");
    await t.until(() => document.querySelector("#main [data-part=opponent]"), "the after drill");
    d = await drill(t);
    assert.equal(d.eyebrow, "Database trainer · setting after opponent");
    assert.deepEqual(d.badges, ["joker · pair", "3,000 final samples", "significant removal"]);
    const opp = await t.run(() => ({
      avatar: document.querySelector("[data-part=opponent] .avatar").textContent,
      name: document.querySelector("[data-part=opponent] .seat-name").textContent,
      sub: document.querySelector("[data-part=opponent] .seat-sub").textContent,
      count: document.querySelector("[data-part=opponent] .seat-count").textContent,
      rows: [...document.querySelectorAll("[data-part=opponent] .row")].map((r) => r.querySelectorAll(".card").length),
      live: document.querySelectorAll("[data-part=opponent] [tabindex]").length,
      reason: document.querySelector("[data-part=opponent] .reason").textContent,
    }));
    assert.deepEqual(opp, {
      avatar: "OPP", name: "Known opponent set", sub: "set before you act", count: "5/5 placed", rows: [1, 2, 2], live: 0,
      reason: "Opponent opening independently solved blind with V5 (0 samples, EV 0.000 ±0.000). The opponent holds the aces.",
    });
    await t.click('[data-sort="rank"]');
    assert.deepEqual((await drill(t)).tray, [C["2h"], C["2c"], C.Kd, C.As, C.J1]);
    await t.click('[data-sort="suit"]');
    assert.deepEqual((await drill(t)).tray, [C.As, C["2h"], C["2c"], C.Kd, C.J1]);
    assert.deepEqual(await t.run(() => window.LibraryScreen.practice.trayOrder([53, 52, 25, 12, 0], "rank")), [0, 12, 25, 52, 53]);
    assert.deepEqual(await t.run(() => window.LibraryScreen.practice.trayOrder([53, 25, 52, 12, 0], "suit")), [0, 12, 25, 52, 53]);
    await t.click(`.tcard[data-card="${C.Kd}"]`);
    await t.click('[data-row="top"]');
    await t.click('[data-act="skip"]');
    await t.until(() => document.querySelector("#main [data-part=hero] .seat-count").textContent === "0/5 placed", "the same hand, fresh");
    assert.equal((await drill(t)).id, 20);
    assert.deepEqual((await t.requests("/api/practice/next?scenario=after")).map((q) => q.url),
      ["/api/practice/next?scenario=after", "/api/practice/next?scenario=after&exclude=20"]);
    await sleep(10);
  }));

// The drill from the keyboard alone, as the trainer is: P starts it with the focus in the
// placement field; typed rows go on (a wrong card is named beside the field and nothing moves);
// Ctrl+Enter confirms, the focus goes to the grade's next hand, and N deals it. A card selected
// with Enter keeps the focus on that card when the drill redraws.
test("practice from the keyboard: P, typed rows, Ctrl+Enter, the grade, N for the next hand", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: drillLibrary() }] }, async (t) => {
    const keys = (text) => t.session.actions().sendKeys(text).perform();
    const focused = () => t.run(() => {
      const el = document.activeElement;
      return el.getAttribute("data-fk") || el.getAttribute("data-act") || (el.classList.contains("tcard") ? "card " + el.dataset.card : el.tagName);
    });
    const fieldError = () => t.run(() => document.querySelector('[data-fk="practice-placement"]').parentNode.querySelector('[data-role="card-type-error"]').textContent);
    await t.run(() => document.activeElement.blur());
    await keys("?");
    await t.until(() => !!document.querySelector("[data-role=help]"), "the shortcuts");
    const listed = await t.run(() => [...document.querySelectorAll("[data-role=help] tr")].map((r) => r.textContent));
    assert.ok(listed.includes("PPractice: the least practised hand of this section; in the drill, its placement field"), JSON.stringify(listed));
    assert.ok(listed.includes("CtrlEnterPractice: confirm the placed rows"), JSON.stringify(listed));
    await keys(Key.ESCAPE);

    await keys("p");
    await t.until(() => !!document.querySelector("#main [data-part=tray]"), "the drill");
    await t.until(() => document.activeElement.getAttribute("data-fk") === "practice-placement", "the focus in the placement field");
    await keys("top 2s; mid Kd Zz" + Key.ENTER);
    assert.equal(await fieldError(), "Zz is not a card");
    assert.equal((await drill(t)).placed, "0/5 placed");
    await t.session.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
    await keys("top 2s; mid Kd Qh" + Key.ENTER);
    let d = await drill(t);
    assert.deepEqual([d.placed, d.rows], ["3/5 placed", ["1/3 ++", "2/5 +++", "0/5 +++++"]]);
    assert.equal(await focused(), "practice-placement", "the field keeps the focus");
    await keys("bot Ah" + Key.ENTER);
    assert.equal(await fieldError(), "Ah is not dealt");
    // A tray card by Tab and Enter: selected, the focus stays on it; then its row by Enter.
    await t.session.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
    await keys(Key.BACK_SPACE);
    for (let i = 0; i < 20 && (await focused()) !== "card " + C.As; i++) await keys(Key.TAB);
    assert.equal(await focused(), "card " + C.As);
    await keys(Key.ENTER);
    assert.equal(await focused(), "card " + C.As, "the selected card keeps the focus");
    assert.equal((await drill(t)).hint, "1 selected — click a row, or drag a card straight to it.");
    // P goes back to the placement field.
    await keys("p");
    assert.equal(await focused(), "practice-placement");
    await keys("bot 7c" + Key.ENTER);
    await t.run(() => document.querySelector('[data-row="bot"]').focus());
    await keys(Key.ENTER);
    d = await drill(t);
    assert.deepEqual([d.placed, d.rows[2]], ["5/5 placed", "2/5 +++"]);

    await t.session.actions().keyDown(Key.CONTROL).sendKeys(Key.ENTER).keyUp(Key.CONTROL).perform();
    await t.until(() => !!document.querySelector("#main [data-part=result]"), "the grade");
    assert.equal((await drill(t)).verdict, "Best set");
    await t.until(() => document.activeElement.getAttribute("data-act") === "next" && !document.activeElement.disabled, "the focus on the next hand");
    assert.deepEqual(await posts(t), [["/api/practice/1", { result: "correct" }, true]]);
    await t.run(() => document.activeElement.blur());
    await keys("n");
    await t.until(() => window.LibraryScreen.S.selected.id === 2 && !!document.querySelector("#main [data-part=tray]"), "the next hand");
    await t.until(() => document.activeElement.getAttribute("data-fk") === "practice-placement", "the focus in the new hand's field");
  }));
