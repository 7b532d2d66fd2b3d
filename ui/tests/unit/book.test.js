// The opening book in the solver screen: which positions ask, the request, and what the table
// shows of an answer.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const B = require(path.resolve(__dirname, "../../src/common/book.js"));

const empty = { top: [], mid: [], bot: [] };

test("only an opening of five different cards on an empty board asks the book", () => {
  assert.deepEqual(B.openingCards(empty, [12, 25, 38, 51, 0]), [12, 25, 38, 51, 0]);
  assert.deepEqual(B.openingCards({}, [52, 53, 1, 2, 3]), [52, 53, 1, 2, 3], "jokers and absent rows");
  const cases = [
    ["a card placed", { top: [4], mid: [], bot: [] }, [12, 25, 38, 51, 0]],
    ["four cards", empty, [12, 25, 38, 51]],
    ["six cards", empty, [12, 25, 38, 51, 0, 1]],
    ["a repeated card", empty, [12, 12, 38, 51, 0]],
    ["a code past the jokers", empty, [12, 25, 38, 51, 54]],
    ["a card as text", empty, [12, 25, 38, 51, "0"]],
    ["no hand", empty, null],
    ["a row that is not a list", { top: "As" }, [12, 25, 38, 51, 0]],
  ];
  for (const [name, board, hand] of cases) assert.equal(B.openingCards(board, hand), null, name);
});

test("the request names the format and the cards as the user holds them", () => {
  assert.deepEqual(B.bookAnswerRequest("upj27", [52, 0, 13, 26, 39]), {
    url: "/api/book/answer?mode=upj27&cards=52,0,13,26,39",
    method: "GET",
  });
});

const solution = {
  id: 7,
  heroKey: "2c 2d 3d 4d 5d",
  policy: "v5",
  samples: 5000,
  bestEv: 4.6,
  bestCi95: 1,
  candidates: [
    { rank: 1, rows: { top: [], mid: [1], bot: [2, 3, 4, 5] }, ev: 4.6, ci95: 1, evLoss: 0, lossCi95: 0, samples: 5000,
      foulPct: 4, fantasylandPct: 0, avgRoyalties: 2 },
    { rank: 2, rows: { top: [1], mid: [], bot: [2, 3, 4, 5] }, ev: 3.18, ci95: 0.9, evLoss: 1.42, lossCi95: 0.5, samples: 5000,
      foulPct: 2, fantasylandPct: 0, avgRoyalties: 1.5 },
  ],
};

test("a book's answer shows its lines in order, marked with the book's plan", () => {
  const book = { mode: "pineapple", policy: "v5", samples: 5000, screenSamples: 80, stageSamples: 300, hands: 134459 };
  const view = B.bookView({ found: true, book, solution });
  assert.equal(view.source, "From the book");
  assert.equal(view.action, "Solve anyway");
  assert.equal(view.plan, "policy v5 · 80 / 300 / 5000 samples (screen / stage / final) · 134459 openings in the book");
  assert.deepEqual(view.lines.map((l) => l.rank), [1, 2]);
  assert.deepEqual(view.lines[1].rows, { top: [1], mid: [], bot: [2, 3, 4, 5] });
  assert.equal(view.lines[1].evLoss, 1.42);
  assert.equal(view.lines[0].samples, 5000);
  assert.equal(view.bestEv, 4.6);
});

test("a generated library's solution is shown as the library's, with its own sample count", () => {
  const view = B.bookView({ found: true, book: null, solution });
  assert.equal(view.source, "From the library");
  assert.equal(view.plan, "policy v5 · 5000 final samples");
});

test("nothing is shown when the library lacks the hand or the answer is damaged", () => {
  for (const answer of [null, { found: false }, { found: true }, { found: true, solution: { candidates: [] } },
    { found: "yes", solution }]) {
    assert.equal(B.bookView(answer), null, JSON.stringify(answer));
  }
  const bad = { found: true, solution: { ...solution, candidates: [{ rank: 1, rows: { top: ["x"], mid: null }, ev: 1 }] } };
  assert.deepEqual(B.bookView(bad).lines[0].rows, { top: [], mid: [], bot: [] });
});

test("a book line becomes the solver's candidate record, row by row", () => {
  assert.deepEqual(B.bookCandidate({ rows: { top: [1], mid: [], bot: [2, 3, 4, 5] } }),
    { placed: [1, 2, 3, 4, 5], assign: ["T", "B", "B", "B", "B"], discard: -1 });
  assert.deepEqual(B.bookCandidate({ rows: { top: [], mid: [7, 8], bot: [9] } }),
    { placed: [7, 8, 9], assign: ["M", "M", "B"], discard: -1 });
});
