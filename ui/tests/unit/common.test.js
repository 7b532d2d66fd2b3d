// The shared page modules (ui/src/common), loaded directly.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { load, root } = require("./modules");
const { FakeElement } = require("./fake-dom");

const { h, append, fill } = load("common/h.js");
const { makeStore } = load("common/store.js");
const { mulberry32, shuffleInPlace } = load("common/random.js");
const cards = load("common/cards.js");
const numbers = load("common/numbers.js");
const { readDisplay, zoomOf, cardScaleOf, cardStyleOf } = load("common/display.js");
const { FORMATS, FORMAT_BY_KEY } = load("common/formats.js");
const bridge = load("common/bridge.js");

test("h: each kind of prop lands where its rule says", () => {
  const click = () => {};
  const change = () => {};
  const el = h("button", {
    class: "btn on", style: "color: red", id: "b", title: 7, "aria-pressed": "false", "data-x": true,
    onClick: click, on: { change }, disabled: 1, checked: 0, value: "v", hidden: false, missing: null, gone: undefined,
  });
  assert.equal(el.tagName, "BUTTON");
  assert.equal(el.className, "btn on");
  assert.equal(el.style.cssText, "color: red");
  assert.deepEqual(el.attributes, { id: "b", title: "7", "aria-pressed": "false", "data-x": "" });
  assert.deepEqual(el.listeners, { click: [click], change: [change] });
  assert.equal(el.disabled, true);
  assert.equal(el.checked, false, "a boolean property takes the value's truth");
  assert.equal(el.value, "v");
  assert.equal("hidden" in el, false);
  const styled = h("div", { style: { width: "40%", "--card-scale": "1.2" } });
  assert.deepEqual(styled.style.props, { width: "40%", "--card-scale": "1.2" });
  assert.equal(styled.style.cssText, "");
  // A prop named "on" alone or "onX" without a function is an attribute, never a listener.
  assert.deepEqual(h("i", { online: "yes", onclick: "alert(1)" }).attributes, { online: "yes", onclick: "alert(1)" });
});

test("h: children are nodes or text, never markup", () => {
  const inner = h("b", null, "bold");
  const el = h("p", null, "<img src=x onerror=alert(1)>", 0, null, undefined, false, [inner, ["a", ["b"]]], 3.5);
  assert.deepEqual(el.children.map((c) => (c instanceof FakeElement ? c.tagName : c.textContent)),
    ["<img src=x onerror=alert(1)>", "0", "B", "a", "b", "3.5"]);
  assert.equal(el.textContent, "<img src=x onerror=alert(1)>0boldab3.5");
  fill(el, "only");
  assert.equal(el.textContent, "only");
  append(el, [" and", null], " more");
  assert.equal(el.textContent, "only and more");
});

// A local storage whose failures a test turns on.
function fakeLocal({ failProbe = false, failSet = false, failGet = false } = {}) {
  const data = new Map();
  return {
    data,
    failSet,
    failGet,
    getItem(k) { if (this.failGet) throw new Error("no read"); return data.has(k) ? data.get(k) : null; },
    setItem(k, v) { if (failProbe || this.failSet) throw new Error("quota"); data.set(k, String(v)); },
    removeItem(k) { data.delete(k); },
  };
}

