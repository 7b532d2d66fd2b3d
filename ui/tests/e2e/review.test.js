// The review screen in the real web view: graded mistakes come back as due cards once the clock
// (the test hook's) has moved on a day, are answered right by the keyboard and wrong by clicks,
// and the schedule (SM-2), the leak report, the progress and the app bar's due count follow.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Key } = require("selenium-webdriver");
const { withLibrary } = require("./library-window");
const { audit, describe } = require("./audit");
const { walkTabs } = require("./tab-order");

const DAY = 86400000;
const CLOCK = Date.UTC(2026, 2, 2, 10, 0, 0); // Monday 2026-03-02, 10:00 UTC
const C = { Ah: 25, Ac: 38, "7s": 5, As: 12, Ks: 11, "3s": 1, "3h": 14, "4h": 15 };

// A street-1 decision as the trainer grades it: the tray Ah Ac 7s, the best line Ah in the middle
// and Ac at the bottom (7s discarded), the user's line Ah on top and Ac in the middle.
function decision(loss, mode) {
  const best = { top: [], mid: [C.Ah], bot: [C.Ac], discard: C["7s"], ev: 0.5, foul: 0.1, flq: 0.1, roy: 1 };
  const user = { top: [C.Ah], mid: [C.Ac], bot: [], discard: C["7s"], ev: 0.5 - loss, foul: 0.4, flq: 0.1, roy: 1 };
  return {
    mode, players: 3, street: 1, source: "trainer", kind: "placement",
    position: { hero: { top: [C.As], mid: [C.Ks], bot: [C["3s"], C["3h"], C["4h"]] }, opponents: [], tray: [C.Ah, C.Ac, C["7s"]], dead: [], text: "As | Ks | 3s 3h 4h" },
    userLine: user, bestLine: best, lines: [user], loss, lossLo: loss - 0.2, lossHi: loss + 0.2, samples: 800, seed: 7,
    settings: { mode, samples: 800 },
  };
}

const record = (d) => window.corvaneHost.invoke("library_api", {
  request: { url: "/api/study/decisions", method: "POST", body: Object.assign({ at: Date.now(), now: Date.now() }, d) },
});

// Cards as the placement field reads them.
const cardText = (cards) => cards.map((c) => (c >= 52 ? "J" + (c - 51) : "23456789TJQKA"[c % 13] + "shcd"[Math.floor(c / 13)])).join(" ");

