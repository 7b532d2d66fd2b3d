// A position as one line: written and read back, and every way a pasted line can be wrong.
import { test } from "node:test";
import assert from "node:assert/strict";
import { positionText, readPosition, emptyPosition } from "../../src/common/position-text.js";
import { readCards } from "../../src/common/card-text.js";

const FORMATS = { pineapple: {}, pineapple27: {}, progressive: {}, ultimate: {}, upj27: { jokers: true } };
const cards = (t) => readCards(t, { jokers: true }).cards;

function example() {
  const p = emptyPosition("upj27", 3);
  p.street = 3;
  Object.assign(p.boards[0], { top: cards("Jd 8s"), mid: cards("9s 7c 4d"), bot: cards("Ah Kh Qh 9h"), discards: cards("6c Jc") });
  Object.assign(p.boards[1], { top: cards("9c 9d"), mid: cards("8d 5c 3c"), bot: cards("Td Tc 6s 7d") });
  p.boards[2].fantasyland = 14;
  p.tray = cards("2d 5d J1");
  return p;
}

test("a position's line reads back to the same position", () => {
  const p = example();
  const line = positionText(p);
  assert.equal(line, "upj27; players 3; street 3; hero Jd 8s / 9s 7c 4d / Ah Kh Qh 9h; hero discards 6c Jc; " +
    "opp1 9c 9d / 8d 5c 3c / Td Tc 6s 7d; opp2 fantasyland 14; tray 2d 5d J1");
  assert.deepEqual(readPosition(line, FORMATS), { ok: true, position: p });
  const empty = emptyPosition("pineapple", 2);
  assert.deepEqual(readPosition(positionText(empty), FORMATS), { ok: true, position: empty });
});

test("a hand-typed line is read leniently", () => {
  const r = readPosition("  PINEAPPLE ;tray AhKd7c2s3s; hero - / - / -;street 0; players 2 ", FORMATS);
  assert.ok(r.ok, r.message);
  assert.equal(r.position.mode, "pineapple");
  assert.equal(r.position.players, 2);
  assert.deepEqual(r.position.tray, cards("Ah Kd 7c 2s 3s"));
});

test("a wrong line says which part is wrong", () => {
  const rows = [
    ["", "The position is empty"],
    ["holdem; players 2", "holdem is not a format"],
    ["pineapple; players 4", "players 4: players is 2 or 3"],
    ["pineapple; street 6", "street 6: street is 0 to 5"],
    ["pineapple; street two", "street two: street is 0 to 5"],
    ["pineapple; tray Ah Zx", "tray: Zx is not a card"],
    ["pineapple; tray J1", "tray: Jokers are not in this deck"],
    ["pineapple; hero Ah / Kd; tray 2s", "hero: a board is three rows, top / middle / bottom"],
    ["pineapple; hero Ah Kd Qc Js / - / -", "hero top: Only 3 cards fit here"],
    ["pineapple; hero Ah / - / -; tray Ah", "tray: Ah is already on the board"],
    ["pineapple; hero discards 2s 3s 4s 5s 6s", "hero discards: Only 4 cards fit here"],
    ["pineapple; hero fantasyland 14", "hero fantasyland 14: only an opponent plays Fantasyland, with 14 to 17 cards"],
    ["pineapple; opp1 fantasyland 18", "opp1 fantasyland 18: only an opponent plays Fantasyland, with 14 to 17 cards"],
    ["pineapple; players 2; opp2 Ah / - / -", "opp2 is not at a table of 2"],
    ["pineapple; dealer 2", "dealer is not a part of a position"],
  ];
  for (const [line, message] of rows) assert.deepEqual(readPosition(line, FORMATS), { ok: false, message }, line);
});
