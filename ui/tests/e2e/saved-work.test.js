// Work that stays: a saved position outlasts a restart of the window, and an export is written
// to the file chosen for it (the test build's export folder stands in for the save dialog) and
// reads back byte for byte.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Harness, runIn, waitForUrl, target } = require("./harness");

let h;
before(async () => {
  h = await Harness.start();
});
after(async () => h && (await h.stop()));

// The bridge's answer in the page, or its refusal: {ok, value} or {ok: false, error}.
function call(session, command, args) {
  return runIn(session, (command, args) =>
    window.corvaneHost.invoke(command, args).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error })), command, args);
}

function library(session, url, method, body) {
  return call(session, "library_api", { request: { url, method, body } });
}

async function inWindow(fn) {
  const session = await h.launch();
  try {
    await waitForUrl(session, "/trainer.html");
    return await fn(session);
  } finally {
    await h.close(session);
  }
}

const REQUEST = {
  mode: "pineapple", tray: [0, 13, 26, 39, 12], hero: { top: [], mid: [], bot: [] }, street: 0, fl: 8, seed: 1,
  samples: 40, workers: 2, worker: 1, job: 5,
};
const RESULT = {
  samples: 40, pruned: [],
  lines: [{ top: [0], mid: [13, 26], bot: [39, 12], discard: -1, ev: 1.5, n: 40, sum: 60, sum2: 410.25, foul: 2, oppFoul: 4,
    flq: 0, roy: 12, rowPts: 3, royNet: 1, flNet: 0, winT: 20, winM: 18, winB: 22, dead: false }],
};

test("a saved position is in the library after a restart, with its request and result as saved", async () => {
  const saved = await inWindow((s) => library(s, "/api/positions/save", "POST", { label: "Aces, split", request: REQUEST, result: RESULT }));
  assert.equal(saved.ok, true, JSON.stringify(saved));
  const { list, detail } = await inWindow(async (s) => ({
    list: await library(s, "/api/positions"),
    detail: await library(s, `/api/positions/${saved.value.id}`),
  }));
  assert.deepEqual(list.value.map((p) => [p.id, p.label, p.mode]), [[saved.value.id, "Aces, split", "pineapple"]]);
  // Stored as the whole valuation: without the one worker's share of it.
  const whole = Object.fromEntries(Object.entries(REQUEST).filter(([k]) => k !== "job" && k !== "worker"));
  assert.deepEqual(detail.value.request, whole);
  assert.deepEqual(detail.value.result, RESULT);
});

