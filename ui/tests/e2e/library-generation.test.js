// The generation dialog and the sidebar's generation box in the real web view. The box is driven
// by status objects pushed as "generation-status" events from the native side (test_emit) and by
// answers to its status reads; the service's own routes answer the dialog's starts and the
// controls, and a tiny real job runs on the generator's pipeline.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { until, Origin, Key } = require("selenium-webdriver");
const fs = require("node:fs");
const path = require("node:path");
const { withLibrary, pineappleLibrary, sleep } = require("./library-window");

const CLOCK = Date.UTC(2026, 0, 5, 14, 30, 42);
const IDLE = {
  canPause: false, canRestart: false, canResume: false, canStop: false, completed: 0, completedAfter: 0, completedBlind: 0,
  database: null, error: null, exitCode: null, finishedAt: null, paused: false, policy: null, restarting: false, running: false,
  stopping: false, tail: [],
};
const status = (over) => ({ ...IDLE, ...over });
const RUNNING = status({
  running: true, database: "study.sqlite", policy: "v5", canPause: true, canStop: true, canRestart: true,
  tail: ["one", "two", "three", "four", "five", "six <b>x</b>"],
});

async function dialogAnswer(t, accept) {
  await t.session.wait(until.alertIsPresent(), 10000);
  const alert = await t.session.switchTo().alert();
  const text = await alert.getText();
  if (accept) await alert.accept();
  else await alert.dismiss();
  return text;
}

// A question of the box, in the page's own dialog, answered from the keyboard: Enter on "OK",
// where the focus starts, or Esc.
async function question(t, accept) {
  await t.until(() => document.querySelector("#modal .question"), "the question");
  const text = await t.text("#modal .question");
  assert.equal(await t.run(() => document.activeElement.textContent), "OK");
  await t.session.actions().sendKeys(accept ? Key.ENTER : Key.ESCAPE).perform();
  // An accepted question may be followed at once by a failure's alert, which the caller reads.
  if (!accept) await t.until(() => !document.getElementById("modal"), "the question's end");
  return text;
}
const noAlert = async (t) => {
  await sleep(300);
  await assert.rejects(t.session.switchTo().alert(), /NoSuchAlert|no such alert/i);
};

// Opens the dialog on a databases reply with the given thread hints (null: none at all).
async function openDialog(t, hints) {
  await t.run(async (hintsIn) => {
    const reply = await window.corvaneHost.invoke("library_api", { request: { url: "/api/databases" } });
    if (hintsIn === null) {
      delete reply.maxWorkerThreads;
      delete reply.recommendedWorkerThreads;
    } else Object.assign(reply, hintsIn);
    window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/databases" } }, value: reply, times: 1 });
  }, hints);
  await t.click("#btnGenerate");
  await t.until(() => document.querySelector("#modal form select[name=threads]"), "the generation dialog");
}
const form = (t) => t.run(() => {
  const m = document.getElementById("modal");
  const f = m.querySelector("form");
  const value = (n) => f.elements[n].value;
  const helps = [...m.querySelectorAll(".help")].map((e) => e.textContent);
  return {
    title: m.querySelector(".modal-title").textContent,
    name: value("name"), mode: value("mode"), policy: value("policy"), scope: value("scope"),
    flValue: value("flValue"), stackDepth: value("stackDepth"), maxRefantasy: value("maxRefantasy"), samples: value("samples"),
    blind: value("blind"), after: value("after"), removalAttempts: value("removalAttempts"), threads: value("threads"),
    screenSamples: value("screenSamples"), stageSamples: value("stageSamples"),
    disabled: [...f.elements].filter((e) => e.disabled && e.name).map((e) => e.name),
    threadOptions: [...f.elements.threads.options].map((o) => o.textContent),
    policies: [...f.elements.policy.options].map((o) => o.textContent),
    scopes: [...f.elements.scope.options].map((o) => o.textContent),
    rules: [...m.querySelectorAll(".rules-grid label")].map((l) => l.firstChild.textContent + "=" + l.querySelector("select").value),
    suggestions: [...m.querySelectorAll("datalist option")].map((o) => o.value),
    helps,
    error: m.querySelector(".error-line").textContent,
  };
});

