// The Trainer tab as a user plays it, in the real web view: hands, grades, the session history,
// the Fantasyland drill and the start-up addresses. The opponents, the showdown and the grades
// are played by a small stand-in for the native side through the test hook (calls are held and
// answered from their own arguments), so every request the page sends is in the hook's log.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { screenWindow, waitFor, openWith, sleep } = require("./harness");
const { installFakeNative } = require("./trainer-stand-in");

const screen = screenWindow(before, after);
const { run, fresh } = screen;
const until = (fn, what, ms = 20000, ...args) => waitFor(screen.session, fn, { what, ms }, ...args);
// The page draws at the next frame and each drawing replaces its controls: a control is clicked
// once drawn, right after a drawing, so that no drawing pending replaces it under the click.
async function click(css) {
  await until((c) => document.querySelector(c) !== null, `${css} drawn`, 20000, css);
  await run(() => window.OFC.renderNow());
  return screen.click(css);
}
const text = (css) => run((c) => { const e = document.querySelector(c); return e ? e.textContent : null; }, css);

// A fresh page on the Trainer tab; unless `keep`, with no stored history (the window's local
// storage outlives the tests of this file).
async function freshTrainer(settings = { cores: 8 }, opts = null, keep = false) {
  await fresh(settings);
  if (!keep) {
    await until(() => window.OFC.state.session.loaded, "the session loaded");
    await run(() => { localStorage.clear(); window.OFC.state.session.hands = []; window.OFC.render(); });
  }
  await run(installFakeNative, opts);
  await run(() => { window.OFC.state.session.filter = "all"; window.OFC.setTab("trainer"); });
}
// Places the open decision's cards by deal order: `rows` lists a row per dealt card ("" = discard).
const placeAll = (rows) => run((r) => {
  const O = window.OFC, t = O.state.trainer;
  t.dealt.slice().forEach((c, i) => { if (r[i]) O.trainerAssign(t, [c], r[i]); });
  O.renderNow();
}, rows);
const OPENING = ["top", "mid", "mid", "bot", "bot"];
const STREETS = [["top", "mid", ""], ["mid", "", "bot"], ["", "bot", "mid"], ["top", "bot", ""]];
// Confirms the decision and waits until the next one is dealt (or the hand is finished).
async function confirmAndWait(street) {
  await click('[data-action="confirm"]');
  await until((s) => { const t = window.OFC.state.trainer; return s === 4 ? t.done : t.street === s + 1 && !t.busy && t.dealt.length === 3; }, `street ${street} played`, 20000, street);
}
async function playHand() {
  await placeAll(OPENING);
  await confirmAndWait(0);
  for (let s = 1; s <= 4; s++) {
    await placeAll(STREETS[s - 1]);
    await confirmAndWait(s);
  }
}
const actCalls = () => run(() => window.corvaneTest.calls("trainer_act").map((e) => e.args.body));

