// The export texts: RFC 4180 CSV read back by a literal reader, the JSON records, file names.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const X = require(path.resolve(__dirname, "../../src/common/export.js"));

// RFC 4180, read literally: the records of a CSV text (without its byte order mark).
function readCsv(text) {
  assert.ok(text.startsWith("\uFEFF"), "a UTF-8 byte order mark first");
  const s = text.slice(1);
  const records = [];
  let record = [], field = "", i = 0, quoted = false;
  while (i < s.length) {
    const c = s[i];
    if (quoted) {
      if (c === '"' && s[i + 1] === '"') { field += '"'; i += 2; continue; }
      if (c === '"') { quoted = false; i++; continue; }
      field += c; i++; continue;
    }
    if (c === '"') {
      assert.equal(field, "", "a quote opens a field or not at all");
      quoted = true; i++; continue;
    }
    if (c === ",") { record.push(field); field = ""; i++; continue; }
    if (c === "\r") {
      assert.equal(s[i + 1], "\n", "records end with CRLF");
      record.push(field); records.push(record); record = []; field = ""; i += 2; continue;
    }
    assert.notEqual(c, "\n", "a bare LF only inside quotes");
    field += c; i++;
  }
  assert.equal(quoted, false);
  assert.deepEqual(record, [], "the last record ends with CRLF");
  assert.equal(field, "");
  return records;
}

test("CSV fields: quoted exactly when they hold a comma, quote, CR or LF; formulas defused; numbers as the script writes them", () => {
  const cases = [
    ["plain", "plain"], ["a,b", '"a,b"'], ['say "hi"', '"say ""hi"""'], ["two\nlines", '"two\nlines"'], ["cr\r", '"cr\r"'],
    ["=SUM(A1)", "'=SUM(A1)"], ["+1", "'+1"], ["-x", "'-x"], ["@cmd", "'@cmd"], ["\tx", "'\tx"], ["=a,b", "\"'=a,b\""],
    [1.5, "1.5"], [-0.25, "-0.25"], [1e21, "1e+21"], [0, "0"], [NaN, ""], [Infinity, ""], [null, ""], [undefined, ""],
    [true, "yes"], [false, "no"], ["A♠ → Top", "A♠ → Top"], ["", ""],
  ];
  for (const [value, field] of cases) assert.equal(X.csvField(value), field, JSON.stringify(value));
});

const LINES = [
  { rank: 1, move: "Top: As · Mid: Kd, Kc · Bot: —", top: [12], mid: [50, 37], bot: [], discard: -1, ev: 1.234, ci: 0.5,
    foulPct: 12.5, oppFoulPct: 20, flPct: 3.25, avgRoy: 2.75, rowPts: 0.5, royNet: 1.25, flNet: 0.75, winT: 40, winM: 55.5, winB: 60,
    n: 400, sum: 493.6, sum2: 9000.125, best: true, dead: false, pruned: false },
  { rank: 2, move: "2s → Top, J1 → Bottom, discard 3h", top: [0], mid: [], bot: [52], discard: 14, ev: -0.5, ci: NaN,
    foulPct: 100, oppFoulPct: 0, flPct: 0, avgRoy: 0, rowPts: -3, royNet: 0, flNet: 0, winT: 0, winM: 0, winB: 0,
    n: 16, sum: -8, sum2: 4, best: false, dead: true, pruned: true },
];

test("the candidates CSV has every column the table shows, n, sum and sum2, and reads back field for field", () => {
  const records = readCsv(X.candidatesCsv(LINES));
  const header = records[0];
  for (const title of ["Rank", "Move", "EV", "EV 95% CI", "Foul %", "FL %", "Royalties", "Row wins top %", "Row wins middle %",
    "Row wins bottom %", "Samples", "Row points", "Royalty net", "FL net", "Opponent foul %", "Best EV", "Auto-foul", "Pruned", "n", "sum", "sum2"])
    assert.ok(header.includes(title), title);
  assert.equal(records.length, 3);
  const row = (r) => Object.fromEntries(header.map((t, i) => [t, records[r][i]]));
  const first = row(1), second = row(2);
  assert.equal(first.Move, LINES[0].move);
  assert.deepEqual([first.Top, first.Middle, first.Bottom, first.Discard], ["As", "Kd Kc", "", ""]);
  assert.deepEqual([first.EV, first["EV 95% CI"], first.n, first.sum, first.sum2], ["1.234", "0.5", "400", "493.6", "9000.125"]);
  assert.deepEqual([first["Best EV"], first["Auto-foul"], first.Pruned], ["yes", "no", "no"]);
  assert.deepEqual([second.Top, second.Bottom, second.Discard, second["EV 95% CI"]], ["2s", "J1", "3h", ""]);
  assert.deepEqual([second.EV, second.sum, second["Row points"]], ["-0.5", "-8", "-3"], "negative numbers are numbers, not formulas");
  assert.deepEqual(readCsv(X.candidatesCsv([])), [header], "no lines: the header alone");
});

