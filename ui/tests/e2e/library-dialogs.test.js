// The library screen's database dialogs in the real web view: creating a library, the names the
// service refuses, switching libraries, failures of the list and of the switch.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { until } = require("selenium-webdriver");
const { withLibrary, sleep } = require("./library-window");

const dialogText = (t) => t.run(() => {
  const m = document.getElementById("modal");
  return m ? { title: m.querySelector(".modal-title").textContent, error: m.querySelector(".error-line").textContent } : null;
});

// Accepts the alert the page shows and answers its text.
async function alertText(t) {
  await t.session.wait(until.alertIsPresent(), 10000);
  const alert = await t.session.switchTo().alert();
  const text = await alert.getText();
  await alert.accept();
  return text;
}

test("a new library is created and loaded; taken and unsafe names keep the dialog open", () =>
  withLibrary({}, async (t) => {
    await t.click("#btnNew");
    await t.until(() => document.querySelector("#modal input[name=name]"), "the new-database dialog");
    const form = await t.run(() => {
      const input = document.querySelector("#modal input[name=name]");
      return {
        title: document.querySelector("#modal .modal-title").textContent,
        label: document.querySelector("#modal .field > span").textContent,
        placeholder: input.placeholder,
        max: input.maxLength,
        required: input.required,
        note: document.querySelector("#modal p.help").textContent,
        buttons: [...document.querySelectorAll("#modal .modal-foot button")].map((b) => b.textContent),
        close: document.querySelector("#modal .modal-close").textContent,
      };
    });
    assert.deepEqual(form, {
      title: "New database",
      label: "Database name",
      placeholder: "My OFC library",
      max: 64,
      required: true,
      note: "Creates and immediately loads an empty SQLite database in the library data folder.",
      buttons: ["Cancel", "Create database"],
      close: "×",
    });

    // An empty name is stopped by the field itself: nothing is sent.
    await t.click("#modal button[type=submit]");
    await sleep(200);
    assert.equal((await t.requests("/api/databases/new")).length, 0);
    assert.ok(await dialogText(t));

    await t.type("#modal input[name=name]", "  My Lib.sqlite ");
    await t.click("#modal button[type=submit]");
    await t.until(() => !document.getElementById("modal") && document.getElementById("dbName").textContent === "My Lib.sqlite", "the new library");
    assert.equal(await t.text("#summaryLine"), "0 blind solutions · count-weighted V3 high-precision refinement");
    assert.ok(fs.existsSync(path.join(t.folder, "My Lib.sqlite")));
    const sent = await t.requests("/api/databases/new");
    assert.deepEqual(sent.map((q) => [q.method, q.body]), [["POST", { name: "  My Lib.sqlite " }]]);

    // The same name again: the service's message in the dialog, which keeps what was typed.
    await t.click("#btnNew");
    await t.until(() => document.querySelector("#modal input[name=name]"), "the dialog again");
    await t.type("#modal input[name=name]", "My Lib");
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("#modal .error-line").textContent, "the exists message");
    assert.deepEqual(await dialogText(t), { title: "New database", error: "A database with that name already exists." });
    assert.equal(await t.run(() => document.querySelector("#modal input[name=name]").value), "My Lib");
    assert.equal(await t.run(() => document.querySelector("#modal button[type=submit]").disabled), false);

    await t.type("#modal input[name=name]", "../evil");
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("#modal .error-line").textContent.startsWith("Database names"), "the name rule");
    assert.equal((await dialogText(t)).error,
      "Database names must start with a letter or number and use only letters, numbers, spaces, dashes, or underscores.");
    for (const where of [t.h.home, path.join(t.h.home, "data"), t.folder]) {
      assert.deepEqual(fs.readdirSync(where).filter((n) => n.includes("evil")), [], where);
    }
    assert.equal(await t.text("#dbName"), "My Lib.sqlite");

    await t.click("#modal .modal-foot button");
    assert.equal(await dialogText(t), null);
  }));

