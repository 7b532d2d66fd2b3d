// The Trainer tab against the real native commands: library hands from a fixture library made by
// the library's fixture builder, whole hands whose opponents the engines play, replays that
// repeat them move by move, and the Fantasyland drill's grade. A command that does not answer
// fails the scenario that needs it, saying which.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { oneWindow, runIn, openWith, waitFor, root } = require("./harness");
const { installFakeNative } = require("./trainer-stand-in");

let w = null;
oneWindow(before, after, (x) => (w = x));
const run = (fn, ...args) => runIn(w.session, fn, ...args);
const until = (fn, what, ms = 120000, ...args) => waitFor(w.session, fn, { what, ms, every: 100 }, ...args);
const fresh = (page = "trainer.html") => openWith(w.session, page, { cores: 4 });
const fixtureTool = path.join(root, "build/ofc-library/library-fixture");

// Fails unless the window answers the command: an unknown format is the command's own error.
const known = {};
async function needs(t, command) {
  if (!(command in known)) {
    await fresh();
    known[command] = await run((c) => window.corvaneHost.invoke(c, {
      body: { kind: "analyze", mode: "no-such-format", policy: "v4", cards: [], unseen: [], unseenStart: 0, streetsLeft: 0, fl: 0, seed: 0, rows: { top: [], mid: [], bot: [] } },
    }).then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"), command);
  }
  assert.ok(known[command], `the window answers ${command}`);
}

// One blind pineapple solution in the window's library folder.
function writeFixture() {
  const folder = path.join(w.h.home, "data", "Corvane");
  fs.mkdirSync(folder, { recursive: true });
  const description = path.join(w.h.home, "fixture.json");
  fs.writeFileSync(description, JSON.stringify([{ name: "Library.sqlite", library: {
    metadata: { mode: "\"pineapple\"", format: "Pineapple OFC · heads-up" },
    solutions: [{ id: 1, hero: "As Kd Qh 7c 2s", archetype: "unpaired · high-card heavy", samples: 5000, seed: 20365532, fl_value: 15, max_refantasy: 0, policy: "v5" }],
  } }]));
  execFileSync(fixtureTool, [folder, description]);
}

test("library hands from a fixture library: random, by address, an empty section", async () => {
  writeFixture();
  await fresh();
  await run(() => window.OFC.setTab("trainer"));
  await until(() => document.querySelector('[data-action="library-hand"]'), "the landing view");
  await run(() => document.querySelector('[data-action="library-hand"]').click());
  await until(() => window.OFC.state.trainer.active && document.querySelector('[data-role="source"]'), "the library hand");
  const detail = await run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/solution/1", method: "GET" } }));
  const r = await run(() => ({ dealt: window.OFC.state.trainer.dealt, mode: window.OFC.state.mode, players: window.OFC.state.playerCount,
    seed: window.OFC.state.trainer.seed, source: document.querySelector('[data-role="source"]').textContent, policy: window.OFC.state.policy }));
  assert.deepEqual(r.dealt, detail.heroCards);
  assert.deepEqual([r.mode, r.players, r.seed, r.policy], ["pineapple", 2, 20365532, "v5"]);
  assert.equal(r.source, "Library #1 · unpaired · high-card heavy · Library");
  // The same hand by its address, then a section with nothing in it.
  await fresh("trainer.html?solution=1");
  await until(() => window.OFC.state.trainer.active, "the address hand");
  assert.deepEqual(await run(() => window.OFC.state.trainer.dealt), detail.heroCards);
  await run(() => window.OFC.trainerLoadRandomLibrarySolution("after", 0).catch(() => {}));
  await until(() => document.querySelector('[data-role="load-error"]'), "the error");
  assert.equal(await run(() => document.querySelector('[data-role="load-error"]').textContent), "No library solutions are available in this section.");
});

// Plays the open hand with fixed placements; returns the opponents' boards after each decision.
async function playHand() {
  const opening = ["top", "mid", "mid", "bot", "bot"];
  const streets = [["top", "mid", ""], ["mid", "", "bot"], ["", "bot", "mid"], ["top", "bot", ""]];
  const boards = [];
  for (let s = 0; s <= 4; s++) {
    await run((rows) => {
      const O = window.OFC, t = O.state.trainer;
      t.dealt.slice().forEach((c, i) => { if (rows[i]) O.trainerAssign(t, [c], rows[i]); });
      O.trainerConfirm();
    }, s === 0 ? opening : streets[s - 1]);
    await until((st) => { const t = window.OFC.state.trainer; return t.loadError || (st === 4 ? t.done : t.street === st + 1 && !t.busy); }, `decision ${s}`, 120000, s);
    const b = await run(() => { const t = window.OFC.state.trainer; return { err: t.loadError, opp: t.opp, opp2: t.opp2 }; });
    assert.equal(b.err, "");
    boards.push([b.opp, b.opp2]);
  }
  return boards;
}

test("a whole hand played by the engines; its replay deals the same cards and the opponents repeat every move", async (t) => {
  await needs(t, "trainer_act");
  await fresh();
  const first = await (async () => { await run(() => window.OFC.trainerNewHand(20260729)); return playHand(); })();
  const done = await run(() => ({ result: window.OFC.state.trainer.result, listed: window.OFC.state.session.hands.length }));
  assert.equal(done.result.opponentCount, 2);
  assert.equal(done.listed, 1);
  // Every decision's rough grade arrives through the real line valuation.
  await until(() => window.OFC.state.trainer.history.every((e) => e.grade.status === "done"), "every grade", 300000);
  await run(() => window.OFC.trainerReplayCurrent());
  const second = await playHand();
  assert.deepEqual(second, first);
  const replies = await run(() => window.corvaneTest.calls("trainer_act").map((e) => e.reply && e.reply.value));
  const half = replies.length / 2;
  assert.deepEqual(replies.slice(half), replies.slice(0, half));
});

test("Corvane in the opponent's seat at each mode: the hand plays to its end and the session shows the points against it", async (t) => {
  await needs(t, "trainer_act");
  await fresh();
  await run(() => { window.OFC.applyMode("pineapple"); window.OFC.setPlayerCount(2); window.OFC.setTab("trainer"); });
  const modes = [["fast", "Fast"], ["accurate", "Accurate"], ["precise", "Precise"]];
  for (const [mode, name] of modes) {
    // The seat is chosen as a player chooses it: the select on the trainer's page.
    await until(() => document.querySelector('[data-role="opponent-kind"][data-seat="0"]'), `the opponent choice before ${mode}`);
    await run((m) => {
      const sel = document.querySelector('[data-role="opponent-kind"][data-seat="0"]');
      sel.value = m;
      sel.dispatchEvent(new Event("change", { bubbles: true }));
    }, mode);
    const before = await run(() => window.corvaneTest.calls("solve_trainer_lines").length);
    const movesBefore = await run(() => window.corvaneTest.calls("trainer_act").filter((e) => e.args.body.kind === "initial" || e.args.body.kind === "street").length);
    await run(() => window.OFC.trainerNewHand(20261218));
    await playHand();
    // The screen draws on the frame after the hand ends: read it once this hand's result card is
    // there (the one before named the previous mode, or was not drawn yet).
    await until((n) => {
      const help = document.querySelector('[data-role="result"] .help');
      return help !== null && help.textContent.endsWith(` · ${n}`);
    }, `the result card against ${mode}`, 30000, name);
    const end = await run(() => {
      const t = window.OFC.state.trainer;
      return { done: t.done, opponents: t.opponents, status: document.querySelector('[data-role="opp-status"]').textContent,
        help: document.querySelector('[data-role="result"] .help').textContent, net: t.result.net };
    });
    assert.equal(end.done, true);
    assert.equal(end.opponents[0], mode);
    assert.equal(end.status, "final");
    assert.equal(end.help, `sum vs Corvane · ${name}`);
    // Corvane's five moves went through the line valuation at the mode's policy (beside the grades
    // at the table's), and no policy move was asked of the engines for its seat.
    const solves = await run((n) => window.corvaneTest.calls("solve_trainer_lines").slice(n).map((e) => e.args.body.policy), before);
    const policy = { fast: "v4", accurate: "v5", precise: "v3" }[mode];
    assert.ok(solves.filter((p) => p === policy).length >= 5, `${JSON.stringify(solves)} for ${mode}`);
    const moves = await run(() => window.corvaneTest.calls("trainer_act").filter((e) => e.args.body.kind === "initial" || e.args.body.kind === "street").length);
    assert.equal(moves, movesBefore, "no policy move for Corvane's seat");
    const figure = await until((m) => {
      const el = document.querySelector(`[data-role="vs-corvane"][data-mode="${m}"]`);
      return el && el.textContent;
    }, `the figure against ${mode}`, 30000, mode);
    assert.match(figure, new RegExp(`Vs Corvane · ${name}.*[+−-]?\\d+\\.\\d\\d / hand.*1 hand against it`));
  }
  const stats = await run(() => window.OFC.sessionStats(window.OFC.state.session.hands).vsCorvane);
  assert.deepEqual(Object.keys(stats).sort(), ["accurate", "fast", "precise"]);
  // The seat's choice is kept: the page opened again finds Corvane · Precise sitting there.
  await openWith(w.session, "trainer.html", { cores: 4, fresh: false });
  await run(() => window.OFC.setTab("trainer"));
  const kept = await until(() => {
    const sel = document.querySelector('[data-role="opponent-kind"][data-seat="0"]');
    return sel && sel.value;
  }, "the opponent choice after the page is opened again");
  assert.equal(kept, "precise");
});

test("the drill's grade from the native solver; a 2-7 hand of only J/Q/K/A fouls unavoidably", async (t) => {
  await needs(t, "grade_fantasyland");
  await fresh();
  await run(() => window.OFC.trainerNewFLHand(3, { flCount: 15 }));
  await run(() => {
    const O = window.OFC, t = O.state.trainer;
    t.dealt.slice(0, 13).forEach((c, i) => O.trainerAssign(t, [c], i < 3 ? "top" : i < 8 ? "mid" : "bot"));
    O.trainerConfirm();
  });
  await until(() => document.querySelector('[data-role="fl-verdict"]'), "the grade", 300000);
  const card = await run(() => document.querySelector('[data-role="fl-grade"]').textContent);
  assert.match(card, /Your royalties/);
  assert.match(card, /Stay in FL\?/);
  assert.doesNotMatch(card, /Grade unavailable/);
  // The same hand graded with the exact search.
  await run(() => {
    const O = window.OFC;
    O.state.flExact = true;
    O.trainerNewFLHand(3, { flCount: 15 });
    const t = O.state.trainer;
    t.dealt.slice(0, 13).forEach((c, i) => O.trainerAssign(t, [c], i < 3 ? "top" : i < 8 ? "mid" : "bot"));
    O.trainerConfirm();
  });
  // The verdict shows while the best arrangement is still being solved: wait for its result.
  await until(() => {
    const card = document.querySelector('[data-role="fl-grade"]');
    return card !== null && /Exact-optimum royalties|Grade unavailable/.test(card.textContent);
  }, "the exact grade", 300000);
  const exact = await run(() => document.querySelector('[data-role="fl-grade"]').textContent);
  assert.match(exact, /Exact-optimum royalties/);
  assert.doesNotMatch(exact, /Grade unavailable/);
  assert.equal(await run(() => window.corvaneTest.calls("grade_fantasyland").pop().args.body.exact), true);
  await run(() => {
    const O = window.OFC;
    O.state.flExact = false;
    O.applyMode("pineapple27");
    O.trainerNewFLHand(1, { flCount: 14 });
    const t = O.state.trainer;
    t.dealt = ["Js", "Jh", "Jc", "Jd", "Qs", "Qh", "Qc", "Qd", "Ks", "Kh", "Kc", "Kd", "As", "Ah"].map(O.mk);
    t.dealt.slice(0, 13).forEach((c, i) => O.trainerAssign(t, [c], i < 3 ? "top" : i < 8 ? "mid" : "bot"));
    O.trainerConfirm();
  });
  await until(() => document.querySelector('[data-role="forced-foul"]'), "the unavoidable foul", 300000);
  assert.match(await run(() => document.querySelector('[data-role="fl-grade"]').textContent), /FOULEDmiddle failed to qualify/);
});

test("a hand played in the window survives a restart of the program", async () => {
  await fresh();
  // The window's local storage outlives the other tests of this file: start from no history.
  await until(() => window.OFC.state.session.loaded, "the history loaded", 20000);
  await run(() => { localStorage.clear(); window.OFC.state.session.hands = []; });
  // The engines' part is played by the stand-in where this build lacks it; the history is the page's.
  await run(installFakeNative, known.trainer_act ? { only: [] } : { only: ["trainer_act"] });
  await run(() => window.OFC.trainerNewHand(4711));
  await playHand();
  assert.equal(await run(() => window.OFC.state.session.hands.length), 1);
  // Closed at once, well inside the save's debounce: the window gives the page its page hide
  // before it goes, and the page saves on it.
  await w.h.close(w.session);
  w.session = await w.h.launch();
  await fresh();
  await until(() => window.OFC.state.session.loaded, "the history loaded", 20000);
  assert.deepEqual(await run(() => window.OFC.state.session.hands.map((r) => [r.seed, r.mode, r.decisions.length])), [[4711, "street", 5]]);
});

// A mistake's grade and its paired measure at a policy: the pruned race's (v4, v5), cut at your
// line's count, or the full-sample solve's (v1 to v3), every line over every deal, split over the
// workers as the grade was.
async function pairedGrade(policy) {
  await fresh();
  await run((p) => { window.OFC.applyMode("pineapple"); window.OFC.setPlayerCount(2); window.OFC.state.policy = p; window.OFC.setTab("trainer"); }, policy);
  await run(() => window.OFC.trainerNewHand(20260801));
  // Three cards on top and one in each other row: never the best opening.
  await run(() => {
    const O = window.OFC, t = O.state.trainer;
    const rows = ["top", "top", "top", "mid", "bot"];
    t.dealt.slice().forEach((c, i) => O.trainerAssign(t, [c], rows[i]));
    O.trainerConfirm();
  });
  await until(() => { const g = window.OFC.state.trainer.history[0] && window.OFC.state.trainer.history[0].grade; return g && g.status === "done" && !g.pairing; }, "the grade and its paired measure", 300000);
  const g = await run(() => window.OFC.state.trainer.history[0].grade);
  assert.equal(g.chosenIsBest, false);
  assert.ok(g.paired, "the paired measure");
  // The paired solve is the grade's own solve up to your line's count, with the two lines
  // paired, worker by worker.
  const bodies = await run(() => window.corvaneTest.calls("solve_trainer_lines").map((e) => ({ body: e.args.body, reply: e.reply && e.reply.value })));
  const grades = bodies.filter((b) => !b.body.pair && b.body.street === 0);
  const paired = bodies.filter((b) => b.body.pair);
  assert.ok(grades.length && paired.length, "the grade's solve and the paired one");
  assert.equal(paired.length, grades.length, "one paired request for each of the grade's");
  let n = 0, sum = 0, sum2 = 0, yours = 0;
  for (const p of paired) {
    const grade = grades.find((b) => b.body.worker === p.body.worker);
    assert.ok(grade, `the grade's worker ${p.body.worker}`);
    assert.equal(p.body.policy, policy);
    assert.deepEqual(p.body.pair, [g.bestIdx, g.chosenIdx]);
    const { pair, pairOnly, job, samples, ...same } = p.body;
    const { job: gradeJob, samples: gradeSamples, ...gradeSame } = grade.body;
    assert.deepEqual(same, gradeSame);
    assert.equal(samples, g.n);
    assert.ok(samples <= gradeSamples);
    assert.equal(p.reply.pairN, grade.reply.lines[g.chosenIdx].n);
    if (pairOnly) {
      // The two lines played alone, on every deal of the worker's shard: the sum of the
      // differences is the difference of the grade's two sums.
      assert.equal(p.reply.lines.length, 0);
      const want = grade.reply.lines[g.bestIdx].sum - grade.reply.lines[g.chosenIdx].sum;
      assert.ok(Math.abs(p.reply.pairSum - want) < 1e-9 * (1 + Math.abs(want)), `${p.reply.pairSum} against ${want}`);
    } else {
      assert.equal(p.reply.lines[g.chosenIdx].sum, grade.reply.lines[g.chosenIdx].sum, "your line's deals are the grade's");
    }
    n += p.reply.pairN; sum += p.reply.pairSum; sum2 += p.reply.pairSum2;
    yours += grade.reply.lines[g.chosenIdx].n;
  }
  assert.equal(n, g.n);
  assert.equal(n, yours);
  const mean = sum / n;
  const half = 1.959963985 * Math.sqrt((sum2 - sum * mean) / (n - 1) / n);
  assert.ok(Math.abs(g.paired.mean - mean) < 1e-12 && Math.abs(g.paired.half - half) < 1e-12);
  // The shown text, in the grade's detail.
  await run(() => { document.querySelector('[data-chip="0"]').click(); });
  await until(() => document.querySelector('[data-role="grade-paired"]'), "the paired line of the detail");
  const text = await run(() => document.querySelector('[data-role="grade-paired"]').textContent);
  const sign = mean >= 0.005 ? "−" : mean <= -0.005 ? "+" : "";
  assert.equal(text, `EV lost ${sign}${Math.abs(mean) < 0.005 ? "0.00" : Math.abs(mean).toFixed(2)} ± ${half.toFixed(2)} (paired, ${n} deals)`);
  // The study record stores the paired interval, written once, after the paired measure.
  await until(() => window.corvaneTest.calls("library_api").some((e) => e.args.request.url === "/api/study/decisions"), "the study record");
  const posts = await run(() => window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/study/decisions").map((e) => e.args.request.body));
  assert.equal(posts.length, 1);
  assert.equal(posts[0].loss, g.loss);
  assert.ok(Math.abs(posts[0].lossLo - Math.max(0, mean - half)) < 1e-12 && Math.abs(posts[0].lossHi - (mean + half)) < 1e-12);
  return { grades, paired, g };
}

test("a mistake's grade shows the paired interval of the EV lost, measured on the deals both lines played, and the study record keeps it", async (t) => {
  await needs(t, "trainer_act");
  const { grades, paired } = await pairedGrade("v4");
  // The race runs on the first worker alone, every line in it.
  assert.deepEqual([grades.length, paired.length, paired[0].body.pruning, "pairOnly" in paired[0].body], [1, 1, true, false]);
});

test("at Precise, which never races, a mistake's grade is paired too: every deal of every worker's shard", async (t) => {
  await needs(t, "trainer_act");
  const { grades, paired, g } = await pairedGrade("v3");
  assert.ok(grades.length >= 2, "the grade split over the workers");
  assert.ok(paired.every((p) => p.body.pruning === false && p.body.pairOnly === true && p.body.workers === grades.length));
  // Every line played every deal: your line's count is the grade's, 800 deals.
  assert.equal(g.n, 800);
  assert.equal(g.nBest, 800);
});