test("the candidates JSON carries the run's settings and, per line, the table's figures with n, sum and sum2", () => {
  const settings = { mode: "upj27", players: 2, policy: "v5", samples: 400, seed: 1, crn: true, pruning: false };
  const doc = JSON.parse(X.candidatesJson(LINES, settings));
  assert.equal(doc.kind, "corvane-candidates");
  assert.equal(doc.version, X.EXPORT_VERSION);
  assert.deepEqual(doc.settings, settings);
  assert.equal(doc.lines.length, 2);
  const [a, b] = doc.lines;
  assert.deepEqual([a.n, a.sum, a.sum2, a.ev, a.ci95], [400, 493.6, 9000.125, 1.234, 0.5]);
  assert.deepEqual(a.cards, { top: [12], mid: [50, 37], bot: [], discard: -1 });
  assert.deepEqual([a.top, a.mid, a.bot], ["As", "Kd Kc", ""]);
  assert.deepEqual(a.rowWinsPct, { top: 40, mid: 55.5, bot: 60 });
  assert.equal(b.ci95, null, "a number that is not finite is null");
  assert.deepEqual([b.dead, b.pruned, b.best, b.cards.discard], [true, true, false, 14]);
});

test("the solutions CSV lists each solution with its removal, when it has one", () => {
  const items = [
    { id: 2, scenarioType: "blind", heroKey: "2h 7c Kc 7d Kd", archetype: "two pair", bestEv: 2.5, samples: 5000, seed: 20470261, removal: null },
    { id: 10, scenarioType: "after", heroKey: "2s As 7h Kc Qd", archetype: "unpaired · high-card heavy", bestEv: 1.5, samples: 5000, seed: 3,
      removal: { knowledgeGain: 0.75, gainCi95: 0.125, reason: "Knowing the opponent's aces, \"moves\" the ace." } },
  ];
  const records = readCsv(X.solutionsCsv(items));
  assert.deepEqual(records[0], ["Id", "Scenario", "Hand", "Hand type", "Best EV", "Samples", "Seed", "Knowledge gain", "Gain 95% CI", "Removal"]);
  assert.deepEqual(records[1], ["2", "blind", "2h 7c Kc 7d Kd", "two pair", "2.5", "5000", "20470261", "", "", ""]);
  assert.deepEqual(records[2], ["10", "after", "2s As 7h Kc Qd", "unpaired · high-card heavy", "1.5", "5000", "3", "0.75", "0.125",
    "Knowing the opponent's aces, \"moves\" the ace."]);
  assert.deepEqual(readCsv(X.solutionsCsv(null)).length, 1);
});

test("a saved position's JSON holds its request and result as stored", () => {
  const position = { id: 3, label: "Aces, split", mode: "pineapple", createdAt: "2026-01-02 10:00:00",
    request: { mode: "pineapple", tray: [0, 13, 26, 39, 12] }, result: { samples: 40, lines: [], pruned: [] } };
  const doc = JSON.parse(X.positionJson(position));
  assert.deepEqual(doc, { kind: "corvane-position", version: X.EXPORT_VERSION, ...position });
  assert.deepEqual(JSON.parse(X.positionJson({ id: 4, mode: "upj27" })).label, "");
});

test("file names keep letters, digits, dashes and underscores of their detail", () => {
  const cases = [
    [["candidates", "pineapple", "csv"], "corvane-candidates-pineapple.csv"],
    [["position", "Aces, split / 3", "json"], "corvane-position-Aces-split-3.json"],
    [["solutions", "", "csv"], "corvane-solutions.csv"],
    [["solutions", "!!!", "csv"], "corvane-solutions.csv"],
    [["solutions", "../x", "csv"], "corvane-solutions-x.csv"],
  ];
  for (const [args, name] of cases) assert.equal(X.exportFileName(...args), name, JSON.stringify(args));
});