test("a random hand: five cards, placing by clicks, a refused group, confirm, opponents open, the grade arrives", async () => {
  await freshTrainer();
  await run(() => { window.__native.holdGrades = true; });
  await click('[data-action="new-hand"]');
  await until(() => document.querySelectorAll("[data-dealt]").length === 5, "five dealt cards");
  const start = await run(() => ({
    confirm: [document.querySelector('[data-action="confirm"]').textContent, document.querySelector('[data-action="confirm"]').disabled],
    status: document.querySelector('[data-role="hero-status"]').textContent, bar: document.querySelector('[data-role="trainer-bar"]').textContent,
    label: document.querySelector(".street-label").textContent, dealt: window.OFC.state.trainer.dealt, seed: window.OFC.state.trainer.seed,
  }));
  assert.deepEqual(start.confirm, ["Confirm 0/5", true]);
  assert.equal(start.status, "Initial · place 5");
  assert.match(start.bar, new RegExp(`^Trainer handRandom deal · seed ${start.seed}`));
  assert.equal(start.label, "Initial");
  const d = start.dealt;
  // One card to the top by clicks, then three selected onto a top with room two: none move.
  await click(`[data-dealt="${d[0]}"]`);
  await click('[data-trow="top"]');
  for (const c of d.slice(1, 4)) await click(`[data-dealt="${c}"]`);
  await until(() => document.querySelector('[data-role="sel-hint"]').textContent === "3 selected — click a row, or drag them over", "three selected");
  await click('[data-trow="top"]');
  await sleep(300);
  assert.deepEqual(await run(() => window.OFC.state.trainer.pending), { [d[0]]: "top" });
  await click('[data-trow="mid"]');
  await click(`[data-dealt="${d[4]}"]`);
  await click('[data-trow="bot"]');
  await until(() => document.querySelector('[data-action="confirm"]').textContent === "Confirm 5/5" && !document.querySelector('[data-action="confirm"]').disabled, "confirm enabled");
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-chip="0"]') && document.querySelector('[data-chip="0"]').textContent === "Initial · grading…", "the chip grades");
  await until(() => window.OFC.state.trainer.street === 1 && document.querySelectorAll("[data-dealt]").length === 3, "three new cards");
  const opp = await run(() => [...document.querySelectorAll('[data-role="opp-chip"]')].map((e) => e.textContent));
  assert.deepEqual(opp, ["5/13 placed", "5/13 placed"]);
  // The opponents' openings: opponent 1 then opponent 2, each from the next five cards, seeded from the hand.
  const calls = await actCalls();
  assert.deepEqual(calls.map((b) => [b.kind, b.unseenStart, b.cards.length, b.streetsLeft]), [["initial", 10, 5, 4], ["initial", 15, 5, 4]]);
  const seeds = await run((s) => [window.OFC.oppInitialSeed(s, 10, 0), window.OFC.oppInitialSeed(s, 15, 1)], start.seed);
  assert.deepEqual(calls.map((b) => b.seed), seeds);
  assert.deepEqual(calls[0].unseen.slice(0, 5), d);
  const grade = await run(() => window.corvaneTest.calls("solve_trainer_lines").map((e) => e.args.body));
  assert.equal(grade.length, 1);
  assert.deepEqual([grade[0].samples, grade[0].street, grade[0].seed, grade[0].pruning, grade[0].crn, grade[0].tray], [800, 0, start.seed, true, true, d]);
  await run(() => { window.__native.holdGrades = false; });
  await until(() => /^(✓|≈|✗) Initial/.test(document.querySelector('[data-chip="0"]').textContent), "a verdict");
});

