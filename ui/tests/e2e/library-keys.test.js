// The library from the keyboard alone: "/" to the search, a typed hand, the arrow key into the
// list, Enter for the detail; the detail audited for accessibility and walked with Tab.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { Key } = require("selenium-webdriver");
const { withLibrary, pineappleLibrary } = require("./library-window");
const { audit, describe } = require("./audit");
const { walkTabs } = require("./tab-order");

test("library: a hand typed into the search opens from the keyboard, and its detail passes the audit", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }] }, async (t) => {
    await t.until(() => document.querySelectorAll("#list .item").length > 1, "the list");
    const keys = (...k) => t.session.actions().sendKeys(...k).perform();
    await keys("/");
    assert.equal(await t.run(() => document.activeElement.id), "search");
    // The hand of solution 1 with spades and hearts swapped: the search finds it as it is.
    await keys("Ah Kd Qs 7c 2h");
    await t.until(() => document.querySelectorAll("#list .item").length === 1, "the search result");
    await keys(Key.ARROW_DOWN);
    assert.equal(await t.run(() => document.activeElement.classList.contains("item")), true);
    await keys(Key.ENTER);
    await t.until(() => document.querySelector("#main [data-part=recommended]"), "the detail");
    const findings = await audit(t.session);
    assert.equal(findings.length, 0, describe(findings));
    // Tab follows reading order over the list and the detail, each control with a focus ring.
    const { order, visited } = await walkTabs(t.session);
    assert.ok(order.length > 10, `${order.length} controls`);
    assert.deepEqual(visited, order);
  }));

// Each of the library's own dialogs keeps Tab and Shift+Tab inside it, and Escape gives the
// focus back to the button that opened it.
test("library: a dialog keeps the focus inside it, and Escape gives it back", () =>
  withLibrary({}, async (t) => {
    const keys = (...k) => t.session.actions().sendKeys(...k).perform();
    const shiftTab = () => t.session.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    const inside = () => t.run(() => Boolean(document.querySelector("#modal .modal") && document.querySelector("#modal .modal").contains(document.activeElement)));
    for (const [button, ready] of [["btnNew", "#modal input[name=name]"], ["btnDisplay", "#modal select"], ["btnGenerate", "#modal select"]]) {
      await t.run((id) => document.getElementById(id).focus(), button);
      await keys(Key.ENTER);
      await t.until((css) => document.querySelector(css), `the dialog of ${button}`, 20000, ready);
      const count = await t.run(() => [...document.querySelectorAll("#modal .modal button:not([disabled]), #modal .modal input:not([disabled]), #modal .modal select:not([disabled])")].length);
      for (let i = 0; i <= count; i++) {
        await keys(Key.TAB);
        assert.ok(await inside(), `${button}: Tab ${i + 1}`);
      }
      for (let i = 0; i <= count; i++) {
        await shiftTab();
        assert.ok(await inside(), `${button}: Shift+Tab ${i + 1} `);
      }
      await keys(Key.ESCAPE);
      await t.until(() => !document.getElementById("modal"), `the dialog of ${button} closes`);
      assert.equal(await t.run(() => document.activeElement.id), button);
    }
  }));

// The library's main job from the keyboard alone: find a hand, read its solution, practise it
// (typed rows, confirmed, graded), go on to the next hand, and export the list. Every step is a
// key; nothing is clicked.
test("library: search, read, practise, grade, next hand and export, all from the keyboard", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: pineappleLibrary() }] }, async (t) => {
    const keys = (...k) => t.session.actions().sendKeys(...k).perform();
    const active = () => t.run(() => {
      const el = document.activeElement;
      return el.id || el.getAttribute("data-fk") || el.getAttribute("data-act") || (el.classList.contains("item") ? "item " + el.dataset.id : el.tagName);
    });
    await t.until(() => document.querySelectorAll("#list .item").length > 1, "the list");
    await keys("/");
    await keys("2s 7c Qh Kd As");
    await t.until(() => document.querySelectorAll("#list .item").length === 1, "the hand");
    await keys(Key.ARROW_DOWN);
    assert.equal(await active(), "item 1");
    await keys(Key.ENTER);
    await t.until(() => !!document.querySelector("#main [data-part=recommended]"), "its solution");
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#main [data-part=recommended] .row")].map((r) => [...r.querySelectorAll(".card")].map((c) => c.title).join(" "))),
      ["2♠", "K♦ Q♥", "A♠ 7♣"]);

    // Practise it: the detail's "Practice this hand" by Tab and Enter, the rows typed.
    for (let i = 0; i < 30 && (await active()) !== "practice"; i++) await keys(Key.TAB);
    assert.equal(await active(), "practice");
    await keys(Key.ENTER);
    await t.until(() => document.activeElement.getAttribute("data-fk") === "practice-placement", "the drill's field");
    await keys("top 2s; mid Kd Qh; bot As 7c", Key.ENTER);
    await t.session.actions().keyDown(Key.CONTROL).sendKeys(Key.ENTER).keyUp(Key.CONTROL).perform();
    await t.until(() => document.querySelector("#main [data-part=result] .verdict") && document.querySelector("#main [data-part=result] .verdict").textContent === "Best set", "the grade");
    await t.until(() => document.activeElement.getAttribute("data-act") === "next", "the focus on the next hand");
    await keys(Key.ENTER);
    await t.until(() => window.LibraryScreen.S.selected.id !== 1 && !!document.querySelector("#main [data-part=tray]"), "the next hand");

    // Export the list: Esc leaves nothing open; Tab reaches the sidebar's export.
    await t.run(() => document.getElementById("search").focus());
    for (let i = 0; i < 40 && (await active()) !== "btnExport"; i++) await keys(Key.TAB);
    assert.equal(await active(), "btnExport");
    await keys(Key.ENTER);
    const said = await t.until(() => { const m = /^Exported (.+\.csv)\.$/.exec(document.getElementById("summaryLine").textContent); return m && m[1]; }, "the export");
    // The file as written (a browser's download is awaited).
    assert.match(await t.h.exported(said), /As/);
  }));