test("mistakes come back on their schedule, answered by keys and by clicks, and the report follows", () =>
  withLibrary({ page: "review.html", settings: { cores: 8, clock: CLOCK } }, async (t) => {
    const keys = (...k) => t.session.actions().sendKeys(...k).perform();
    const focused = () => t.run(() => {
      const a = document.activeElement;
      return a ? a.getAttribute("data-action") || a.getAttribute("data-role") || a.getAttribute("data-card") || a.tagName : null;
    });
    // A click on a row places the card; the focus moves on when the screen is drawn again, which
    // can come after the click has returned.
    const leftRow = () => t.until(() => document.activeElement && !document.activeElement.hasAttribute("data-row"), "the focus moved on from the row");
    const screenReady = () => t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.report.data, "the review screen");

    await t.open("review.html");
    await screenReady();
    // Two graded mistakes and a best line, as the trainer records them.
    await t.run(record, decision(1.75, "pineapple"));
    await t.run(record, decision(1.2, "pineapple"));
    await t.run(record, decision(0, "pineapple"));
    await t.run(() => window.CorvaneReview.reload());
    assert.equal(await t.run(() => document.querySelector('[data-role="queue-empty"]').textContent), "No cards are due today.");
    assert.equal(await t.run(() => document.querySelector('[data-role="due-count"]')), null, "nothing due on the bar");

    // A day later both are due: on the bar and on the screen.
    await t.open("review.html", { cores: 8, clock: CLOCK + DAY });
    await screenReady();
    assert.equal(await t.until(() => document.querySelector('[data-role="due-count"]') && document.querySelector('[data-role="due-count"]').textContent, "the bar's count"), "2");
    assert.equal(await t.run(() => document.querySelector('[data-role="due-left"]').textContent), "2");
    const overall = await t.run(() => document.querySelector('[data-role="overall"]').textContent);
    assert.match(overall, /^3 decisions · 2 mistakes · EV lost per 100 decisions 98\.3/);

    // The screen with a card on show: no serious finding, and Tab in reading order.
    const findings = await audit(t.session);
    assert.equal(findings.length, 0, describe(findings));
    const { order, visited } = await walkTabs(t.session);
    assert.ok(order.length > 8, order.length + " controls");
    assert.deepEqual(visited, order);

    // The first card right, from the keyboard: the typed placement and Enter, the focus then on
    // "Next card".
    await t.run(() => { if (document.activeElement) document.activeElement.blur(); });
    await keys("p");
    assert.equal(await focused(), "typed", "P goes to the placement field");
    await keys("mid Ah; bot Ac", Key.ENTER);
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the first answer");
    assert.match(await t.run(() => document.querySelector('[data-role="answer-result"] .verdict').textContent), /Right: the best line/);
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 5 · next review in 1 day \(2026-03-04\) · E-Factor 2\.60/);
    assert.equal(await t.until(async () => (document.activeElement && document.activeElement.getAttribute("data-action")) || null, "the focus after the answer"), "next-card");
    // The schedule follows at once: that card one day, E-Factor 2.60.
    await t.until(() => document.querySelector('[data-card-id="1"] [data-role="interval"]').textContent === "1 d", "the schedule's first interval");
    // N for the next card: the focus goes to its first tray card.
    await keys("n");
    await t.until(() => document.querySelector('[data-role="due-left"]') && document.querySelector('[data-role="due-left"]').textContent === "1", "the second card");
    assert.equal(await focused(), String(C.Ah));

    // The second card wrong, by clicks: Ah on top and Ac in the middle, the line that was missed.
    await t.click(`[data-role="tray"] [data-card="${C.Ah}"]`);
    await t.click('[data-row="top"]');
    await leftRow();
    assert.equal(await focused(), String(C.Ac), "the focus goes on to the card left to place");
    await t.click(`[data-role="tray"] [data-card="${C.Ac}"]`);
    await t.click('[data-row="mid"]');
    await leftRow();
    assert.equal(await focused(), "check-answer", "every card placed: the focus on the check");
    await keys(Key.ENTER);
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the second answer");
    assert.match(await t.run(() => document.querySelector('[data-role="answer-result"] .verdict').textContent), /Wrong: 1\.20 lost/);
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 1 · next review in 1 day/);
    assert.equal(await focused(), "next-card");

    // The report: two answers, one right; the review's answers are not counted as play.
    await t.until(() => /50% of 2 answers/.test(document.querySelector('[data-role="success-rate"]').textContent), "the success rate");
    assert.match(await t.run(() => document.querySelector('[data-role="overall"]').textContent), /^3 decisions/);
    assert.equal(await t.run(() => document.querySelectorAll('[data-role="progress-chart"] circle').length), 1);
    assert.equal(await t.run(() => document.querySelectorAll('[data-role="costliest"] li').length), 2);
    assert.equal(await t.run(() => document.querySelector('[data-role="costliest"] li a').getAttribute("href")), "trainer.html?study=1");

    await keys("n");
    await t.until(() => !!document.querySelector('[data-role="queue-empty"]'), "the end of the queue");

    // Two days later (after its one-day interval) the first card is due again, the second too.
    // An illegal placement is refused with the trainer's words and moves nothing; answered right
    // again, the first card goes six days on.
    await t.open("review.html", { cores: 8, clock: CLOCK + 2 * DAY + 3600000 });
    await screenReady();
    assert.equal(await t.run(() => document.querySelector('[data-role="due-left"]').textContent), "2");
    await t.click('[data-role="typed"]');
    await keys("top Ah Ac 7s", Key.ENTER);
    await t.until(() => !!document.querySelector('[data-role="typed-error"]'), "the refusal");
    assert.equal(await t.run(() => document.querySelector('[data-role="typed-error"]').textContent), "Top has no room for that many");
    assert.equal(await focused(), "typed", "the focus back in the field");
    // The native check refuses it with the same words when the page sends it anyway.
    const refused = await t.run((id) => window.corvaneHost.invoke("library_api", { request: { url: "/api/study/cards/" + id + "/answer", method: "POST",
      body: { now: Date.now(), line: { top: [25, 38, 5], mid: [], bot: [] } } } }).then(() => "answered", (e) => e.message), 1);
    assert.equal(refused, "Top has no room for that many");
    await t.click('[data-action="clear-answer"]');
    await t.click('[data-role="typed"]');
    await keys("mid Ah; bot Ac", Key.ENTER);
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the third answer");
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 5 · next review in 6 days \(2026-03-10\) · E-Factor 2\.70/);
    await t.until(() => document.querySelector('[data-card-id="1"] [data-role="interval"]').textContent === "6 d", "the schedule's second interval");
    await t.until(() => /67% of 3 answers/.test(document.querySelector('[data-role="success-rate"]').textContent), "the success rate after three answers");
  }));

