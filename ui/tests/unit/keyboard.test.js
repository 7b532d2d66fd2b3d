// The keys of a card typed straight onto a focused slot: when a card is whole, what is still
// pending, and which keys are not part of a card at all.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./modules");

const { slotTyping, isTab } = load("common/keyboard.js");

const key = (k, mods = {}) => Object.assign({ key: k, ctrlKey: false, altKey: false, metaKey: false }, mods);

test("a card typed on a slot: the keys answer pending, whole or not a card", () => {
  // [keys, the answers, one per key]
  const cases = [
    [["A", "h"], [{ text: "A", done: false }, { text: "Ah", done: true }]],
    [["k", "S"], [{ text: "k", done: false }, { text: "kS", done: true }]],
    [["1", "0", "d"], [{ text: "1", done: false }, { text: "10", done: false }, { text: "10d", done: true }]],
    [["J", "1"], [{ text: "J", done: false }, { text: "J1", done: true }]],
    [["J", "h"], [{ text: "J", done: false }, { text: "Jh", done: true }]],
    [["x"], [{ text: "x", done: true }]],
    [["*"], [{ text: "*", done: true }]],
    [["Z", "x"], [{ text: "Z", done: false }, { text: "Zx", done: true }]],
    [["A", "♥"], [{ text: "A", done: false }, { text: "A♥", done: true }]],
    // Not the start of a card: a space or comma, a sign, a named key.
    [[" "], [null]], [[","], [null]], [["?"], [null]], [["♥"], [null]], [["Enter"], [null]], [["Tab"], [null]],
    // Escape and Backspace drop a half-typed card; a named key drops it too.
    [["A", "Escape", "K", "d"], [{ text: "A", done: false }, { text: "", done: false }, { text: "K", done: false }, { text: "Kd", done: true }]],
    [["A", "Backspace"], [{ text: "A", done: false }, { text: "", done: false }]],
    [["A", "ArrowRight", "h"], [{ text: "A", done: false }, null, { text: "h", done: false }]],
    [["A", " "], [{ text: "A", done: false }, null]],
  ];
  for (const [keys, want] of cases) {
    const typing = slotTyping();
    assert.deepEqual(keys.map((k) => typing.key(key(k))), want, keys.join(" "));
  }
  // A key held with Ctrl, Alt or Meta is a shortcut, never part of a card.
  for (const mod of ["ctrlKey", "altKey", "metaKey"]) {
    const typing = slotTyping();
    assert.equal(typing.key(key("a", { [mod]: true })), null, mod);
    assert.deepEqual(typing.key(key("a")), { text: "a", done: false });
    assert.equal(typing.key(key("h", { [mod]: true })), null, mod);
    assert.equal(typing.text, "", mod);
  }
});

test("Tab is Tab with or without Shift, as the window reports it", () => {
  assert.equal(isTab({ key: "Tab", code: "Tab" }), true);
  assert.equal(isTab({ key: "Unidentified", code: "Tab" }), true);
  assert.equal(isTab({ key: "Enter", code: "Enter" }), false);
});
