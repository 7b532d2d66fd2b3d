// The test hook of the window's test build: processor count, clock, storage, bridge log and
// scripted answers, in the real web view.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { oneWindow, runIn, openWith } = require("./harness");

let session;
oneWindow(before, after, (w) => ({ session } = w));
const run = (fn, ...args) => runIn(session, fn, ...args);

test("the hook is in place before the page's first script, and before the bridge", async () => {
  await openWith(session, "probe.html", {});
  const r = await session.executeScript(`return {
    atStart: window.hostAtStart,
    hook: typeof window.corvaneTest,
    hidden: Object.keys(window).includes("corvaneTest"),
  }`);
  assert.deepEqual(r, { atStart: "object function", hook: "object", hidden: false });
});

test("processor count and clock are the settings' own, for every load", async () => {
  const cases = [
    [{ cores: 8, clock: 1700000000000 }, { cores: 8, now: 1700000000000 }],
    [{ cores: 1 }, { cores: 1, now: null }],
    [{ cores: "none" }, { cores: "undefined", now: null }],
  ];
  for (const [settings, expected] of cases) {
    await openWith(session, "probe.html", settings);
    const seen = await run(() => ({
      cores: navigator.hardwareConcurrency === undefined ? "undefined" : navigator.hardwareConcurrency,
      now: window.corvaneTest.settings.clock === undefined ? null : Date.now(),
      date: new Date().getTime(),
      literal: new Date(2024, 0, 2).getDate(),
      parsed: new Date("2024-03-04T00:00:00Z").getTime(),
    }));
    assert.equal(seen.cores, expected.cores, JSON.stringify(settings));
    assert.equal(seen.now, expected.now, JSON.stringify(settings));
    if (expected.now !== null) assert.equal(seen.date, expected.now);
    assert.equal(seen.literal, 2);
    assert.equal(seen.parsed, Date.parse("2024-03-04T00:00:00Z"));
  }
  // The settings hold across a reload, and the clock moves only when told.
  await openWith(session, "probe.html", { clock: 5000 });
  await session.navigate().refresh();
  const moved = await run(() => {
    const a = Date.now();
    window.corvaneTest.advance(250);
    const b = Date.now();
    window.corvaneTest.setClock(10);
    return [a, b, Date.now(), new Date() instanceof Date];
  });
  assert.deepEqual(moved, [5000, 5250, 10, true]);
});

test("local storage can be made unavailable or full; session storage keeps working", async () => {
  const probe = () => {
    const out = {};
    try {
      localStorage.setItem("k", "v");
      out.write = localStorage.getItem("k");
      localStorage.removeItem("k");
    } catch (e) {
      out.write = e.name;
    }
    sessionStorage.setItem("s", "1");
    out.session = sessionStorage.getItem("s");
    return out;
  };
  const cases = [
    [{}, { write: "v", session: "1" }],
    [{ storage: "unavailable" }, { write: "SecurityError", session: "1" }],
    [{ storage: "full" }, { write: "QuotaExceededError", session: "1" }],
  ];
  for (const [settings, expected] of cases) {
    await openWith(session, "probe.html", settings);
    assert.deepEqual(await run(probe), expected, JSON.stringify(settings));
  }
});

test("fresh pages start without the screens' kept state, and leave everything else in local storage", async () => {
  const put = () => run(() => { localStorage.setItem("corvane:kept:solver", "{}"); localStorage.setItem("corvane:kept:library", "{}"); localStorage.setItem("ofc:other", "1"); });
  const keys = () => run(() => Object.keys(localStorage).filter((k) => k.startsWith("corvane:kept:") || k === "ofc:other").sort());
  await openWith(session, "probe.html", { fresh: false });
  await put();
  await openWith(session, "probe.html", { fresh: false });
  assert.deepEqual(await keys(), ["corvane:kept:library", "corvane:kept:solver", "ofc:other"], "kept when asked to");
  await openWith(session, "probe.html", {});
  assert.deepEqual(await keys(), ["ofc:other"], "fresh by default");
  await put();
  await session.navigate().refresh();
  assert.deepEqual(await keys(), ["ofc:other"], "at every load while the settings hold");
  await run(() => localStorage.removeItem("ofc:other"));
});