test("the filters narrow the report, and the study record is no library", () =>
  withLibrary({ page: "review.html", settings: { cores: 8, clock: CLOCK } }, async (t) => {
    await t.open("review.html");
    await t.until(() => window.CorvaneReview && window.CorvaneReview.report.data, "the review screen");
    await t.run(record, decision(1.75, "pineapple"));
    await t.run(record, decision(2.5, "ultimate"));
    await t.run(() => window.CorvaneReview.reload());
    await t.until(() => /^2 decisions/.test(document.querySelector('[data-role="overall"]').textContent), "both decisions");
    await t.run(() => {
      const s = document.querySelector('[data-role="filter-mode"]');
      s.value = "ultimate";
      s.dispatchEvent(new Event("change"));
    });
    await t.until(() => /^1 decisions · 1 mistakes · EV lost per 100 decisions 250\.0/.test(document.querySelector('[data-role="overall"]').textContent), "the format filter");
    const databases = await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/databases", method: "GET", body: null } }));
    assert.deepEqual(databases.databases.map((d) => d.name), []);
  }));

// A library of one blind hand: its best set and a second whose loss is given; the practice drill
// answered with the second.
const PRACTICE_CARDS = { "2s": 0, "7c": 31, Qh: 23, Kd: 50, As: 12 };
function practiceLibrary(loss) {
  return [{
    name: "Library.sqlite",
    library: {
      metadata: { mode: "\"pineapple\"" },
      solutions: [{
        id: 1, hero: "As Kd Qh 7c 2s", archetype: "unpaired · high-card heavy", samples: 12000, seed: 5,
        candidates: [
          { top: "2s", mid: "Kd Qh", bot: "As 7c", ev: 1.5, ci95: 0.1 },
          { top: "7c", mid: "As Kd", bot: "Qh 2s", ev: Math.round((1.5 - loss) * 100) / 100, ci95: 0.1, ev_loss: loss, loss_ci95: 0.07 },
        ],
      }],
    },
  }];
}
async function answerPractice(t) {
  await t.click("#btnPractice");
  await t.until(() => !!document.querySelector("#main [data-part=tray]"), "the drill");
  for (const [row, list] of [["top", ["7c"]], ["mid", ["As", "Kd"]], ["bot", ["Qh", "2s"]]]) {
    for (const c of list) await t.click(`.tcard[data-card="${PRACTICE_CARDS[c]}"]`);
    await t.click(`[data-row="${row}"]`);
  }
  await t.click('[data-act="confirm"]');
  return t.until(() => window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/study/decisions" && e.reply)
    .map((e) => ({ reply: e.reply, body: e.args.request.body }))[0], "the decision's record");
}

