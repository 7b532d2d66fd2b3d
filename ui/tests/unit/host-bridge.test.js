// The bridge script, run in a bare context with a fake message channel in place of the web view.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const source = fs.readFileSync(path.join(__dirname, "../../host-bridge.js"), "utf8");

// A page with the bridge installed. `answer(message)` plays the native side: it returns the
// reply envelope text (or a promise of it, or throws).
function page(answer) {
  const sent = [];
  const thrown = [];
  const channel = {
    postMessage(message) {
      sent.push(message);
      return Promise.resolve().then(() => answer(message));
    },
  };
  const window = { webkit: { messageHandlers: { corvane: channel } } };
  const context = vm.createContext({
    window,
    JSON,
    Promise,
    Map,
    Array,
    Object,
    String,
    TypeError,
    setTimeout: (fn) => {
      try {
        fn();
      } catch (e) {
        thrown.push(e);
      }
    },
  });
  vm.runInContext(source, context);
  return { host: window.corvaneHost, deliver: window.__corvaneDeliver, window, context, channel, sent, thrown };
}

const envelope = (o) => JSON.stringify(o);
// Values made in the page's context: compare by content.
const plain = (v) => JSON.parse(JSON.stringify(v));

test("invoke sends the command with its arguments as JSON text", async () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const cases = [
    [["cancel_solve", { panel: "trainer" }], { command: "cancel_solve", args: '{"panel":"trainer"}' }],
    [["cancel_solve"], { command: "cancel_solve", args: "{}" }],
    [["library_api", { request: { url: "/api/summary", n: 1.5, list: [1, null] } }],
      { command: "library_api", args: '{"request":{"url":"/api/summary","n":1.5,"list":[1,null]}}' }],
    [["x", null], { command: "x", args: "null" }],
    [["x", () => 1], { command: "x", args: "null" }],
    [["x", { f: NaN }], { command: "x", args: '{"f":null}' }],
  ];
  for (const [call] of cases) await p.host.invoke(...call);
  assert.deepEqual(plain(p.sent), cases.map((c) => c[1]));
});

test("invoke settles as the native side decided", async () => {
  const cases = [
    ["resolves with the value", envelope({ ok: true, value: { rows: [1, 2], ev: -0.25 } }), { resolved: { rows: [1, 2], ev: -0.25 } }],
    ["resolves with null", envelope({ ok: true, value: null }), { resolved: null }],
    ["a missing value is null", envelope({ ok: true }), { resolved: null }],
    ["rejects with the error record", envelope({ ok: false, error: { code: "invalid_input", message: "Unknown solver panel." } }),
      { rejected: { code: "invalid_input", message: "Unknown solver panel." } }],
    ["rejects with the plain text", envelope({ ok: false, error: "Command nope is not available." }), { rejected: "Command nope is not available." }],
    ["an unreadable reply", "{not json", { rejected: "The reply to cmd could not be read." }],
    ["a reply without ok", envelope({ value: 1 }), { rejected: "The reply to cmd could not be read." }],
    ["a non-string reply", undefined, { rejected: "The reply to cmd could not be read." }],
  ];
  for (const [what, reply, expected] of cases) {
    const p = page(() => reply);
    const outcome = await p.host.invoke("cmd", {}).then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
    assert.deepEqual(plain(outcome), expected, what);
  }
});

test("transport failures reject with a plain text naming the command", async () => {
  const failing = page(() => {
    throw new Error("channel closed");
  });
  const r = await failing.host.invoke("solve_baseline", {}).catch((e) => e);
  assert.equal(typeof r, "string");
  assert.match(r, /solve_baseline/);

  const cyclic = {};
  cyclic.self = cyclic;
  const p = page(() => envelope({ ok: true, value: 1 }));
  const c = await p.host.invoke("trainer_act", cyclic).catch((e) => e);
  assert.equal(typeof c, "string");
  assert.match(c, /trainer_act/);
  assert.equal(p.sent.length, 0, "nothing is sent when the arguments cannot be written");
});