test("streets: the discard follows deal order whatever the sort; the finished hand is listed and reveals the discards", async () => {
  await freshTrainer();
  await run(() => window.OFC.trainerNewHand(424242));
  await placeAll(OPENING);
  await confirmAndWait(0);
  const dealt = await run(() => window.OFC.state.trainer.dealt);
  await placeAll(["top", "", "mid"]);
  const card = await run((c) => window.OFC.cardTxt(c), dealt[1]);
  await until((t) => document.querySelector('[data-role="discarding"]') && document.querySelector('[data-role="discarding"]').textContent === "discarding " + t, "the discard", 10000, card);
  await click('[data-sort="rank"]');
  await until(() => window.OFC.state.trainer.sort === "rank", "sorted");
  assert.equal(await text('[data-role="discarding"]'), "discarding " + card);
  await confirmAndWait(1);
  assert.deepEqual(await run(() => window.OFC.state.trainer.heroDiscards), [dealt[1]]);
  // Opponents' street discards stay hidden until the end.
  await until(() => document.querySelectorAll('[data-discards="opp0"] .hidden').length === 1, "one hidden discard");
  for (let s = 2; s <= 4; s++) {
    await placeAll(STREETS[s - 1]);
    await confirmAndWait(s);
  }
  await until(() => document.querySelector('[data-role="result"]') && document.querySelector(".s-row"), "the result card");
  const r = await run(() => ({
    result: document.querySelector('[data-role="result"]').textContent,
    revealed: document.querySelectorAll('[data-discards="opp0"] .card').length + document.querySelectorAll('[data-discards="opp1"] .card').length,
    hidden: document.querySelectorAll(".t-discards .hidden").length,
    note: document.querySelector(".t-discards").textContent.includes("Hand complete — opponent discards revealed."),
    rows: document.querySelectorAll(".s-row").length, hands: window.OFC.state.session.hands.length,
    score: window.corvaneTest.calls("trainer_act").filter((e) => e.args.body.kind === "score").map((e) => e.args.body),
  }));
  assert.match(r.result, /Net points\+1\.50sum vs 2 policy opponents/);
  assert.match(r.result, /Opponents fouled1\/2royalties 3 \/ 1/);
  assert.deepEqual([r.revealed, r.hidden, r.note], [8, 0, true]);
  assert.equal(r.hands, 1);
  assert.equal(r.score.length, 1);
  assert.equal(r.score[0].opponents.length, 2);
  assert.deepEqual([r.score[0].unseen, r.score[0].seed, r.score[0].cards], [[], 0, []]);
});

test("replay: the same cards and the same opponent requests, move by move; heads-up sends one opponent", async () => {
  await freshTrainer();
  await run(() => window.OFC.setPlayerCount(2));
  await run(() => window.OFC.trainerNewHand(777));
  await playHand();
  const first = await actCalls();
  const root = await run(() => window.OFC.state.trainer.recordId);
  await click('[data-action="replay-this"]');
  await until(() => { const t = window.OFC.state.trainer; return t.active && !t.done && t.street === 0; }, "the replay");
  await playHand();
  const all = await actCalls();
  const second = all.slice(first.length);
  assert.deepEqual(second, first);
  assert.deepEqual(first.map((b) => b.kind), ["initial", "street", "street", "street", "street", "score"]);
  assert.equal(first[5].opponents.length, 1);
  const recs = await run(() => window.OFC.state.session.hands.map((r) => [r.seed, r.replayOf]));
  assert.deepEqual(recs, [[777, root], [777, null]]);
  // The history list shows the replay at the next drawn frame.
  await until(() => [...document.querySelectorAll(".s-row")].some((e) => e.textContent.includes("replay")), "the replay is marked");
});

test("an opponent in 16-card Fantasyland: hidden, three hidden discards, and grade requests carry empty rows for it", async () => {
  await freshTrainer();
  await run(() => window.OFC.setOpponentFantasyland(0, 16));
  await run(() => window.OFC.trainerNewHand(99));
  await placeAll(OPENING);
  await confirmAndWait(0);
  const view = await run(() => ({
    status: document.querySelector('[data-tseat="0"] [data-role="opp-status"]').textContent,
    chip: document.querySelector('[data-tseat="0"] [data-role="opp-chip"]').textContent,
    hidden: document.querySelectorAll('[data-discards="opp0"] .hidden').length,
    acts: window.corvaneTest.calls("trainer_act").map((e) => e.args.body),
  }));
  assert.deepEqual([view.status, view.chip, view.hidden], ["16-card Fantasyland · setting hidden", "FL hidden", 3]);
  assert.deepEqual(view.acts.map((b) => [b.kind, b.cards.length, b.unseenStart, b.seat, b.players]), [["fantasyland", 16, 21, 1, 3], ["initial", 5, 26, undefined, undefined]]);
  await placeAll(STREETS[0]);
  await confirmAndWait(1);
  // The grades, without the paired solves that measure a mistake's loss again (they carry `pair`).
  const grades = await run(() => window.corvaneTest.calls("solve_trainer_lines").map((e) => e.args.body).filter((b) => !b.pair));
  assert.equal(grades.length, 2);
  assert.deepEqual(grades[1].opponents[0], { top: [], mid: [], bot: [] });
  assert.equal(grades[1].opponents[1].bot.length + grades[1].opponents[1].mid.length + grades[1].opponents[1].top.length, 5);
  assert.deepEqual(grades[1].opponentFlCounts, [16, 0]);
  // Only opponent 2 plays streets.
  assert.deepEqual((await actCalls()).slice(2).map((b) => b.kind), ["street"]);
});

