// The library from the keyboard alone: "/" to the search, a typed hand, the arrow key into the
// list, Enter for the detail; the detail audited for accessibility.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { Key } = require("selenium-webdriver");
const { withLibrary, pineappleLibrary } = require("./library-window");
const { audit, describe } = require("./audit");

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
  }));