test("the generation dialog: defaults, format and scope changes, thread choices, the body and the service's answer", () =>
  withLibrary({
    settings: { cores: 6, clock: CLOCK },
    fixture: [{ name: "Mixed Case.SQLite.sqlite", library: {} }],
  }, async (t) => {
    await openDialog(t, { maxWorkerThreads: 4, recommendedWorkerThreads: 3 });
    let f = await form(t);
    assert.equal(f.title, "Generate database");
    assert.equal(f.name, "upj27-v5-2026-01-05-14-30");
    assert.deepEqual([f.mode, f.policy, f.scope], ["upj27", "v5", "both"]);
    assert.deepEqual([f.flValue, f.stackDepth, f.maxRefantasy, f.samples, f.blind, f.after, f.removalAttempts, f.screenSamples, f.stageSamples],
      ["22", "100", "3", "5000", "12", "6", "60", "80", "300"]);
    assert.equal(f.threads, "3");
    assert.deepEqual(f.threadOptions, ["1", "2", "3 — Recommended", "4 — Maximum"]);
    assert.deepEqual(f.policies, ["V5 hybrid lookahead — Recommended", "V3 fast terminal"]);
    assert.deepEqual(f.scopes, ["Blind + after opponent", "Blind only", "After opponent only",
      "Opening book — every opening, into the active library"]);
    assert.deepEqual(f.rules, ["Joker=neutral", "Pair / two pair=neutral", "Trips=neutral", "Unpaired=neutral", "Four-flush=neutral",
      "Three-flush=neutral", "Connected=neutral", "High-card heavy=neutral", "Low-card heavy=neutral"]);
    assert.deepEqual(f.suggestions.sort(), ["Library", "Mixed Case.SQLite"]);
    assert.deepEqual(f.disabled, []);
    for (const help of [
      "Use a new or empty database for Blind/Both. After-only requires blind solutions in the same format.",
      "Recommended: FL 22, stack 100, max 3 re-Fantasylands.",
      "Hybrid V4 pruning with V3-style terminal lookahead. More selective and normally more accurate than V3, but slower per rollout.",
      "0 means unlimited.",
      "4 logical CPUs available. The recommended setting leaves capacity for the app.",
      "Include rules use OR. Exclusions always win. Joker hands are available only in UPJ.",
    ]) assert.ok(f.helps.includes(help), help);

    // Pineapple: its Fantasyland settings, and the joker rule set back and disabled.
    await t.choose('#modal select[name="rule:joker"]', "include");
    await t.choose("#modal select[name=mode]", "pineapple");
    f = await form(t);
    assert.deepEqual([f.flValue, f.maxRefantasy, f.rules[0], f.disabled], ["15", "0", "Joker=neutral", ["rule:joker"]]);
    assert.ok(f.helps.includes("Recommended: FL 15, stack 100, unlimited re-Fantasyland."));
    await t.choose("#modal select[name=policy]", "v3");
    assert.ok((await form(t)).helps.includes("Faster terminal approximation. Keep this for V3 checkpoint compatibility or quicker libraries."));
    await t.choose("#modal select[name=scope]", "after");
    assert.deepEqual((await form(t)).disabled, ["blind", "rule:joker"]);
    await t.choose("#modal select[name=scope]", "blind");
    assert.deepEqual((await form(t)).disabled, ["after", "removalAttempts", "rule:joker"]);

    // A number out of range, or off its step, stops the submission with the field's own notice.
    await t.setField("#modal input[name=samples]", "49");
    await t.click("#modal button[type=submit]");
    await t.setField("#modal input[name=samples]", "5000");
    await t.setField("#modal input[name=flValue]", "15.3");
    await t.click("#modal button[type=submit]");
    await sleep(200);
    const starts = () => t.requests("/api/generate").then((l) => l.filter((q) => q.url === "/api/generate"));
    assert.equal((await starts()).length, 0);
    assert.equal(await t.run(() => document.querySelector("#modal input[name=flValue]").validity.stepMismatch), true);
    await t.setField("#modal input[name=flValue]", "15.5");
    // A disabled field out of range is not checked and is still sent; an empty field is sent empty.
    await t.setField("#modal input[name=after]", "500");
    await t.setField("#modal input[name=stageSamples]", "");
    await t.choose('#modal select[name="rule:pair"]', "include");
    await t.choose('#modal select[name="rule:high-card heavy"]', "include");
    await t.choose('#modal select[name="rule:connected"]', "exclude");
    await t.choose("#modal select[name=threads]", "2");
    await t.type("#modal input[name=name]", "Library");
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate" } },
      error: { code: "invalid_input", message: "That database already contains solutions. Choose a new or empty database name." }, times: 1 }));
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("#modal .error-line").textContent, "the service's answer");
    f = await form(t);
    assert.equal(f.error, "That database already contains solutions. Choose a new or empty database name.");
    assert.equal(f.name, "Library");
    const sent = await starts();
    assert.equal(sent.length, 1);
    assert.equal(sent[0].method, "POST");
    assert.deepEqual(sent[0].body, {
      name: "Library", mode: "pineapple", policy: "v3", scope: "blind", flValue: "15.5", stackDepth: "100", maxRefantasy: "0",
      blind: "12", after: "500", samples: "5000", screenSamples: "80", stageSamples: "", removalAttempts: "60", threads: "2",
      includeTypes: ["pair", "high-card heavy"], excludeTypes: ["connected"],
    });
    await t.click("#modal .modal-foot button");

    // One processor: one choice with both marks. No hints in the reply: the page's own count.
    await openDialog(t, { maxWorkerThreads: 1, recommendedWorkerThreads: 1 });
    f = await form(t);
    assert.deepEqual(f.threadOptions, ["1 — Recommended — Maximum"]);
    assert.ok(f.helps.includes("1 logical CPU available. The recommended setting leaves capacity for the app."));
    await t.run(() => document.querySelector("#modal .modal-close").click());
    await openDialog(t, null);
    f = await form(t);
    // The one rule of the recommended count, as the solver screen's settings: one less than the processors.
    assert.deepEqual(f.threadOptions, ["1", "2", "3", "4", "5 — Recommended", "6 — Maximum"]);
    await t.run(() => document.querySelector("#modal .modal-close").click());
  }));