test("history: survives a reload, is kept per format, and a corrupt stored value gives an empty panel", async () => {
  await freshTrainer();
  await run(() => window.OFC.trainerNewHand(5150));
  await playHand();
  // Reload at once: the page-hide flush has written it.
  await freshTrainer(undefined, null, true);
  await until(() => document.querySelector('[data-filter="all"]') && document.querySelector('[data-filter="all"]').textContent === "All 1", "All 1 after the reload");
  const stored = await run(() => JSON.parse(localStorage.getItem("ofc:trainer:session:multiway:v1:upj27:3")));
  assert.deepEqual([stored.v, stored.mode, stored.hands.length, stored.hands[0].seed], [2, "upj27", 1, 5150]);
  await run(() => window.OFC.applyMode("pineapple"));
  await until(() => document.querySelector('[data-filter="all"]').textContent === "All 0", "pineapple's own history");
  await run(() => window.OFC.applyMode("upj27"));
  await until(() => document.querySelector('[data-filter="all"]').textContent === "All 1", "upj27's history back");
  await run(() => { localStorage.setItem("ofc:trainer:session:multiway:v1:upj27:3", "{not json"); });
  await freshTrainer(undefined, null, true);
  await until(() => document.querySelector('[data-role="session-empty"]'), "the empty panel");
  assert.equal(await text('[data-role="session-empty"]'), "No hands stored yet — play one and it will appear here.");
  assert.equal(await text('[data-filter="all"]'), "All 0");
});

test("mistake drill from stored records: newest first, the queue bar, next, end", async () => {
  const rec = (id, ts, seed, verdict) => ({ id, ts, mode: "street", seed, flCount: 14, opponentFLCounts: [0, 0], replayOf: null, library: null,
    decisions: [{ street: 0, verdict, loss: verdict === "mistake" ? 1.2 : 0.02, deep: false, n: 800 }], result: null, totalLoss: verdict === "mistake" ? 1.2 : 0.02 });
  await fresh();
  await run((hands) => localStorage.setItem("ofc:trainer:session:multiway:v1:upj27:3", JSON.stringify({ v: 2, mode: "upj27", hands })),
    [rec("new", 3, 301, "mistake"), rec("fine", 2, 302, "best"), rec("old", 1, 303, "mistake")]);
  await freshTrainer(undefined, null, true);
  await run(() => { window.OFC.state.session.filter = "mistakes"; window.OFC.render(); });
  await until(() => document.querySelector('[data-action="drill-mistakes"]'), "the drill button");
  assert.equal(await text('[data-action="drill-mistakes"]'), "Drill 2 mistake hands");
  // The filter shows at the next drawn frame.
  await until(() => document.querySelectorAll(".s-row").length === 2, "the filtered list");
  assert.deepEqual(await run(() => [...document.querySelectorAll(".s-row")].map((e) => e.getAttribute("data-record"))), ["new", "old"]);
  await click('[data-action="drill-mistakes"]');
  await until(() => window.OFC.state.trainer.seed === 301 && window.OFC.state.trainer.active, "the newest replays");
  await run(() => window.OFC.trainerSkipCurrent());
  await until(() => window.OFC.state.trainer.seed === 303, "the other one");
  assert.equal(await run(() => window.OFC.state.session.queue.length), 0);
  await run(() => { window.OFC.state.session.queue = ["old"]; window.OFC.trainerNewHand(1); window.OFC.state.trainer.active = false; window.OFC.render(); });
  await until(() => document.querySelector('[data-role="drill-bar"]'), "the drill bar");
  assert.match(await text('[data-role="drill-bar"]'), /^Drill queue: 1 hand left/);
  assert.equal(await run(() => document.querySelectorAll(".s-row").length), 2);
  await click('[data-action="drill-end"]');
  await until(() => !document.querySelector('[data-role="drill-bar"]'), "the bar goes");
});