test("without the channel every invoke rejects, and nothing throws", async () => {
  const context = vm.createContext({ window: {}, JSON, Promise, Map, Array, Object, String, TypeError, setTimeout });
  vm.runInContext(source, context);
  const r = await context.window.corvaneHost.invoke("cancel_solve", { panel: "trainer" }).catch((e) => e);
  assert.equal(typeof r, "string");
  assert.match(r, /cancel_solve/);
});

test("listen hands events over in order and its result removes only that listener", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const a = [];
  const b = [];
  const stopA = p.host.listen("solver-progress", (e) => a.push(e));
  const stopB = p.host.listen("solver-progress", (e) => b.push(e.payload.done));
  const stopB2 = p.host.listen("solver-progress", (e) => b.push(-e.payload.done));
  p.deliver([
    ["solver-progress", '{"done":1}'],
    ["generation-status", '{"state":"idle"}'],
    ["solver-progress", '{"done":24}'],
  ]);
  assert.deepEqual(plain(a), [
    { event: "solver-progress", payload: { done: 1 } },
    { event: "solver-progress", payload: { done: 24 } },
  ]);
  assert.deepEqual(b, [1, -1, 24, -24]);
  stopB2();
  stopB2();
  stopA();
  p.deliver([["solver-progress", '{"done":48}']]);
  assert.equal(a.length, 2);
  assert.deepEqual(b, [1, -1, 24, -24, 48]);
  stopB();
  p.deliver([["solver-progress", '{"done":72}']]);
  assert.deepEqual(b, [1, -1, 24, -24, 48]);
});

test("the same handler listening twice needs two removals", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const got = [];
  const h = (e) => got.push(e.payload);
  const first = p.host.listen("e", h);
  p.host.listen("e", h);
  p.deliver([["e", "1"]]);
  first();
  p.deliver([["e", "2"]]);
  assert.deepEqual(got, [1, 1, 2]);
});

test("a failing handler neither stops the others nor the rest of the batch", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const got = [];
  p.host.listen("e", () => {
    throw new Error("handler failed");
  });
  p.host.listen("e", (e) => got.push(e.payload));
  p.deliver([["e", "1"], ["e", "2"]]);
  assert.deepEqual(got, [1, 2]);
  assert.equal(p.thrown.length, 2, "the failures are reported, not swallowed");
});

test("listeners removed or added while an event is handed out", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const got = [];
  let stopSecond;
  p.host.listen("e", (e) => {
    got.push("first " + e.payload);
    stopSecond();
    p.host.listen("e", (ev) => got.push("late " + ev.payload));
  });
  stopSecond = p.host.listen("e", (e) => got.push("second " + e.payload));
  p.deliver([["e", "1"]]);
  assert.deepEqual(got, ["first 1"]);
});

test("malformed batches and payloads are skipped", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const got = [];
  p.host.listen("e", (e) => got.push(e.payload));
  for (const batch of [null, "x", {}, [null], [[1, "2"]], [["e", "{bad"]]]) p.deliver(batch);
  p.deliver([["e", "{bad"], ["e", '"ok"']]);
  assert.deepEqual(got, ["ok"]);
});

test("the bridge cannot be replaced by a page and is installed once", () => {
  const p = page(() => envelope({ ok: true, value: null }));
  const host = p.host;
  assert.ok(Object.isFrozen(host));
  assert.deepEqual(Object.keys(host).sort(), ["invoke", "listen"]);
  assert.throws(() => {
    "use strict";
    p.window.corvaneHost = null;
  });
  assert.equal(Object.keys(p.window).includes("__corvaneDeliver"), false);
  // A second injection into the same page changes nothing.
  vm.runInContext(source, p.context);
  assert.equal(p.window.corvaneHost, host);
  assert.throws(() => p.host.listen("e", "not a function"), TypeError);
});

test("the channel is taken before page scripts run", async () => {
  const p = page(() => envelope({ ok: true, value: "native" }));
  p.channel.postMessage = () => Promise.resolve(envelope({ ok: true, value: "page" }));
  assert.equal(await p.host.invoke("x"), "native");
});
