// The typed-card reader, by a table of what players type.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readCards, cardText } from "../../src/common/card-text.js";

const c = (t) => {
  const r = readCards(t, { jokers: true });
  assert.ok(r.ok, `${t}: ${r.message}`);
  return r.cards;
};

test("cards read in every accepted spelling", () => {
  const rows = [
    ["As Kh Td", [12, 24, 47]],
    ["as,KH  td", [12, 24, 47]],
    ["AhKd7c", [25, 50, 31]],
    ["10s 10H", [8, 21]],
    ["10s10h", [8, 21]],
    ["A♠ K♥ Q♣ J♦", [12, 24, 36, 48]],
    ["A♤K♡", [12, 24]],
    ["  Qc\t\n", [36]],
    ["2s\u00a03h\u30004c", [0, 14, 28]],
    ["J1 J2", [52, 53]],
    ["j1,j2", [52, 53]],
    ["X *", [52, 53]],
    ["J2 X", [53, 52]],
    ["Js", [9]],
    ["", []],
    [" , ,", []],
  ];
  for (const [text, codes] of rows) assert.deepEqual(c(text), codes, text);
});

test("a failing list names its token and says why", () => {
  const rows = [
    ["Zx", {}, "Zx", "Zx is not a card"],
    ["As Zx Kd", {}, "Zx", "Zx is not a card"],
    ["AhZx7c", {}, "Zx", "Zx is not a card"],
    ["AsK", {}, "K", "K is not a card"],
    ["10", {}, "10", "10 is not a card"],
    ["1s", {}, "1s", "1s is not a card"],
    ["Ax", {}, "Ax", "Ax is not a card"],
    ["ÁS", {}, "ÁS", "ÁS is not a card"],
    ["7c", { taken: [31] }, "7c", "7c is already on the board"],
    ["7c", { taken: new Map([[31, "top"]]) }, "7c", "7c is already on the board"],
    ["7c", { taken: new Map([[31, "in the tray"]]) }, "7c", "7c is already in the tray"],
    ["7c 7C", {}, "7C", "7c is typed twice"],
    ["J1", {}, "J1", "Jokers are not in this deck"],
    ["X", {}, "X", "Jokers are not in this deck"],
    ["X X X", { jokers: true }, "X", "Both jokers are already used"],
    ["J1 X", { jokers: true, taken: [53] }, "X", "Both jokers are already used"],
    ["J1", { jokers: true, taken: [52] }, "J1", "J1 is already on the board"],
    ["As Kd Qh", { max: 2 }, "Qh", "Only 2 cards fit here"],
    ["As Kd", { max: 1 }, "Kd", "Only 1 card fits here"],
  ];
  for (const [text, options, token, message] of rows) {
    const r = readCards(text, options);
    assert.deepEqual(r, { ok: false, token, message }, text);
  }
});

test("every card's text reads back to its code", () => {
  for (let code = 0; code < 54; code += 1) {
    assert.deepEqual(readCards(cardText(code), { jokers: true }).cards, [code], cardText(code));
  }
  assert.equal(cardText(8), "Ts");
  assert.equal(cardText(47), "Td");
});