test("the period filter narrows the report, and the four exports carry the filters to the save dialog", () =>
  withLibrary({ page: "review.html", settings: { cores: 8, clock: CLOCK } }, async (t) => {
    await t.open("review.html");
    await t.until(() => window.CorvaneReview && window.CorvaneReview.report.data, "the review screen");
    await t.run(record, Object.assign(decision(1.75, "pineapple"), { at: CLOCK - 40 * DAY }));
    await t.run(record, decision(2.5, "pineapple"));
    await t.run(() => window.CorvaneReview.reload());
    await t.until(() => /^2 decisions/.test(document.querySelector('[data-role="overall"]').textContent), "both decisions");
    await t.choose('[data-role="filter-period"]', "30");
    await t.until(() => /^1 decisions · 1 mistakes · EV lost per 100 decisions 250\.0/.test(document.querySelector('[data-role="overall"]').textContent),
      "the last 30 days");
    const exported = {};
    for (const [what, format] of [["record", "csv"], ["record", "json"], ["report", "csv"], ["report", "json"]]) {
      const name = `corvane-study-${what}-2026-03-02.${format}`;
      await t.click(`[data-action="export-${what}-${format}"]`);
      await t.until((n) => { const e = document.querySelector('[data-role="note"]'); return e && e.textContent === "Exported " + n + "."; },
        `the ${what} ${format} export`, 20000, name);
      exported[what + "." + format] = fs.readFileSync(path.join(t.h.exports, name), "utf8");
    }
    // The CSV files as the other exports write them: a byte order mark, CRLF lines.
    const lines = exported["record.csv"].split("\r\n");
    assert.equal(lines[0].slice(0, 3), "\uFEFFId");
    assert.deepEqual([lines.length, lines[2]], [3, ""], "a header and the one decision of the period");
    assert.match(lines[1], /,pineapple,/);
    assert.match(exported["report.csv"], /\r\nall,all,All decisions,1,1,250,/);
    const recordJson = JSON.parse(exported["record.json"]);
    assert.deepEqual([recordJson.kind, recordJson.decisions.length, recordJson.decisions[0].loss], ["corvane-study-record", 1, 2.5]);
    const reportJson = JSON.parse(exported["report.json"]);
    assert.deepEqual([reportJson.kind, reportJson.report.decisions, reportJson.report.filter.since], ["corvane-study-report", 1, CLOCK - 30 * DAY]);
    // All time again: both.
    await t.choose('[data-role="filter-period"]', "all");
    await t.until(() => /^2 decisions/.test(document.querySelector('[data-role="overall"]').textContent), "all time");
  }));

test("with the setting on, a practice answer graded an inaccuracy becomes a review card", () =>
  withLibrary({ settings: { cores: 8, clock: CLOCK }, fixture: practiceLibrary(0.4) }, async (t) => {
    await t.open("review.html");
    await t.until(() => window.CorvaneReview && window.CorvaneReview.report.data, "the review screen");
    assert.equal(await t.run(() => document.querySelector('[data-role="review-inaccuracies"]').checked), false, "off at first");
    await t.click('[data-role="review-inaccuracies"]');
    await t.open("review.html");
    await t.until(() => window.CorvaneReview && window.CorvaneReview.report.data, "the review screen again");
    assert.equal(await t.run(() => document.querySelector('[data-role="review-inaccuracies"]').checked), true, "kept");
    await t.open("library.html");
    const sent = await answerPractice(t);
    assert.equal(sent.body.reviewInaccuracies, true);
    assert.equal(sent.reply.ok, true, JSON.stringify(sent.reply));
    assert.equal(sent.reply.value.verdict, "inaccuracy");
    assert.ok(sent.reply.value.card && sent.reply.value.card.id, "a card for the inaccuracy");
  }));

test("a library practice answer graded a mistake becomes a review card", () =>
  withLibrary({ settings: { cores: 8, clock: CLOCK }, fixture: practiceLibrary(1.2) }, async (t) => {
    const sent = (await answerPractice(t)).reply;
    assert.equal(sent.ok, true, JSON.stringify(sent));
    const next = await t.until((now) => window.corvaneHost.invoke("library_api", { request: { url: "/api/study/due?now=" + now, method: "GET", body: null } })
      .then((r) => (r.due ? r : null)), "the practice card", 20000, CLOCK + DAY);
    assert.equal(next.cards[0].source, "practice");
    assert.equal(next.cards[0].kind, "opening");
    assert.equal(next.cards[0].loss, 1.2);
    assert.deepEqual(next.cards[0].position.tray, [12, 50, 23, 31, 0]);
    // Answered on the review screen with the stored best set: right.
    await t.open("review.html", { cores: 8, clock: CLOCK + DAY });
    await t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded, "the review screen");
    await t.click('[data-role="typed"]');
    await t.session.actions().sendKeys("top 2s; mid Kd Qh; bot As 7c", Key.ENTER).perform();
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the answer");
    assert.match(await t.run(() => document.querySelector('[data-role="answer-result"] .verdict').textContent), /Right: the best line/);
  }));