test("a save of 150,000 lines is refused before it is read, and the library is as it was", async () => {
  const answers = await inWindow(async (s) => ({
    large: await runIn(s, (request, line) => {
      const body = { label: "Too many", request, result: { samples: 40, pruned: [], lines: new Array(150000).fill(line) } };
      return window.corvaneHost.invoke("library_api", { request: { url: "/api/positions/save", method: "POST", body } }).then(
        (value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    }, REQUEST, RESULT.lines[0]),
    list: await library(s, "/api/positions", "GET", null),
  }));
  assert.equal(answers.large.ok, false);
  const message = typeof answers.large.error === "string" ? answers.large.error : answers.large.error.message;
  assert.equal(message, "Command library_api: its arguments are longer than 2 MB.");
  assert.ok(answers.list.value.every((p) => p.label !== "Too many"), "nothing was saved");
});

// The window's own writer: a browser's download names and replaces files its own way.
const windowWriter = target === "chromium" ? "the window's own file writer" : false;

test("an export is written under its plain name and reads back byte for byte; a bad request is refused", { skip: windowWriter }, async () => {
  const csv = "\uFEFF#,Move,EV\r\n1,\"Top: A♠ · Mid: \"\"K♦\"\"\",1.5\r\n2,\"line\nbreak\",-0.25\r\n";
  const json = JSON.stringify({ format: "pineapple", lines: [{ n: 40, sum: 60, sum2: 410.25 }] }, null, 2);
  // A link where an export once put its temporary file, pointing out of the folder, and a file
  // of the user's named like one: neither is written.
  fs.mkdirSync(h.exports, { recursive: true });
  const outside = path.join(h.home, "outside.txt");
  fs.writeFileSync(outside, "precious");
  fs.symlinkSync(outside, path.join(h.exports, "candidates.csv.part"));
  fs.writeFileSync(path.join(h.exports, "position.json.part"), "the user's own");
  const longName = "corvane-position-" + "x".repeat(300) + ".json";
  const answers = await inWindow(async (s) => ({
    csv: await call(s, "export_file", { fileName: "candidates.csv", content: csv }),
    json: await call(s, "export_file", { fileName: "../../elsewhere/position.json", content: json }),
    again: await call(s, "export_file", { fileName: "candidates.csv", content: "replaced" }),
    refused: await call(s, "export_file", { fileName: "x.csv" }),
    long: await call(s, "export_file", { fileName: longName, content: "{}" }),
    surrogate: await call(s, "export_file", { fileName: "half.txt", content: "a\ud83d" }),
    large: await call(s, "export_file", { fileName: "large.txt", content: "x".repeat(16 * 1024 * 1024 + 1) }),
  }));
  assert.deepEqual(answers.csv, { ok: true, value: { saved: true, fileName: "candidates.csv" } });
  assert.deepEqual(answers.json, { ok: true, value: { saved: true, fileName: "position.json" } });
  assert.equal(fs.readFileSync(path.join(h.exports, "position.json"), "utf8"), json);
  assert.deepEqual(answers.again.value, { saved: true, fileName: "candidates.csv" });
  assert.equal(fs.readFileSync(path.join(h.exports, "candidates.csv"), "utf8"), "replaced");
  assert.deepEqual(answers.refused, { ok: false, error: { code: "invalid_input", message: "An export needs a file name and its text." } });
  const shortened = "corvane-position-" + "x".repeat(98) + ".json";
  assert.deepEqual(answers.long, { ok: true, value: { saved: true, fileName: shortened } });
  assert.deepEqual(answers.surrogate, { ok: false, error: { code: "invalid_input", message: "The export holds a lone surrogate (U+D83D), half of a character, which no file can hold." } });
  assert.deepEqual(answers.large, { ok: false, error: { code: "invalid_input", message: "An export must be at most 16 MB." } });
  assert.equal(fs.readFileSync(outside, "utf8"), "precious");
  assert.ok(fs.lstatSync(path.join(h.exports, "candidates.csv.part")).isSymbolicLink());
  assert.equal(fs.readFileSync(path.join(h.exports, "position.json.part"), "utf8"), "the user's own");
  assert.deepEqual(fs.readdirSync(h.exports).sort(), ["candidates.csv", "candidates.csv.part", shortened, "position.json", "position.json.part"]);
  // The first text, written alone, comes back exactly (a UTF-8 mark, quotes, a line break inside a field).
  await inWindow((s) => call(s, "export_file", { fileName: "first.csv", content: csv }));
  assert.equal(fs.readFileSync(path.join(h.exports, "first.csv"), "utf8"), csv);
});

// ---- the screens come back -------------------------------------------------------------------
// In a browser an export is a download: the same names, texts and refusals as the window's.
test("in a browser an export downloads under its plain name, byte for byte; a bad request is refused", { skip: target !== "chromium" }, async () => {
  const csv = "\uFEFF#,Move,EV\r\n1,\"Top: A♠ · Mid: \"\"K♦\"\"\",1.5\r\n2,\"line\nbreak\",-0.25\r\n";
  const longName = "corvane-position-" + "x".repeat(300) + ".json";
  const answers = await inWindow(async (s) => ({
    csv: await call(s, "export_file", { fileName: "../../elsewhere/candidates.csv", content: csv }),
    refused: await call(s, "export_file", { fileName: "x.csv" }),
    long: await call(s, "export_file", { fileName: longName, content: "{}" }),
    // Made in the page: the driver takes no lone surrogate, nor an argument that large.
    surrogate: await runIn(s, () => window.corvaneHost.invoke("export_file", { fileName: "half.txt", content: "a" + String.fromCharCode(0xd83d) })
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))),
    large: await runIn(s, () => window.corvaneHost.invoke("export_file", { fileName: "large.txt", content: "x".repeat(16 * 1024 * 1024 + 1) })
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))),
  }));
  assert.deepEqual(answers.csv, { ok: true, value: { saved: true, fileName: "candidates.csv" } });
  assert.deepEqual(answers.refused, { ok: false, error: { code: "invalid_input", message: "An export needs a file name and its text." } });
  const shortened = "corvane-position-" + "x".repeat(98) + ".json";
  assert.deepEqual(answers.long, { ok: true, value: { saved: true, fileName: shortened } });
  assert.deepEqual(answers.surrogate, { ok: false, error: { code: "invalid_input", message: "The export holds a lone surrogate (U+D83D), half of a character, which no file can hold." } });
  assert.deepEqual(answers.large, { ok: false, error: { code: "invalid_input", message: "An export must be at most 16 MB." } });
  assert.equal(await h.exported("candidates.csv"), csv);
  assert.equal(await h.exported(shortened), "{}");
});