test("loading a library: the list with its formats and counts, the switch, failures", () =>
  withLibrary({
    fixture: [
      { name: "B.sqlite", library: {} },
      { name: "a.sqlite", library: { metadata: { mode: "\"pineapple\"" }, solutions: [{ hero: "As Kd Qh 7c 2s", archetype: "unpaired" }] } },
      { name: "junk.sqlite", text: "not a database at all, just text" },
      // A library whose last 40 KB (a long saved position's pages) are random bytes.
      { name: "worn.sqlite", damage: 40960, library: { solutions: [{ hero: "2c 3c 4d 5h 7s", archetype: "unpaired" }],
        sql: ["INSERT INTO saved_positions(mode, request_json, result_json) VALUES ('pineapple', '{}', printf('%.*c', 100000, 'x'))"] } },
    ],
  }, async (t) => {
    await t.click("#btnLoad");
    await t.until(() => document.querySelector("#modal select"), "the load dialog");
    const dialog = await t.run(() => ({
      title: document.querySelector("#modal .modal-title").textContent,
      options: [...document.querySelectorAll("#modal option")].map((o) => [o.value, o.textContent]),
      chosen: document.querySelector("#modal select").value,
      note: document.querySelector("#modal p.help").textContent,
      buttons: [...document.querySelectorAll("#modal .modal-foot button")].map((b) => b.textContent),
    }));
    assert.deepEqual(dialog, {
      title: "Load database",
      options: [
        ["B.sqlite", "B.sqlite — Empty database — 0 blind / 0 after"],
        ["Library.sqlite", "Library.sqlite — Empty database — 0 blind / 0 after (current)"],
        ["a.sqlite", "a.sqlite — Pineapple OFC — 1 blind / 0 after"],
        ["junk.sqlite", "junk.sqlite — Unreadable database — 0 blind / 0 after"],
        ["worn.sqlite", "worn.sqlite — Damaged database — 1 blind / 0 after"],
      ],
      chosen: "Library.sqlite",
      note: "Each database keeps one OFC format and its own rollout settings.",
      buttons: ["Cancel", "Load database"],
    });
    await t.choose("#modal select", "a.sqlite");
    await t.click("#modal button[type=submit]");
    await t.until(() => !document.getElementById("modal") && document.getElementById("dbName").textContent === "a.sqlite", "the switch");
    await t.until(() => document.querySelectorAll("#list .item").length === 1, "the new library's list");
    assert.equal(await t.run(() => document.title), "Pineapple OFC — OFC Library");
    assert.deepEqual((await t.requests("/api/databases/load")).map((q) => q.body), [{ name: "a.sqlite" }]);

    // A library that disappears between the list and the switch: the message stays in the dialog.
    await t.click("#btnLoad");
    await t.until(() => document.querySelector("#modal select"), "the load dialog again");
    assert.equal(await t.run(() => document.querySelector("#modal select").value), "a.sqlite");
    fs.rmSync(path.join(t.folder, "B.sqlite"));
    await t.choose("#modal select", "B.sqlite");
    await t.click("#modal button[type=submit]");
    await t.until(() => document.querySelector("#modal .error-line").textContent, "the failed switch");
    assert.deepEqual(await dialogText(t), { title: "Load database", error: "Database not found." });
    assert.equal(await t.text("#dbName"), "a.sqlite");
    await t.run(() => document.querySelector("#modal .modal-close").click());

    // A list that cannot be read: an alert and no dialog.
    await t.run(() => window.corvaneTest.answer({ command: "library_api", match: { request: { url: "/api/databases" } },
      error: { code: "storage", message: "disk I/O error" }, times: 2 }));
    await t.click("#btnLoad");
    assert.equal(await alertText(t), "disk I/O error");
    assert.equal(await dialogText(t), null);
    await t.click("#btnGenerate");
    assert.equal(await alertText(t), "disk I/O error");
    assert.equal(await dialogText(t), null);
  }));