test("the dialog's opening book: the plan alone goes to the book route, on the active library", () =>
  withLibrary({ settings: { cores: 6, clock: CLOCK }, fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }] }, async (t) => {
    await openDialog(t, { maxWorkerThreads: 4, recommendedWorkerThreads: 3 });
    await t.choose("#modal select[name=scope]", "book");
    // One thread: the service checks the count against this machine's own processors, which may
    // be two, before it looks at the library.
    await t.choose("#modal select[name=threads]", "1");
    let f = await form(t);
    assert.deepEqual(f.disabled, ["name", "blind", "after", "removalAttempts", "rule:joker", "rule:pair", "rule:trips", "rule:unpaired",
      "rule:four-flush", "rule:three-flush", "rule:connected", "rule:high-card heavy", "rule:low-card heavy"]);
    // The active library holds generated solutions: the service refuses, the dialog says why.
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("#modal .error-line").textContent, "the service's answer");
    assert.equal((await form(t)).error,
      "That library already holds solutions that are not part of a book. Choose a new or empty library.");
    const books = () => t.requests("/api/book").then((l) => l.filter((q) => q.url === "/api/book"));
    assert.deepEqual((await books())[0].body, { mode: "pineapple", policy: "v5", flValue: "15", stackDepth: "100", maxRefantasy: "0",
      samples: "5000", screenSamples: "80", stageSamples: "300", threads: "1" });
    assert.equal((await t.requests("/api/generate")).filter((q) => q.url === "/api/generate").length, 0);

    // Accepted: the dialog closes and the box follows the job as any generation.
    await t.run((st) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/book" } }, value: st, times: 1 }), RUNNING);
    await t.choose("#modal select[name=mode]", "upj27");
    f = await form(t);
    assert.ok(f.disabled.includes("rule:joker") && f.disabled.includes("name"), "the format keeps the book's fields off");
    await t.click("#modal button[type=submit]");
    await t.until(() => !document.querySelector("#modal select[name=scope]"), "the dialog closes");
    const sent = await books();
    assert.equal(sent.length, 2);
    assert.deepEqual([sent[1].body.mode, sent[1].body.maxRefantasy, sent[1].body.flValue], ["upj27", "3", "22"]);
  }));

test("a library's last generation settings are the dialog's defaults", () =>
  withLibrary({ settings: { cores: 8, clock: CLOCK }, fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }] }, async (t) => {
    await openDialog(t, {});
    const f = await form(t);
    assert.deepEqual([f.name, f.mode, f.policy, f.flValue, f.maxRefantasy], ["pineapple-v5-2026-01-05-14-30", "pineapple", "v5", "15", "0"]);
  }));

const boxState = (t) => t.run(() => {
  const box = document.getElementById("genBox");
  return {
    hidden: box.hidden,
    look: box.className,
    heading: box.querySelector(".gh") && box.querySelector(".gh").textContent,
    message: box.querySelector(".gm") && box.querySelector(".gm").textContent,
    tail: [...box.querySelectorAll(".tail div")].map((d) => d.textContent),
    buttons: [...box.querySelectorAll(".gb button")].map((b) => b.textContent),
    generate: document.getElementById("btnGenerate").disabled,
  };
});
// Pushes a status as the native side does, as the event "generation-status".
const emit = (t, payload) => t.run((p) => window.corvaneHost.invoke("test_emit", { event: "generation-status", payload: p }), payload);
// Answers the page's status reads with `value` (or fails them with `error`) from now on.
const answerStatus = (t, outcome) => t.run((o) => {
  window.corvaneTest.clearRules();
  window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/status" } }, ...o });
}, outcome);

test("the generation box follows the job: every phase, its buttons, the tail, polling and a finished job", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }, { name: "study.sqlite", library: {} }] }, async (t) => {
    assert.deepEqual(await boxState(t), { hidden: true, look: "gen-box", heading: null, message: null, tail: [], buttons: [], generate: false });

    await answerStatus(t, { value: RUNNING });
    await emit(t, RUNNING);
    assert.deepEqual(await boxState(t), {
      hidden: false, look: "gen-box", heading: "Generating study.sqlite…", message: "The app remains usable while V5 workers run.",
      tail: ["three", "four", "five", "six <b>x</b>"], buttons: ["Ⅱ Pause", "■ Stop", "↻ Restart"], generate: true,
    });
    // While running the status is read every second.
    const before = (await t.requests("/api/generate/status")).length;
    await sleep(2600);
    const reads = (await t.requests("/api/generate/status")).length - before;
    assert.ok(reads >= 2 && reads <= 3, `${reads} status reads in 2.6 s`);

    const phases = [
      [{ ...RUNNING, paused: true, completed: 3, canPause: false, canResume: true }, "gen-box paused", "Paused study.sqlite",
        "Worker threads are held; resume, stop, or restart when ready. 3 committed.", ["▶ Resume", "■ Stop", "↻ Restart"]],
      [{ ...RUNNING, completed: 2, stopping: true, canPause: false, canStop: false }, "gen-box", "Stopping study.sqlite…",
        "Workers are stopping and the database is being closed safely. 2 committed.", ["↻ Restart"]],
      [{ ...RUNNING, stopping: true, restarting: true, canPause: false, canStop: false, canRestart: false }, "gen-box", "Preparing checkpoint restart for study.sqlite…",
        "Workers are closing; completed solutions will be validated and reused.", []],
      [{ ...RUNNING, policy: null, completed: 1 }, "gen-box", "Generating study.sqlite…", "The app remains usable while SOLVER workers run. 1 committed.", ["Ⅱ Pause", "■ Stop", "↻ Restart"]],
      [status({ database: "study.sqlite", policy: "v5", finishedAt: "100", exitCode: 2, completed: 2, canRestart: true, tail: ["Generation stopped."] }),
        "gen-box done", "Generation stopped: study.sqlite", "Completed solutions remain valid. 2 committed.", ["↻ Restart"]],
    ];
    for (const [st, look, heading, message, buttons] of phases) {
      await answerStatus(t, { value: st });
      await emit(t, st);
      const b = await boxState(t);
      assert.deepEqual([b.look, b.heading, b.message, b.buttons, b.generate], [look, heading, message, buttons, st.running === true], heading);
    }
    assert.equal((await t.requests("/api/summary")).length, 1, "a stopped job refreshes nothing");

    // A job that finished: the library context is refreshed once for its end, whatever repeats it.
    const done = status({ database: "study.sqlite", policy: "v5", finishedAt: "200", exitCode: 0, completed: 1, canRestart: true });
    await answerStatus(t, { value: done });
    await emit(t, done);
    let b = await boxState(t);
    assert.deepEqual([b.look, b.heading, b.message, b.generate], ["gen-box done", "Generated study.sqlite", "Database loaded and ready. 1 committed.", false]);
    await t.until(() => window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/summary").length === 2, "the refresh");
    await emit(t, done);
    await t.run(() => window.LibraryScreen.generation.poll());
    await sleep(300);
    assert.equal((await t.requests("/api/summary")).length, 2);
    // The library just generated is the one shown: it was asked for once, before the refresh.
    assert.deepEqual((await t.requests("/api/databases/load")).map((q) => q.body), [{ name: "study.sqlite" }]);
    assert.equal(await t.text("#dbName"), "study.sqlite", "the generated library is shown");

    // A job that failed: an event shows it in full; a read fails on its error text and shows it
    // without the library's name or a button.
    const failed = status({ database: "study.sqlite", policy: "v5", finishedAt: "300", exitCode: 1, error: "disk I/O error", canRestart: true, tail: ["Scoring hand 1."] });
    await answerStatus(t, { value: failed });
    await emit(t, failed);
    b = await boxState(t);
    assert.deepEqual([b.look, b.heading, b.message, b.tail, b.buttons], ["gen-box error", "Generation failed: study.sqlite", "disk I/O error", ["Scoring hand 1."], ["↻ Restart"]]);
    await t.run(() => window.LibraryScreen.generation.poll());
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Generation failed", "the failed read");
    b = await boxState(t);
    assert.deepEqual([b.look, b.message, b.tail, b.buttons], ["gen-box error", "disk I/O error", [], []]);
    assert.equal((await t.requests("/api/summary")).length, 2);

    // Idle again: the box is hidden.
    await answerStatus(t, { value: IDLE });
    await emit(t, IDLE);
    assert.equal((await boxState(t)).hidden, true);
    // A payload that is no object counts as an empty status.
    await emit(t, "nonsense");
    assert.equal((await boxState(t)).hidden, true);
  }));