const { openWith, waitFor } = require("./harness");
const until = (session, fn, what, ms = 120000, ...args) => waitFor(session, fn, { ms, what }, ...args);

// What the candidates table shows, row by row.
function tableRows(session) {
  return runIn(session, () => Array.from(document.querySelectorAll(".cands-body .cand")).map((r) =>
    Array.from(r.children).slice(0, 8).map((c) => c.textContent)));
}
const solveCalls = (session, command) => runIn(session, (c) => window.corvaneTest.calls(c).length, command);

test("a solved position: saved, the window restarted, the table is there again without a solve; opened from the library as a saved position, and exported", async () => {
  let table, id;
  await inWindow(async (s) => {
    await openWith(s, "trainer.html", { cores: 2 });
    await runIn(s, () => {
      const O = window.OFC;
      O.setPlayerCount(2);
      O.state.samples = 500;
      O.state.pruning = false;
      O.runRollout();
    });
    await until(s, () => window.OFC.state.run.status === "complete" && document.querySelector('[data-action="save-position"]'), "the finished rollout");
    table = await tableRows(s);
    assert.ok(table.length > 3, "a table of candidates");
    await runIn(s, () => {
      const input = document.querySelector('[data-role="save-label"]');
      input.value = "Worked example, heads-up";
      input.dispatchEvent(new Event("input", { bubbles: true }));
      document.querySelector('[data-action="save-position"]').click();
    });
    const note = await until(s, () => { const n = document.querySelector('[data-role="save-note"]'); return n && n.textContent; }, "the save");
    assert.match(note, /^Saved as position (\d+) in the library\.$/);
    id = Number(/(\d+)/.exec(note)[1]);
  });

  // The next run of the window opens on the same screen: the table as it was, nothing solved.
  await inWindow(async (s) => {
    await until(s, () => document.querySelector(".cands-body .cand"), "the kept table", 15000);
    assert.deepEqual(await tableRows(s), table);
    assert.equal(await solveCalls(s, "solve_trainer_lines"), 0);
    assert.equal(await runIn(s, () => window.OFC.state.playerCount), 2);
    // To the library and back: still the same.
    await openWith(s, "library.html", { cores: 2, fresh: false });
    await openWith(s, "trainer.html", { cores: 2, fresh: false });
    await until(s, () => document.querySelector(".cands-body .cand"), "the kept table after navigation", 15000);
    assert.deepEqual(await tableRows(s), table);
    assert.equal(await solveCalls(s, "solve_trainer_lines"), 0);

    // Opened as a saved position, without the kept screen: the same table, no solve, "Solve again".
    await openWith(s, `trainer.html?position=${id}`, { cores: 2 });
    await until(s, () => document.querySelector('[data-action="solve-again"]'), "the saved position");
    assert.deepEqual(await tableRows(s), table);
    assert.equal(await solveCalls(s, "solve_trainer_lines"), 0);
    assert.equal(await runIn(s, () => document.querySelector('[data-role="saved-tag"]').textContent), "SAVED POSITION · Worked example, heads-up");

    // Export the table and read the file back.
    await runIn(s, () => document.querySelector('[data-action="export-csv"]').click());
    await until(s, () => /^Exported /.test((document.querySelector('[data-role="save-note"]') || {}).textContent || ""), "the export");
    const csv = await h.exported("corvane-candidates-upj27.csv");
    const records = csv.replace(/^\uFEFF/, "").split("\r\n").filter(Boolean);
    assert.equal(records.length, table.length + 1);
    assert.match(records[0], /^Rank,Move,Top,Middle,Bottom,Discard,EV,/);
    assert.ok(records[0].endsWith(",n,sum,sum2"));
    const firstMove = table[0][1].replace(/BEST EV$/, "");
    assert.ok(records[1].includes(firstMove.replace(/[♠♥♣♦]/g, "")) || records[1].startsWith("1,"), records[1]);
    await runIn(s, () => document.querySelector('[data-action="export-json"]').click());
    await until(s, () => /\.json\.$/.test((document.querySelector('[data-role="save-note"]') || {}).textContent || ""), "the JSON export");
    const doc = JSON.parse(await h.exported("corvane-candidates-upj27.json"));
    assert.equal(doc.lines.length, table.length);
    assert.equal(doc.settings.mode, "upj27");
    assert.equal(doc.settings.samples, 500);
    assert.ok(doc.lines.every((l) => l.n > 0 && typeof l.sum === "number" && typeof l.sum2 === "number"));
    assert.equal(await solveCalls(s, "solve_trainer_lines"), 0);
  });
});

