// The trainer's typed placement and the position line read onto the Board Setup, run from the
// solver screen's own script in node (see screen-page.js): what reads, and every refusal with
// its message.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { loadScreen } = require("./screen-page");

const plain = (v) => JSON.parse(JSON.stringify(v));

// A hand on `street` with `hero` rows already set ("Ah Kd" each), the cards dealt and those
// placed this street (card text → row).
function hand(OFC, { street, hero = {}, dealt, pending = {}, mode = "full" }) {
  const codes = (text) => (text ? text.split(" ").map((c) => (c[0] === "J" && /[12]/.test(c[1]) ? 51 + Number(c[1]) : OFC.mk(c))) : []);
  const p = {};
  for (const [c, row] of Object.entries(pending)) p[codes(c)[0]] = row;
  return { mode, street, dealt: codes(dealt), pending: p, selected: [],
    hero: { top: codes(hero.top), mid: codes(hero.mid), bot: codes(hero.bot) } };
}
const named = (OFC, groups) => groups.map(([row, cards]) => [row, cards.map((c) => OFC.cardTxt(c))]);

test("a typed placement: row words, cards in any typed form, groups in any order", () => {
  const { OFC, placement } = loadScreen();
  OFC.applyMode("pineapple");
  const opening = { street: 0, dealt: "Ah Kd 7c 7s 2h" };
  const cases = [
    [opening, "top Ah Kd; mid 7c 7s; bot 2h", [["top", ["A♥", "K♦"]], ["mid", ["7♣", "7♠"]], ["bot", ["2♥"]]]],
    [opening, "B 2h;  t ahkd ; middle 7c,7s", [["bot", ["2♥"]], ["top", ["A♥", "K♦"]], ["mid", ["7♣", "7♠"]]]],
    [opening, "bottom A♥ 7♣", [["bot", ["A♥", "7♣"]]]],
    [opening, "mid 2h;", [["mid", ["2♥"]]]],
    [{ street: 2, hero: { top: "Qs Qd", mid: "9c", bot: "3d 4d" }, dealt: "Ah Kd 7c" }, "top ah; bot kd", [["top", ["A♥"]], ["bot", ["K♦"]]]],
  ];
  for (const [h, text, want] of cases) {
    const r = placement.readPlacement(hand(OFC, h), text);
    assert.ok(r.ok, `${text}: ${r.message}`);
    assert.deepEqual(named(OFC, plain(r.cards)), want, text);
  }
});

test("a typed placement that does not fit says why and places nothing", () => {
  const { OFC, placement } = loadScreen();
  OFC.applyMode("pineapple");
  const opening = { street: 0, dealt: "Ah Kd 7c 7s 2h" };
  const later = { street: 3, hero: { top: "Qs Qd", mid: "9c 9d 5s", bot: "3d 4d 5d 6d" }, dealt: "Ah Kd 7c", pending: { Ah: "bot" } };
  const cases = [
    [opening, "side Ah", "side is not a row (top, mid or bot)"],
    [opening, "top Ah Zx", "Zx is not a card"],
    [opening, "top Ah ah", "Ah is typed twice"],
    [opening, "top Ah; bot Ah", "Ah is typed twice"],
    [opening, "top 9s", "9s is not dealt"],
    [opening, "top J1", "Jokers are not in this deck"],
    [opening, "top Ah Kd 7c 7s", "Top has no room for that many"],
    [opening, "top Ah; top Kd 7c 7s", "Top has no room for that many"],
    [later, "bot Ah", "Ah is already placed"],
    [later, "bot Kd", "Bottom has no room for that many"],
    [later, "mid Kd 7c", "Only 1 more card is placed this street"],
    [{ street: 1, hero: { top: "Qs", mid: "9c 9d", bot: "3d 4d" }, dealt: "Ah Kd 7c" }, "bot Ah Kd 7c", "Only 2 more cards are placed this street"],
  ];
  for (const [h, text, message] of cases) {
    const r = placement.readPlacement(hand(OFC, h), text);
    assert.equal(r.ok, false, text);
    assert.equal(r.message, message, text);
  }
  // Jokers read where the deck holds them.
  OFC.applyMode("upj27");
  for (const [text, message] of [["top x *; bot x", "Both jokers are already used"], ["top x; bot J1", "J1 is typed twice"]]) {
    assert.equal(placement.readPlacement(hand(OFC, { street: 0, dealt: "J1 Ah Kd 7c J2" }), text).message, message, text);
  }
  assert.deepEqual(named(OFC, plain(placement.readPlacement(hand(OFC, { street: 0, dealt: "J1 Ah Kd 7c J2" }), "top x *").cards)), [["top", ["Jk1", "Jk2"]]]);
});

test("a position line read onto the board, and the board's own refusals leave it as it was", () => {
  const { OFC, positionLine } = loadScreen();
  const line = "pineapple; players 2; street 2; hero Ah Kd / 7c 7s / 2h; hero discards 3c; tray 9s 9h Td";
  assert.equal(positionLine.applyPositionText(line), "");
  assert.equal(OFC.state.mode, "pineapple");
  const back = plain(positionLine.currentPosition());
  assert.deepEqual([back.players, back.street, back.tray.map(OFC.cardTxt), back.boards[0].top.map(OFC.cardTxt), back.boards[0].discards.map(OFC.cardTxt)],
    [2, 2, ["9♠", "9♥", "10♦"], ["A♥", "K♦"], ["3♣"]]);
  const cases = [
    ["pineapple; street 5", "street 5: street is 0 to 4"],
    ["pineapple; opp1 fantasyland 15", "opp1 fantasyland 15: Pineapple deals 14 cards"],
    ["progressive; players 3; opp2 fantasyland 18", "opp2 fantasyland 18: only an opponent plays Fantasyland, with 14 to 17 cards"],
    ["pineapple27; opp1 fantasyland 14; opp1 Ah / - / -", "opp1: a Fantasyland opponent has no cards on the board"],
    ["pineapple27; opp1 fantasyland 15; opp1 discards 2c", "opp1: a Fantasyland opponent has no cards on the board"],
    ["ultimate; hero Ah / - / -; tray Ah", "tray: Ah is already on the hero's top row"],
    ["pineapple; tray Ah J1", "tray: Jokers are not in this deck"],
    ["pineapple; players 2; opp2 2c / - / -", "opp2 is not at a table of 2"],
    ["omaha; players 2", "omaha is not a format"],
    ["", "The position is empty"],
  ];
  for (const [text, message] of cases) {
    assert.equal(positionLine.applyPositionText(text), message, text);
    assert.deepEqual(plain(positionLine.currentPosition()), back, `${text}: the board is unchanged`);
    assert.equal(OFC.state.mode, "pineapple", text);
  }
});