test("library hands: a random one switches format and goes heads-up; errors show as text on the landing view", async () => {
  await freshTrainer();
  const sol = { id: 12, scenarioType: "blind", heroCards: [0, 13, 26, 39, 12], opponentCards: null, opponentRows: null, archetype: "<b>paired</b>",
    mode: "pineapple", policy: "v5", seed: 20365532, flValue: 15, effectiveStack: 100, maxRefantasy: 0, databaseName: "Study" };
  await run((s) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/trainer/random?scenario=blind&exclude=0" } }, value: s, times: 1 }), sol);
  await click('[data-action="library-hand"]');
  await until(() => window.OFC.state.trainer.active && document.querySelector('[data-role="source"]'), "the library hand");
  const r = await run(() => ({
    dealt: window.OFC.state.trainer.dealt, mode: window.OFC.state.mode, players: window.OFC.state.playerCount, policy: window.OFC.state.policy,
    fl: [window.OFC.state.fl, window.OFC.state.flAuto], source: document.querySelector('[data-role="source"]').textContent,
    bold: document.querySelectorAll('[data-role="source"] b').length, title: document.querySelector(".t-title").textContent,
  }));
  assert.deepEqual(r.dealt, sol.heroCards);
  assert.deepEqual([r.mode, r.players, r.policy, r.fl], ["pineapple", 2, "v5", [15, false]]);
  assert.equal(r.source, "Library #12 · <b>paired</b> · Study");
  assert.equal(r.bold, 0);
  assert.equal(r.title, "Library hand");
  // An empty section: the library's message on the landing view.
  await run(() => window.corvaneTest.answer({ command: "library_api", error: { code: "library", message: "No library solutions are available in this section." }, times: 1 }));
  await run(() => { window.OFC.trainerCloseHand(); window.OFC.render(); });
  await click('[data-action="library-hand"]');
  await until(() => document.querySelector('[data-role="load-error"]'), "the error");
  assert.equal(await text('[data-role="load-error"]'), "No library solutions are available in this section.");
  // Addresses: a bad id, then a random heads-up hand in a named format.
  await openWith(screen.session, "trainer.html?solution=12a", { cores: 8 });
  await until(() => document.querySelector('[data-role="load-error"]'), "the address error");
  assert.equal(await text('[data-role="load-error"]'), "Invalid library solution id.");
  assert.equal(await run(() => window.OFC.state.tab), "trainer");
  await openWith(screen.session, "trainer.html?random=1&mode=pineapple27", { cores: 8 });
  await until(() => window.OFC.state.trainer.active, "the random hand");
  assert.deepEqual(await run(() => [window.OFC.state.mode, window.OFC.state.playerCount, window.OFC.state.trainer.dealt.length]), ["pineapple27", 2, 5]);
});

test("Fantasyland drill of 15: placing, submit, the grade card and the session row; a failed grade keeps the analysis", async () => {
  const grade = { value: { best: { top: [0, 1, 2], mid: [3, 4, 5, 6, 7], bot: [8, 9, 10, 11, 12], discard: [13, 14], score: 9, roy: 12, stay: true },
    mine: { score: 7.5, roy: 6, stay: false, foul: false }, loss: 1.5, forcedFoul: false } };
  await freshTrainer({ cores: 8 }, null);
  await run(() => window.OFC.state.trainer.flCount = 14);
  await click('[data-fl-size="15"]');
  await until(() => document.querySelectorAll("[data-dealt]").length === 15, "fifteen cards");
  assert.deepEqual(await run(() => [document.querySelector('[data-role="hero-status"]').textContent, document.querySelector('[data-role="fl-title"]').textContent,
    document.querySelector(".street-label").textContent]), ["15 cards · place 13 · discard 2", "Double Fantasyland", "Fantasyland drill"]);
  assert.match(await text('[data-role="deal"]'), /^15-card Fantasyland drill · seed \d+$/);
  const rows = ["top", "top", "top", "mid", "mid", "mid", "mid", "mid", "bot", "bot", "bot"];
  await placeAll(rows);
  await until(() => document.querySelector('[data-action="confirm"]').textContent === "Place 2 more" && document.querySelector('[data-action="confirm"]').disabled, "Place 2 more");
  await placeAll(rows.concat(["bot", "bot"]));
  await until(() => document.querySelector('[data-action="confirm"]').textContent === "Submit arrangement", "submit");
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="fl-grading"]'), "grading");
  const body = await run(() => window.corvaneTest.calls("grade_fantasyland")[0].args.body);
  assert.deepEqual([body.calib, body.seed, body.cards.length, body.players, body.mode], [4000, 0x9e3779b9, 15, 3, "upj27"]);
  await run((g) => { window.__native.flGrade = () => g; }, grade);
  await until(() => document.querySelector('[data-role="fl-verdict"]'), "the grade");
  const card = await text('[data-role="fl-grade"]');
  assert.match(card, /−1\.50EV lostvs the best stack-aware line found/);
  assert.match(card, /Your royalties6/);
  assert.match(card, /Stay in FL\?noneeds trips top \/ quads\+ bottom/);
  assert.match(card, /Best-found royalties12and stays in FL/);
  assert.match(card, /Yours.*Recommended/);
  assert.match(card, /Recommended discard: 2♥ 3♥  ·  yours: /);
  assert.equal(await run(() => document.querySelector(".s-row .s-kind").textContent), "FL ×15");
  assert.deepEqual(await run(() => window.OFC.state.session.hands[0].decisions), [{ street: -1, loss: 1.5, verdict: "mistake", deep: true, n: 0, forcedFoul: false }]);
  // A grade that fails: "Grade unavailable", the analysis kept, the decision left ungraded.
  await run(() => { window.__native.flGrade = () => ({ error: { code: "internal", message: "The solver thread stopped." } }); window.OFC.trainerNewFLHand(5, { flCount: 14 }); });
  await placeAll(["top", "top", "top", "mid", "mid", "mid", "mid", "mid", "bot", "bot", "bot", "bot", "bot"]);
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="fl-verdict"]'), "the failed grade");
  const failed = await run(() => ({ card: document.querySelector('[data-role="fl-grade"]').textContent, rec: window.OFC.state.session.hands[0] }));
  assert.match(failed.card, /Grade unavailable/);
  assert.match(failed.card, /Your royalties4/);
  assert.doesNotMatch(failed.card, /OPTIMAL/);
  assert.deepEqual(failed.rec.decisions, [{ street: -1, deep: false, n: 0 }]);
  assert.equal(body.exact, undefined, "the beam search unless asked");
  // The drill's exact choice: the next grade asks for the exact search.
  await run(() => { window.__native.flGrade = () => ({ error: { code: "internal", message: "x" } }); window.OFC.trainerNewFLHand(6, { flCount: 14 }); });
  await until(() => document.querySelector('[data-role="fl-exact"] input'), "the exact choice");
  assert.equal(await run(() => document.querySelector('[data-role="fl-exact"]').textContent), " Exact search: grade against the 48 best arrangements, found exactly");
  await click('[data-role="fl-exact"] input');
  await placeAll(["top", "top", "top", "mid", "mid", "mid", "mid", "mid", "bot", "bot", "bot", "bot", "bot"]);
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="fl-verdict"]'), "the exact grade");
  const exact = await run(() => window.corvaneTest.calls("grade_fantasyland").pop().args.body);
  assert.deepEqual([exact.exact, exact.calib, exact.cards.length], [true, 4000, 14]);
});