test("a kept solver record is read through the controls' ranges: too many lines drop the run, a table out of range drops the record", async () => {
  const KEY = "corvane:kept:solver";
  // Writes the record as given, and keeps it through every later write of the page's own (its
  // write a second after a change, and the one at its page hide).
  const plant = (s, record) => runIn(s, (key, text) => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) { return setItem.call(this, k, k === key ? text : v); };
    localStorage.setItem(key, text);
  }, KEY, JSON.stringify(record));
  let record;
  await inWindow(async (s) => {
    await openWith(s, "trainer.html", { cores: 2 });
    record = await runIn(s, (key, request, result) => {
      window.OFC.applyPosition({ id: 1, label: "", request, result });
      window.OFC.keepScreen();
      return JSON.parse(localStorage.getItem(key));
    }, KEY, REQUEST, RESULT);
    assert.equal(record.data.run.result.lines.length, 1);
    record.data.run.result.lines = new Array(20000).fill(record.data.run.result.lines[0]);
    await plant(s, record);
  });
  await inWindow(async (s) => {
    await until(s, () => window.OFC && window.OFC.state, "the solver screen", 15000);
    // The board and table come back; the run of 20,000 lines does not.
    assert.equal(await runIn(s, () => window.OFC.state.run.status), "idle");
    assert.equal(await runIn(s, () => document.querySelectorAll(".cands-body .cand").length), 0);
    assert.equal(await runIn(s, () => window.OFC.state.mode), "pineapple");
    const broken = JSON.parse(JSON.stringify(record));
    broken.data.run = null;
    Object.assign(broken.data.table, { maxRefantasy: -3, fl: 1e6, flAuto: false });
    await plant(s, broken);
  });
  await inWindow(async (s) => {
    await until(s, () => window.OFC && window.OFC.state, "the solver screen", 15000);
    const t = await runIn(s, () => ({ cap: window.OFC.state.maxRefantasy, fl: window.OFC.state.fl }));
    assert.ok(t.cap >= 0 && t.cap <= 999, "the cap is the screen's own: " + t.cap);
    assert.ok(t.fl >= 0 && t.fl <= 100, "the Fantasyland value is the screen's own: " + t.fl);
  });
});

