// A position as one line: written and read back, and every way a pasted line can be wrong.
import { test } from "node:test";
import assert from "node:assert/strict";
import { positionText, readPosition, emptyPosition, traySlots, heroDiscardSlots, hiddenDiscardSlots } from "../../src/common/position-text.js";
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
    ["pineapple; street 6", "street 6: street is 0 to 4"],
    ["pineapple; street 5", "street 5: street is 0 to 4"],
    ["pineapple; street two", "street two: street is 0 to 4"],
    ["pineapple; tray Ah Zx", "tray: Zx is not a card"],
    ["pineapple; tray J1", "tray: Jokers are not in this deck"],
    ["pineapple; hero Ah / Kd; tray 2s", "hero: a board is three rows, top / middle / bottom"],
    ["pineapple; hero Ah Kd Qc Js / - / -", "hero top: Only 3 cards fit here"],
    ["pineapple; hero Ah / - / -; tray Ah", "tray: Ah is already on the hero's top row"],
    ["pineapple; tray 2h; hero 2h / - / -", "hero top: 2h is already in the tray"],
    ["pineapple; opp1 discards 5c; hero - / 5c / -", "hero middle: 5c is already in opp1's discards"],
    ["pineapple; hero discards 2s 3s 4s 5s 6s", "hero discards: Only 4 cards fit here"],
    ["pineapple; hero fantasyland 14", "hero fantasyland 14: only an opponent plays Fantasyland, with 14 to 17 cards"],
    ["pineapple; opp1 fantasyland 18", "opp1 fantasyland 18: only an opponent plays Fantasyland, with 14 to 17 cards"],
    ["pineapple; players 2; opp2 Ah / - / -", "opp2 is not at a table of 2"],
    ["pineapple; dealer 2", "dealer is not a part of a position"],
  ];
  for (const [line, message] of rows) assert.deepEqual(readPosition(line, FORMATS), { ok: false, message }, line);
});

test("cards where the street has no slot for them are refused, naming the part and how many fit", () => {
  const hero9 = "hero Jd 8s / 9s 7c 4d / Ah Kh Qh 9h";  // 5 + 2 + 2 cards: street 3
  const hero13 = "hero Jd 8s 2h / 9s 7c 4d 3c 2c / Ah Kh Qh 9h 8h";
  const rows = [
    ["pineapple; street 2; tray Ah Kd Qs Jc Tc", "tray: Only 3 cards fit on street 2"],
    ["pineapple; street 1; hero discards Ah Kd Qs Jc", "hero discards: No cards fit on street 1"],
    ["pineapple; street 0; hero discards Ah", "hero discards: No cards fit on street 0"],
    [`upj27; street 3; ${hero9}; hero discards 6c Jc 5s`, "hero discards: Only 2 cards fit on street 3"],
    ["pineapple; street 2; hero discards Ah Kd", "hero discards: Only 1 card fits on street 2"],
    [`pineapple; street 4; ${hero13}; tray 5d`, "tray: No cards fit once the hero's 13 cards are placed"],
    ["pineapple; players 2; opp1 Ah Kd / Qs Jc Tc / -; opp1 discards 2s", "opp1 discards: No cards fit beside 5 placed cards"],
    ["pineapple; players 3; opp2 Ah Kd Qs / Jc Tc 9c 8c / 7c 6c; opp2 discards 2s 3s 4s", "opp2 discards: Only 2 cards fit beside 9 placed cards"],
  ];
  for (const [line, message] of rows) assert.deepEqual(readPosition(line, FORMATS), { ok: false, message }, line);
  // Exactly as many as fit read as they are.
  const fits = [
    "pineapple; street 0; tray Ah Kd Qs Jc Tc",
    "pineapple; street 2; tray Ah Kd Qs; hero discards 2s",
    `pineapple; street 4; ${hero13}; hero discards 5d 6d 7d 8d`,
    "pineapple; players 2; opp1 Ah Kd / Qs Jc Tc / 9c 8c; opp1 discards 2s",
  ];
  for (const line of fits) assert.ok(readPosition(line, FORMATS).ok, line);
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => traySlots(s, 0)), [5, 3, 3, 3, 3]);
  assert.deepEqual([0, 1, 2, 3, 4].map((s) => heroDiscardSlots(s, 0)), [0, 0, 1, 2, 3]);
  assert.deepEqual([0, 5, 6, 7, 9, 13].map(hiddenDiscardSlots), [0, 0, 0, 1, 2, 4]);
});
