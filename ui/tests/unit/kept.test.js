// Kept screen state: what reads back, what reads as none, and a storage that refuses or throws.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const { keptState } = require(path.resolve(__dirname, "../../src/common/kept.js"));

// A store as the pages' store answers: getSync, setSync (true when written), delSync.
function memoryStore({ refuse = false, throws = false } = {}) {
  const items = new Map();
  const guard = () => { if (throws) throw new Error("storage is off"); };
  return {
    items,
    getSync: (k) => { guard(); return items.has(k) ? items.get(k) : null; },
    setSync: (k, v) => { guard(); if (refuse) return false; items.set(k, String(v)); return true; },
    delSync: (k) => { guard(); items.delete(k); return true; },
  };
}

test("a kept record reads back as written, under its version", () => {
  const store = memoryStore();
  const kept = keptState(store, "corvane:test:kept", 2);
  assert.equal(kept.read(), null, "nothing written yet");
  const data = { hero: { top: [12], mid: [], bot: [] }, street: 1, label: "A♠ → Top" };
  assert.equal(kept.write(data), true);
  assert.deepEqual(JSON.parse(store.items.get("corvane:test:kept")), { version: 2, data });
  assert.deepEqual(kept.read(), data);
  kept.clear();
  assert.equal(kept.read(), null);
});

test("missing, old, other and unreadable records read as none, as does data the screen refuses", () => {
  const cases = [
    ["unreadable", "{not json"],
    ["old version", JSON.stringify({ version: 1, data: { a: 1 } })],
    ["newer version", JSON.stringify({ version: 3, data: { a: 1 } })],
    ["version as text", JSON.stringify({ version: "2", data: { a: 1 } })],
    ["no data", JSON.stringify({ version: 2 })],
    ["not an object", "5"],
    ["null", "null"],
  ];
  for (const [what, text] of cases) {
    const store = memoryStore();
    store.items.set("k", text);
    assert.equal(keptState(store, "k", 2).read(), null, what);
  }
  const store = memoryStore();
  const kept = keptState(store, "k", 2);
  kept.write({ street: 9 });
  assert.equal(kept.read((d) => (d.street <= 4 ? d : null)), null, "refused by the screen");
  assert.equal(kept.read(() => { throw new Error("bad shape"); }), null, "a check that throws refuses");
  assert.deepEqual(kept.read((d) => ({ street: Math.min(d.street, 4) })), { street: 4 }, "the check may mend");
});

test("a storage that refuses or throws costs only the restore", () => {
  const refusing = keptState(memoryStore({ refuse: true }), "k", 1);
  assert.equal(refusing.write({ a: 1 }), false);
  assert.equal(refusing.read(), null);
  const throwing = keptState(memoryStore({ throws: true }), "k", 1);
  assert.equal(throwing.write({ a: 1 }), false);
  assert.equal(throwing.read(), null);
  assert.doesNotThrow(() => throwing.clear());
  const cyclic = {};
  cyclic.self = cyclic;
  assert.equal(keptState(memoryStore(), "k", 1).write(cyclic), false, "data that cannot be written");
});