test("the Taiwanese screen comes back with its hand, settings and results after a restart", async () => {
  let before;
  await inWindow(async (s) => {
    await openWith(s, "taiwanese.html", { cores: 2 });
    await runIn(s, () => { window.Sendrika.setSetting("samples", 1000); window.Sendrika.setSetting("players", 2); window.Sendrika.run(); });
    await until(s, () => window.Sendrika.state.run.status === "complete", "the Taiwanese solve");
    before = await runIn(s, () => ({ hero: window.Sendrika.state.hero.slice(), players: window.Sendrika.state.playerCount,
      samples: window.Sendrika.state.samples, rows: window.Sendrika.state.run.results.length, first: window.Sendrika.state.run.results[0] }));
  });
  await inWindow(async (s) => {
    await openWith(s, "taiwanese.html", { cores: 2, fresh: false });
    const after = await runIn(s, () => ({ hero: window.Sendrika.state.hero.slice(), players: window.Sendrika.state.playerCount,
      samples: window.Sendrika.state.samples, rows: (window.Sendrika.state.run.results || []).length, first: (window.Sendrika.state.run.results || [])[0],
      status: window.Sendrika.state.run.status }));
    assert.deepEqual(after, { ...before, status: "complete" });
    assert.equal(await solveCalls(s, "solve_taiwanese"), 0);
  });
});

test("the library screen: the last library comes back after a restart, and says so when its file is gone; saved positions open, export and delete", async () => {
  const folder = path.join(h.home, "data", "Corvane");
  const dbName = (s) => until(s, () => { const n = document.getElementById("dbName"); return n && n.textContent !== "Loading database…" && n.textContent; }, "the library's name", 15000);
  await inWindow(async (s) => {
    await openWith(s, "library.html", { cores: 2 });
    assert.equal(await dbName(s), "Library.sqlite");
    // A new library through the screen's own dialog, which makes it the active one.
    await runIn(s, () => document.getElementById("btnNew").click());
    await until(s, () => document.querySelector("#modal input[name=name]"), "the dialog");
    await runIn(s, () => {
      document.querySelector("#modal input[name=name]").value = "Second";
      document.querySelector("#modal button[type=submit]").click();
    });
    await until(s, () => !document.getElementById("modal") && document.getElementById("dbName").textContent === "Second.sqlite", "the new library");
    await library(s, "/api/positions/save", "POST", { label: "Kept in Second", request: REQUEST, result: RESULT });
    await runIn(s, () => document.querySelector('[data-tab="positions"]').click());
    await until(s, () => document.querySelector('[data-position]'), "the saved positions");
  });

  await inWindow(async (s) => {
    await openWith(s, "library.html", { cores: 2, fresh: false });
    assert.equal(await dbName(s), "Second.sqlite", "the last library is active again");
    // The tab that was open comes back with it.
    await until(s, () => document.querySelector('[data-position]'), "the saved positions tab");
    assert.deepEqual(await runIn(s, () => Array.from(document.querySelectorAll("[data-position] .t")).map((e) => e.textContent)), ["Kept in Second"]);
    await runIn(s, () => document.querySelector('[data-action="export-position"]').click());
    await until(s, () => /^Exported /.test(document.querySelector('[data-role="positions-note"]').textContent), "the position's export");
    const exported = JSON.parse(await h.exported("corvane-position-Kept-in-Second.json"));
    assert.equal(exported.kind, "corvane-position");
    assert.deepEqual(exported.result, RESULT);
    // Delete asks once more.
    await runIn(s, () => document.querySelector('[data-action="delete-position"]').click());
    assert.equal(await runIn(s, () => document.querySelector('[data-action="delete-position"]').textContent), "Confirm delete");
    await runIn(s, () => document.querySelector('[data-action="delete-position"]').click());
    await until(s, () => !document.querySelector('[data-position]') && /No saved positions/.test(document.querySelector('[data-role="positions"]').textContent), "the delete");
  });

  fs.rmSync(path.join(folder, "Second.sqlite"));
  for (const companion of ["Second.sqlite-wal", "Second.sqlite-shm"]) fs.rmSync(path.join(folder, companion), { force: true });
  await inWindow(async (s) => {
    await openWith(s, "library.html", { cores: 2, fresh: false });
    assert.equal(await dbName(s), "Library.sqlite", "the default library stays open");
    const said = await until(s, () => { const m = document.getElementById("main"); return /is gone/.test(m.textContent) && m.textContent; }, "the note");
    assert.match(said, /The library Second is gone; Library is open\./);
  });
});