test("every bridge call is logged with its reply; chosen calls are answered or failed", async () => {
  await openWith(session, "probe.html", {
    rules: [
      { command: "solve_trainer_lines", match: { body: { worker: 1 } }, value: { samples: 3, lines: [], pruned: [] } },
      { command: "solve_trainer_lines", error: { code: "cancelled", message: "The solve was cancelled." }, times: 1 },
      { command: "library_api", error: "plain text rejection" },
    ],
  });
  const r = await run(async () => {
    const host = window.corvaneHost;
    const settle = (p) => p.then((v) => ({ value: v }), (e) => ({ error: e }));
    const out = [];
    out.push(await settle(host.invoke("cancel_solve", { panel: "trainer" })));
    out.push(await settle(host.invoke("solve_trainer_lines", { body: { worker: 1, job: 5 } })));
    out.push(await settle(host.invoke("solve_trainer_lines", { body: { worker: 0 } })));
    // The one-time rule is used up: this call goes to the native side.
    out.push(await settle(host.invoke("solve_trainer_lines", { body: { worker: 0 } })));
    out.push(await settle(host.invoke("library_api", { request: { url: "/api/summary" } })));
    const log = window.corvaneTest.log.map((e) => [e.command, e.args, e.faked, e.reply]);
    return { out, log, calls: window.corvaneTest.calls("solve_trainer_lines").length };
  });
  assert.deepEqual(r.out.slice(0, 3), [
    { value: null },
    { value: { samples: 3, lines: [], pruned: [] } },
    { error: { code: "cancelled", message: "The solve was cancelled." } },
  ]);
  assert.ok("error" in r.out[3] || "value" in r.out[3]);
  assert.deepEqual(r.out[4], { error: "plain text rejection" });
  assert.equal(r.calls, 3);
  assert.deepEqual(r.log[0], ["cancel_solve", { panel: "trainer" }, false, { ok: true, value: null }]);
  assert.deepEqual(r.log[1].slice(0, 3), ["solve_trainer_lines", { body: { worker: 1, job: 5 } }, true]);
  assert.equal(r.log[3][2], false, "the native side answered the fourth call");
  assert.notEqual(r.log[3][3], null, "its reply is logged");
});

test("held calls settle in the order the test chooses, or go on to the native side", async () => {
  await openWith(session, "probe.html", {});
  const r = await run(async () => {
    const t = window.corvaneTest;
    t.answer({ command: "solve_baseline", hold: true });
    t.answer({ command: "cancel_solve", hold: true, times: 1 });
    const order = [];
    const host = window.corvaneHost;
    const a = host.invoke("solve_baseline", { body: { worker: 0 } }).then((v) => order.push(["a", v]), (e) => order.push(["a!", e]));
    const b = host.invoke("solve_baseline", { body: { worker: 1 } }).then((v) => order.push(["b", v]), (e) => order.push(["b!", e]));
    const c = host.invoke("cancel_solve", { panel: "stats" }).then((v) => order.push(["c", v]));
    await new Promise((res) => setTimeout(res, 20));
    const pending = t.pending();
    const byWorker = (w) => pending.find((p) => p.args.body && p.args.body.worker === w).id;
    t.release(byWorker(1), { value: 2 });
    await b;
    t.release(byWorker(0), { error: { code: "cancelled", message: "x" } });
    await a;
    t.release(pending.find((p) => p.command === "cancel_solve").id, { pass: true });
    await c;
    return { order, left: t.pending().length, unknown: t.release(9999, { value: 1 }), seen: pending.length };
  });
  assert.deepEqual(r, {
    order: [["b", 2], ["a!", { code: "cancelled", message: "x" }], ["c", null]],
    left: 0,
    unknown: false,
    seen: 3,
  });
});

test("events handed over by the hook reach the page's listeners", async () => {
  await openWith(session, "probe.html", {});
  const r = await run(() => {
    const got = [];
    window.corvaneHost.listen("solver-progress", (e) => got.push(e.payload));
    window.corvaneTest.watch("solver-progress");
    window.corvaneTest.emit("solver-progress", { panel: "trainer", job: 3, done: 1, total: 10, worker: 0 });
    return { got, watched: window.corvaneTest.events["solver-progress"] };
  });
  const payload = { panel: "trainer", job: 3, done: 1, total: 10, worker: 0 };
  assert.deepEqual(r, { got: [payload], watched: [payload] });
});