test("forced foul: the fouled analysis, the unavoidable note and a best dot in the session", async () => {
  await freshTrainer();
  await run(() => {
    window.OFC.applyMode("pineapple27");
    window.__native.act.analyze = () => ({ foul: true, roy: 0, flQ: false, flDouble: false, flCount: 0, top: { cat: 0 }, mid: { cat: 1 }, bot: { cat: 1 } });
    window.__native.flGrade = () => ({ value: { best: null, mine: { score: -6, roy: 0, stay: false, foul: true }, loss: 0, forcedFoul: true } });
    const O = window.OFC;
    O.trainerNewFLHand(1, { flCount: 14 });
    O.state.trainer.dealt = ["Js", "Jh", "Jc", "Jd", "Qs", "Qh", "Qc", "Qd", "Ks", "Kh", "Kc", "Kd", "As", "Ah"].map(O.mk);
    O.render();
  });
  await placeAll(["top", "top", "top", "mid", "mid", "mid", "mid", "mid", "bot", "bot", "bot", "bot", "bot"]);
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="forced-foul"]'), "the note");
  const r = await run(() => ({ card: document.querySelector('[data-role="fl-grade"]').textContent, boards: document.querySelectorAll(".fl-boards").length,
    dot: document.querySelector(".s-row .dot").getAttribute("data-verdict") }));
  assert.match(r.card, /FOULEDmiddle failed to qualify/);
  assert.match(r.card, /No legal arrangement exists for these cards — every line fouls, so this hand was unavoidable\./);
  assert.deepEqual([r.boards, r.dot], [0, "best"]);
  await click(".s-row");
  await until(() => document.querySelector(".s-detail"), "the detail");
  assert.match(await text(".s-detail"), /Arrangement0\.00 \(deep\)unavoidable foul/);
});