// The whole path in the real window: trainer hands played with deliberate mistakes and graded by
// the native solves, the mistakes due the next day on the moved clock, answered right (the stored
// best line, typed) and wrong (the line first played, by clicks), the schedule, the report and
// the progress following, and a costly mistake opened on the solver screen.
test("trainer hands with deliberate mistakes come back as due cards", { timeout: 300000 }, () =>
  withLibrary({ page: "trainer.html", settings: { cores: 4, clock: CLOCK } }, async (t) => {
    await t.open("trainer.html");
    await t.until(() => !!window.OFC, "the solver screen");
    await t.run(() => { window.OFC.setTab("trainer"); window.OFC.trainerNewHand(20260302); });
    // The opening's three first cards on top, then the middle and the bottom filled in order.
    const plan = [["top", "top", "top", "mid", "mid"], ["mid", "mid", ""], ["mid", "bot", ""], ["bot", "bot", ""], ["bot", "bot", ""]];
    for (let s = 0; s <= 4; s++) {
      await t.until((st) => { const h = window.OFC.state.trainer; return h.active && !h.busy && h.street === st && h.dealt.length > 0; }, `street ${s}`, 120000, s);
      await t.run((rows) => {
        const O = window.OFC, h = O.state.trainer;
        h.dealt.slice().forEach((c, i) => { if (rows[i]) O.trainerAssign(h, [c], rows[i]); });
        O.trainerConfirm();
      }, plan[s]);
    }
    const recorded = await t.until(() => {
      const sent = window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/study/decisions" && e.reply);
      return sent.length === 5 ? sent.map((e) => e.reply.ok && e.reply.value) : null;
    }, "the five graded decisions in the study record", 240000);
    assert.ok(recorded.every(Boolean), "every decision written");
    const cards = recorded.filter((r) => r.card).length;
    assert.ok(cards >= 1, `the deliberate mistakes made cards (${recorded.map((r) => r.verdict).join(", ")})`);
    const withCard = recorded.find((r) => r.card);

    // The next day: the cards due, on the bar and on the review screen.
    await t.open("review.html", { cores: 4, clock: CLOCK + DAY });
    await t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.report.data, "the review screen");
    assert.equal(await t.run(() => window.CorvaneReview.queue.due), cards);
    assert.equal(await t.until(() => document.querySelector('[data-role="due-count"]') && document.querySelector('[data-role="due-count"]').textContent, "the bar's count"), String(cards));
    const before = await t.run(() => document.querySelector('[data-role="overall"]').textContent);
    assert.match(before, /^5 decisions · /);

    // The first card right: its stored best line, typed.
    const first = await t.run(() => window.CorvaneReview.queue.cards[0]);
    const stored = await t.run((id) => window.corvaneHost.invoke("library_api", { request: { url: "/api/study/decision/" + id, method: "GET", body: null } }), first.decisionId);
    const typed = ["top", "mid", "bot"].filter((r) => stored.bestLine[r].length).map((r) => r + " " + cardText(stored.bestLine[r])).join("; ");
    await t.click('[data-role="typed"]');
    await t.session.actions().sendKeys(typed, Key.ENTER).perform();
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the right answer");
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 5 · next review in 1 day/);
    assert.equal(await t.until(() => document.activeElement && document.activeElement.getAttribute("data-action"), "the focus"), "next-card");
    await t.until((id) => document.querySelector(`[data-card-id="${id}"] [data-role="interval"]`).textContent === "1 d", "the schedule", 20000, first.id);

    // A second card (when there is one) wrong: the line first played, by clicks.
    if (cards > 1) {
      await t.session.actions().sendKeys("n").perform();
      const second = await t.run(() => window.CorvaneReview.queue.cards[1]);
      const played = await t.run((id) => window.corvaneHost.invoke("library_api", { request: { url: "/api/study/decision/" + id, method: "GET", body: null } }), second.decisionId);
      for (const row of ["top", "mid", "bot"]) {
        if (!played.userLine[row].length) continue;
        for (const c of played.userLine[row]) await t.click(`[data-role="tray"] [data-card="${c}"]`);
        await t.click(`[data-row="${row}"]`);
      }
      await t.click('[data-action="check-answer"]');
      await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the wrong answer");
      assert.match(await t.run(() => document.querySelector('[data-role="answer-result"] .verdict').textContent), /^✗ Wrong/);
      assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 1 · next review in 1 day/);
    }
    const rate = cards > 1 ? /50% of 2 answers/ : /100% of 1 answers/;
    await t.until((r) => new RegExp(r).test(document.querySelector('[data-role="success-rate"]').textContent), "the success rate", 20000, rate.source);
    assert.equal(await t.run(() => document.querySelectorAll('[data-role="progress-chart"] circle').length), 1);

    // The costliest mistake on the solver screen's Board Setup.
    const href = await t.run(() => document.querySelector('[data-role="costliest"] li a').getAttribute("href"));
    await t.open(href, { cores: 4, clock: CLOCK + DAY });
    await t.until(() => document.querySelector('[data-role="study-note"]') && document.querySelector('[data-role="study-note"]').textContent, "the opened decision");
    assert.match(await t.run(() => document.querySelector('[data-role="study-note"]').textContent), /^Study decision #\d+: mistake, /);
    assert.equal(withCard.verdict, "mistake");
  }));