test("store: local storage when it works, memory when it does not, never an error", async () => {
  const ls = fakeLocal();
  ls.data.set("old", "kept");
  const s = makeStore(() => ls);
  assert.deepEqual([s.kind, s.persistent], ["browser", true]);
  assert.equal(ls.data.has("__ofc_probe__"), false, "the probe leaves nothing behind");
  assert.equal(s.getSync("old"), "kept");
  assert.equal(s.getSync("none"), null);
  assert.equal(s.setSync("k", 5), true);
  assert.equal(ls.data.get("k"), "5");
  assert.equal(await s.get("k"), "5");
  // What another page view writes into local storage is what the next read sees.
  ls.data.set("k", "from elsewhere");
  assert.equal(s.getSync("k"), "from elsewhere");
  assert.equal(await s.del("k"), true);
  assert.equal(s.getSync("k"), null);
  // Storage full: the write is refused but reads back for this page view, until a write lands.
  ls.failSet = true;
  assert.equal(s.setSync("k", "new"), false);
  assert.equal(s.getSync("k"), "new");
  ls.failGet = true;
  assert.equal(s.getSync("old"), null);
  assert.equal(s.getSync("k"), "new");
  ls.failGet = false;
  ls.failSet = false;
  assert.equal(s.setSync("k", "landed"), true);
  ls.data.set("k", "changed elsewhere");
  assert.equal(s.getSync("k"), "changed elsewhere");

  for (const open of [() => fakeLocal({ failProbe: true }), () => { throw new Error("denied"); }, () => null]) {
    const m = makeStore(open);
    assert.deepEqual([m.kind, m.persistent], ["memory", false]);
    assert.equal(m.setSync("a", 1), true);
    assert.equal(m.getSync("a"), "1");
    assert.equal(await m.set("b", "x"), true);
    assert.equal(await m.get("b"), "x");
    assert.equal(m.delSync("a"), true);
    assert.equal(m.getSync("a"), null);
  }
});

test("random: the generator and the shuffle match the shared golden vectors", () => {
  const golden = JSON.parse(fs.readFileSync(path.join(root, "testdata/jscompat_golden.json"), "utf8"));
  for (const c of golden.generator) {
    const next = mulberry32(c.seed);
    assert.deepEqual(c.values.map(() => next()), c.values, `seed ${c.seed}`);
  }
  for (const c of golden.shuffle) {
    assert.deepEqual(shuffleInPlace([...Array(c.length).keys()], mulberry32(c.seed)), c.order, `seed ${c.seed}, length ${c.length}`);
  }
  // Seeds are taken as 32-bit unsigned: -1 and 2^32 - 1 are one seed.
  assert.equal(mulberry32(-1)(), mulberry32(4294967295)());
});

test("cards: each text form of a card", () => {
  const cases = [
    // code, cardText, cardHeading, pickLabel, suitKey
    [0, "2s", "2\u2660", "2\u2660", "s"],
    [12, "As", "A\u2660", "A\u2660", "s"],
    [13 + 8, "Th", "T\u2665", "T\u2665", "h"],
    [26 + 11, "Kc", "K\u2663", "K\u2663", "c"],
    [51, "Ad", "A\u2666", "A\u2666", "d"],
    [52, "J1", "JK1", "JK 1", "j"],
    [53, "J2", "JK2", "JK 2", "j"],
  ];
  for (const [code, text, heading, pick, suit] of cases) {
    assert.deepEqual([cards.cardText(code), cards.cardHeading(code), cards.pickLabel(code), cards.suitKey(code)], [text, heading, pick, suit], String(code));
  }
  assert.deepEqual([-1, 0, 53, 54, 1.5, "3", null].map(cards.validCard), [false, true, true, false, false, false, false]);
});

