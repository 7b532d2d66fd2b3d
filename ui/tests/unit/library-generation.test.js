// The generation box's reading of a library's unfinished generation and of a job's progress.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./modules");

const { unfinishedRun, progressText, progressOf } = load("library/generation.js");

const OPTIONS = { after: 6, blind: 12, flValue: 22.5, maxRefantasy: 3, mode: "upj27", policy: "v5", removalAttempts: 60,
  samples: 5000, screenSamples: 80, stackDepth: 100.0, stageSamples: 300, threads: 8 };
const summary = (run, counts, more = {}) => ({
  databaseName: "study.sqlite", counts, maxWorkerThreads: 4,
  metadata: { mode: "upj27", format: "x", generator_options: OPTIONS, ...(run === undefined ? {} : { generation_run: run }) }, ...more,
});
const RUN = { excludeTypes: ["trips"], finished: false, includeTypes: ["pair", 3], scope: "both" };

test("an unfinished generation: what it asked against what the library holds, for each scope", () => {
  const cases = [
    ["both, cut off in the blind phase", RUN, { blind: 5, after: 0 }, "5 of 12 blind, 0 of 6 after"],
    ["both, cut off in the after phase", RUN, { blind: 12, after: 2 }, "12 of 12 blind, 2 of 6 after"],
    ["blind only: the after cases are not asked", { ...RUN, scope: "blind" }, { blind: 7, after: 0 }, "7 of 12 blind"],
    ["after only", { ...RUN, scope: "after" }, { blind: 12, after: 1 }, "1 of 6 after"],
    ["more than asked reads as all", RUN, { blind: 14, after: 1 }, "12 of 12 blind, 1 of 6 after"],
    ["an unknown scope reads as both", { ...RUN, scope: "weird" }, { blind: 0 }, "0 of 12 blind, 0 of 6 after"],
  ];
  for (const [what, run, counts, text] of cases) assert.equal(unfinishedRun(summary(run, counts)).text, text, what);
});

test("no unfinished generation: a finished run, one holding all it asked, a library without a run", () => {
  const cases = [
    ["finished", { ...RUN, finished: true }, { blind: 3, after: 0 }],
    ["all there", RUN, { blind: 12, after: 6 }],
    ["blind only, all blind there", { ...RUN, scope: "blind" }, { blind: 12, after: 0 }],
    ["no run row (an older library or the opening book)", undefined, { blind: 0, after: 0 }],
    ["a run row that is no object", [false], { blind: 0, after: 0 }],
    ["finished not false", { ...RUN, finished: "no" }, { blind: 0, after: 0 }],
  ];
  for (const [what, run, counts] of cases) assert.equal(unfinishedRun(summary(run, counts)), null, what);
  assert.equal(unfinishedRun(null), null);
  assert.equal(unfinishedRun({ ...summary(RUN, { blind: 0 }), databaseName: "" }), null, "no library name");
  assert.equal(unfinishedRun(summary(RUN, { blind: 0 }, { metadata: { generation_run: RUN } })), null, "no settings");
});

test("Continue sends the job's own settings with restart, its type rules, threads held to the machine", () => {
  const open = unfinishedRun(summary(RUN, { blind: 5, after: 0 }));
  assert.deepEqual(open.body, {
    name: "study", mode: "upj27", policy: "v5", scope: "both", flValue: "22.5", stackDepth: "100", maxRefantasy: "3", blind: "12", after: "6",
    samples: "5000", screenSamples: "80", stageSamples: "300", removalAttempts: "60", threads: "4", includeTypes: ["pair"], excludeTypes: ["trips"],
    restart: true,
  });
  assert.deepEqual(open.plan, { database: "study.sqlite", total: 18, before: 5 });
  assert.equal(unfinishedRun(summary(RUN, { blind: 5 }, { maxWorkerThreads: "x" })).body.threads, "1", "no machine count: one thread");
});