// A Fantasyland drill hand of 14 cards (seed 3) placed in dealt order, row by row, the hand's
// strength left to chance; its grade's request and the decision the drill recorded.
async function drillInDealtOrder(t) {
  await t.open("trainer.html");
  await t.until(() => !!window.OFC, "the solver screen");
  await t.run(() => {
    const O = window.OFC;
    O.setTab("trainer");
    O.trainerNewFLHand(3, { flCount: 14 });
    const h = O.state.trainer;
    h.dealt.slice(0, 13).forEach((c, i) => O.trainerAssign(h, [c], i < 3 ? "top" : i < 8 ? "mid" : "bot"));
    O.trainerConfirm();
  });
  return t.until(() => {
    const e = window.corvaneTest.calls("library_api").find((x) => x.args.request.url === "/api/study/decisions" && x.reply);
    const g = window.corvaneTest.calls("grade_fantasyland").find((x) => x.reply);
    return e && g ? { reply: e.reply, body: e.args.request.body, grade: g.args.body } : null;
  }, "the drill's grade and its decision in the study record", 240000);
}

test("a Fantasyland drill hand graded a mistake comes back and is answered with the best arrangement", { timeout: 300000 }, () =>
  withLibrary({ page: "trainer.html", settings: { cores: 4, clock: CLOCK } }, async (t) => {
    const sent = await drillInDealtOrder(t);
    assert.equal(sent.reply.ok, true, JSON.stringify(sent.reply));
    assert.equal(sent.body.kind, "fantasyland");
    assert.equal(sent.body.flSize, 14);
    assert.equal(sent.body.source, "drill");
    assert.equal(Boolean(sent.reply.value.card), sent.body.loss >= 0.75, "a card exactly for a mistake");
    if (!sent.reply.value.card) return;  // the dealt order happened to be close to the best: no card
    await t.open("review.html", { cores: 4, clock: CLOCK + DAY });
    await t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded, "the review screen");
    assert.match(await t.run(() => document.querySelector('[data-role="card-meta"]').textContent), /Fantasyland 14/);
    const best = sent.body.bestLine;
    await t.click('[data-role="typed"]');
    await t.session.actions().sendKeys(`top ${cardText(best.top)}; mid ${cardText(best.mid)}; bot ${cardText(best.bot)}`, Key.ENTER).perform();
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the answer");
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), /^Quality 5 · next review in 1 day/);
  }));