test("a press on the box held while new statuses arrive is still a click; an unchanged status keeps the box as drawn", () =>
  withLibrary({}, async (t) => {
    await answerStatus(t, { value: RUNNING });
    await emit(t, RUNNING);
    await t.until(() => document.querySelector('#genBox [data-act="pause"]'), "the running box");
    // The same status again (as every poll of a running job brings) leaves the very buttons.
    await t.run(() => { window.__pause = document.querySelector('#genBox [data-act="pause"]'); });
    await emit(t, RUNNING);
    await sleep(100);
    assert.equal(await t.run(() => window.__pause === document.querySelector('#genBox [data-act="pause"]')), true);
    // Statuses that change the box, every 20 ms, while the pause button is pressed for 400 ms.
    const paused = { ...RUNNING, paused: true, canPause: false, canResume: true };
    await answerStatus(t, { value: paused });
    await t.run((v) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/pause" } }, value: v, times: 1 }), paused);
    await t.run((st) => {
      // Counts of one width, so the box keeps its layout while its text changes.
      let n = 1000;
      window.__statuses = setInterval(() => window.corvaneHost.invoke("test_emit", { event: "generation-status", payload: { ...st, completed: ++n } }), 20);
    }, RUNNING);
    try {
      await t.until(() => /1\d{3} committed/.test(document.querySelector("#genBox .gm").textContent), "the changing statuses");
      const [x, y] = await t.run(() => {
        const r = document.querySelector('#genBox [data-act="pause"]').getBoundingClientRect();
        return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
      });
      await t.session.actions().move({ x, y, origin: Origin.VIEWPORT }).press().pause(400).release().perform();
      await t.until(() => window.corvaneTest.calls("library_api").some((e) => e.args.request.url === "/api/generate/pause"), "the held click's pause");
    } finally {
      await t.run(() => clearInterval(window.__statuses));
    }
  }));

test("the box's controls keep their places; one that appears under the pointer takes no click for half a second", () =>
  withLibrary({}, async (t) => {
    const show = async (st, act) => {
      await answerStatus(t, { value: st });
      await emit(t, st);
      await t.until((a) => document.querySelector(`#genBox [data-act="${a}"]`), `the box with ${act}`, 10000, act);
    };
    // A control's place in the row of controls (the texts above it may take more lines).
    const place = (act) => t.run((a) => {
      const r = document.querySelector(`#genBox [data-act="${a}"]`).getBoundingClientRect();
      const row = document.querySelector("#genBox .gb").getBoundingClientRect();
      return [Math.round(r.x - row.x), Math.round(r.y - row.y), Math.round(r.width)];
    }, act);
    const paused = { ...RUNNING, paused: true, canPause: false, canResume: true };
    const stopping = { ...RUNNING, stopping: true, canPause: false, canStop: false };
    const ended = status({ database: "study.sqlite", policy: "v5", finishedAt: "100", exitCode: 2, completed: 2, canRestart: true });

    await show(RUNNING, "pause");
    const first = await place("pause"), second = await place("stop"), third = await place("restart");
    await show(paused, "resume");
    assert.deepEqual([await place("resume"), await place("stop"), await place("restart")], [first, second, third]);
    await show(stopping, "restart");
    assert.deepEqual(await place("restart"), third);
    await show(ended, "restart");
    assert.deepEqual(await place("restart"), third, "Restart does not move to where Pause was");
    assert.equal(await t.run(([x, y]) => {
      const row = document.querySelector("#genBox .gb").getBoundingClientRect();
      return !document.elementFromPoint(row.x + x + 5, row.y + y + 5).closest("#genBox [data-act]");
    }, first), true, "nothing takes the place where Pause was");

    // Resume comes under the resting pointer, where the paused box draws it: a click at once is
    // not taken, one half a second later is.
    const resumes = () => t.requests("/api/generate/resume").then((l) => l.filter((q) => q.method === "POST").length);
    await show(paused, "resume");
    const [x, y] = await t.run(() => {
      const r = document.querySelector('#genBox [data-act="resume"]').getBoundingClientRect();
      return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
    });
    for (let attempt = 0; ; attempt++) {
      await show(RUNNING, "pause");
      const before = await resumes();
      await t.run(() => {
        window.__appeared = null;
        window.__clicked = null;
        new MutationObserver((_, o) => {
          if (document.querySelector('#genBox [data-act="resume"]')) { window.__appeared = performance.now(); o.disconnect(); }
        }).observe(document.getElementById("genBox"), { childList: true, subtree: true });
        document.addEventListener("click", (e) => { window.__clicked = [performance.now(), e.target.closest("[data-act]") && e.target.closest("[data-act]").dataset.act]; }, { capture: true, once: true });
      });
      await t.session.actions().move({ x, y, origin: Origin.VIEWPORT }).perform();
      await show(paused, "resume");
      await t.run((v) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/resume" } }, value: v }), RUNNING);
      await t.session.actions().press().release().perform();
      const [late, on] = await t.run(() => [window.__clicked[0] - window.__appeared, window.__clicked[1]]);
      assert.equal(on, "resume", "the click lands on Resume");
      await sleep(300);
      if (late >= 400 && attempt < 3) continue; // the machine was too slow to click within the half second
      assert.ok(late < 500, `the click came ${late} ms after Resume appeared`);
      assert.equal(await resumes(), before, "a click at once does not resume");
      break;
    }
    const taken = await resumes();
    await sleep(300);
    await t.session.actions().press().release().perform();
    await t.until((n) => window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/generate/resume").length > n, "the later click's resume", 10000, taken);
  }));

test("the box's controls: Stop and Restart ask first, each posts its action, a failure is an alert", () =>
  withLibrary({}, async (t) => {
    await answerStatus(t, { value: RUNNING });
    await emit(t, RUNNING);
    const controls = () => t.requests("/api/generate/").then((l) => l.filter((q) => q.method === "POST").map((q) => [q.url, q.body]));

    await t.click('#genBox [data-act="stop"]');
    assert.equal(await question(t, false), "Stop this generation? Completed solutions will remain valid.");
    await sleep(200);
    assert.deepEqual(await controls(), []);

    const stopping = { ...RUNNING, stopping: true, canPause: false, canStop: false };
    await answerStatus(t, { value: stopping });
    await t.run((v) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/stop", method: "POST" } }, value: v, times: 1 }), stopping);
    // A running status puts the next read a second off, so none comes before the click.
    await emit(t, RUNNING);
    await t.click('#genBox [data-act="stop"]');
    assert.equal(await question(t, true), "Stop this generation? Completed solutions will remain valid.");
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Stopping study.sqlite…", "the stop's status");
    assert.deepEqual(await controls(), [["/api/generate/stop", null]]);
    // The box reads the status again a quarter of a second after an action.
    const gap = await t.until(() => {
      const log = window.corvaneTest.calls("library_api");
      const stop = log.find((e) => e.args.request.url === "/api/generate/stop");
      const next = log.find((e) => e.args.request.url === "/api/generate/status" && e.at > stop.endedAt);
      return next ? Math.max(next.at - stop.endedAt, 0.001) : null;
    }, "the read after the stop");
    assert.ok(gap >= 240 && gap < 900, `read ${gap} ms after the stop's reply`);

    await t.click('#genBox [data-act="restart"]');
    assert.equal(await question(t, false),
      "Restart the generator and continue from completed high-precision checkpoints? Stored solutions that already meet the configured accuracy will be skipped.");
    await sleep(200);
    assert.equal((await controls()).length, 1);

    const paused = { ...RUNNING, paused: true, canPause: false, canResume: true };
    await answerStatus(t, { value: RUNNING });
    await emit(t, RUNNING);
    await answerStatus(t, { value: paused });
    await t.run((v) => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/pause" } }, value: v, times: 1 }), paused);
    await t.click('#genBox [data-act="pause"]');
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Paused study.sqlite", "the pause");
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/generate/resume" } },
      error: { code: "invalid_input", message: "Generation is not running." }, times: 1 }));
    await t.click('#genBox [data-act="resume"]');
    assert.equal(await dialogAnswer(t, true), "Generation is not running.");
    assert.deepEqual((await controls()).map((c) => c[0]), ["/api/generate/stop", "/api/generate/pause", "/api/generate/resume"]);
  }));

// The service's own answers: the checks of a start, the status, controls with no job to act on.
test("the service's routes: the status read at start, a start's checks in the dialog, controls with no job", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }] }, async (t) => {
    // The page reads the status once at its start, and no more while no job runs.
    await sleep(1500);
    const reads = await t.requests("/api/generate/status");
    assert.equal(reads.length, 1);
    assert.deepEqual(reads[0].reply, { ok: true, value: IDLE });
    assert.deepEqual(await boxState(t), { hidden: true, look: "gen-box", heading: null, message: null, tail: [], buttons: [], generate: false });

    // The dialog on the service's own thread hints.
    await t.click("#btnGenerate");
    await t.until(() => document.querySelector("#modal form select[name=threads]"), "the generation dialog");
    const hints = (await t.requests("/api/databases")).pop().reply.value;
    const f = await form(t);
    assert.equal(f.threadOptions.length, hints.maxWorkerThreads);
    // The solver screen's rule over the processors the page and the service both count (8 here).
    const recommended = Math.min(Math.min(8, hints.maxWorkerThreads) - 1, 8) || 1;
    assert.equal(f.threads, String(recommended));
    assert.match(f.threadOptions[recommended - 1], / — Recommended/);
    assert.match(f.threadOptions[hints.maxWorkerThreads - 1], / — Maximum$/);

    // Each start the service refuses keeps the dialog and its input, with the service's message.
    // Disabled fields are sent and checked like the others.
    const refused = [
      [{ name: "Library", scope: "both" }, "That database already contains solutions. Choose a new or empty database name."],
      [{ name: "Fresh", scope: "after" }, "After-opponent generation requires an existing database with blind solutions."],
      [{ name: "../evil", scope: "blind" }, "Database names must start with a letter or number and use only letters, numbers, spaces, dashes, or underscores."],
      [{ name: "Library", scope: "after", mode: "upj27" }, "That database uses Pineapple OFC; choose the matching format."],
      [{ name: "Library", scope: "after", mode: "pineapple", blind: "0" }, "Blind hands must be between 1 and 250."],
      [{ name: "Other", scope: "blind", mode: "pineapple", blind: "12", after: "500" }, "After-opponent cases must be between 0 and 100."],
    ];
    for (const [fields, message] of refused) {
      await t.type("#modal input[name=name]", fields.name);
      if (fields.mode) await t.choose("#modal select[name=mode]", fields.mode);
      await t.choose("#modal select[name=scope]", fields.scope);
      for (const k of ["blind", "after"]) if (fields[k] !== undefined) await t.setField(`#modal input[name=${k}]`, fields[k]);
      const before = (await t.requests("/api/generate")).filter((q) => q.url === "/api/generate").length;
      await t.click("#modal button[type=submit]");
      await t.until((n) => window.corvaneTest.calls("library_api").filter((e) => e.args.request.url === "/api/generate" && e.reply).length > n,
        "the start's answer", 20000, before);
      await t.until(() => document.querySelector("#modal .error-line").textContent, "the message");
      const now = await form(t);
      assert.deepEqual([now.error, now.name], [message, fields.name], fields.name);
      const sent = (await t.requests("/api/generate")).filter((q) => q.url === "/api/generate").pop();
      assert.deepEqual([sent.body.name, sent.body.scope, sent.reply.ok], [fields.name, fields.scope, false]);
    }
    assert.deepEqual(fs.readdirSync(path.dirname(t.folder)).filter((n) => n.includes("evil")), []);
    assert.deepEqual(fs.readdirSync(t.folder).filter((n) => n.includes("evil")), []);
    await t.click("#modal .modal-foot button");
    const idle = await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/generate/status" } }));
    assert.deepEqual(idle, IDLE, "no job was started");

    // The controls, with the box held on a running job and the service's own answers to them.
    await answerStatus(t, { value: RUNNING });
    await emit(t, RUNNING);
    await t.until(() => document.querySelector('#genBox [data-act="pause"]'), "the running box");
    const controls = () => t.requests("/api/generate/").then((l) => l.filter((q) => q.method === "POST").map((q) => [q.url, q.reply.ok]));
    await t.click('#genBox [data-act="pause"]');
    assert.equal(await dialogAnswer(t, true), "Generation is not running.");
    await t.click('#genBox [data-act="stop"]');
    assert.equal(await question(t, false), "Stop this generation? Completed solutions will remain valid.");
    await sleep(200);
    assert.deepEqual(await controls(), [["/api/generate/pause", false]]);
    await t.click('#genBox [data-act="stop"]');
    assert.equal(await question(t, true), "Stop this generation? Completed solutions will remain valid.");
    // The job had ended meanwhile: nothing is left to stop, and that is no failure.
    await noAlert(t);
    await t.click('#genBox [data-act="restart"]');
    assert.match(await question(t, true), /^Restart the generator and continue from completed high-precision checkpoints\?/);
    assert.equal(await dialogAnswer(t, true), "No generation to restart.");
    assert.deepEqual(await controls(), [["/api/generate/pause", false], ["/api/generate/stop", false], ["/api/generate/restart", false]]);
    await t.run(() => window.corvaneTest.clearRules());
    assert.deepEqual(await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/generate/status" } })), IDLE);
  }));