test("numbers: texts of finite numbers and the dash for anything else", () => {
  const { fixed, signed, percent, grouped, plain, DASH } = numbers;
  const cases = [
    [signed(0, 3), "+0.000"], [signed(-0, 3), "+0.000"], [signed(-13.9, 3), "-13.900"], [signed(3.15, 3), "+3.150"],
    [signed(-0.0004, 3), "-0.000"], [fixed(4.688662495851029, 3), "4.689"], [percent(52.5, 1), "52.5%"], [percent(0, 1), "0.0%"],
    [percent(2.5, 2), "2.50%"], [grouped(50000), "50,000"], [grouped(999.6), "1,000"], [plain(14), "14"],
    [signed(NaN, 1), DASH], [fixed(Infinity, 2), DASH], [percent(null, 1), DASH], [grouped("7"), DASH], [plain(undefined), DASH],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
  assert.equal(DASH, "\u2014");
});

test("display: stored options are read over the screen's own defaults", () => {
  const defaults = { cardScale: 1, fontScale: 1, uiScale: 1, cardStyle: "four-face" };
  const cases = [
    [null, defaults],
    ["not json", defaults],
    ["[1]", { ...defaults }],
    ['{"cardStyle":"flat-mark","cardScale":1.4,"fontScale":"big","uiScale":1.25,"extra":1}', { ...defaults, cardStyle: "flat-mark", cardScale: 1.4, uiScale: 1.25 }],
    ['{"cardStyle":"neon","cardScale":null}', defaults],
  ];
  for (const [text, want] of cases) assert.deepEqual(readDisplay(text, defaults), want, String(text));
  assert.notEqual(readDisplay(null, defaults), defaults, "a fresh record, never the defaults themselves");
  assert.deepEqual([zoomOf({ uiScale: 1.25, fontScale: 1.3 }), zoomOf({ uiScale: 0.8, fontScale: 0.85 }), zoomOf({ uiScale: 1.1, fontScale: 1 })], [1.5, 0.7, 1.1]);
  assert.deepEqual([cardScaleOf({ cardScale: 3 }), cardStyleOf({ cardStyle: "x" }), cardStyleOf({ cardStyle: "light-pip" })], [1.8, "solver", "light-pip"]);
});

test("formats: the generated table holds the five formats with both labels of ultimate", () => {
  assert.deepEqual(FORMATS.map((f) => f.key), ["pineapple", "pineapple27", "progressive", "ultimate", "upj27"]);
  const ult = FORMAT_BY_KEY.get("ultimate");
  assert.deepEqual([ult.displayName, ult.label], ["Ultimate Progressive OFC", "Ultimate Progressive Pineapple OFC"]);
  for (const f of FORMATS) if (f.key !== "ultimate") assert.equal(f.displayName, f.label, f.key);
  assert.deepEqual(FORMATS.map((f) => [f.deck, f.jokers, f.short]), [[52, 0, "PINE"], [52, 0, "2-7"], [52, 0, "PROG"], [52, 0, "ULT"], [54, 2, "UPJ"]]);
  assert.deepEqual(FORMATS.map((f) => f.flCounts.length), [1, 2, 4, 4, 4]);
  assert.deepEqual(FORMATS.map((f) => f.midHigh), [true, false, true, true, true]);
  assert.deepEqual(FORMATS.map((f) => f.reFantasyLimit), [0, 0, 0, 3, 3]);
});

test("bridge: every failure is a {code, message} record", async () => {
  const reject = (p) => p.then(() => assert.fail("resolved"), (e) => e);
  globalThis.window = {};
  try {
    assert.deepEqual(await reject(bridge.invoke("x", {})), { code: "bridge", message: "The host bridge is not available." });
    const cases = [
      [() => Promise.reject({ code: "cancelled", message: "Stopped." }), { code: "cancelled", message: "Stopped." }],
      [() => Promise.reject({ message: "Bad." }), { code: "error", message: "Bad." }],
      [() => Promise.reject("Text."), { code: "bridge", message: "Text." }],
      [() => Promise.reject(42), { code: "bridge", message: "The solve failed." }],
      [() => { throw new Error("Thrown."); }, { code: "error", message: "Thrown." }],
    ];
    for (const [invoke, want] of cases) {
      window.corvaneHost = { invoke };
      assert.deepEqual(await reject(bridge.invoke("x", {}, "The solve failed.")), want);
    }
    window.corvaneHost = { invoke: (command, args) => ({ command, args }) };
    assert.deepEqual(await bridge.invoke("c", { a: 1 }), { command: "c", args: { a: 1 } });
    let heard = null;
    window.corvaneHost = { listen: (event, fn) => { heard = [event, fn]; return () => "off"; } };
    const handler = () => {};
    assert.equal(bridge.listen("e", handler)(), "off");
    assert.deepEqual(heard, ["e", handler]);
    delete window.corvaneHost;
    assert.equal(typeof bridge.listen("e", handler), "function");
  } finally {
    delete globalThis.window;
  }
});

test("readingOrder: a row as a player reads it, groups first, high to low, a wheel's ace last, jokers after", () => {
  const code = (t) => (t[0] === "J" && /[12]/.test(t[1]) ? 51 + Number(t[1]) : "23456789TJQKA".indexOf(t[0]) + 13 * "shcd".indexOf(t[1]));
  const read = (text) => cards.readingOrder(text.split(" ").map(code)).map(cards.cardText).join(" ");
  const cases = [
    ["Kc 7s 6h Kd Ks", "Ks Kc Kd 7s 6h"],
    ["Ah Kd As", "As Ah Kd"],
    ["3s 9h 3d 9c Qs", "9h 9c 3s 3d Qs"],
    ["2s 5h 3c Ad 4s", "5h 4s 3c 2s Ad"],
    ["Ts Js Qs Ks As", "As Ks Qs Js Ts"],
    ["J2 2h J1 2s", "2s 2h J1 J2"],
    ["7d", "7d"],
    ["", ""],
  ];
  for (const [given, read_] of cases) assert.equal(given ? read(given) : cards.readingOrder([]).join(" "), read_, given);
  assert.deepEqual(cards.readingOrder([60, 5, "x", 5 + 13]), [5, 18, 60, "x"], "what is no card stays at the end");
  assert.deepEqual(cards.readingOrder(null), []);
});

test("distinctSets: sets that differ only in which joker sits where are one, the first kept", () => {
  const sets = [
    { n: 1, rows: [[52], [0, 1], [53, 2]] },
    { n: 2, rows: [[53], [1, 0], [2, 52]] },
    { n: 3, rows: [[52], [0, 53], [1, 2]] },
    { n: 4, rows: [[0], [52, 1], [53, 2]] },
    { n: 5, rows: [[0], [53, 1], [52, 2]] },
    { n: 6, rows: [[0], [1, 52], [2, 53]] },
  ];
  assert.deepEqual(cards.distinctSets(sets, (s) => s.rows).map((s) => s.n), [1, 3, 4]);
  const plain = [{ rows: [[0], [1, 2], [3]] }, { rows: [[0], [2, 1], [3]] }];
  assert.equal(cards.distinctSets(plain, (s) => s.rows).length, 2, "only a joker swap makes a copy");
  assert.equal(cards.setIdentity([[12, 0], null, [53]]), "0,12||52");
  assert.notEqual(cards.setIdentity([[52], [0]]), cards.setIdentity([[0], [52]]), "a joker's row still counts");
});

test("readPlacementText: rows and cards of the deal, each fault named, nothing placed on a fault", () => {
  const { readPlacementText } = load("common/placement-text.js");
  const dealt = [12, 50, 23, 31, 0, 52]; // As Kd Qh 7c 2s J1
  const read = (text, more = {}) => readPlacementText(text, { jokers: true, dealt, ...more });
  assert.deepEqual(read("top As; mid Kd Qh; bot 7c 2s"), { ok: true, groups: [["top", [12]], ["mid", [50, 23]], ["bot", [31, 0]]] });
  assert.deepEqual(read("t X; middle 2s").groups, [["top", [52]], ["mid", [0]]], "short and long row words, X the joker");
  const faults = [
    ["side As", {}, "side is not a row (top, mid or bot)"],
    ["top Zz", {}, "Zz is not a card"],
    ["top Ah", {}, "Ah is not dealt"],
    ["top As; bot As", {}, "As is typed twice"],
    ["mid Kd", { placed: [50] }, "Kd is already placed"],
    ["top As Kd", { room: { top: 1, mid: 5, bot: 5 } }, "Top has no room for that many"],
  ];
  for (const [text, more, message] of faults) assert.equal(read(text, more).message, message, text);
  assert.deepEqual(read(""), { ok: true, groups: [] });
});