test("a Fantasyland arrangement the grade never measured is graded again at the drill's settings", { timeout: 300000 }, () =>
  withLibrary({ page: "trainer.html", settings: { cores: 4, clock: CLOCK } }, async (t) => {
    // Seed 3's cards in dealt order foul: a mistake, so a card.
    const drill = await drillInDealtOrder(t);
    assert.equal(drill.reply.ok, true, JSON.stringify(drill.reply));
    assert.ok(drill.body.loss >= 0.75 && drill.reply.value.card, `a mistake with its card (loss ${drill.body.loss})`);

    // Another arrangement of the same hand, a line the grade never measured: the best one with
    // the first top and middle cards swapped (for this deal it keeps its rows in order, so its
    // loss is not the foul's).
    const best = drill.body.bestLine;
    const rows = { top: [best.mid[0]].concat(best.top.slice(1)), mid: [best.top[0]].concat(best.mid.slice(1)), bot: best.bot.slice() };
    await t.open("review.html", { cores: 4, clock: CLOCK + DAY });
    await t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.queue.cards.length === 1, "the due card");
    await t.click('[data-role="typed"]');
    await t.session.actions().sendKeys(`top ${cardText(rows.top)}; mid ${cardText(rows.mid)}; bot ${cardText(rows.bot)}`, Key.ENTER).perform();
    await t.until(() => !!document.querySelector('[data-role="answer-result"]') || !!document.querySelector('[data-role="answer-error"]'),
      "the answer after its grade", 240000);
    assert.equal(await t.run(() => { const e = document.querySelector('[data-role="answer-error"]'); return e ? e.textContent : ""; }), "");

    const regrade = await t.run(() => window.corvaneTest.calls("grade_fantasyland").map((e) => ({ body: e.args.body, reply: e.reply })));
    assert.equal(regrade.length, 1, "one grade at the stored settings");
    const { body, reply } = regrade[0];
    // The drill's own request but for the rows and the job number.
    const same = (b) => ({ mode: b.mode, cards: b.cards, fl: b.fl, seed: b.seed, calib: b.calib, players: b.players, stacks: b.stacks,
      exact: b.exact === true, flMultipliers: b.flMultipliers || null });
    assert.deepEqual(same(body), same(drill.grade));
    assert.deepEqual(body.rows, rows);
    assert.equal(reply.ok, true, JSON.stringify(reply));
    const answered = await t.run(() => window.corvaneTest.calls("library_api").filter((e) => /\/answer$/.test(e.args.request.url))
      .map((e) => ({ body: e.args.request.body, reply: e.reply })));
    assert.equal(answered.length, 2, "asked once, answered again with the measured loss");
    assert.equal(answered[0].reply.value.needsSolve, true);
    assert.ok(Math.abs(answered[1].body.measured.loss - Math.max(0, reply.value.loss)) < 1e-9,
      `${answered[1].body.measured.loss} against ${reply.value.loss}`);
    const loss = Math.max(0, reply.value.loss);
    assert.equal(reply.value.mine.foul, false, "the swapped arrangement does not foul");
    assert.ok(Math.abs(loss - drill.body.loss) > 0.01, `the new grade's loss (${loss}), not the stored one (${drill.body.loss})`);
    const quality = loss < 0.15 ? 4 : loss < 0.75 ? 3 : 1;
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), new RegExp("^Quality " + quality + " "));
    assert.equal(await t.run(() => document.activeElement.getAttribute("data-action")), "next-card");
  }));

test("an answer the grade never measured is solved again at the stored settings", () =>
  withLibrary({ page: "review.html", settings: { cores: 4, clock: CLOCK } }, async (t) => {
    await t.open("review.html");
    await t.until(() => window.CorvaneReview && window.CorvaneReview.report.data, "the review screen");
    const settings = { mode: "pineapple", tray: [C.Ah, C.Ac, C["7s"]], hero: { top: [C.As], mid: [C.Ks], bot: [C["3s"], C["3h"], C["4h"]] },
      street: 1, fl: 15, seed: 1, samples: 200, policy: "v4" };
    await t.run(record, Object.assign(decision(1.75, "pineapple"), { lines: [], settings }));
    await t.open("review.html", { cores: 4, clock: CLOCK + DAY });
    await t.until(() => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.queue.cards.length === 1, "the due card");
    await t.click('[data-role="typed"]');
    await t.session.actions().sendKeys("top Ah; bot Ac", Key.ENTER).perform();
    await t.until(() => !!document.querySelector('[data-role="answer-result"]'), "the answer after its solve", 60000);
    const solve = await t.run(() => window.corvaneTest.calls("solve_trainer_lines").map((e) => e.args.body));
    assert.equal(solve.length, 1, "one solve at the stored settings");
    assert.deepEqual([solve[0].mode, solve[0].samples, solve[0].seed, solve[0].street, solve[0].tray], ["pineapple", 200, 1, 1, [C.Ah, C.Ac, C["7s"]]]);
    const reply = await t.run(() => window.corvaneTest.calls("solve_trainer_lines")[0].reply.value);
    const ev = (l) => l.sum / l.n;
    const best = Math.max(...reply.lines.map(ev));
    const mine = reply.lines.find((l) => l.top.join() === [C.As, C.Ah].join() && l.bot.includes(C.Ac) && l.discard === C["7s"]);
    const loss = Math.max(0, best - ev(mine));
    const answered = await t.run(() => window.corvaneTest.calls("library_api").filter((e) => /\/answer$/.test(e.args.request.url)).map((e) => e.args.request.body));
    assert.equal(answered.length, 2, "asked once, answered again with the measured loss");
    assert.ok(Math.abs(answered[1].measured.loss - loss) < 1e-9, `${answered[1].measured.loss} against ${loss}`);
    const quality = loss < 0.15 ? 4 : loss < 0.75 ? 3 : 1;
    assert.match(await t.run(() => document.querySelector('[data-role="next-due"]').textContent), new RegExp("^Quality " + quality + " "));
  }));