// The generator's own run, on the smallest settings; then a longer one, paused, resumed and
// stopped.
test("a tiny real job: generating, finished; a longer one paused, resumed and stopped", () =>
  withLibrary({ settings: { cores: 8 } }, async (t) => {
    const statusNow = () => t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/generate/status" } }));
    const start = async (name, extra) => {
      await openDialog(t, {});
      await t.type("#modal input[name=name]", name);
      await t.choose("#modal select[name=mode]", "pineapple");
      await t.choose("#modal select[name=scope]", "blind");
      for (const [k, v] of Object.entries({ blind: "1", samples: "50", screenSamples: "10", stageSamples: "20", ...extra })) await t.setField(`#modal input[name=${k}]`, v);
      await t.choose("#modal select[name=threads]", "1");
      await t.click("#modal button[type=submit]");
      await t.until(() => !document.getElementById("modal"), "the started job");
    };
    // Counted before the start: a tiny job may end before the dialog has closed.
    const summaries = (await t.requests("/api/summary")).length;
    await start("tiny", {});
    assert.ok(fs.existsSync(path.join(t.folder, "tiny.sqlite")), "the start creates its library");
    await t.until(() => /^(Generating|Paused|Generated|Generation failed)/.test(document.querySelector("#genBox .gh") ? document.querySelector("#genBox .gh").textContent : ""), "the running job", 60000);

    await t.until(() => document.querySelector("#genBox .gh").textContent === "Generated tiny.sqlite", "the finished job", 300000);
    assert.equal(await t.text("#genBox .gm"), "Database loaded and ready. 1 committed.");
    await sleep(1500);
    assert.equal((await t.requests("/api/summary")).length, summaries + 1, "refreshed exactly once");
    assert.equal(await t.text("#dbName"), "tiny.sqlite", "the library just generated is shown");
    await t.until(() => document.querySelectorAll("#list .item").length === 1, "its one hand in the list");
    assert.equal((await boxState(t)).generate, false);

    // A longer job, paused and resumed, then stopped: a declined question leaves it running.
    await start("tiny2", { blind: "40", samples: "5000", stageSamples: "2000" });
    await t.until(() => !!document.querySelector('#genBox [data-act="pause"]'), "the second job", 60000);
    await t.click('#genBox [data-act="pause"]');
    await t.until(() => /^Paused tiny2/.test(document.querySelector("#genBox .gh").textContent), "the pause");
    const paused = await boxState(t);
    assert.equal(paused.message.startsWith("Worker threads are held; resume, stop, or restart when ready."), true);
    assert.deepEqual(paused.buttons, ["▶ Resume", "■ Stop", "↻ Restart"]);
    assert.ok(paused.tail.includes("Generation paused."), JSON.stringify(paused.tail));
    assert.equal(paused.generate, true);
    assert.equal((await statusNow()).paused, true);
    await t.click('#genBox [data-act="resume"]');
    await t.until(() => /^Generating tiny2/.test(document.querySelector("#genBox .gh").textContent), "the resume");
    assert.ok((await boxState(t)).tail.includes("Generation resumed."));
    assert.equal((await statusNow()).paused, false);
    await t.until(() => document.querySelector('#genBox [data-act="stop"]'), "the stop button", 60000);
    await t.click('#genBox [data-act="stop"]');
    assert.equal(await question(t, false), "Stop this generation? Completed solutions will remain valid.");
    await sleep(300);
    assert.equal((await statusNow()).stopping, false);
    await t.click('#genBox [data-act="stop"]');
    await question(t, true);
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Generation stopped: tiny2.sqlite", "the stopped job", 300000);
    assert.match(await t.text("#genBox .gm"), /^Completed solutions remain valid\./);
    assert.deepEqual((await boxState(t)).buttons, ["↻ Restart"]);
    assert.equal((await t.requests("/api/summary")).length, summaries + 1, "a stopped job refreshes nothing");
  }));