test("progress: done of total, and the time left only once two hands are done", () => {
  const plan = { database: "a.sqlite", total: 18, before: 5 };
  const cases = [
    [0, 0, "5 of 18"],
    [1, 60000, "6 of 18"],
    [2, 20000, "7 of 18 · about 2 min left"],
    [2, 2000, "7 of 18 · under a minute left"],
    [4, 4 * 3600e3, "9 of 18 · about 9 h 0 min left"],
    [13, 1000, "18 of 18"],
    [40, 1000, "18 of 18"],
  ];
  for (const [completed, ms, text] of cases) assert.equal(progressText(plan, completed, ms), text, `${completed} in ${ms} ms`);
});

test("a library from before runs kept their scope: the run the service read from it, with a note", () => {
  const implied = { excludeTypes: [], finished: false, implied: true, includeTypes: [], scope: "both" };
  const open = unfinishedRun(summary(implied, { blind: 5, after: 0 }));
  assert.equal(open.text, "5 of 12 blind, 0 of 6 after");
  assert.equal(open.note, "Made before libraries kept their run's scope: Continue makes the remaining blind hands, then the after-opponent cases.");
  assert.equal(open.body.scope, "both");
  assert.deepEqual([open.body.includeTypes, open.body.excludeTypes, open.body.restart], [[], [], true]);
  const noAfter = unfinishedRun({ ...summary(implied, { blind: 1, after: 0 }), metadata: { generator_options: { ...OPTIONS, after: 0 }, generation_run: implied } });
  assert.equal(noAfter.text, "1 of 12 blind");
  assert.equal(noAfter.note, "Made before libraries kept their run's scope: Continue makes the remaining blind hands.");
  assert.equal(unfinishedRun(summary(RUN, { blind: 5, after: 0 })).note, "", "a stored run needs no note");
});

test("progress: the service's plan of the running job first, so a page opened meanwhile shows it; else the page's own", () => {
  const running = (over) => ({ running: true, database: "a.sqlite", completed: 2, ...over });
  const own = { database: "a.sqlite", total: 10, before: 1, at: 1000 };
  const served = { total: 18, before: 5, elapsedMs: 20000 };
  const cases = [
    ["the service's plan", running({ plan: served }), null, "7 of 18 · about 2 min left"],
    ["the service's plan over the page's", running({ plan: served }), own, "7 of 18 · about 2 min left"],
    ["the page's plan when the service has none", running({}), own, "3 of 10 · about 2 min left"],
    ["a plan that does not read falls back", running({ plan: { total: "18", before: 5, elapsedMs: 1 } }), own, "3 of 10 · about 2 min left"],
    ["no total", running({ plan: { total: 0, before: 0, elapsedMs: 1 } }), null, ""],
    ["the page's plan of another library", running({}), { ...own, database: "b.sqlite" }, ""],
    ["not running", running({ running: false, plan: served }), own, ""],
    ["restarting", running({ restarting: true, plan: served }), own, ""],
    ["nothing", null, own, ""],
  ];
  for (const [what, st, plan, text] of cases) assert.equal(progressOf(st, plan, 31000), text, what);
});

test("the recommended thread count: one rule with the solver screen's, over the processors both sides count", () => {
  const { threadChoice } = load("library/generation.js");
  const { recommendedThreads } = load("common/threads.js");
  const cases = [
    // reply hints, the page's count, [max, recommended]
    [{ maxWorkerThreads: 16, recommendedWorkerThreads: 8 }, 8, [16, 7]],
    [{ maxWorkerThreads: 4, recommendedWorkerThreads: 3 }, 6, [4, 3]],
    [{ maxWorkerThreads: 1, recommendedWorkerThreads: 1 }, 8, [1, 1]],
    [null, 6, [6, 5]],
    [null, undefined, [1, 1]],
    [{ maxWorkerThreads: 12 }, undefined, [12, 8]],
    [{ maxWorkerThreads: 2 }, 2, [2, 1]],
  ];
  for (const [reply, page, [max, rec]] of cases) {
    const c = threadChoice(reply, page);
    assert.deepEqual([c.max, c.recommended], [max, rec], JSON.stringify([reply, page]));
  }
  assert.deepEqual([1, 2, 3, 8, 9, 10, 64, 0, NaN].map(recommendedThreads), [1, 1, 2, 7, 8, 8, 8, 1, 1]);
});