test("re-check sends one deep grade; skipping from the drawer forgets the hand and deals the next", async () => {
  await freshTrainer();
  await run(() => window.OFC.trainerNewHand(31337));
  await placeAll(OPENING);
  await confirmAndWait(0);
  await until(() => window.OFC.state.trainer.history[0].grade.status === "done", "the rough grade");
  await click('[data-chip="0"]');
  await click('[data-action="recheck"]');
  await until(() => /DEEP$/.test(document.querySelector('[data-chip="0"]').textContent), "DEEP");
  const all = await run(() => window.corvaneTest.calls("solve_trainer_lines").map((e) => e.args.body));
  const bodies = all.filter((b) => !b.pair);
  assert.deepEqual(bodies.map((b) => b.samples), [800, 10000]);
  // A paired solve follows a grade at that grade's seed, at most at its samples.
  for (const p of all.filter((b) => b.pair)) assert.ok(bodies.some((b) => p.samples <= b.samples && b.seed === p.seed), JSON.stringify(p.pair));
  assert.equal(bodies[1].seed, bodies[0].seed);
  await until(() => document.querySelector('[data-role="grade-detail"]'), "the detail");
  await until(() => /samples.*\(deep\)/.test(document.querySelector('[data-role="grade-detail"]').textContent), "the deep grade's detail");
  // The detail names what the re-check ran: each line's own count.
  const ran = await run(() => { const g = window.OFC.state.trainer.history[0].grade; return [g.n, g.nBest, g.chosenIsBest, document.querySelector('[data-role="grade-samples"]').textContent]; });
  assert.match(ran[3], ran[2] || ran[0] === ran[1] ? new RegExp(`· ${ran[0]} samples \\(deep\\)$`) : new RegExp(`· ${ran[0]} samples on your line, ${ran[1]} on the best \\(deep\\)$`));
  const seed = await run(() => window.OFC.state.trainer.seed);
  await click(".gear");
  await click('[data-action="skip-current"]');
  await until((s) => window.OFC.state.trainer.seed !== s && window.OFC.state.trainer.active && !window.OFC.state.settingsOpen, "the next hand", 10000, seed);
  assert.equal(await run(() => window.OFC.state.session.hands.length), 0);
});