// The library of a six-hand pineapple run cut off early: its metadata as the run wrote it.
const CUT_OFF_METADATA = {
  mode: "pineapple", format: "Pineapple OFC · heads-up", policy: "v5",
  generator_options: JSON.stringify({ after: 0, blind: 6, flValue: 15.0, maxRefantasy: 0, mode: "pineapple", policy: "v5", removalAttempts: 60,
    samples: 3000, screenSamples: 40, stackDepth: 100.0, stageSamples: 200, threads: 1 }),
};

// The box's Continue is in the Tab order: from the search field, Tab reaches it, and Enter
// presses it.
async function pressContinue(t) {
  await t.run(() => document.getElementById("search").focus());
  let tabs = 0;
  while (!(await t.run(() => document.activeElement.dataset.act === "continue"))) {
    assert.ok(++tabs < 12, "Continue is reached with Tab");
    await t.session.actions().sendKeys(Key.TAB).perform();
  }
  await t.session.actions().sendKeys(Key.ENTER).perform();
}

// A generation that was cut off (the window closed, the program ended) left its settings and
// fewer hands than it asked: the library says how far it got, and Continue, reached and pressed
// from the keyboard, runs the same job again into it, which skips the stored hand and makes the
// rest in the same order, with its progress and the time left shown as it goes.
test("an unfinished generation says how far it got; Continue from the keyboard resumes it in order", () => {
  return withLibrary({
    settings: { cores: 2 },
    fixture: [{ name: "Library.sqlite", library: {
      metadata: { ...CUT_OFF_METADATA,
        generation_run: JSON.stringify({ excludeTypes: [], finished: false, includeTypes: [], scope: "blind" }) },
      // The first of the six hands the job draws, as it stored it before it was cut off.
      solutions: [{ hero: "2h Jh 2c Jc Jd", policy: "v5", samples: 3000, candidates: [{ top: "2h", mid: "Jh 2c", bot: "Jc Jd", ev: 7.9, ci95: 0.5 }] }],
    } }],
  }, async (t) => {
    await t.until(() => !!document.querySelector('#genBox [data-act="continue"]'), "the unfinished generation's box");
    assert.deepEqual(await boxState(t), {
      hidden: false, look: "gen-box paused", heading: "Generation not finished: Library.sqlite", message: "1 of 6 blind.",
      tail: [], buttons: ["▶ Continue"], generate: false,
    });
    // Every text of the progress line, as the page draws it.
    await t.run(() => {
      window.progressSeen = [];
      new MutationObserver(() => {
        const line = document.querySelector("#genBox .gp");
        if (line && window.progressSeen[window.progressSeen.length - 1] !== line.textContent) window.progressSeen.push(line.textContent);
      }).observe(document.getElementById("genBox"), { childList: true, subtree: true, characterData: true });
    });
    await pressContinue(t);
    const [start] = (await t.requests("/api/generate")).filter((q) => q.url === "/api/generate");
    assert.deepEqual(start.body, {
      name: "Library", mode: "pineapple", policy: "v5", scope: "blind", flValue: "15", stackDepth: "100", maxRefantasy: "0", blind: "6", after: "0",
      samples: "3000", screenSamples: "40", stageSamples: "200", removalAttempts: "60", threads: "1", includeTypes: [], excludeTypes: [], restart: true,
    }, "its own settings");
    // The focus stays in the box, on its first control.
    await t.until(() => document.activeElement.dataset.act === "pause", "the focus on the running job's first control");
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Generated Library.sqlite", "the continued job's end", 300000);
    const tail = (await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/generate/status" } }))).tail;
    assert.equal(tail[0], "Skipping stored blind hand 2h Jh 2c Jc Jd.");
    assert.equal(tail.filter((l) => l.startsWith("Solving blind hand ")).length, 5);
    assert.equal(tail[1], "Solving blind hand 3h 4h 9h 5c 7d.", "the next hand in the job's order");
    const seen = await t.run(() => window.progressSeen);
    assert.equal(seen[0], "1 of 6", JSON.stringify(seen));
    assert.ok(seen.includes("2 of 6"), JSON.stringify(seen));
    assert.ok(seen.some((s) => /^[345] of 6 · (under a minute|about \d+ min) left$/.test(s)), JSON.stringify(seen));
    assert.ok(!seen.some((s) => /^2 of 6 ·/.test(s)), "no time left before two hands are done");
    // The library now holds the whole job and says nothing more of it.
    await t.until(() => /^6 /.test(document.getElementById("summaryLine").textContent) || document.querySelectorAll("#list .item").length === 6, "the six hands");
    assert.equal(await t.run(() => document.querySelector('#genBox [data-act="continue"]')), null);
  });
});

// A library from an older program: its settings and its hands, but no record of the run's state.
// Its two hands are the first two such a run makes, so the service reads it as cut off in its
// blind phase; Continue, from the keyboard, goes on in the run's order. Paused halfway and the
// page opened anew, the box still says how far the job is and how long it has left, from the
// service's plan of the running job, which the new page never saw start.
test("an older library cut off in its blind phase offers Continue; a page opened during the job shows its progress", () => {
  return withLibrary({
    settings: { cores: 2 },
    fixture: [{ name: "Library.sqlite", library: {
      metadata: CUT_OFF_METADATA,
      solutions: [
        { hero: "2h Jh 2c Jc Jd", policy: "v5", samples: 3000, candidates: [{ top: "2h", mid: "Jh 2c", bot: "Jc Jd", ev: 7.9, ci95: 0.5 }] },
        { hero: "3h 4h 9h 5c 7d", policy: "v5", samples: 3000, candidates: [{ top: "3h", mid: "4h 9h", bot: "5c 7d", ev: -1.2, ci95: 0.5 }] },
      ],
    } }],
  }, async (t) => {
    await t.until(() => !!document.querySelector('#genBox [data-act="continue"]'), "the older library's unfinished generation");
    assert.deepEqual(await boxState(t), {
      hidden: false, look: "gen-box paused", heading: "Generation not finished: Library.sqlite", message: "2 of 6 blind.",
      tail: [], buttons: ["▶ Continue"], generate: false,
    });
    assert.equal(await t.text("#genBox .gn"), "Made before libraries kept their run's scope: Continue makes the remaining blind hands.");
    await pressContinue(t);
    await t.until(() => window.corvaneTest.calls("library_api").some((c) => c.args.request.url === "/api/generate"), "the start");
    const [start] = (await t.requests("/api/generate")).filter((q) => q.url === "/api/generate");
    assert.deepEqual(start.body, {
      name: "Library", mode: "pineapple", policy: "v5", scope: "both", flValue: "15", stackDepth: "100", maxRefantasy: "0", blind: "6", after: "0",
      samples: "3000", screenSamples: "40", stageSamples: "200", removalAttempts: "60", threads: "1", includeTypes: [], excludeTypes: [], restart: true,
    }, "its stored settings, no hand-type rules, both scopes as the dialog's default");

    // Two more hands, then held while the page is opened anew.
    await t.until(() => /^4 of 6 · /.test((document.querySelector("#genBox .gp") || {}).textContent || ""), "two more hands and the time left", 300000);
    await t.click('#genBox [data-act="pause"]');
    await t.until(() => /^Paused Library\.sqlite/.test(document.querySelector("#genBox .gh").textContent), "the pause");
    // A hand may have been committed before the pause took hold.
    const held = (await t.text("#genBox .gp")).split(" · ")[0];
    assert.match(held, /^[45] of 6$/);
    await t.open();
    await t.until(() => /^Paused Library\.sqlite/.test((document.querySelector("#genBox .gh") || {}).textContent || ""), "the paused job in the page opened anew");
    const line = await t.until(() => document.querySelector("#genBox .gp") && document.querySelector("#genBox .gp").textContent, "the progress line after the reload");
    assert.match(line, /^[45] of 6 · (under a minute|about \d+ min) left$/);
    assert.equal(line.split(" · ")[0], held, "as far as before");
    assert.equal((await t.requests("/api/generate")).filter((q) => q.url === "/api/generate").length, 0, "the new page started nothing");

    await t.click('#genBox [data-act="resume"]');
    await t.until(() => document.querySelector("#genBox .gh").textContent === "Generated Library.sqlite", "the continued job's end", 300000);
    const tail = (await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/generate/status" } }))).tail;
    assert.deepEqual(tail.slice(0, 3), ["Skipping stored blind hand 2h Jh 2c Jc Jd.", "Skipping stored blind hand 3h 4h 9h 5c 7d.", "Solving blind hand 3s 4h Ah Ac Qd."], JSON.stringify(tail));
    assert.deepEqual(tail.filter((l) => l.startsWith("Solving blind hand ")),
      ["3s 4h Ah Ac Qd", "2s 2h 5h 3c 5d", "Ah Jc Qc Td Jd", "3h 7c Kc Td Qd"].map((k) => "Solving blind hand " + k + "."), "the rest in the run's order");
    assert.equal(tail.filter((l) => l.startsWith("Committed blind hand ")).length, 4);
    assert.equal(tail[tail.length - 1], "Generation finished.");
    // Now a library whose run is kept, and finished: no Continue, no note.
    const summary = await t.run(() => window.corvaneHost.invoke("library_api", { request: { url: "/api/summary" } }));
    assert.deepEqual([summary.counts, summary.metadata.generation_run], [{ blind: 6, after: 0 }, { excludeTypes: [], finished: true, includeTypes: [], scope: "both" }]);
    assert.equal(await t.run(() => document.querySelector('#genBox [data-act="continue"]')), null);
  });
});
