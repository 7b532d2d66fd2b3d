// Each page load is a client of its own: its own panel tokens, its own events, its own work
// cancelled when it goes; the library's active file is shared, as in the window.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { startServer, openClient, invoke } = require("./server.js");

const hand = [25, 50, 10, 35, 18, 44, 26];
const taiwanese = (samples, job) => ({
  body: { heroCards: hand, playerCount: 2, jokerCount: 0, samples, policy: "random", seed: 5, threads: 1, job },
});
const progressOf = (client, job) => client.events.filter((e) => e.event === "solver-progress" && e.payload.job === job);
const until = async (check, ms = 20000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 20));
  }
};

test("two tabs solving the same panel at once stay apart", async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const a = await openClient(server);
  const b = await openClient(server);
  assert.notEqual(a.id, b.id);

  // A's long solve is under way when B starts one on the same panel: in one window B's claim
  // would stop A's; here each tab has its own tokens.
  const long = invoke(server, a, "solve_taiwanese", taiwanese(400000, 1));
  await until(() => progressOf(a, 1).length > 0);
  const short = await invoke(server, b, "solve_taiwanese", taiwanese(3000, 2));
  assert.equal(short.envelope.ok, true, short.body);
  // B cancelling its panel leaves A's solve alone too.
  const cancel = await invoke(server, b, "cancel_solve", { panel: "taiwanese" });
  assert.equal(cancel.envelope.ok, true, cancel.body);
  const done = await long;
  assert.equal(done.envelope.ok, true, done.body);
  assert.equal(done.envelope.value.length, 105);

  // Each reply says how many of its client's events come before it: the last progress is among them.
  await until(() => a.events.length >= done.events && b.events.length >= short.events);
  // Each stream carried its own solve's progress and nothing of the other's.
  assert.ok(a.events.every((e) => e.payload.job !== 2), "no event of B's solve reached A");
  assert.ok(b.events.every((e) => e.payload.job !== 1), "no event of A's solve reached B");
  assert.equal(progressOf(a, 1).at(-1).payload.done, 400000);
  assert.equal(progressOf(b, 2).at(-1).payload.done, 3000);
  assert.equal(progressOf(a, 1)[done.events - 1].payload.done, 400000);
  a.close();
  b.close();
});

test("a closed tab's running solve is cancelled", async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const a = await openClient(server);
  const long = invoke(server, a, "solve_taiwanese", taiwanese(50000000, 3));
  await until(() => progressOf(a, 3).length > 0);
  const started = Date.now();
  a.close();
  const reply = await long;
  assert.equal(reply.envelope.ok, false);
  assert.equal(reply.envelope.error.code, "cancelled", reply.body);
  assert.ok(Date.now() - started < 10000);
  // The closed tab's client is gone.
  const after = await invoke(server, a, "cancel_solve", { panel: "taiwanese" });
  assert.equal(after.status, 410);
});

test("events go to the page that owns them; the active library is every page's", async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const a = await openClient(server);
  const b = await openClient(server);
  const emitted = await invoke(server, a, "test_emit", { event: "probe", payload: { x: 1 }, count: 5 });
  assert.equal(emitted.envelope.value, 5);
  // The reply counts the five events sent before it.
  assert.equal(emitted.events, 5);
  await until(() => a.events.length === 5);
  assert.deepEqual(a.events.map((e) => e.payload.seq), [0, 1, 2, 3, 4]);
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(b.events.length, 0);

  const made = await invoke(server, a, "library_api", { request: { url: "/api/databases/new", method: "POST", body: { name: "Study" } } });
  assert.equal(made.envelope.ok, true, made.body);
  const seen = await invoke(server, b, "library_api", { request: { url: "/api/summary" } });
  assert.equal(seen.envelope.value.databaseName, "Study.sqlite");
  // A command the core does not have is answered as the window answers it.
  const unknown = await invoke(server, b, "no_such_command", {});
  assert.deepEqual(unknown.envelope, { ok: false, error: "Command no_such_command is not available." });
  a.close();
  b.close();
});

test("a page runs a bounded number of long commands at once; a further one is refused until one ends", async (t) => {
  const server = await startServer({ env: { CORVANE_TEST_MAX_LONG: "2" } });
  t.after(() => server.stop());
  const a = await openClient(server);
  const b = await openClient(server);
  const first = invoke(server, a, "solve_taiwanese", taiwanese(50000000, 11));
  const second = invoke(server, a, "estimate_fl_value", { body: { mode: "pineapple", calib: 200000, hands: 100000, iters: 4, bottoms: 40, mids: 16, job: 12 } });
  await until(() => progressOf(a, 11).length > 0 && progressOf(a, 12).length > 0);
  const refused = await invoke(server, a, "solve_taiwanese", taiwanese(3000, 13));
  assert.deepEqual(refused.envelope, { ok: false, error: "Too many solves are running for this page; wait for one to end." });
  assert.equal(progressOf(a, 13).length, 0, "the refused solve never ran");
  // Short commands still run, and another page has its own bound.
  assert.equal((await invoke(server, a, "library_api", { request: { url: "/api/summary" } })).envelope.ok, true);
  assert.equal((await invoke(server, b, "solve_taiwanese", taiwanese(3000, 14))).envelope.ok, true);
  // Once one has ended, a new one runs.
  assert.equal((await invoke(server, a, "cancel_solve", { panel: "taiwanese" })).envelope.ok, true);
  assert.equal((await first).envelope.error.code, "cancelled");
  const again = await invoke(server, a, "solve_taiwanese", taiwanese(3000, 15));
  assert.equal(again.envelope.ok, true, again.body);
  assert.equal((await invoke(server, a, "cancel_solve", { panel: "flvalue" })).envelope.ok, true);
  assert.equal((await second).envelope.error.code, "cancelled");
  a.close();
  b.close();
});