test("an engine failure is shown as text and the hand stays where it stopped", async () => {
  await freshTrainer({ cores: 8 }, null);
  await run(() => { window.__native.actError = (b) => (b.kind === "initial" ? { code: "invalid_input", message: "Unknown <OFC> format." } : null); });
  await run(() => window.OFC.trainerNewHand(8));
  await placeAll(OPENING);
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="load-error"]'), "the error");
  assert.equal(await text('[data-role="load-error"]'), "Unknown <OFC> format.");
  assert.deepEqual(await run(() => [window.OFC.state.trainer.street, window.OFC.state.trainer.busy, window.OFC.state.trainer.dealt.length]), [0, false, 0]);
});

test("drill: trips on top stay before the grade; a grade still on its way when the next drill opens is dropped", async () => {
  await freshTrainer();
  await run(() => {
    const O = window.OFC;
    O.trainerNewFLHand(12, { flCount: 14 });
    const t = O.state.trainer;
    t.dealt = ["Qs", "Qh", "Qc", "2s", "3h", "4d", "5c", "7s", "8h", "9d", "Tc", "Js", "Kh", "Ad"].map(O.mk);
    O.renderNow();
  });
  await placeAll(["top", "top", "top", "mid", "mid", "mid", "mid", "mid", "bot", "bot", "bot", "bot", "bot"]);
  await click('[data-action="confirm"]');
  await until(() => document.querySelector('[data-role="fl-grading"]') && document.querySelector('[data-role="fl-stay"]'), "grading");
  assert.match(await text('[data-role="fl-stay"]'), /^Stay in FL\?YEStrips top or quads\+ bottom$/);
  await click('[data-action="next-fl"]');
  await until(() => document.querySelectorAll("[data-dealt]").length === 14, "the next drill");
  await run(() => { window.__native.flGrade = () => ({ value: { best: null, mine: { score: 0, roy: 0, stay: false, foul: false }, loss: 0, forcedFoul: false } }); });
  await until(() => window.corvaneTest.pending().length === 0, "the old grade answered");
  await sleep(500);
  assert.deepEqual(await run(() => [window.OFC.state.trainer.flGrade, !!document.querySelector('[data-role="fl-grade"]'), window.OFC.state.trainer.done]), [null, false, false]);
});

test("session: clearing removes the stored key; without local storage the panel says the history lasts this page view", async () => {
  await freshTrainer();
  await run(() => window.OFC.trainerNewHand(2));
  await playHand();
  await until(() => document.querySelector('[data-action="clear-session"]'), "the clear button");
  await click('[data-action="clear-session"]');
  await until(() => document.querySelector('[data-role="session-empty"]'), "the empty list");
  assert.deepEqual(await run(() => [localStorage.getItem("ofc:trainer:session:multiway:v1:upj27:3"), document.querySelector('[data-role="session-empty"]').textContent]),
    [null, "No hands stored yet — play one and it will appear here."]);
  await freshTrainer({ cores: 8, storage: "unavailable" }, null, true);
  await run(() => window.OFC.trainerNewHand(3));
  await playHand();
  await until(() => document.querySelector(".s-figs"), "the figures");
  const r = await run(() => ({ panel: document.querySelector('[data-role="session"]').textContent, hands: window.OFC.state.session.hands.length }));
  assert.match(r.panel, /This host has no local storage available, so the session lasts for this page view only\. Hands still re-deal exactly from their seed\./);
  assert.match(r.panel, /Hands stored1this page view only/);
  assert.equal(r.hands, 1);
});
